// The slot table behind the value lists of the mutable dictionaries. Every list of 31-bit values
// occupies a run of consecutive slots of one growable array; the runs that no list uses form a
// free list kept in address order inside the array itself, allocated first fit, merged with their
// free neighbours, and taken over by a list that grows into free space beside it.
//
// Slot words:
//   used slot           bit 31 set, the value in bits 0 to 30
//   free run of n at s  word s: size code (1, 2, or 3 for n >= 3) in bits 0-1, next run's start
//                       in bits 2-30; word s + 1 (n >= 2): previous run's start; word s + 2
//                       (n >= 3): n; every other word 0
//   slots 0 and 1       the head of the circular free list: a free run of 2 whose next pointer
//                       leads to the lowest run and whose back pointer names the highest; the
//                       highest run's next pointer is 0
//
// Stored image, little-endian and not padded:
//   0   "P-TABLE\0"
//   8   u64 checksum: degree-64 CRC over the 8 header bytes, then the slots
//   16  header: u32 0, u32 slot count (the two head slots included)
//   24  the slots, 4 bytes each
//
// A loaded table is read in place; the first edit copies the slots. The first edit after `Init` or
// `Load` also indexes the free runs by start (p_table_free_runs.h), so that allocation finds the
// same first fit without walking the list. Whatever the bytes hold, no operation reads or writes
// outside the table or walks the free list without end: a table whose free list breaks the
// layout refuses every edit.
#ifndef KEYLATTICE_STORAGE_P_TABLE_H_
#define KEYLATTICE_STORAGE_P_TABLE_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "storage/memory_chunk.h"

namespace i18n_input::engine {

class StoragePersisterInterface;

// A run of consecutive slots; {-1, -1} stands for no range.
struct SlotRange {
  int32_t start = -1;
  int32_t length = -1;

  friend bool operator==(const SlotRange&, const SlotRange&) = default;
};

class PTable {
 public:
  // The largest value a slot holds.
  static constexpr uint32_t kMaxValue = 0x7FFFFFFF;
  // Free-list pointers have 29 bits, so the table never grows past this many slots.
  static constexpr uint32_t kMaxSlots = uint32_t{1} << 29;

  PTable();
  ~PTable();
  PTable(const PTable&) = delete;
  PTable& operator=(const PTable&) = delete;

  // A new, empty table: the two head slots and no free run.
  bool Init();

  uint64_t GetSerializedSize() const { return kImageHeaderSize + uint64_t{4} * count_; }
  uint64_t ComputeChecksum() const;
  // Writes the image; false for a table that was neither initialised nor loaded, and at the
  // first failed write.
  bool Save(StoragePersisterInterface* persister) const;
  // Takes the table from an image: the bytes used, or 0 for a wrong tag, a short image, a slot
  // count below 2 or a checksum that does not match, and then the table keeps what it held.
  uint32_t Load(const MemoryChunk& image);

  // The number of slots in use by the allocator, the two head slots included.
  uint32_t slot_count() const { return count_; }

  // Makes slot `index` (2 to count - 1) a used slot holding `value` (bits 0 to 30 kept).
  bool SetValue(int32_t index, uint32_t value);
  bool IsFree(int32_t index) const;
  bool IsValidRange(const SlotRange& range) const;
  // The value of a used slot; false for the head slots, past the count and for free slots.
  bool GetValue(int32_t index, uint32_t* value) const;

  // A run of `n` used slots holding 0, taken first fit from the free list, the table growing when
  // no free run is long enough.
  bool Allocate(int32_t n, SlotRange* out);
  // A one-slot list holding `value`.
  bool AllocateValue(uint32_t value, SlotRange* out);
  // Puts `value` at `position` (0 to length) of the list in `range`, which is updated to where
  // the list now lives. On failure the list is where and as it was.
  bool InsertAt(uint32_t value, int32_t position, SlotRange* range);
  // Takes out the value at `position` (below length): the list keeps the order of the others
  // and gives up one end slot, the one beside the longer free neighbour; a list of one value is
  // freed and its length becomes 0.
  bool RemoveAt(int32_t position, SlotRange* range);
  // Returns the used run `range` to the free list; `range` becomes the merged free run. False for
  // a range that is not valid, touches the head or holds a free slot.
  bool FreeRange(SlotRange* range);

 private:
  static constexpr uint64_t kImageHeaderSize = 24;

  class FreeRunIndex;

  // A free run as read from its words; the head is the run {0, 2}.
  struct FreeRun {
    uint32_t start = 0;
    uint32_t length = 0;
    uint32_t next = 0;
    uint32_t end() const { return start + length; }
  };

  uint32_t capacity() const { return static_cast<uint32_t>(slots_.size() / 4); }
  uint32_t Word(uint32_t index) const;
  void SetWord(char* slots, uint32_t index, uint32_t word);
  bool IsFreeSlot(uint32_t index) const;
  bool AllUsed(uint32_t start, uint32_t length) const;

  // Free-list reading. Each answers false when the words it meets are not a sound free list.
  bool ReadRun(uint32_t start, FreeRun* run) const;
  // The length of the free run at `start` of a sound list.
  uint32_t RunLength(uint32_t start) const;
  bool ReadLastRun(FreeRun* run) const;
  bool ReadPrevious(const FreeRun& run, FreeRun* previous) const;
  bool ReadTail(uint32_t* tail) const;
  bool ReadRunBefore(uint32_t start, const FreeRun* after, FreeRun* before) const;
  bool FindFirstFit(uint32_t n, FreeRun* previous, FreeRun* run, bool* found) const;
  bool FindRunsAround(uint32_t start, FreeRun* previous, FreeRun* next) const;

  void Link(char* slots, const FreeRun& first, const FreeRun& second);
  bool Release(uint32_t start, uint32_t length, FreeRun* previous, FreeRun* merged);
  bool TakeFront(const FreeRun& previous, const FreeRun& run, uint32_t n, SlotRange* out);
  bool AppendFreeSlots(uint32_t n, FreeRun* previous, FreeRun* run);
  bool EnsureCapacity(uint32_t needed, uint32_t n);
  bool ReadList(const SlotRange& range, uint32_t extra);
  bool WriteList(const SlotRange& range);

  // Indexes the free runs unless they are indexed already; false when the free list is not sound
  // (or memory runs out), and then no edit may be made.
  bool EnsureIndex();
  bool IndexFreeList(FreeRunIndex* index) const;

  uint32_t reserved_ = 0;
  uint32_t count_ = 0;
  MemoryChunk slots_;  // 4 bytes per slot; its size is the capacity
  std::vector<uint32_t> scratch_;
  // The free runs by start; null until the first edit after `Init` or `Load`.
  std::unique_ptr<FreeRunIndex> index_;
};

}  // namespace i18n_input::engine

#endif  // KEYLATTICE_STORAGE_P_TABLE_H_
