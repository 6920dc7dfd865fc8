// The read-only dictionary whose value strings are stored in a token encoding inside a
// single-trie dictionary, while its keys are stored as they are. Every operation goes to the inner
// dictionary; value searches encode their text first, and every value string handed out is
// decoded.
//
// Image, every item starting on a multiple of 8:
//
//   dictionary   a complete single-trie dictionary image
//   encoding     the encoding's type name and image, as stored with the token encodings
#ifndef KEYLATTICE_DICTIONARY_ENCODED_SINGLE_TRIE_STATIC_DICTIONARY_H_
#define KEYLATTICE_DICTIONARY_ENCODED_SINGLE_TRIE_STATIC_DICTIONARY_H_

#include <cstdint>
#include <memory>
#include <string>

#include "dictionary/dictionary_interface.h"
#include "dictionary/single_trie_static_dictionary.h"
#include "token/token_encoding.h"

namespace i18n_input::engine::hmm {

class EncodedSingleTrieStaticDictionary : public DictionaryInterface {
 public:
  EncodedSingleTrieStaticDictionary();
  ~EncodedSingleTrieStaticDictionary() override;
  EncodedSingleTrieStaticDictionary(const EncodedSingleTrieStaticDictionary&) = delete;
  EncodedSingleTrieStaticDictionary& operator=(const EncodedSingleTrieStaticDictionary&) = delete;

  // The bytes of both parts; a refused image leaves the dictionary as it was.
  uint64_t Load(const MemoryChunk& image) override;
  bool Save(StoragePersisterInterface* writer) const override;
  uint64_t GetSerializedSize() const override;
  uint32_t GetNumEntries() const override;
  uint32_t GetTokenCategory() const override;
  bool IsReadOnly() const override;
  IteratorPtr NewKeyIterator(uint32_t type) const override;
  // Its `Extend` takes plain text.
  IteratorPtr NewValueIterator(uint32_t type) const override;
  BFSIteratorPtr NewBFSKeyIterator(const TrieInterface::BFSIteratorOptions& options) const override;
  // Its `Expand` takes edges of plain text.
  BFSIteratorPtr NewBFSValueIterator(
      const TrieInterface::BFSIteratorOptions& options) const override;
  bool GetKeyById(uint64_t id, std::string* key) const override;
  bool GetValueById(uint64_t id, std::string* value) const override;
  bool GetPayloadById(uint64_t id, MemoryChunk* payload) const override;
  bool GetValueDataById(uint64_t id, MemoryChunk* value_data) const override;
  bool GetFingerprintById(uint64_t id, uint16_t* fingerprint) const override;
  EditorPtr NewEditor() override { return nullptr; }

 private:
  std::unique_ptr<SingleTrieStaticDictionary> dictionary_;
  std::unique_ptr<TokenEncodingInterface> encoding_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DICTIONARY_ENCODED_SINGLE_TRIE_STATIC_DICTIONARY_H_
