/*
 * Finds a source token's targets by a binary search over runs, which gives a range of slots in two
 * parallel tables. Load fills the tables, and NewIterator gives null until it has succeeded. An
 * iterator takes its range from Lookup in Expand, then GetValue decodes one slot at a time while
 * Next steps through the range. Load, Save and GetSerializedSize share one field order, so they
 * have to change together.
 */
#include "token/expander/direct_mapping_token_expander.h"

#include <algorithm>
#include <utility>

#include "storage/framing.h"
#include "token/out_of_memory.h"

namespace i18n_input::engine::hmm {

// Steps through the source's target slots, or gives the source itself once when nothing is
// mapped and the metadata asks for the identity.
class DirectMappingTokenExpander::ExpanderIterator : public TokenExpanderInterface::Iterator {
 public:
  explicit ExpanderIterator(const DirectMappingTokenExpander* expander) : expander_(expander) {}

  bool Expand(const TokenValue& source) override {
    // Cleared before the source is checked, so that a refused source leaves Done true instead of
    // the previous source's slots.
    identity_ = false;
    slots_left_ = 0;
    if (!expander_->Accepts(source)) return false;
    SlotRange range;
    // A source mapped to a group of no targets still counts as mapped: Done holds at once and the
    // identity is not used.
    if (expander_->Lookup(source.id, &range)) {
      slot_ = range.first;
      slots_left_ = range.count;
      return true;
    }
    if (expander_->metadata().identity_when_missing()) {
      source_ = source;
      identity_ = true;
    }
    return true;
  }

  bool GetValue(TokenValue* target, float* score) override {
    if (Done()) return false;
    if (identity_) {
      if (target != nullptr) *target = source_;
      if (score != nullptr) *score = 0.0f;
      return true;
    }
    if (target != nullptr) {
      target->id = expander_->TargetAt(slot_);
      target->language = expander_->target_language();
    }
    if (score != nullptr) *score = ExpansionScore(expander_->quantizer_, expander_->ScoreAt(slot_));
    return true;
  }

  void Next() override {
    // Clearing the identity first makes Done true after its one value. The check then keeps
    // slots_left_ from wrapping below 0 when Next is called at the end.
    identity_ = false;
    if (Done()) return;
    --slots_left_;
    ++slot_;
  }

  bool Done() override { return slots_left_ == 0 && !identity_; }

 private:
  const DirectMappingTokenExpander* const expander_;
  uint64_t slot_ = 0;
  uint32_t slots_left_ = 0;
  TokenValue source_;
  bool identity_ = false;
};

uint64_t DirectMappingTokenExpander::num_slots() const {
  // A slot needs both 4 target bytes and 1 score byte: 10 target bytes and 3 score bytes make
  // min(2, 3) = 2 slots.
  return std::min<uint64_t>(expansions_.size() / sizeof(uint32_t), scores_.size());
}

bool DirectMappingTokenExpander::Lookup(uint32_t source_id, SlotRange* range) const {
  const uint32_t count = key_ids_.size();
  if (!loaded_ || count == 0) return false;
  const uint32_t index = TokenIndexOf(source_id);
  // The first run whose first index is not below `index`.
  uint32_t low = 0;
  uint32_t high = count;
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    if (key_ids_.Get(middle) < index) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (low == count) return false;
  uint64_t slot;
  if (key_ids_.Get(low) == index) {
    slot = start_positions_.Get(low);
  } else {
    // With keys {10, 20} and starts {0, 3}, index 12 gives low = 1 and slot 0 + (12 - 10) = 2.
    // Index 13 gives slot 3, where the next run starts, so it is not mapped. The search leaves the
    // key at low - 1 below the index, so the subtraction cannot wrap.
    if (low == 0) return false;
    // Inside the run before, as long as it stays below the next run's start.
    slot = uint64_t{start_positions_.Get(low - 1)} + (index - key_ids_.Get(low - 1));
    if (slot >= start_positions_.Get(low)) return false;
  }
  const uint64_t slots = num_slots();
  if (slot >= slots) return false;
  const uint32_t target = TargetAt(slot);
  if ((target & kIndirectionBit) == 0) {
    *range = {slot, 1};
    return true;
  }
  // A target of 0x80000005 with score byte 3 gives slots 5, 6 and 7. Comparing first with slots
  // before subtracting keeps slots - first from wrapping.
  const uint64_t first = target & ~kIndirectionBit;
  const uint32_t group_size = ScoreAt(slot);
  if (first > slots || group_size > slots - first) return false;
  *range = {first, group_size};
  return true;
}

uint64_t DirectMappingTokenExpander::Load(const MemoryChunk& image) {
  return UnlessOutOfMemory(uint64_t{0}, [&]() -> uint64_t {
    // Fields are read into locals, and the members change only after the last check, so a failed
    // load keeps the earlier tables.
    uint64_t pos = 0;
    proto::TokenExpanderMetaData metadata;
    FlatVector key_ids;
    FlatVector start_positions;
    MemoryChunk expansions;
    MemoryChunk scores;
    if (!ReadMetadata(image, &pos, &metadata) ||
        key_ids.ReadAligned(image, kAlignment, &pos) == 0 ||
        start_positions.ReadAligned(image, kAlignment, &pos) == 0 ||
        key_ids.size() != start_positions.size() ||
        !ReadSizedChunkAligned(image, &pos, kAlignment, &expansions) ||
        !ReadSizedChunkAligned(image, &pos, kAlignment, &scores) ||
        // The last table's padding, too, must be in the image.
        pos > image.size()) {
      return 0;
    }
    set_metadata(std::move(metadata));
    key_ids_ = std::move(key_ids);
    start_positions_ = std::move(start_positions);
    expansions_ = std::move(expansions);
    scores_ = std::move(scores);
    loaded_ = true;
    return pos;
  });
}

bool DirectMappingTokenExpander::Save(StoragePersisterInterface* writer) const {
  if (!loaded_ || writer == nullptr) return false;
  return UnlessOutOfMemory(false, [&] {
    // A false result can come after some fields have already been written.
    return WriteMetadata(writer) && key_ids_.Write(kAlignment, writer) &&
           start_positions_.Write(kAlignment, writer) &&
           WriteSizedChunkPadded(expansions_, kAlignment, writer) &&
           WriteSizedChunkPadded(scores_, kAlignment, writer);
  });
}

uint64_t DirectMappingTokenExpander::GetSerializedSize() const {
  if (!loaded_) return 0;
  const auto sized_chunk = [](const MemoryChunk& chunk) {
    // A chunk of 10 bytes takes 8 for its length and 16 for its padded data, 24 in all.
    return sizeof(uint64_t) + RoundUpToAlignment(chunk.size(), kAlignment);
  };
  return MetadataFieldSize() + key_ids_.GetSerializedSize() + start_positions_.GetSerializedSize() +
         sized_chunk(expansions_) + sized_chunk(scores_);
}

TokenExpanderInterface::IteratorPtr DirectMappingTokenExpander::NewIterator() const {
  if (!loaded_) return nullptr;
  // The iterator keeps a plain pointer to this expander, which must therefore outlive it.
  return UnlessOutOfMemory(IteratorPtr(), [&] { return IteratorPtr(new ExpanderIterator(this)); });
}

}  // namespace i18n_input::engine::hmm
