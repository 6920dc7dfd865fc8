// The compact read-only expander. Source token indices (the low 21 bits of the id) are mapped
// through runs to slots of a flat table of target ids, with a parallel table of score indices.
// A run is a sequence of consecutive source indices with consecutive slots: `key_ids` holds the
// first index of each run and `start_positions` its first slot, so an index inside a run is found
// only when a later run bounds it. A slot with bit 31 set is an indirection: its low 31 bits give
// the first slot of a group of targets, and its score byte the number of targets in the group.
//
//   0      the metadata field (token_expander_base.h)
//   M      `key_ids`, then `start_positions`: two packed arrays (flat_vector.h) of one count
//   then   u64 E, zero padding to 8, the E bytes of u32 target slots, zero padding to 8
//   then   u64 S, zero padding to 8, the S bytes of u8 score slots, zero padding to 8
//
// Slots are read only inside both tables: a slot or a group past the end of either finds nothing.
#ifndef KEYLATTICE_TOKEN_EXPANDER_DIRECT_MAPPING_TOKEN_EXPANDER_H_
#define KEYLATTICE_TOKEN_EXPANDER_DIRECT_MAPPING_TOKEN_EXPANDER_H_

#include <cstdint>
#include <string>

#include "storage/flat_vector.h"
#include "storage/framing.h"
#include "storage/memory_chunk.h"
#include "storage/score_quantizer.h"
#include "token/expander/token_expander_base.h"

namespace i18n_input::engine::hmm {

class DirectMappingTokenExpander : public TokenExpanderBase {
 public:
  static constexpr char kTypeName[] = "DirectMappingTokenExpander";
  // A target slot with this bit refers to a group of slots.
  static constexpr uint32_t kIndirectionBit = 1u << 31;

  std::string GetTypeName() const override { return kTypeName; }
  // Refuses an image whose two run arrays differ in length.
  uint64_t Load(const MemoryChunk& image) override;
  bool Save(StoragePersisterInterface* writer) const override;
  uint64_t GetSerializedSize() const override;
  // Null until an image is loaded.
  IteratorPtr NewIterator() const override;
  EditorPtr NewEditor() override { return nullptr; }

 private:
  class ExpanderIterator;

  // The slots of a source's targets.
  struct SlotRange {
    uint64_t first = 0;
    uint32_t count = 0;
  };

  // The target slots of `source_id`, whose bits above the index are ignored; false when the id is
  // not mapped or its slots do not lie inside the tables.
  bool Lookup(uint32_t source_id, SlotRange* range) const;

  uint64_t num_slots() const;
  uint32_t TargetAt(uint64_t slot) const {
    return LoadUnaligned<uint32_t>(expansions_.data() + 4 * slot);
  }
  uint8_t ScoreAt(uint64_t slot) const { return static_cast<uint8_t>(scores_.data()[slot]); }

  bool loaded_ = false;
  FlatVector key_ids_;
  FlatVector start_positions_;
  MemoryChunk expansions_;
  MemoryChunk scores_;
  ScoreQuantizer quantizer_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOKEN_EXPANDER_DIRECT_MAPPING_TOKEN_EXPANDER_H_
