#include "trie/da/da_free_units.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <set>
#include <vector>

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

// The first fit of a pattern of offsets against a plain search over the units, on sets that are
// dense in places and sparse in others, with offsets beyond the distances the set sums up, the
// excluded unit inside and outside the pattern, and edits between the searches that leave some
// summaries stale.
TEST(FreeUnitsTest, FirstFitAgreesWithAPlainSearch) {
  std::mt19937 random(47);
  constexpr uint32_t kSize = 20000;
  FreeUnits units(kSize);
  std::vector<bool> model(kSize, false);
  auto set = [&](uint32_t unit, bool free) {
    if (unit < 2) return;
    free ? units.Insert(unit) : units.Erase(unit);
    model[unit] = free;
  };
  auto plain_fit = [&](const std::vector<int32_t>& offsets, uint32_t from, int64_t limit,
                       uint32_t taken) -> uint32_t {
    for (int64_t f = from; f < limit; ++f) {
      if (!model[f]) continue;
      bool fits = true;
      for (const int32_t offset : offsets) {
        const int64_t unit = f + offset;
        fits = fits && unit >= 0 && unit < kSize && model[unit] && unit != taken;
      }
      if (fits) return static_cast<uint32_t>(f);
    }
    return 0;
  };
  for (int round = 0; round < 400; ++round) {
    // Edits: scattered free units, runs of them, and units taken again.
    for (int edit = 0; edit < 40; ++edit) {
      const uint32_t start = random() % kSize;
      const uint32_t length = random() % 8 == 0 ? random() % 100 : 1;
      const bool free = random() % 3 != 0;
      for (uint32_t u = start; u < std::min(kSize, start + length); ++u) set(u, free);
    }
    std::vector<int32_t> offsets;
    const uint32_t count = 1 + random() % 8;
    const int32_t spread = random() % 2 == 0 ? 30 : 255;
    while (offsets.size() < count) {
      const int32_t offset = static_cast<int32_t>(random() % (2 * spread + 1)) - spread;
      if (offset != 0 && std::find(offsets.begin(), offsets.end(), offset) == offsets.end()) {
        offsets.push_back(offset);
      }
    }
    // Mostly a fit of the pattern somewhere in the sparse parts.
    if (random() % 4 != 0) {
      const uint32_t f = 1000 + random() % (kSize - 5000);
      set(f, true);
      for (const int32_t offset : offsets) set(f + offset, true);
    }
    const uint32_t from = 256 + random() % 2000;
    const int64_t limit = kSize - 300 - random() % 3000;
    const uint32_t fit = plain_fit(offsets, from, limit, 0);
    ASSERT_EQ(units.FirstFit(offsets.data(), count, from, limit, 0), fit) << round;
    // The excluded unit takes no offset's place but may be the fit itself.
    if (fit != 0) {
      const uint32_t taken = fit + offsets[random() % count];
      ASSERT_EQ(units.FirstFit(offsets.data(), count, from, limit, taken),
                plain_fit(offsets, from, limit, taken))
          << round;
      ASSERT_EQ(units.FirstFit(offsets.data(), count, from, limit, fit), fit) << round;
    }
  }
}

}  // namespace
}  // namespace i18n_input::engine::hmm::da
