// Both user dictionary classes against a plain model of the learning rules, through long random
// runs of every operation with saves and reloads in between. The total count is checked after
// every step, the whole content and what the iterators show at intervals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/user/user_dictionary_test_util.h"
#include "user/user_dictionary.h"
#include "user/user_dictionary_clock.h"

namespace i18n_input::engine::hmm::testing {
namespace {

using user_dictionary::kSecondsPerDay;
using user_dictionary::ScopedFixedClock;
using Pair = std::pair<std::string, std::string>;

// Runs the same random operations on a real dictionary and on Model, a map with the learning rules
// spelled out, and stops at the first step where results or totals part. ScopedFixedClock and
// Model::today must move together, because the stored day is part of the comparison. Compaction is
// not modelled independently: the model adopts the dictionary's choice once that has been checked.
// A reload swaps the dictionary mid-run while the model carries on.
constexpr uint32_t kMaxCount = 0x7ffffff;
// The weakest kind: lower numbers win over it, its count is only 0 or 1, and it adds nothing to
// the total.
constexpr uint32_t kDerived = 2;

// The rules of the learning operations, written out plainly over a map.
class Model {
 public:
  Contents contents;
  int64_t total = 0;
  uint16_t today = 0;

  // A lower stored kind wins over the request, and within one kind only a higher count replaces
  // the old one. A request that loses still returns true.
  bool InsertOrUpdate(const Pair& pair, int32_t count, bool modified, bool canonical,
                      bool value_key, int32_t kind) {
    if (count < 0 || (modified && count == 0)) return false;
    const bool exists = contents.count(pair) != 0;
    const Fields stored = exists ? contents[pair] : Fields{0, false, false, false, 0, kDerived};
    if (exists && static_cast<int32_t>(stored.kind) < kind) return true;
    // An unmodified count of 0 deletes the entry, and its old count leaves the total first. With
    // no such entry there is nothing to delete, and the call fails.
    if (count == 0) {
      if (!exists) return false;
      Adjust(stored, 0);
      contents.erase(pair);
      return true;
    }
    // With 5 stored under kind 0, asking for 3 under kind 0 changes nothing, not even the day;
    // asking for 8 writes 8.
    if (static_cast<int32_t>(stored.kind) == kind && static_cast<int32_t>(stored.count) >= count) {
      return true;
    }
    const uint32_t written =
        kind == static_cast<int32_t>(kDerived) ? 1 : std::min<uint32_t>(count, kMaxCount);
    contents[pair] = {written, modified, canonical, value_key, today, static_cast<uint32_t>(kind)};
    if (kind != static_cast<int32_t>(kDerived)) Adjust(stored, written);
    return true;
  }

  // Returns false only for an absent pair, which AddCount relies on to fall through to an insert.
  // The stored canonical flag is kept, while the value_key flag is overwritten when something
  // changes.
  bool ChangeCount(const Pair& pair, int64_t delta, bool value_key, int32_t kind) {
    if (contents.count(pair) == 0) return false;
    const Fields stored = contents[pair];
    const bool derived = kind == static_cast<int32_t>(kDerived);
    if (derived && stored.kind < kDerived) return true;
    // A derived entry's 1 is a marker and not a tally, so a stronger kind starts from the delta
    // alone: derived 1 plus 3 under kind 0 gives 3, not 4.
    int64_t count = stored.kind == kDerived && !derived ? delta : stored.count + delta;
    count = std::clamp<int64_t>(count, 0, kMaxCount);
    if (derived) count = count > 0 ? 1 : 0;
    const uint32_t kind_after = std::min<uint32_t>(kind, stored.kind);
    // Nothing is written when count and kind stay put, so adding to an entry already at kMaxCount
    // leaves its day and modified flag alone.
    if (count == stored.count && kind_after == stored.kind) return true;
    contents[pair] = {
        static_cast<uint32_t>(count), true, stored.canonical, value_key, today, kind_after};
    if (kind_after != kDerived) Adjust(stored, count);
    return true;
  }

  bool AddCount(const Pair& pair, int32_t n, bool canonical, bool value_key, int32_t kind) {
    if (n < 1) return false;
    return ChangeCount(pair, n, value_key, kind) ||
           InsertOrUpdate(pair, n, true, canonical, value_key, kind);
  }

  bool DecreaseCount(const Pair& pair, int32_t n, bool value_key, int32_t kind) {
    return n >= 1 && ChangeCount(pair, -int64_t{n}, value_key, kind);
  }

  // Keeps the entry with a count of 0 and marks it modified, so the removal itself is remembered.
  // Removing it again returns false.
  bool Remove(const Pair& pair) {
    if (contents.count(pair) == 0 || contents[pair].count == 0) return false;
    Fields& fields = contents[pair];
    // Has to come before the count is cleared: `fields` is a reference, and the total needs the
    // old count.
    Adjust(fields, 0);
    fields.count = 0;
    fields.modified = true;
    fields.day = today;
    return true;
  }

  // Settles an entry: a remembered removal is erased, anything else only loses its modified flag.
  // A given count must match the stored one, or nothing changes.
  bool MarkAsUnmodified(const Pair& pair, const uint32_t* count) {
    if (contents.count(pair) == 0) return false;
    Fields& fields = contents[pair];
    if (count != nullptr && fields.count != *count) return false;
    if (fields.count == 0) {
      contents.erase(pair);
      return true;
    }
    fields.modified = false;
    return true;
  }

  // Deletes a pair for good, as compaction does.
  void Erase(const Pair& pair) {
    // The pair must exist, since operator[] would otherwise create it.
    Adjust(contents[pair], 0);
    contents.erase(pair);
  }

 private:
  // The total follows the counted part of an entry that is not derived.
  void Adjust(const Fields& stored, int64_t new_count) {
    // A derived entry has 0 as its old share, so a derived 1 that becomes a counted 3 adds 3 to
    // the total.
    const int64_t old_count = stored.kind == kDerived ? 0 : stored.count;
    total = std::max<int64_t>(0, total + new_count - old_count);
  }
};

int64_t CountedSum(const Contents& contents) {
  int64_t sum = 0;
  for (const auto& [pair, fields] : contents) sum += fields.kind == kDerived ? 0 : fields.count;
  return sum;
}

// Compaction's order of what it keeps: true when `a` is kept before `b`.
bool KeptBefore(const Fields& a, const Fields& b) {
  const bool a_forgotten = a.count == 0 && !a.modified;
  const bool b_forgotten = b.count == 0 && !b.modified;
  if (a_forgotten != b_forgotten) return !a_forgotten;
  if (a.day != b.day) return a.day > b.day;
  if (a.canonical != b.canonical) return a.canonical;
  // Full ties return false both ways, which lets either entry be the one dropped.
  return a.count > b.count;
}

class UserDictionaryModelTest : public ::testing::TestWithParam<const char*> {
 protected:
  // Keys and values share their strings now and then, so that one-trie nodes play both roles.
  std::string RandomKey() { return kStrings[Pick(12)]; }
  // Keys use strings 0 to 11 and values 6 to 15, so the six from "ca" to "yx" can be either.
  std::string RandomValue() { return kStrings[6 + Pick(10)]; }
  uint32_t Pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random_); }
  bool Coin() { return Pick(2) == 1; }

  void ExpectAgrees(const UserDictionary& dictionary, const Model& model) {
    const Contents contents = ReadContents(dictionary);
    ASSERT_EQ(contents, model.contents);
    EXPECT_EQ(dictionary.GetNumEntries(), model.contents.size());
    EXPECT_EQ(dictionary.GetTotalCount(), CountedSum(contents));

    // Key iterators show the counted pairs; value iterators the values with a counted sum.
    std::set<Pair> counted;
    // A value can be missing here while its pair is in `counted`: a derived pair with count 1
    // shows by key but adds nothing to its value's sum.
    std::map<std::string, int64_t> value_sums;
    for (const auto& [pair, fields] : contents) {
      if (fields.count > 0) counted.insert(pair);
      if (fields.kind != kDerived) value_sums[pair.second] += fields.count;
    }
    std::set<Pair> shown;
    DictionaryInterface::IteratorPtr keys = dictionary.NewKeyIterator(1);
    if (keys->Extend("", 0)) {
      for (; !keys->Done(); keys->Next()) {
        Pair pair;
        ASSERT_TRUE(keys->GetKey(&pair.first));
        ASSERT_TRUE(keys->GetValue(&pair.second));
        shown.insert(pair);
      }
    }
    EXPECT_EQ(shown, counted);
    std::set<std::string> values_shown;
    std::set<std::string> values_counted;
    for (const auto& [value, sum] : value_sums) {
      if (sum > 0) values_counted.insert(value);
    }
    DictionaryInterface::IteratorPtr values = dictionary.NewValueIterator(1);
    if (values->Extend("", 0)) {
      for (; !values->Done(); values->Next()) {
        std::string value;
        ASSERT_TRUE(values->GetValue(&value));
        EXPECT_TRUE(values_shown.insert(value).second) << value << " shown twice";
      }
    }
    EXPECT_EQ(values_shown, values_counted);
  }

  // Compacts both; the dictionary's choice among entries that tie is its own, so the model takes
  // what it kept after checking that nothing kept ranks below anything dropped.
  void Compact(UserDictionary* dictionary, Model* model, uint64_t max_entries) {
    ASSERT_TRUE(dictionary->Compact(max_entries));
    const Contents kept = ReadContents(*dictionary);
    if (model->contents.size() < max_entries) {
      EXPECT_EQ(kept, model->contents);
      return;
    }
    // Compaction goes below the limit it was asked for: 55 entries with a maximum of 55 leave 49,
    // as 49.5 is cut.
    const auto limit = static_cast<uint64_t>(static_cast<float>(max_entries) * 0.9f);
    EXPECT_EQ(kept.size(), std::min<uint64_t>(limit, model->contents.size()));
    std::vector<Pair> dropped;
    for (const auto& [pair, fields] : model->contents) {
      const auto found = kept.find(pair);
      if (found != kept.end()) {
        EXPECT_EQ(found->second, fields);
        continue;
      }
      for (const auto& [kept_pair, kept_fields] : kept) {
        EXPECT_FALSE(KeptBefore(fields, kept_fields)) << pair.first << "/" << pair.second;
      }
      dropped.push_back(pair);
    }
    // Erased after the loop, because erasing during it would invalidate the iterator walking the
    // model.
    for (const Pair& pair : dropped) model->Erase(pair);
  }

  static inline const std::string kStrings[] = {"a", "b", "ab", "ba", "abc", "c",  "ca", "cb",
                                                "x", "y", "xy", "yx", "z",   "zz", "w",  "wx"};
  std::mt19937 random_{20240601};
};

TEST_P(UserDictionaryModelTest, AgreesWithThePlainRulesThroughRandomRuns) {
  constexpr int kSteps = 6000;
  constexpr int kFullCheckEvery = 100;
  constexpr int kReloadEvery = 700;
  int64_t day = 30000;
  ScopedFixedClock clock(day * kSecondsPerDay);
  std::unique_ptr<UserDictionary> dictionary = NewEmptyUserDictionary(GetParam());
  Model model;
  model.today = static_cast<uint16_t>(day);
  std::map<int, int> successes;

  for (int step = 1; step <= kSteps; ++step) {
    if (Pick(150) == 0) {
      clock.Set(++day * kSecondsPerDay);
      model.today = static_cast<uint16_t>(day);
    }
    const Pair pair{RandomKey(), RandomValue()};
    // Counts stay small, with some at or below 0; kinds cover all three.
    const int32_t count = static_cast<int32_t>(Pick(7)) - 1;
    const auto kind = static_cast<int32_t>(Pick(3));
    const bool canonical = Coin();
    const bool value_key = Coin();
    const uint32_t operation = Pick(100);
    bool expected = false;
    bool actual = false;
    if (operation < 25) {
      const bool modified = Pick(4) != 0;
      expected = model.InsertOrUpdate(pair, count, modified, canonical, value_key, kind);
      actual = dictionary->InsertOrUpdate(pair.first, pair.second, count, modified, canonical,
                                          value_key, kind);
    } else if (operation < 50) {
      expected = model.AddCount(pair, count, canonical, value_key, kind);
      actual = dictionary->AddCount(pair.first, pair.second, count, canonical, value_key, kind);
    } else if (operation < 65) {
      expected = model.DecreaseCount(pair, count, value_key, kind);
      actual = dictionary->DecreaseCount(pair.first, pair.second, count, value_key, kind);
    } else if (operation < 78) {
      expected = model.Remove(pair);
      actual = dictionary->Remove(pair.first, pair.second);
    } else if (operation < 88) {
      expected = model.MarkAsUnmodified(pair, nullptr);
      actual = dictionary->MarkAsUnmodified(pair.first, pair.second);
    } else if (operation < 98) {
      const uint32_t stored = static_cast<uint32_t>(Pick(3));
      expected = model.MarkAsUnmodified(pair, &stored);
      actual = dictionary->MarkAsUnmodifiedIfCount(pair.first, pair.second, stored);
    } else {
      // Taking at most 4 off the current size leads into the dropping branch: 55 entries less 3
      // asks for 52 and leaves 46.
      Compact(dictionary.get(), &model, model.contents.size() - Pick(5));
      expected = actual = true;
    }
    ASSERT_EQ(actual, expected) << "step " << step << " operation " << operation << " on "
                                << pair.first << "/" << pair.second;
    // Groups are tens of the draw and not operations: 20 to 29 mixes inserts with adds, and 90 to
    // 99 holds conditional marks and compactions.
    successes[operation / 10] += actual ? 1 : 0;
    ASSERT_EQ(dictionary->GetTotalCount(), model.total) << "step " << step;

    if (step % kFullCheckEvery == 0) {
      ExpectAgrees(*dictionary, model);
      // A fatal assertion in ExpectAgrees returns only from that helper, so the run has to be
      // stopped here.
      if (HasFatalFailure()) return;
    }
    if (step % kReloadEvery == 0) {
      const std::string file = SaveToString(*dictionary);
      ASSERT_EQ(file.size(), dictionary->GetSerializedSize());
      // Later steps go on with the loaded object, so edits also run over content read from a file.
      dictionary = NewUserDictionary(GetParam());
      ASSERT_EQ(dictionary->Load(ChunkOf(file)), file.size());
      EXPECT_EQ(SaveToString(*dictionary), file);
      ExpectAgrees(*dictionary, model);
    }
  }
  // Every kind of operation succeeded often enough to matter.
  for (const auto& [group, count] : successes) EXPECT_GT(count, 50) << "operations " << group;
  EXPECT_GT(model.contents.size(), 20u);
}

INSTANTIATE_TEST_SUITE_P(BothClasses, UserDictionaryModelTest,
                         ::testing::ValuesIn(kUserDictionaryClasses));

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
