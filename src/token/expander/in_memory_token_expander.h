// The editable expander: expansions in an ordered map in memory, loaded from and saved to a flat
// image and changed through its editor. A new expander is empty, with empty metadata, and can be
// iterated, edited and saved at once.
//
//   0      the metadata field (token_expander_base.h)
//   M      u32 N, the number of sources
//   M + 4  N sources in ascending id: u32 source id, u32 n, n pairs of (u32 target id, f32 score)
//
// Nothing follows the last source and no padding closes the image. A source stored with n = 0
// is kept and saved again, but expands as if it were absent.
//
// Editing while an iterator stands on the edited source is not supported: the owner serialises
// edits with reads.
#ifndef KEYLATTICE_TOKEN_EXPANDER_IN_MEMORY_TOKEN_EXPANDER_H_
#define KEYLATTICE_TOKEN_EXPANDER_IN_MEMORY_TOKEN_EXPANDER_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "token/expander/token_expander_base.h"

namespace i18n_input::engine::hmm {

class InMemoryTokenExpander : public TokenExpanderBase {
 public:
  static constexpr char kTypeName[] = "InMemoryTokenExpander";

  struct Expansion {
    uint32_t target_id = 0;
    float score = 0.0f;
  };
  // Source id -> its expansions in insertion order.
  using ExpansionMap = std::map<uint32_t, std::vector<Expansion>>;

  std::string GetTypeName() const override { return kTypeName; }
  uint64_t Load(const MemoryChunk& image) override;
  bool Save(StoragePersisterInterface* writer) const override;
  uint64_t GetSerializedSize() const override;
  IteratorPtr NewIterator() const override;
  EditorPtr NewEditor() override;

 private:
  class ExpanderIterator;
  class ExpanderEditor;

  ExpansionMap expansions_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOKEN_EXPANDER_IN_MEMORY_TOKEN_EXPANDER_H_
