// The slot table's image is a stored format, and which slots a list gets is part of it: for one
// sequence of edits the table must save the same bytes, however it finds its free runs. Each run
// below replays a fixed sequence of edits, with reloads between them, and compares digests of
// the saved image (and of every answer on the way) at fixed steps with digests recorded from the
// table when it found every run by walking its free list from the head.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "storage/p_table.h"
#include "tests/support/edit_replay.h"

namespace i18n_input::engine {
namespace {

using ::i18n_input::engine::testing::EditReplay;
using ::i18n_input::engine::testing::EditTrace;
using ::i18n_input::engine::testing::ExpectRecordedDigests;

// Shares of the edits, out of 100, in the order tried.
struct Mix {
  uint32_t new_value;  // AllocateValue
  uint32_t allocate;   // Allocate of up to `max_allocation` slots
  uint32_t insert;     // InsertAt, at the end of the list three times in four
  uint32_t remove;     // RemoveAt; the rest frees a whole list
  uint32_t max_allocation;
};

struct EditRun {
  const char* name;
  uint32_t seed;
  Mix mix;
  int steps;
  std::vector<uint64_t> digests;  // one per `kCheckpoint` steps
};

constexpr int kCheckpoint = 2000;
constexpr int kReload = 7000;

// Replays the run and returns the digest of each checkpoint. Portable: only the engine's raw
// outputs are used, never a distribution.
std::vector<uint64_t> Replay(const EditRun& run) {
  std::mt19937 random(run.seed);
  auto pick = [&random](uint32_t n) { return static_cast<uint32_t>(random() % n); };
  EditReplay<PTable> replay({run.steps, kCheckpoint, kReload});
  EXPECT_TRUE(replay.structure().Init());
  EditTrace& trace = replay.trace();
  std::vector<SlotRange> lists;
  return replay.Run([&](int step) {
    PTable* table = &replay.structure();
    const uint32_t op = lists.empty() ? pick(run.mix.new_value + run.mix.allocate) : pick(100);
    const Mix& mix = run.mix;
    bool ok = false;
    if (op < mix.new_value) {
      SlotRange range;
      ok = table->AllocateValue(random() & PTable::kMaxValue, &range);
      if (ok) lists.push_back(range);
      trace.Add(static_cast<uint32_t>(range.start));
    } else if (op < mix.new_value + mix.allocate) {
      SlotRange range;
      ok = table->Allocate(static_cast<int32_t>(1 + pick(mix.max_allocation)), &range);
      if (ok) lists.push_back(range);
      trace.Add(static_cast<uint32_t>(range.start));
    } else if (op < mix.new_value + mix.allocate + mix.insert) {
      SlotRange& range = lists[pick(static_cast<uint32_t>(lists.size()))];
      const uint32_t length = static_cast<uint32_t>(range.length);
      const uint32_t position = pick(4) != 0 ? length : pick(length + 1);
      ok = table->InsertAt(random() & PTable::kMaxValue, static_cast<int32_t>(position), &range);
      trace.Add(static_cast<uint32_t>(range.start));
    } else if (op < mix.new_value + mix.allocate + mix.insert + mix.remove) {
      const uint32_t l = pick(static_cast<uint32_t>(lists.size()));
      ok = table->RemoveAt(static_cast<int32_t>(pick(static_cast<uint32_t>(lists[l].length))),
                           &lists[l]);
      trace.Add(static_cast<uint32_t>(lists[l].start));
      if (lists[l].length == 0) lists.erase(lists.begin() + l);
    } else {
      const uint32_t l = pick(static_cast<uint32_t>(lists.size()));
      SlotRange merged = lists[l];
      ok = table->FreeRange(&merged);
      trace.Add(static_cast<uint32_t>(merged.start));
      trace.Add(static_cast<uint32_t>(merged.length));
      lists.erase(lists.begin() + l);
    }
    EXPECT_TRUE(ok) << "step " << step;
    return ok;
  });
}

TEST(PTableReplayTest, SavesTheRecordedImages) {
  const EditRun runs[] = {
      {"lists that grow one value at a time",
       17,
       {15, 5, 55, 20, 30},
       40000,
       {0xc19503abf54d8746ull, 0x2a916541d79d50b0ull, 0x825cdce4a6cd34c2ull,
        0xe4089734fd3e8edeull, 0x708bd28c96266529ull, 0xc4a1bf07dc37b019ull,
        0x134c674d478d0cf4ull, 0x36333e138358f87bull, 0x2b1b9d1df6d636acull,
        0xb86cc140c57a5df3ull, 0x436e7257cb03453eull, 0xbfe6d9021910e427ull,
        0x1b3398903b063bdaull, 0x32b9eb64de4dd900ull, 0x7e24da0e712f4427ull,
        0x0eec49d0a7bff8b1ull, 0x9ec9718c8f921a9cull, 0xe8d993e0af106365ull,
        0xacd67ab9b530312dull, 0x32e0d36aaf43c0bcull}},
      {"churn of short and long runs",
       29,
       {15, 10, 30, 30, 40},
       40000,
       {0x2763ca96b497071dull, 0x3e55f30e26a75c94ull, 0xb3cf3983ebfa5624ull,
        0x5a2f575552069aeeull, 0xc3fb45f619529338ull, 0xc4eb3ddca6d2a316ull,
        0x25f94b09fda5a757ull, 0xed9ba36c2f380c3eull, 0x529d08d629c47767ull,
        0xc24d51aa264f5198ull, 0xc80176552b601afdull, 0x881a231dbe513c60ull,
        0x08d8001aca943a12ull, 0x75431f83a1c61198ull, 0xad50205e2ce85160ull,
        0xbab69d26f6f4e065ull, 0x4aab805448a829aaull, 0x18a365baba654f7full,
        0xd57e1af13184d2c2ull, 0x0141129f35416d91ull}},
  };
  for (const EditRun& run : runs) {
    SCOPED_TRACE(run.name);
    ExpectRecordedDigests(Replay(run), run.digests, kCheckpoint);
  }
}

}  // namespace
}  // namespace i18n_input::engine
