/*
 * Keeps expansions in a map that iterators read and an editor changes in place, so the next Expand
 * of a source sees its edits. Load parses a whole image into a new map and swaps it in, and Save
 * writes the map back in the same layout. Load also destroys the lists that iterators stood on, so
 * they need a new Expand afterwards, while an editor stays usable because it points to the map
 * itself.
 */
#include "token/expander/in_memory_token_expander.h"

#include <algorithm>
#include <utility>

#include "storage/framing.h"
#include "token/out_of_memory.h"

namespace i18n_input::engine::hmm {
namespace {

using Expansion = InMemoryTokenExpander::Expansion;
using ExpansionMap = InMemoryTokenExpander::ExpansionMap;

// The bytes of a source in the image, before its pairs, and of each pair.
constexpr uint64_t kSourceHeaderBytes = 2 * sizeof(uint32_t);
constexpr uint64_t kPairBytes = sizeof(uint32_t) + sizeof(float);

template <typename T>
bool ReadValue(const MemoryChunk& image, uint64_t* pos, T* value) {
  return ReadBytes(image.data(), image.size(), pos, sizeof(T), value);
}

template <typename T>
bool WriteValue(T value, StoragePersisterInterface* writer) {
  return writer->Write(&value, sizeof(value));
}

// Reads the sources after the metadata. A source id that comes twice gets the pairs of both, in
// image order. Every read is bounded by the image, so a damaged count ends at its end.
bool ReadExpansions(const MemoryChunk& image, uint64_t* pos, ExpansionMap* expansions) {
  uint32_t num_sources;
  if (!ReadValue(image, pos, &num_sources)) return false;
  for (uint32_t i = 0; i < num_sources; ++i) {
    uint32_t source_id;
    uint32_t num_targets;
    if (!ReadValue(image, pos, &source_id) || !ReadValue(image, pos, &num_targets)) return false;
    // Checked before reserve, so a damaged count cannot ask for memory for pairs that the image
    // cannot hold. With 20 bytes left there is room for 20 / 8 = 2 pairs, and a count of 3 is
    // refused.
    if (num_targets > (image.size() - *pos) / kPairBytes) return false;
    // The lookup creates the source's entry, also for a count of 0.
    std::vector<Expansion>& list = (*expansions)[source_id];
    list.reserve(list.size() + num_targets);
    for (uint32_t j = 0; j < num_targets; ++j) {
      Expansion expansion;
      if (!ReadValue(image, pos, &expansion.target_id) ||
          !ReadValue(image, pos, &expansion.score)) {
        return false;
      }
      list.push_back(expansion);
    }
  }
  return true;
}

}  // namespace

// Walks the list stored for the source, or a list of the source alone when nothing is stored and
// the metadata asks for the identity.
class InMemoryTokenExpander::ExpanderIterator : public TokenExpanderInterface::Iterator {
 public:
  explicit ExpanderIterator(const InMemoryTokenExpander* expander) : expander_(expander) {}

  bool Expand(const TokenValue& source) override {
    // Reset first, so that a refused source leaves Done true.
    current_ = nullptr;
    position_ = 0;
    if (!expander_->Accepts(source)) return false;
    fallback_.clear();
    const auto found = expander_->expansions_.find(source.id);
    if (found != expander_->expansions_.end() && !found->second.empty()) {
      // This points into the map and copies nothing. The nodes of a std::map stay in place, so
      // changes to other sources do not move this list.
      current_ = &found->second;
    } else if (expander_->metadata().identity_when_missing()) {
      fallback_.push_back({source.id, 0.0f});
      fallback_language_ = source.language;
      current_ = &fallback_;
    }
    return true;
  }

  bool GetValue(TokenValue* target, float* score) override {
    if (Done()) return false;
    const Expansion& expansion = (*current_)[position_];
    if (target != nullptr) {
      target->id = expansion.target_id;
      // The address of the list tells an identity from a stored target: an identity keeps the
      // source's language, a stored target takes the metadata's. The text is cleared in both
      // cases, so a source's text does not reach the target.
      target->language = current_ == &fallback_ ? fallback_language_ : expander_->target_language();
      target->text.clear();
    }
    if (score != nullptr) *score = expansion.score;
    return true;
  }

  void Next() override {
    if (!Done()) ++position_;
  }

  bool Done() override { return current_ == nullptr || position_ >= current_->size(); }

 private:
  const InMemoryTokenExpander* const expander_;
  const std::vector<Expansion>* current_ = nullptr;
  size_t position_ = 0;
  // Holds at most the identity of the source; reserved once, so the identity allocates nothing.
  std::vector<Expansion> fallback_ = std::vector<Expansion>(1);
  int16_t fallback_language_ = kAnyLanguage;
};

class InMemoryTokenExpander::ExpanderEditor : public TokenExpanderInterface::Editor {
 public:
  explicit ExpanderEditor(ExpansionMap* expansions) : expansions_(expansions) {}

  bool Insert(const TokenValue& source, const TokenValue& target, float score) override {
    // Each step either completes or changes nothing, so running out of memory loses nothing.
    return UnlessOutOfMemory(false, [&] {
      const auto entry = expansions_->find(source.id);
      if (entry == expansions_->end()) {
        // The entry goes in with its target already in the list, so a failure leaves no empty list
        // behind.
        expansions_->emplace(source.id, std::vector<Expansion>{{target.id, score}});
        return true;
      }
      std::vector<Expansion>& list = entry->second;
      const auto present = Find(list, target.id);
      if (present != list.end()) {
        // A present target keeps its place: inserting 5 at -1.0, 6 at -2.0 and 5 again at -0.5
        // gives (5, -0.5), (6, -2.0).
        present->score = score;
      } else {
        list.push_back({target.id, score});
      }
      return true;
    });
  }

  bool Remove(const TokenValue& source, const TokenValue& target) override {
    const auto entry = expansions_->find(source.id);
    if (entry == expansions_->end()) return false;
    std::vector<Expansion>& list = entry->second;
    const auto present = Find(list, target.id);
    if (present == list.end()) return false;
    list.erase(present);
    // An emptied source leaves the map, so a later RemoveAll gives false for it and Save does not
    // write it with 0 pairs.
    if (list.empty()) expansions_->erase(entry);
    return true;
  }

  bool RemoveAll(const TokenValue& source) override { return expansions_->erase(source.id) > 0; }

 private:
  static std::vector<Expansion>::iterator Find(std::vector<Expansion>& list, uint32_t target_id) {
    return std::find_if(list.begin(), list.end(), [&](const Expansion& expansion) {
      return expansion.target_id == target_id;
    });
  }

  ExpansionMap* const expansions_;
};

uint64_t InMemoryTokenExpander::Load(const MemoryChunk& image) {
  return UnlessOutOfMemory(uint64_t{0}, [&]() -> uint64_t {
    uint64_t pos = 0;
    proto::TokenExpanderMetaData metadata;
    // Filled apart from the live map, so a bad image or a lack of memory leaves the current
    // expansions unchanged.
    ExpansionMap expansions;
    if (!ReadMetadata(image, &pos, &metadata) || !ReadExpansions(image, &pos, &expansions)) {
      return 0;
    }
    set_metadata(std::move(metadata));
    expansions_.swap(expansions);
    return pos;
  });
}

bool InMemoryTokenExpander::Save(StoragePersisterInterface* writer) const {
  // The image stores its counts as u32, so a larger one is refused instead of being cut off.
  if (writer == nullptr || expansions_.size() > UINT32_MAX) return false;
  return UnlessOutOfMemory(false, [&] {
    if (!WriteMetadata(writer) || !WriteValue(static_cast<uint32_t>(expansions_.size()), writer)) {
      return false;
    }
    for (const auto& [source_id, list] : expansions_) {
      if (list.size() > UINT32_MAX || !WriteValue(source_id, writer) ||
          !WriteValue(static_cast<uint32_t>(list.size()), writer)) {
        return false;
      }
      for (const Expansion& expansion : list) {
        if (!WriteValue(expansion.target_id, writer) || !WriteValue(expansion.score, writer)) {
          return false;
        }
      }
    }
    return true;
  });
}

uint64_t InMemoryTokenExpander::GetSerializedSize() const {
  uint64_t size = MetadataFieldSize() + sizeof(uint32_t);
  for (const auto& [source_id, list] : expansions_) {
    // Sources with 3 and 0 pairs take 8 + 3 * 8 = 32 and 8 bytes, so with the u32 count the image
    // is 44 bytes longer than its metadata field.
    size += kSourceHeaderBytes + kPairBytes * list.size();
  }
  return size;
}

TokenExpanderInterface::IteratorPtr InMemoryTokenExpander::NewIterator() const {
  return UnlessOutOfMemory(IteratorPtr(), [&] { return IteratorPtr(new ExpanderIterator(this)); });
}

// The editor points straight at expansions_, so this expander must outlive it.
TokenExpanderInterface::EditorPtr InMemoryTokenExpander::NewEditor() {
  return UnlessOutOfMemory(EditorPtr(),
                           [&] { return EditorPtr(new ExpanderEditor(&expansions_)); });
}

}  // namespace i18n_input::engine::hmm
