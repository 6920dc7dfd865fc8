#include "token/expander/trie_token_expander.h"

#include <utility>

#include "storage/framing.h"
#include "token/out_of_memory.h"
#include "trie/trie_container.h"
#include "trie/trie_factory.h"

namespace i18n_input::engine::hmm {

// Extends an exact-match trie iterator by the key of each source; the trie iterator then stands on
// the key's values, or is done when the key is absent.
class TrieTokenExpander::ExpanderIterator : public TokenExpanderInterface::Iterator {
 public:
  ExpanderIterator(const TrieTokenExpander* expander, TrieInterface::IteratorPtr trie_iterator)
      : expander_(expander), trie_iterator_(std::move(trie_iterator)) {}

  bool Expand(const TokenValue& source) override {
    if (!expander_->Accepts(source)) return false;
    char key[kMaxVarint32Bytes];
    const char* const key_end = EncodeVarint32(key, source.id);
    trie_iterator_->Reset();
    // A key that is not stored leaves the trie iterator without an entry, so done.
    trie_iterator_->Extend(key, key_end - key);
    return true;
  }

  bool GetValue(TokenValue* target, float* score) override {
    // The trie iterator answers true without a value once it is done: ask it first.
    if (trie_iterator_->Done()) return false;
    MemoryChunk value;
    if (!trie_iterator_->GetValue(&value) || value.size() < sizeof(uint32_t)) return false;
    const uint32_t stored = LoadUnaligned<uint32_t>(value.data());
    if (target != nullptr) {
      target->id = stored >> kTargetShift;
      target->language = expander_->target_language();
    }
    if (score != nullptr) *score = ExpansionScore(expander_->quantizer_, stored & kScoreIndexMask);
    return true;
  }

  void Next() override { trie_iterator_->Next(); }
  bool Done() override { return trie_iterator_->Done(); }

 private:
  const TrieTokenExpander* const expander_;
  const TrieInterface::IteratorPtr trie_iterator_;
};

uint64_t TrieTokenExpander::Load(const MemoryChunk& image) {
  return UnlessOutOfMemory(uint64_t{0}, [&]() -> uint64_t {
    uint64_t pos = 0;
    proto::TokenExpanderMetaData metadata;
    if (!ReadMetadata(image, &pos, &metadata)) return 0;
    std::unique_ptr<TrieInterface> trie = CreateTrie(kTrieTypeName);
    if (trie == nullptr || pos > image.size()) return 0;
    const uint64_t left = image.size() - pos;
    const uint64_t trie_size = trie->Load(image.SubChunk(pos, left));
    if (trie_size == 0 || trie_size > left || RoundUpToAlignment(trie_size, kAlignment) > left) {
      return 0;
    }
    loaded_ = true;
    set_metadata(std::move(metadata));
    trie_ = std::move(trie);
    return pos + RoundUpToAlignment(trie_size, kAlignment);
  });
}

bool TrieTokenExpander::Save(StoragePersisterInterface* writer) const {
  if (!loaded_ || writer == nullptr) return false;
  return UnlessOutOfMemory(false,
                           [&] { return WriteMetadata(writer) && SaveTriePadded(*trie_, writer); });
}

uint64_t TrieTokenExpander::GetSerializedSize() const {
  if (!loaded_) return 0;
  return MetadataFieldSize() + PaddedTrieSize(*trie_);
}

TokenExpanderInterface::IteratorPtr TrieTokenExpander::NewIterator() const {
  if (!loaded_) return nullptr;
  return UnlessOutOfMemory(IteratorPtr(), [&] {
    TrieInterface::IteratorPtr trie_iterator = trie_->NewIterator(TrieInterface::kExactMatch);
    if (trie_iterator == nullptr) return IteratorPtr();
    return IteratorPtr(new ExpanderIterator(this, std::move(trie_iterator)));
  });
}

}  // namespace i18n_input::engine::hmm
