#include "token/expander/direct_mapping_token_expander.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/token/expander_test_support.h"
#include "tools/token/token_expander_writer.h"

namespace i18n_input::engine::hmm::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr int16_t kLanguage = 3;
constexpr uint32_t kGroup = DirectMappingTokenExpander::kIndirectionBit;

float Level(int index) { return static_cast<float>(index) * (20.0f / 255.0f); }

// Runs from 10 (slots 0-4), 20 (slots 5-7), 30 (a group of three), 40 (a group of none), and
// 50, whose slot lies past the tables. Index 41 reaches slot 10, a group that passes the end.
const DirectMappingTables kTables = {
    .key_ids = {10, 20, 30, 40, 50},
    .start_positions = {0, 5, 8, 9, 14},
    .expansions = {100, 101, 102, 103, 104, 105, 106, 107, kGroup | 11, kGroup | 0, kGroup | 13,
                   200, 201, 202},
    .scores = {0, 1, 2, 3, 4, 5, 6, 7, 3, 0, 3, 0, 128, 255},
};

std::unique_ptr<DirectMappingTokenExpander> Loaded(const DirectMappingTables& tables,
                                                   bool identity_when_missing) {
  const std::string image = DirectMappingTokenExpanderImage(
      Metadata(2, kAnyCategory, kLanguage, identity_when_missing), tables);
  auto expander = std::make_unique<DirectMappingTokenExpander>();
  EXPECT_EQ(expander->Load(ChunkOf(image)), image.size());
  return expander;
}

Expansion Target(uint32_t id, int score_index) {
  return {"", id, kLanguage, false, -Level(score_index)};
}

TEST(DirectMappingTokenExpanderTest, MapsIndicesThroughRunsAndGroups) {
  struct Case {
    uint32_t index;
    std::vector<Expansion> expected;  // empty: not found
  };
  const Case cases[] = {
      {9, {}},  // below the first run
      {10, {Target(100, 0)}},
      {12, {Target(102, 2)}},
      {14, {Target(104, 4)}},
      {15, {}},  // its slot would be the next run's first
      {20, {Target(105, 5)}},
      {22, {Target(107, 7)}},
      {23, {}},
      {30, {Target(200, 0), Target(201, 128), Target(202, 255)}},
      {41, {}},  // a group that passes the end of the tables
      {50, {}},  // a slot past the tables
      {51, {}},  // above the last run
  };
  for (const bool identity : {false, true}) {
    const auto expander = Loaded(kTables, identity);
    const TokenExpanderInterface::IteratorPtr iterator = expander->NewIterator();
    ASSERT_NE(iterator, nullptr);
    for (const Case& c : cases) {
      const TokenValue source = Token(c.index, kAnyLanguage, "src", true);
      std::vector<Expansion> expected = c.expected;
      if (expected.empty() && identity) expected = {Expanded(source, 0.0f)};
      EXPECT_EQ(ExpandAll(iterator.get(), source), expected)
          << "index " << c.index << (identity ? " with identity" : "");
    }
    // A group of no targets is found, so it gives nothing even with the identity.
    EXPECT_THAT(ExpandAll(iterator.get(), Token(40)), IsEmpty());
  }
}

TEST(DirectMappingTokenExpanderTest, IgnoresTheBitsAboveTheIndex) {
  const auto expander = Loaded(kTables, false);
  const TokenExpanderInterface::IteratorPtr iterator = expander->NewIterator();
  for (const uint32_t id : {12u, CategoryBits(6) | 12, kTokenDecoderBit21 | 12,
                            kCodePointTokenBit | kTokenDecoderBit26 | 12}) {
    EXPECT_THAT(ExpandAll(iterator.get(), Token(id)), ElementsAre(Target(102, 2))) << id;
  }
}

TEST(DirectMappingTokenExpanderTest, WritesOnlyTheTargetIdAndLanguage) {
  const auto expander = Loaded(kTables, false);
  EXPECT_THAT(
      ExpandAll(expander->NewIterator().get(), Token(30), nullptr, Token(1, 9, "kept", true)),
      ElementsAre(Expansion{"kept", 200, kLanguage, true, 0.0f},
                  Expansion{"kept", 201, kLanguage, true, -Level(128)},
                  Expansion{"kept", 202, kLanguage, true, -20.0f}));
}

TEST(DirectMappingTokenExpanderTest, RefusesRunTablesOfDifferentLengths) {
  const auto expander = Loaded(kTables, true);
  DirectMappingTables uneven = kTables;
  uneven.start_positions.pop_back();
  const std::string image = DirectMappingTokenExpanderImage(Metadata(1, 0, 0), uneven);
  EXPECT_EQ(expander->Load(ChunkOf(image)), 0u);
  EXPECT_EQ(expander->GetType(), 2);
  EXPECT_THAT(ExpandAll(expander->NewIterator().get(), Token(10)), ElementsAre(Target(100, 0)));
}

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
