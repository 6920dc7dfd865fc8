/*
 * Checks a byte buffer whose copies and sub-ranges share one backing, either allocated or mapped,
 * until one of them is written or resized. The holder being changed then moves to a buffer of its
 * own, so the others keep their bytes. A fake mapping over a string counts its deletions, which
 * shows when the last holder lets go and whether a write reached the mapped bytes. The last test
 * copies and cuts one chunk from several threads at once.
 */
#include "storage/memory_chunk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "storage/mmap.h"

namespace i18n_input::engine {
namespace {

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

MemoryChunk MakeChunk(std::string_view bytes) {
  MemoryChunk chunk;
  EXPECT_TRUE(chunk.Resize(bytes.size()));
  // An empty chunk has null data, which memcpy must not be given even for 0 bytes.
  if (!bytes.empty()) std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  return chunk;
}

std::string_view View(const MemoryChunk& chunk) {
  return std::string_view(chunk.data(), chunk.size());
}

// A mapping over a caller's string that counts its deletions.
class FakeMMap final : public MMap {
 public:
  // The mapping owns neither the string nor the counter. Both must be declared before the chunks
  // that hold it, so that they outlive its destructor.
  FakeMMap(std::string* bytes, uint32_t mode, std::atomic<int>* deletions)
      : bytes_(bytes), mode_(mode), deletions_(deletions) {}
  ~FakeMMap() override { ++*deletions_; }

  uint32_t mode() const override { return mode_; }
  const char* data() const override { return bytes_->empty() ? nullptr : bytes_->data(); }
  uint64_t size() const override { return bytes_->size(); }

 private:
  std::string* bytes_;
  uint32_t mode_;
  std::atomic<int>* deletions_;
};

TEST(MemoryChunkTest, SubChunkViewsBytesAndKeepsItsParentAlive) {
  std::string file = "abcdefgh";
  std::atomic<int> deletions = 0;
  MemoryChunk whole;
  {
    MemoryChunk chunk(std::make_unique<FakeMMap>(&file, kMMapReadOnly, &deletions));
    // A sub-chunk of the full range is a holder like any other: it keeps the mapping alive after
    // `chunk` is gone at the end of the block.
    whole = chunk.SubChunk(0, chunk.size());
    EXPECT_EQ(whole.data(), chunk.data());
    MemoryChunk inner = whole.SubChunk(2, 3);
    EXPECT_EQ(View(inner), "cde");
    // Offsets count from the start of the view, not of the root: `inner` begins at "c", so offset
    // 1 is "d".
    EXPECT_EQ(View(inner.SubChunk(1, 2)), "de");
  }
  EXPECT_EQ(deletions, 0);
  EXPECT_EQ(View(whole), "abcdefgh");
  whole.Reset();
  EXPECT_EQ(deletions, 1);
}

TEST(MemoryChunkTest, RangesOutsideTheChunkAreRefused) {
  const MemoryChunk chunk = MakeChunk("abcdefgh");
  struct Range {
    uint64_t offset, length;
  };
  // The ranges {0, 0} and {8, 0} lie within the chunk but are refused because they are empty.
  // {kMax, 2} and {2, kMax} both wrap to an end of 1, which a check on the sum alone would accept.
  for (const Range& range : {Range{0, 0}, Range{8, 0}, Range{1, 8}, Range{8, 1}, Range{0, 9},
                             Range{kMax, 2}, Range{2, kMax}, Range{kMax, kMax}}) {
    SCOPED_TRACE(::testing::Message() << range.offset << "+" << range.length);
    EXPECT_EQ(chunk.SubChunk(range.offset, range.length).size(), 0u);
    MemoryChunk out = MakeChunk("kept");
    EXPECT_FALSE(chunk.GetSubChunk(range.offset, range.length, &out));
    EXPECT_EQ(View(out), "kept");
  }
  MemoryChunk out;
  EXPECT_FALSE(MemoryChunk().GetSubChunk(0, 1, &out));
  EXPECT_FALSE(chunk.GetSubChunk(0, 1, nullptr));
  EXPECT_EQ(MemoryChunk().SubChunk(0, 0).data(), nullptr);
}

TEST(MemoryChunkTest, GetSubChunkRepointsAnUnsharedTargetAndReplacesASharedOne) {
  const MemoryChunk chunk = MakeChunk("abcdefgh");
  std::string file = "mapped";
  std::atomic<int> deletions = 0;

  // An unshared target gives up its own backing and views the new range.
  MemoryChunk out(std::make_unique<FakeMMap>(&file, kMMapReadOnly, &deletions));
  ASSERT_TRUE(chunk.GetSubChunk(1, 3, &out));
  // The old mapping is released during the call, not when `out` goes out of scope.
  EXPECT_EQ(deletions, 1);
  EXPECT_EQ(View(out), "bcd");
  EXPECT_EQ(out.data(), chunk.data() + 1);
  ASSERT_TRUE(chunk.GetSubChunk(4, 4, &out));
  EXPECT_EQ(View(out), "efgh");

  // A shared target leaves its other holder as it was.
  MemoryChunk other = out;
  ASSERT_TRUE(chunk.GetSubChunk(0, 2, &out));
  EXPECT_EQ(View(out), "ab");
  EXPECT_EQ(View(other), "efgh");

  // Cutting a chunk into itself.
  MemoryChunk self = MakeChunk("0123456789");
  // Source and target are one object, so the bytes must survive the target giving up its old
  // backing. The second cut counts from the result of the first: offset 1 of "23456" gives "34".
  ASSERT_TRUE(self.GetSubChunk(2, 5, &self));
  EXPECT_EQ(View(self), "23456");
  ASSERT_TRUE(self.GetSubChunk(1, 2, &self));
  EXPECT_EQ(View(self), "34");
}

TEST(MemoryChunkTest, MappingWithoutBytesGivesTheEmptyChunk) {
  std::string empty;
  std::atomic<int> deletions = 0;
  MemoryChunk chunk(std::make_unique<FakeMMap>(&empty, kMMapReadOnly, &deletions));
  // The mapping is deleted while `chunk` is still alive, so an empty chunk holds no backing at
  // all.
  EXPECT_EQ(deletions, 1);
  EXPECT_EQ(chunk.size(), 0u);
  EXPECT_EQ(chunk.data(), nullptr);
  EXPECT_EQ(MemoryChunk(nullptr).size(), 0u);
}

TEST(MemoryChunkTest, WritingOneCopyLeavesTheOtherUnchanged) {
  MemoryChunk first = MakeChunk("abc");
  MemoryChunk second = first;
  EXPECT_EQ(first.data(), second.data());
  // Asking for writable data is what separates the copies: `first` moves to a new buffer and
  // `second` keeps the old one. A pointer taken from data() before such a call may therefore no
  // longer belong to the chunk.
  first.mutable_data()[0] = 'X';
  EXPECT_EQ(View(first), "Xbc");
  EXPECT_EQ(View(second), "abc");
  // Now unshared, each is written in place.
  const char* before = second.data();
  second.mutable_data()[2] = 'Y';
  EXPECT_EQ(second.data(), before);
  EXPECT_EQ(View(second), "abY");

  second.Zero();
  EXPECT_EQ(View(second), std::string_view("\0\0\0", 3));
  EXPECT_EQ(View(first), "Xbc");
  MemoryChunk empty;
  empty.Zero();
  EXPECT_EQ(empty.mutable_data(), nullptr);
}

TEST(MemoryChunkTest, WritingAViewCopiesItAndDropsTheParent) {
  std::string file = "abcdef";
  std::atomic<int> deletions = 0;
  MemoryChunk parent(std::make_unique<FakeMMap>(&file, kMMapReadWrite, &deletions));
  MemoryChunk view = parent.SubChunk(2, 3);
  parent.Reset();
  // The mapping is writable and the view is its last holder, yet the write still goes to a copy of
  // the three viewed bytes. That copy releases the mapping, and the file keeps its contents.
  view.mutable_data()[0] = 'X';
  EXPECT_EQ(View(view), "Xde");
  EXPECT_EQ(file, "abcdef");
  EXPECT_EQ(deletions, 1);
}

TEST(MemoryChunkTest, WritesReachOnlyWritableMappings) {
  struct Case {
    uint32_t mode;
    bool in_place;
  };
  // A mode that isn't one of the writable ones, such as the bare 7, is handled like a read-only
  // mapping: the write goes to a copy.
  for (const Case& c : {Case{kMMapReadOnly, false}, Case{kMMapReadWrite, true},
                        Case{kMMapPrivate, true}, Case{7, false}}) {
    SCOPED_TRACE(c.mode);
    std::string file = "abc";
    std::atomic<int> deletions = 0;
    MemoryChunk chunk(std::make_unique<FakeMMap>(&file, c.mode, &deletions));
    chunk.mutable_data()[1] = 'X';
    EXPECT_EQ(View(chunk), "aXc");
    EXPECT_EQ(file, c.in_place ? "aXc" : "abc");
    // Copying drops the mapping at once, so the count is 1 while the chunk still lives.
    EXPECT_EQ(deletions, c.in_place ? 0 : 1);
  }
}

TEST(MemoryChunkTest, ResizeRoundUpGrowsByPowersOfTwo) {
  MemoryChunk chunk;
  ASSERT_TRUE(chunk.ResizeRoundUp(5));
  std::memcpy(chunk.mutable_data(), "abcde", 5);
  const char* buffer = chunk.data();
  // A size of 5 was rounded up to a capacity of 8, so these sizes fit without a new buffer, and
  // the data pointer must not change.
  for (uint64_t n : {6, 7, 8}) {
    ASSERT_TRUE(chunk.ResizeRoundUp(n));
    EXPECT_EQ(chunk.size(), n);
    EXPECT_EQ(chunk.capacity(), 8u);
    EXPECT_EQ(chunk.data(), buffer);
  }
  ASSERT_TRUE(chunk.ResizeRoundUp(9));
  EXPECT_EQ(chunk.capacity(), 16u);
  EXPECT_EQ(View(chunk).substr(0, 5), "abcde");
  // Resize fits the capacity exactly, even when shrinking, where ResizeRoundUp leaves room to
  // grow.
  ASSERT_TRUE(chunk.Resize(3));
  EXPECT_EQ(chunk.capacity(), 3u);
  EXPECT_EQ(View(chunk), "abc");

  // A power of two past the largest one that fits is refused without harm.
  EXPECT_FALSE(chunk.ResizeRoundUp((uint64_t{1} << 63) + 1));
  EXPECT_EQ(View(chunk), "abc");

  ASSERT_TRUE(chunk.Resize(0));
  EXPECT_EQ(chunk.size(), 0u);
  EXPECT_EQ(chunk.data(), nullptr);
}

TEST(MemoryChunkTest, ResizeNeverChangesWhatOtherHoldersSee) {
  MemoryChunk original = MakeChunk("abcdef");
  MemoryChunk copy = original;
  ASSERT_TRUE(copy.Resize(10));
  // Only the first six bytes are compared; nothing is expected of the four that were added.
  EXPECT_EQ(View(copy).substr(0, 6), "abcdef");
  EXPECT_EQ(View(original), "abcdef");

  MemoryChunk view = original.SubChunk(1, 4);
  // Two bytes would fit in the range already viewed, but a view doesn't own its buffer, so even
  // shrinking it moves the bytes to a new one.
  ASSERT_TRUE(view.ResizeRoundUp(2));
  EXPECT_EQ(View(view), "bc");
  EXPECT_NE(view.data(), original.data() + 1);
  EXPECT_EQ(View(original), "abcdef");

  MemoryChunk shared_copy = original;
  ASSERT_TRUE(shared_copy.Resize(0));
  EXPECT_EQ(shared_copy.data(), nullptr);
  EXPECT_EQ(View(original), "abcdef");
}

TEST(MemoryChunkTest, ConcurrentCopiesReleaseTheMappingOnce) {
  std::string file(4096, 'a');
  std::atomic<int> deletions = 0;
  std::vector<std::thread> threads;
  {
    MemoryChunk chunk(std::make_unique<FakeMMap>(&file, kMMapReadOnly, &deletions));
    for (int t = 0; t < 4; ++t) {
      // Each thread captures its own copy of the chunk. The original goes away at the end of the
      // block, perhaps while threads still run, so any of the holders may be the last.
      threads.emplace_back([chunk, t] {
        for (uint64_t i = 0; i < 2000; ++i) {
          MemoryChunk copy = chunk;
          // The highest offset is 1999 and the longest view 4 bytes, so every range lies within
          // the 4096 bytes.
          MemoryChunk view = copy.SubChunk(i % 4000, 1 + t);
          // Assigning over `copy` drops its hold on the mapping while the view's hold moves in, so
          // the count rises and falls many times in each thread.
          copy = std::move(view);
          if (copy.data()[0] != 'a') std::abort();
        }
      });
    }
  }
  // The deletions can be counted only after every thread has ended and given up its captured
  // chunk.
  for (std::thread& thread : threads) thread.join();
  threads.clear();
  EXPECT_EQ(deletions, 1);
}

}  // namespace
}  // namespace i18n_input::engine
