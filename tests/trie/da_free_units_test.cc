#include "trie/da/da_free_units.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <set>

#include "gtest/gtest.h"

namespace i18n_input::engine::hmm::da {
namespace {

// The answers of the set against a std::set, for units spread over three summary levels and
// for units packed at both ends, as the set grows.
TEST(FreeUnitsTest, AgreesWithAnOrderedSetAcrossItsLevels) {
  std::mt19937 random(31);
  uint32_t size = 256;
  FreeUnits units(size);
  std::set<uint32_t> model;
  auto before = [&model](uint32_t unit) {
    auto it = model.lower_bound(unit);
    return it == model.begin() ? 0u : *std::prev(it);
  };
  auto after = [&model](uint32_t unit) {
    auto it = model.upper_bound(unit);
    return it == model.end() ? 0u : *it;
  };
  for (int step = 0; step < 40000; ++step) {
    if (step % 4000 == 0) {
      size = size * 3;  // past 64^3 units by the end: four levels
      units.Resize(size);
    }
    // Half the edits near the ends, where the words and levels have their edges.
    uint32_t unit = static_cast<uint32_t>(random() % size);
    if (random() % 2 == 0) unit = random() % 2 == 0 ? unit % 130 : size - 1 - unit % 130;
    if (unit < 2) continue;
    if (random() % 3 == 0) {
      units.Erase(unit);
      model.erase(unit);
    } else {
      units.Insert(unit);
      model.insert(unit);
    }
    const uint32_t probe = static_cast<uint32_t>(random() % (size + 64));
    ASSERT_EQ(units.Before(probe), before(probe)) << probe;
    ASSERT_EQ(units.After(probe), after(probe)) << probe;
    ASSERT_EQ(units.Contains(probe), model.count(probe) == 1) << probe;
    const int64_t first = static_cast<int64_t>(random() % (size + 128)) - 64;
    uint64_t window = 0;
    for (int64_t u = std::max<int64_t>(first, 0); u < first + 64; ++u) {
      if (model.count(static_cast<uint32_t>(u)) != 0) window |= uint64_t{1} << (u - first);
    }
    ASSERT_EQ(units.Window(first), window) << first;
    const uint64_t group = probe / (64 * 64);
    uint64_t summary = 0;
    for (auto it = model.lower_bound(static_cast<uint32_t>(group * 64 * 64));
         it != model.end() && *it < (group + 1) * 64 * 64; ++it) {
      summary |= uint64_t{1} << (*it / 64 % 64);
    }
    ASSERT_EQ(units.Summary(group), summary) << group;
  }
  EXPECT_GT(size, 64u * 64 * 64);
  EXPECT_EQ(units.Before(0), 0u);
  EXPECT_EQ(units.After(size), 0u);
}

}  // namespace
}  // namespace i18n_input::engine::hmm::da
