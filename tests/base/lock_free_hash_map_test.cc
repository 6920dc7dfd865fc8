/*
 * Runs LockFreeHashMap with string keys through three hash functors, which give spread, fully
 * colliding and number-ordered buckets. Single-threaded tests cover growth, repeated inserts and
 * odd initial sizes, and a seeded random run holds the map against std::map after each step. In
 * the last test one writer and three readers share a map, tied together by an atomic count that
 * the writer raises after each insert. Iterators are kept across growth and erasure, since they
 * must stay readable while the map lives.
 */
#include "base/lock_free_hash_map.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/hash.h"
#include "base/log_sink.h"

namespace i18n_input::engine {
namespace {

struct StringHash {
  uint64_t operator()(std::string_view s) const { return Fingerprint64(s.data(), s.size()); }
};

// Puts every key in one bucket, so that chains are long and growth needs indirection nodes.
struct OneBucketHash {
  uint64_t operator()(std::string_view) const { return 0; }
};

// Spreads keys "0", "1", ... over the buckets by their number.
struct NumberHash {
  // Keys must start with a number, as stoull throws on other text; the random test makes its keys
  // with to_string.
  uint64_t operator()(std::string_view s) const { return std::stoull(std::string(s)); }
};

template <typename Hash>
using Map = LockFreeHashMap<std::string, int, Hash>;

TEST(LockFreeHashMapTest, GrowsAtSeventyPerCentAndOldIteratorsStayValid) {
  Map<StringHash> map(4);
  std::vector<Map<StringHash>::Iterator> first_seen;
  // Pairs of entry count and expected bucket count. An insert that finds the load already past 70%
  // doubles the buckets: 3 of 4 is 75% and still fits, and the fourth entry moves to 8. The same
  // happens between 6 and 7, and between 12 and 13.
  const std::vector<std::pair<int, int>> buckets_after = {{3, 4},  {4, 8},   {6, 8},
                                                          {7, 16}, {12, 16}, {13, 32}};
  int inserted = 0;
  for (auto [count, buckets] : buckets_after) {
    for (; inserted < count; ++inserted) {
      auto [iter, added] = map.Insert(std::to_string(inserted), inserted * 10);
      ASSERT_TRUE(added);
      first_seen.push_back(iter);
    }
    EXPECT_EQ(map.GetArray()->max_size, buckets) << count << " entries";
  }
  EXPECT_EQ(map.size(), 13);
  for (int i = 0; i < 13; ++i) {
    auto found = map.Find(std::to_string(i));
    ASSERT_FALSE(found == map.end()) << i;
    EXPECT_EQ(found->second, i * 10);
    EXPECT_EQ(first_seen[i]->first, std::to_string(i));
    EXPECT_EQ(first_seen[i]->second, i * 10);
  }
  // The first iterator still refers to the array of its own time, which shows that the reads above
  // went through a retired array.
  EXPECT_NE(first_seen[0].array, map.GetArray());
}

TEST(LockFreeHashMapTest, InsertingAPresentKeyKeepsTheFirstValue) {
  Map<StringHash> map(4);
  EXPECT_TRUE(map.Insert("a", 1).second);
  auto [iter, added] = map.Insert("a", 2);
  EXPECT_FALSE(added);
  EXPECT_EQ(iter->second, 1);
  EXPECT_EQ(map.size(), 1);
  EXPECT_TRUE(map.Find(std::string_view("b")) == map.end());
}

// Random inserts and erases against std::map, with hashes that make shared and indirect nodes.
template <typename Hash>
void CheckAgainstModel(uint32_t seed) {
  std::mt19937 random(seed);
  Map<Hash> map(4);
  std::map<std::string, int> model;
  std::vector<typename Map<Hash>::Iterator> kept;
  for (int step = 0; step < 3000; ++step) {
    // With 200 keys over 3000 steps, inserts of present keys and erases of absent ones both come
    // up. The fixed seed makes a failure repeatable.
    const std::string key = std::to_string(random() % 200);
    if (random() % 3 == 0) {
      map.Erase(key);
      model.erase(key);
    } else {
      const int value = static_cast<int>(random() % 1000);
      auto [iter, added] = map.Insert(key, value);
      auto [model_iter, model_added] = model.emplace(key, value);
      ASSERT_EQ(added, model_added) << key;
      ASSERT_EQ(iter->second, model_iter->second);
      kept.push_back(iter);
    }
    ASSERT_EQ(map.size(), static_cast<int32_t>(model.size()));
  }
  for (int k = 0; k < 200; ++k) {
    const std::string key = std::to_string(k);
    auto found = map.Find(key);
    auto expected = model.find(key);
    ASSERT_EQ(found == map.end(), expected == model.end()) << key;
    if (expected != model.end()) {
      EXPECT_EQ(found->second, expected->second) << key;
    }
  }
  // Iterators into erased entries and retired arrays still read their entries.
  for (const auto& iter : kept) EXPECT_FALSE(iter->first.empty());
}

TEST(LockFreeHashMapTest, AgreesWithAPlainMapUnderRandomEdits) {
  CheckAgainstModel<StringHash>(1);
  CheckAgainstModel<NumberHash>(2);
  CheckAgainstModel<OneBucketHash>(3);
}

TEST(LockFreeHashMapTest, BadInitialSizesWriteChecksAndStillWork) {
  for (int32_t size : {0, 6}) {
    ScopedLogCapture capture;
    Map<StringHash> map(size);
    EXPECT_EQ(capture.messages().size(), 1u) << size;
    EXPECT_TRUE(map.Insert("a", 1).second);
    EXPECT_EQ(map.Find(std::string_view("a"))->second, 1);
  }
  ScopedLogCapture capture;
  // Six is no power of two: 5 & 6 gives 4, the first number in the message.
  Map<StringHash> odd(6);
  EXPECT_EQ(capture.messages(),
            std::vector<std::string>{"Check failed: (max_size - 1) & max_size == 0 (4 vs. 0)"});
}

TEST(LockFreeHashMapTest, ConcurrentFindsSeeEveryEntryCompleteBeforeTheirSearch) {
  constexpr int kEntries = 3000;
  Map<StringHash> map(4);
  std::atomic<int> published{0};
  std::thread writer([&] {
    for (int i = 0; i < kEntries; ++i) {
      map.Insert(std::to_string(i), i);
      // Published after the insert, so a reader that loads n may demand entries 0 to n - 1.
      published.store(i + 1);
      // Erased after being published, so a reader may or may not still find a multiple of 7 and
      // has to skip it.
      if (i % 7 == 0) map.Erase(std::to_string(i));
    }
  });
  std::vector<std::thread> readers;
  std::atomic<int> misses{0};
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (published.load() < kEntries) {
        const int limit = published.load();
        for (int i = 0; i < limit; i += 1 + i / 50) {
          if (i % 7 == 0) continue;
          auto found = map.Find(std::to_string(i));
          if (found == map.end() || found->second != i) ++misses;
        }
      }
    });
  }
  writer.join();
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(misses.load(), 0);
  // The multiples of 7 from 0 to 2996 were erased: (3000 + 6) / 7 = 429, which leaves 2571.
  EXPECT_EQ(map.size(), kEntries - (kEntries + 6) / 7);
}

}  // namespace
}  // namespace i18n_input::engine
