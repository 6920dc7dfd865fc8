#include "storage/p_table.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/crc.h"
#include "storage/p_table_free_runs.h"
#include "storage/persister.h"

namespace i18n_input::engine {
namespace {

constexpr char kTag[8] = {'P', '-', 'T', 'A', 'B', 'L', 'E', '\0'};
constexpr uint32_t kUsedBit = 0x80000000u;
constexpr uint32_t kPointerMask = 0x1FFFFFFFu;
constexpr uint32_t kHeadLength = 2;
// The first slot that a list or a free run other than the head may occupy.
constexpr uint32_t kFirstSlot = 2;

uint32_t SizeCode(uint32_t length) { return length >= 3 ? 3 : length; }
uint32_t RoundUpToEven(uint32_t n) { return n + (n & 1); }

uint32_t LoadU32(const char* bytes) {
  uint32_t value;
  std::memcpy(&value, bytes, sizeof(value));
  return value;
}

uint64_t LoadU64(const char* bytes) {
  uint64_t value;
  std::memcpy(&value, bytes, sizeof(value));
  return value;
}

void StoreU32(char* bytes, uint32_t value) { std::memcpy(bytes, &value, sizeof(value)); }

}  // namespace

PTable::PTable() = default;
PTable::~PTable() = default;

bool PTable::Init() {
  MemoryChunk slots;
  if (!slots.Resize(4 * kHeadLength)) return false;
  char* words = slots.mutable_data();
  StoreU32(words, kHeadLength);  // the head alone: size code 2, next pointer 0
  StoreU32(words + 4, 0);
  reserved_ = 0;
  count_ = kHeadLength;
  slots_ = std::move(slots);
  index_.reset();
  return true;
}

uint64_t PTable::ComputeChecksum() const {
  const CRC* crc = CRC::Default(64, 0);
  if (crc == nullptr) return 0;
  char header[8];
  StoreU32(header, reserved_);
  StoreU32(header + 4, count_);
  uint64_t lo = 0;
  uint64_t hi = 0;
  crc->Empty(&lo, &hi);
  crc->Extend(&lo, &hi, header, sizeof(header));
  if (count_ > 0) crc->Extend(&lo, &hi, slots_.data(), uint64_t{4} * count_);
  return lo;
}

bool PTable::Save(StoragePersisterInterface* persister) const {
  if (persister == nullptr || count_ < kHeadLength) return false;
  const uint64_t checksum = ComputeChecksum();
  char header[16];
  std::memcpy(header, &checksum, sizeof(checksum));
  StoreU32(header + 8, reserved_);
  StoreU32(header + 12, count_);
  return persister->Write(kTag, sizeof(kTag)) && persister->Write(header, sizeof(header)) &&
         persister->Write(slots_.data(), uint64_t{4} * count_);
}

uint32_t PTable::Load(const MemoryChunk& image) {
  const char* bytes = image.data();
  const uint64_t size = image.size();
  if (size < sizeof(kTag) || std::memcmp(bytes, kTag, sizeof(kTag)) != 0) return 0;
  if (size < kImageHeaderSize) return 0;
  const uint64_t stored_checksum = LoadU64(bytes + 8);
  const uint32_t reserved = LoadU32(bytes + 16);
  const uint32_t count = LoadU32(bytes + 20);
  const uint64_t used = kImageHeaderSize + uint64_t{4} * count;
  // Without its head slots the table has no free list to work on; every table has them.
  if (count < kHeadLength || size < used || used > UINT32_MAX) return 0;

  const CRC* crc = CRC::Default(64, 0);
  if (crc == nullptr) return 0;
  uint64_t lo = 0;
  uint64_t hi = 0;
  crc->Empty(&lo, &hi);
  crc->Extend(&lo, &hi, bytes + 16, 8);
  crc->Extend(&lo, &hi, bytes + kImageHeaderSize, uint64_t{4} * count);
  if (lo != stored_checksum) return 0;

  MemoryChunk slots = image.SubChunk(kImageHeaderSize, uint64_t{4} * count);
  if (slots.size() == 0) return 0;
  reserved_ = reserved;
  count_ = count;
  slots_ = std::move(slots);
  index_.reset();
  return static_cast<uint32_t>(used);
}

bool PTable::SetValue(int32_t index, uint32_t value) {
  if (index < static_cast<int32_t>(kFirstSlot) || static_cast<uint32_t>(index) >= count_) {
    return false;
  }
  char* slots = slots_.mutable_data();
  if (slots == nullptr) return false;
  SetWord(slots, static_cast<uint32_t>(index), (value & kMaxValue) | kUsedBit);
  return true;
}

bool PTable::IsFree(int32_t index) const {
  return index >= 0 && IsFreeSlot(static_cast<uint32_t>(index));
}

bool PTable::IsValidRange(const SlotRange& range) const {
  return range.start >= 0 && range.length >= 1 &&
         int64_t{range.start} + range.length <= int64_t{count_};
}

bool PTable::GetValue(int32_t index, uint32_t* value) const {
  if (index < static_cast<int32_t>(kFirstSlot) || static_cast<uint32_t>(index) >= count_) {
    return false;
  }
  const uint32_t word = Word(static_cast<uint32_t>(index));
  if ((word & kUsedBit) == 0) return false;
  if (value != nullptr) *value = word & kMaxValue;
  return true;
}

bool PTable::Allocate(int32_t n, SlotRange* out) {
  if (out == nullptr || n < 1 || static_cast<uint32_t>(n) > kMaxSlots || !EnsureIndex()) {
    return false;
  }
  FreeRun previous;
  FreeRun run;
  bool found = false;
  if (!FindFirstFit(static_cast<uint32_t>(n), &previous, &run, &found)) return false;
  if (!found && !AppendFreeSlots(static_cast<uint32_t>(n), &previous, &run)) return false;
  return TakeFront(previous, run, static_cast<uint32_t>(n), out);
}

bool PTable::AllocateValue(uint32_t value, SlotRange* out) {
  SlotRange range;
  if (!Allocate(1, &range) || !SetValue(range.start, value)) return false;
  *out = range;
  return true;
}

bool PTable::InsertAt(uint32_t value, int32_t position, SlotRange* range) {
  if (range == nullptr || !IsValidRange(*range) || range->start < int32_t{kFirstSlot}) {
    return false;
  }
  const uint32_t start = static_cast<uint32_t>(range->start);
  const uint32_t length = static_cast<uint32_t>(range->length);
  if (position < 0 || static_cast<uint32_t>(position) > length) return false;
  if (!EnsureIndex() || !ReadList(*range, 1)) return false;
  scratch_.insert(scratch_.begin() + position, (value & kMaxValue) | kUsedBit);

  // A list with no free slot beside it moves: make sure that the move can't fail once the list
  // has been freed.
  const uint32_t end = start + length;
  if (!IsFreeSlot(end) && !(start > kFirstSlot && IsFreeSlot(start - 1))) {
    FreeRun previous;
    FreeRun run;
    bool found = false;
    if (!FindFirstFit(length + 1, &previous, &run, &found)) return false;
    if (!found) {
      uint32_t tail = length;  // a list at the end of the table becomes the last free run
      if (end != count_ && !ReadTail(&tail)) return false;
      if (tail > length) return false;
      const uint32_t add = RoundUpToEven(length + 1 - tail);
      if (add > kMaxSlots - count_ || !EnsureCapacity(count_ + add, length + 1)) return false;
    }
  }

  FreeRun previous;
  FreeRun merged;
  if (!Release(start, length, &previous, &merged)) return false;
  SlotRange moved;
  if (merged.length > length) {
    if (!TakeFront(previous, merged, length + 1, &moved)) return false;
  } else if (!Allocate(static_cast<int32_t>(length + 1), &moved)) {
    return false;
  }
  if (!WriteList(moved)) return false;
  *range = moved;
  return true;
}

bool PTable::RemoveAt(int32_t position, SlotRange* range) {
  if (range == nullptr || !IsValidRange(*range) || range->start < int32_t{kFirstSlot}) {
    return false;
  }
  const uint32_t start = static_cast<uint32_t>(range->start);
  const uint32_t length = static_cast<uint32_t>(range->length);
  const uint32_t end = start + length;
  if (position < 0 || static_cast<uint32_t>(position) >= length) return false;
  if (!EnsureIndex() || !ReadList(*range, 0)) return false;

  FreeRun previous;
  FreeRun merged;
  if (length == 1) {
    if (!Release(start, 1, &previous, &merged)) return false;
    range->length = 0;
    return true;
  }

  // The slot given up is the one beside the longer free neighbour, the end on a tie.
  bool give_first = false;
  FreeRun after;
  const bool has_after = IsFreeSlot(end);
  if (has_after && !ReadRun(end, &after)) return false;
  if (start > kFirstSlot && IsFreeSlot(start - 1)) {
    FreeRun before;
    if (!ReadRunBefore(start, has_after ? &after : nullptr, &before)) return false;
    give_first = int64_t{before.length} > (has_after ? int64_t{after.length} : -1);
  }

  scratch_.erase(scratch_.begin() + position);
  if (!Release(give_first ? start : end - 1, 1, &previous, &merged)) return false;
  const SlotRange shortened{static_cast<int32_t>(give_first ? start + 1 : start),
                            static_cast<int32_t>(length - 1)};
  if (!WriteList(shortened)) return false;
  *range = shortened;
  return true;
}

bool PTable::FreeRange(SlotRange* range) {
  if (range == nullptr || !IsValidRange(*range) || range->start < int32_t{kFirstSlot}) {
    return false;
  }
  const uint32_t start = static_cast<uint32_t>(range->start);
  const uint32_t length = static_cast<uint32_t>(range->length);
  if (!EnsureIndex() || !AllUsed(start, length)) return false;
  FreeRun previous;
  FreeRun merged;
  if (!Release(start, length, &previous, &merged)) return false;
  *range = SlotRange{static_cast<int32_t>(merged.start), static_cast<int32_t>(merged.length)};
  return true;
}

uint32_t PTable::Word(uint32_t index) const { return LoadU32(slots_.data() + uint64_t{4} * index); }

void PTable::SetWord(char* slots, uint32_t index, uint32_t word) {
  StoreU32(slots + uint64_t{4} * index, word);
}

bool PTable::IsFreeSlot(uint32_t index) const {
  return index < count_ && (Word(index) & kUsedBit) == 0;
}

bool PTable::AllUsed(uint32_t start, uint32_t length) const {
  for (uint32_t i = start; i < start + length; ++i) {
    if ((Word(i) & kUsedBit) == 0) return false;
  }
  return true;
}

// Free-list pointers only ever lead upwards (the head's back pointer and the back pointers of
// runs aside), and every run is checked to lie inside the table, so each walk below ends within
// the slot count. Past `EnsureIndex` the list is known to be sound, and the runs it holds are
// found through the index.
bool PTable::ReadRun(uint32_t start, FreeRun* run) const {
  if (start == 1 || start >= count_) return false;
  const uint32_t word = Word(start);
  if ((word & kUsedBit) != 0) return false;
  uint32_t length = 0;
  switch (word & 3) {
    case 1:
      length = 1;
      break;
    case 2:
      length = 2;
      break;
    case 3:
      if (count_ - start < 3) return false;
      length = Word(start + 2);
      if (length < 3) return false;
      break;
    default:
      return false;
  }
  if (length > count_ - start || (start == 0 && length != kHeadLength)) return false;
  const uint32_t next = (word >> 2) & kPointerMask;
  if (next != 0 && (next < start + length || next >= count_)) return false;
  *run = FreeRun{start, length, next};
  return true;
}

bool PTable::ReadLastRun(FreeRun* run) const {
  if (count_ < kHeadLength) return false;
  const uint32_t last = Word(1);
  return (last == 0 || last >= kFirstSlot) && ReadRun(last, run) && run->next == 0;
}

bool PTable::ReadTail(uint32_t* tail) const {
  FreeRun last;
  if (!ReadLastRun(&last)) return false;
  *tail = last.start != 0 && last.end() == count_ ? last.length : 0;
  return true;
}

bool PTable::ReadPrevious(const FreeRun& run, FreeRun* previous) const {
  if (run.length >= 2) {
    const uint32_t back = Word(run.start + 1);
    return back < run.start && ReadRun(back, previous) && previous->next == run.start;
  }
  // A run of one slot has no back pointer: the index knows the run before it.
  return ReadRun(index_->StartBefore(run.start), previous) && previous->next == run.start;
}

bool PTable::ReadRunBefore(uint32_t start, const FreeRun* after, FreeRun* before) const {
  if (after != nullptr && after->length >= 2) {
    // In address order the run before `after` is the one that ends just below `start`.
    const uint32_t back = Word(after->start + 1);
    return back >= kFirstSlot && back < start && ReadRun(back, before) && before->end() == start &&
           before->next == after->start;
  }
  const uint32_t first = index_->StartBefore(start);
  return first >= kFirstSlot && ReadRun(first, before) && before->end() == start &&
         (after == nullptr || before->next == after->start);
}

bool PTable::FindFirstFit(uint32_t n, FreeRun* previous, FreeRun* run, bool* found) const {
  *found = false;
  const uint32_t start = index_->FirstFit(n);
  if (start == 0) return true;
  if (!ReadRun(start, run) || run->length < n || !ReadRun(index_->StartBefore(start), previous) ||
      previous->next != start) {
    return false;
  }
  *found = true;
  return true;
}

bool PTable::FindRunsAround(uint32_t start, FreeRun* previous, FreeRun* next) const {
  return ReadRun(index_->StartBefore(start), previous) && ReadRun(previous->next, next);
}

void PTable::Link(char* slots, const FreeRun& first, const FreeRun& second) {
  SetWord(slots, first.start, SizeCode(first.length) | (second.start << 2));
  if (first.length > 2) SetWord(slots, first.start + 2, first.length);
  if (second.length >= 2) SetWord(slots, second.start + 1, first.start);
}

// Frees the used slots [start, start + length), merging them with the free runs beside them.
// Everything is read and checked before the first word is written.
bool PTable::Release(uint32_t start, uint32_t length, FreeRun* previous, FreeRun* merged) {
  const uint32_t end = start + length;
  FreeRun after;
  const bool has_after = IsFreeSlot(end);
  if (has_after && !ReadRun(end, &after)) return false;
  FreeRun before;
  const bool has_before = start > kFirstSlot && IsFreeSlot(start - 1);
  if (has_before && !ReadRunBefore(start, has_after ? &after : nullptr, &before)) return false;

  FreeRun prev;
  FreeRun next;
  if (has_before || has_after) {
    if (!ReadPrevious(has_before ? before : after, &prev)) return false;
    if (!ReadRun(has_after ? after.next : before.next, &next)) return false;
  } else if (!FindRunsAround(start, &prev, &next)) {
    return false;
  }

  FreeRun run;
  run.start = has_before ? before.start : start;
  run.length = (has_after ? after.end() : end) - run.start;
  run.next = next.start;
  char* slots = slots_.mutable_data();
  if (slots == nullptr) return false;
  std::memset(slots + uint64_t{4} * run.start, 0, uint64_t{4} * run.length);
  Link(slots, prev, run);
  Link(slots, run, next);
  if (has_after) index_->Erase(after.start);
  index_->Insert(run.start);
  *previous = prev;
  *merged = run;
  return true;
}

// Makes the first `n` slots of the free run `run`, which follows `previous` in the list, a used
// run; what is left of it stays in the list in its place.
bool PTable::TakeFront(const FreeRun& previous, const FreeRun& run, uint32_t n, SlotRange* out) {
  FreeRun next;
  if (!ReadRun(run.next, &next)) return false;
  char* slots = slots_.mutable_data();
  if (slots == nullptr) return false;
  for (uint32_t i = run.start; i < run.start + n; ++i) SetWord(slots, i, kUsedBit);
  if (run.length > n) {
    // The words that linking does not write were inside the run, and so are 0 already.
    const FreeRun rest{run.start + n, run.length - n, run.next};
    Link(slots, previous, rest);
    Link(slots, rest, next);
  } else {
    Link(slots, previous, next);
  }
  index_->Erase(run.start);
  if (run.length > n) index_->Insert(run.start + n);
  *out = SlotRange{static_cast<int32_t>(run.start), static_cast<int32_t>(n)};
  return true;
}

// Grows the table by enough slots that, merged with a free run at its end, they hold `n`.
bool PTable::AppendFreeSlots(uint32_t n, FreeRun* previous, FreeRun* run) {
  uint32_t tail = 0;
  if (!ReadTail(&tail)) return false;
  if (tail >= n) return false;  // first fit would have found it: the list is damaged
  const uint32_t add = RoundUpToEven(n - tail);
  if (add > kMaxSlots - count_ || !EnsureCapacity(count_ + add, n)) return false;
  try {
    index_->Cover(count_ + add);
  } catch (const std::bad_alloc&) {
    return false;
  }
  char* slots = slots_.mutable_data();
  if (slots == nullptr) return false;
  const uint32_t first_new = count_;
  for (uint32_t i = first_new; i < first_new + add; ++i) SetWord(slots, i, kUsedBit);
  count_ += add;
  if (!Release(first_new, add, previous, run)) {
    count_ = first_new;
    return false;
  }
  return true;
}

// Room for `needed` slots; when there is too little, room for three times the request or a
// quarter more than the table, whichever is more, so that most growth moves nothing.
bool PTable::EnsureCapacity(uint32_t needed, uint32_t n) {
  const uint32_t old_capacity = capacity();
  if (old_capacity >= needed) return true;
  uint64_t wanted = std::max(uint64_t{count_} + uint64_t{3} * n, uint64_t{count_} + count_ / 4);
  wanted += wanted & 1;
  wanted = std::max<uint64_t>(std::min<uint64_t>(wanted, kMaxSlots), needed);
  if (!slots_.Resize(wanted * 4)) return false;
  char* slots = slots_.mutable_data();
  if (slots == nullptr) return false;
  std::memset(slots + uint64_t{4} * old_capacity, 0, (wanted - old_capacity) * 4);
  return true;
}

// Copies the words of a used list into the scratch list, with room for `extra` more. False when
// a slot of it is free or memory runs out.
bool PTable::ReadList(const SlotRange& range, uint32_t extra) {
  const uint32_t start = static_cast<uint32_t>(range.start);
  const uint32_t length = static_cast<uint32_t>(range.length);
  if (!AllUsed(start, length)) return false;
  try {
    scratch_.clear();
    scratch_.reserve(uint64_t{length} + extra);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (uint32_t i = start; i < start + length; ++i) scratch_.push_back(Word(i));
  return true;
}

uint32_t PTable::RunLength(uint32_t start) const {
  const uint32_t code = Word(start) & 3;
  return code == 3 ? Word(start + 2) : code;
}

bool PTable::EnsureIndex() {
  if (index_ != nullptr) return true;
  try {
    auto index = std::make_unique<FreeRunIndex>(this);
    index->Cover(count_);
    if (!IndexFreeList(index.get())) return false;
    index_ = std::move(index);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Follows the list from the head and indexes its runs, proving on the way what the index relies
// on: the runs ascend with a used slot between any two, each back pointer names the run before,
// the head's back pointer names the last run, and the runs hold exactly the free slots.
bool PTable::IndexFreeList(FreeRunIndex* index) const {
  FreeRun current;
  if (!ReadRun(0, &current)) return false;
  uint32_t lowest = kFirstSlot;  // where the next run may start
  uint64_t listed = 0;
  while (current.next != 0) {
    FreeRun run;
    if (!ReadRun(current.next, &run) || run.start < lowest) return false;
    if (run.length >= 2 && Word(run.start + 1) != current.start) return false;
    for (uint32_t i = run.start; i < run.end(); ++i) {
      if ((Word(i) & kUsedBit) != 0) return false;
    }
    index->Insert(run.start);
    listed += run.length;
    lowest = run.end() + 1;
    current = run;
  }
  if (Word(1) != current.start) return false;
  uint64_t free_slots = 0;
  for (uint32_t i = kFirstSlot; i < count_; ++i) free_slots += (Word(i) & kUsedBit) == 0;
  return free_slots == listed;
}

bool PTable::WriteList(const SlotRange& range) {
  char* slots = slots_.mutable_data();
  if (slots == nullptr) return false;
  for (uint32_t i = 0; i < scratch_.size(); ++i) {
    SetWord(slots, static_cast<uint32_t>(range.start) + i, scratch_[i]);
  }
  return true;
}

}  // namespace i18n_input::engine
