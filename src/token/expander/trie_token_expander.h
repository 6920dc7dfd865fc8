// The read-only expander whose expansions live in a multi-value trie: the key is the source
// token id as a varint32 (category bits included), each value a little-endian u32 holding the
// target id shifted left by 8 and a score index in the low 8 bits.
//
//   0      the metadata field (token_expander_base.h)
//   M      the multi-value trie's image, zero padding to 8
#ifndef KEYLATTICE_TOKEN_EXPANDER_TRIE_TOKEN_EXPANDER_H_
#define KEYLATTICE_TOKEN_EXPANDER_TRIE_TOKEN_EXPANDER_H_

#include <cstdint>
#include <memory>
#include <string>

#include "storage/score_quantizer.h"
#include "token/expander/token_expander_base.h"
#include "trie/trie_interface.h"

namespace i18n_input::engine::hmm {

class TrieTokenExpander : public TokenExpanderBase {
 public:
  static constexpr char kTypeName[] = "TrieTokenExpander";
  // The kind of the stored trie; the image does not name it.
  static constexpr char kTrieTypeName[] = "MultiValueTrie";
  // A stored value: target id << kTargetShift | score index.
  static constexpr int kTargetShift = 8;
  static constexpr uint32_t kScoreIndexMask = 0xff;

  std::string GetTypeName() const override { return kTypeName; }
  uint64_t Load(const MemoryChunk& image) override;
  bool Save(StoragePersisterInterface* writer) const override;
  uint64_t GetSerializedSize() const override;
  // Null until an image is loaded.
  IteratorPtr NewIterator() const override;
  EditorPtr NewEditor() override { return nullptr; }

 private:
  class ExpanderIterator;

  bool loaded_ = false;
  std::unique_ptr<TrieInterface> trie_;
  ScoreQuantizer quantizer_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOKEN_EXPANDER_TRIE_TOKEN_EXPANDER_H_
