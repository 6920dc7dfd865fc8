// The conversion candidate list: whole stories over the pinyin fixture behind the real decoders
// and Viterbi search, and its merging, ordering, limits and first-place rules over a small lattice
// of states whose texts, types and scores a test chooses.
#include "engine/candidates/candidate_list.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/log_sink.h"
#include "config/twiddler.h"
#include "engine/candidates/candidate_order_key.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "lattice/scored_edge_comparator.h"
#include "model/generation/contribution.h"
#include "tests/engine/lists_pipeline.h"
#include "tests/support/decoder_fixtures.h"

namespace i18n_input::engine::hmm::testing {
namespace {

// The index against a map of vectors over many fills: each key's indices are visited oldest
// first, then from the newest back, a clear empties every key, and links reused across fills
// carry nothing over.
TEST(CandidateKeyIndexTest, AgreesWithAMapAcrossFills) {
  CandidateKeyIndex index;
  std::mt19937 random(7);
  const auto visited = [&index](uint16_t key) {
    std::vector<int32_t> order;
    for (int32_t i = index.First(key); i != CandidateKeyIndex::kNone; i = index.Next(key, i)) {
      order.push_back(i);
    }
    return order;
  };
  for (int fill = 0; fill < 20; ++fill) {
    index.clear();
    std::map<uint16_t, std::vector<int32_t>> expected;
    const int count = static_cast<int>(random() % 300);
    for (int32_t i = 0; i < count; ++i) {
      // Few keys, so that lists grow, and the extremes of the key range.
      const uint16_t key = i % 7 == 0 ? 0xffff : static_cast<uint16_t>(random() % 40);
      index.Add(key);
      expected[key].push_back(i);
    }
    EXPECT_EQ(index.size(), count);
    for (const auto& [key, indices] : expected) {
      std::vector<int32_t> order = {indices.front()};
      order.insert(order.end(), indices.rbegin(), indices.rend() - 1);
      EXPECT_EQ(visited(key), order) << key;
    }
    for (uint16_t key = 40; key < 60; ++key) EXPECT_TRUE(visited(key).empty()) << key;
  }
}

// The one-number sort key against the pair of keys it stands for, over every pair of a table
// that holds the edges of the float range, both zeros and NaNs.
TEST(CandidateOrderKeyTest, OrdersAsPointsThenScore) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const float scores[] = {-kInf,
                          std::numeric_limits<float>::lowest(),
                          -1000.0f,
                          -14.2216f,
                          -std::numeric_limits<float>::denorm_min(),
                          -0.0f,
                          0.0f,
                          std::numeric_limits<float>::denorm_min(),
                          1.5f,
                          std::numeric_limits<float>::max(),
                          kInf,
                          std::nanf(""),
                          -std::nanf("")};
  const int32_t points[] = {-1, 0, 1, 9, 2147483647};
  for (int32_t pa : points) {
    for (int32_t pb : points) {
      for (float a : scores) {
        for (float b : scores) {
          const bool before = pa != pb ? pa > pb : ScoreRanksAbove(a, b);
          EXPECT_EQ(CandidateOrderKey(pa, a) > CandidateOrderKey(pb, b), before)
              << pa << " " << a << " / " << pb << " " << b;
        }
      }
    }
  }
}

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

std::vector<std::string> Texts(CandidateList& list) {
  std::vector<std::string> texts;
  for (int i = 0; i < list.GetCandidateCount(); ++i) texts.push_back(list.GetCandidateString(i));
  return texts;
}

// States standing for texts, of chosen types and data sources, in a lattice of their own.
class HandStates : public StateInfoProviderInterface {
 public:
  struct Row {
    int start;
    int end;
    std::string text;
    float score = 0.0f;
    int type = kDictionaryStateType;
    uint8_t flags = 0;
    int source = 0;
    float channel = 0.0f;
    float edge = 0.0f;
  };

  HandStates() : tracker_(&lattice_), filter_(&tracker_) {
    lattice_.set_edge_limit(64);
    recorder_.Reset(64);
  }

  void Add(const Row& row) {
    DecodingState state;
    state.id = rows_.size();
    state.provider = this;
    state.start = static_cast<int16_t>(row.start);
    state.end = static_cast<int16_t>(row.end);
    state.score = row.score;
    state.flags = row.flags;
    state.channel_score = row.channel;
    state.edge_score = row.edge;
    rows_.push_back(row);
    lattice_.AddEdge(state);
  }

  // A list over the states, without a Viterbi search or builders, filled over the range.
  CandidateList& Fill(const Range& range, const proto::DecoderSetting& setting = {}) {
    list_ =
        std::make_unique<CandidateList>(&lattice_, &recorder_, &filter_, nullptr, nullptr, nullptr);
    list_->ApplySetting(setting);
    list_->Fill(range);
    return *list_;
  }

  // The same over one list kept from fill to fill, as the engine keeps it, which reads the
  // duplicate keys of states through the filter's output cache.
  CandidateList& FillKept(const Range& range, const proto::DecoderSetting& setting = {}) {
    if (!kept_) {
      kept_ = std::make_unique<CandidateList>(&lattice_, &recorder_, &filter_, nullptr, nullptr,
                                              nullptr);
      kept_->SetStateOutputCache(filter_.output_cache());
    }
    kept_->ApplySetting(setting);
    kept_->Clear();  // as the engine does before every fill
    kept_->Fill(range);
    return *kept_;
  }

  // Whether states answer for their duplicate keys (the key of their text) or leave them to
  // the list.
  void set_keys_known(bool known) { keys_known_ = known; }
  // Gives a state another text, as new data would; the cache is then reset, as its owner does.
  void SetText(int id, const std::string& text) {
    rows_[id].text = text;
    filter_.Reset();
  }

  bool GetOutputString(const DecodingState& state, std::string* out) override {
    *out = rows_[state.id].text;
    return true;
  }
  bool GetOutputKey(const DecodingState& state, uint16_t* out) override {
    if (!keys_known_) return false;
    *out = WordFingerprint(rows_[state.id].text);
    return true;
  }
  int GetDataSourceIndex(const DecodingState& state) override { return rows_[state.id].source; }
  int GetStateType(const DecodingState& state) override { return rows_[state.id].type; }

 private:
  StateLattice lattice_;
  lib::lattice::LatticeBestPathToEndRecorder recorder_;
  StateLatticeTracker tracker_;
  StateCompatibleFilter filter_;
  std::vector<Row> rows_;
  bool keys_known_ = false;
  std::unique_ptr<CandidateList> list_;
  std::unique_ptr<CandidateList> kept_;
};

struct Shown {
  std::string text;
  float score;
  uint32_t type;
  Range range;
  bool operator==(const Shown&) const = default;
};

std::vector<Shown> Contents(CandidateList& list) {
  std::vector<Shown> shown;
  for (int i = 0; i < list.GetCandidateCount(); ++i) {
    shown.push_back({list.GetCandidateString(i), list.GetCandidateRankingScore(i),
                     list.GetCandidateType(i), list.GetCandidateRange(i)});
  }
  return shown;
}

TEST(CandidateListRules, DuplicatesOfOneEndKeepTheBetterClassThenTheBetterScore) {
  HandStates states;
  states.Add({0, 2, "ab", -1.0f, kDictionaryStateType, DecodingState::kCorrected});
  states.Add({0, 2, "ab", -5.0f});
  states.Add({0, 2, "cd", -2.0f});
  states.Add({0, 2, "cd", -3.0f});
  CandidateList& list = states.Fill({0, 2});
  ASSERT_THAT(Texts(list), ElementsAre("cd", "ab"));
  // The uncorrected ab, though it scores lower.
  EXPECT_FALSE(list.GetCandidate(1).has_flag(Candidate::kCorrected));
  EXPECT_FLOAT_EQ(list.GetCandidateRankingScore(1), -5.0f);
  EXPECT_FLOAT_EQ(list.GetCandidateRankingScore(0), -2.0f);
}

TEST(CandidateListRules, DuplicateMarksFollowTheirCandidatesThroughTheSort) {
  // Collected in the order ab (0-2), cd (0-3), ab (0-3); the sort puts cd first. The state
  // x leads from 2 on to the range end.
  HandStates states;
  states.Add({0, 2, "ab", -1.0f});
  states.Add({2, 3, "x", -1.0f});
  states.Add({0, 3, "cd", -1.0f});
  states.Add({0, 3, "ab", -2.0f});
  proto::DecoderSetting marking;
  marking.set_duplicate_end_switch(true);
  CandidateList& list = states.Fill({0, 3}, marking);
  ASSERT_THAT(Texts(list), ElementsAre("cd", "ab", "ab"));
  EXPECT_FALSE(list.IsCandidateDuplicated(0));
  EXPECT_TRUE(list.IsCandidateDuplicated(1));
  EXPECT_TRUE(list.IsCandidateDuplicated(2));
  EXPECT_FALSE(list.IsCandidateDuplicated(3));
  EXPECT_FALSE(list.IsCandidateDuplicated(-1));

  // Without marking, the one that comes first in the order stays.
  CandidateList& unmarked = states.Fill({0, 3});
  ASSERT_THAT(Texts(unmarked), ElementsAre("cd", "ab"));
  EXPECT_EQ(unmarked.GetCandidate(1).GetEndVertex(), 3);
  EXPECT_FALSE(unmarked.IsCandidateDuplicated(1));
}

TEST(CandidateListRules, MultiCharacterLimitCutsAndKeepsLaterSingleCharacters) {
  HandStates states;
  const std::vector<std::string> texts = {"ab", "cd", "e", "fg", "h"};
  for (size_t i = 0; i < texts.size(); ++i) states.Add({0, 1, texts[i], -float(i)});
  proto::DecoderSetting setting;
  setting.set_max_candidates_before_trim(2);
  EXPECT_THAT(Texts(states.Fill({0, 1}, setting)), ElementsAre("ab", "cd", "e", "h"));
  setting.set_max_candidates_before_trim(5);
  EXPECT_THAT(Texts(states.Fill({0, 1}, setting)), ElementsAreArray(texts));
  // A limit that cannot be exceeded, and one below zero, which keeps no multi-character text.
  setting.set_max_candidates_before_trim(2147483647);
  EXPECT_THAT(Texts(states.Fill({0, 1}, setting)), ElementsAreArray(texts));
  setting.set_max_candidates_before_trim(-1);
  EXPECT_THAT(Texts(states.Fill({0, 1}, setting)), ElementsAre("e", "h"));
}

TEST(CandidateListRules, LimitsOnCompletionsCandidatesAndDataSources) {
  HandStates states;
  states.Add({0, 2, "word", -1.0f});
  states.Add({0, 2, "words", -0.5f, kCompletionStateType});
  states.Add({0, 2, "wordy", -0.7f, kCompletionStateType});
  proto::DecoderSetting setting;
  EXPECT_THAT(Texts(states.Fill({0, 2}, setting)), ElementsAre("word", "words", "wordy"));
  setting.set_max_completion_candidates(1);
  EXPECT_THAT(Texts(states.Fill({0, 2}, setting)), ElementsAre("word", "words"));
  setting.set_max_completion_candidates(0);
  EXPECT_THAT(Texts(states.Fill({0, 2}, setting)), ElementsAre("word"));
  setting.clear_max_completion_candidates();
  setting.set_max_candidates(2);
  EXPECT_THAT(Texts(states.Fill({0, 2}, setting)), ElementsAre("word", "words"));
}

TEST(CandidateListRules, DataSourceLimitsApplyFromSixteenCandidates) {
  HandStates states;
  for (int i = 0; i < 15; ++i) states.Add({0, 1, "w" + std::to_string(i), -float(i), 2, 0, i % 2});
  CandidateList& few = states.Fill({0, 1});
  few.SetDataSourceLimit(1, 2);
  {
    const ScopedLogCapture log;
    few.SetDataSourceLimit(-1, 0);
    few.SetDataSourceLimit(1000, 0);
    EXPECT_THAT(log.messages(),
                ElementsAre("No data source -1 to limit", "No data source 1000 to limit"));
  }
  ASSERT_TRUE(few.Fill({0, 1}));
  EXPECT_EQ(few.GetCandidateCount(), 15);

  states.Add({0, 1, "w15", -15.0f, 2, 0, 1});
  CandidateList& many = states.Fill({0, 1});
  many.SetDataSourceLimit(1, 2);
  ASSERT_TRUE(many.Fill({0, 1}));
  // Eight from source 0, the best two of source 1.
  EXPECT_EQ(many.GetCandidateCount(), 10);
  EXPECT_EQ(many.GetCandidateString(0), "w0");
  EXPECT_EQ(many.GetCandidateString(1), "w1");
  EXPECT_EQ(many.GetCandidateString(2), "w2");
  EXPECT_EQ(many.GetCandidateString(3), "w3");
  EXPECT_EQ(many.GetCandidateString(4), "w4");
}

TEST(CandidateListRules, HighlightAndConfidentFirstRules) {
  // A confident first candidate earns 3 class points that the highlight rule leaves out; the
  // second one scores better.
  HandStates states;
  states.Add({0, 2, "typed", -6.0f, kConfidentStateType, 0, 0, -20.0f, -1.0f});
  states.Add({0, 2, "word", -1.0f, kDictionaryStateType, 0, 0, -2.0f, -1.0f});
  proto::DecoderSetting setting;
  CandidateList& plain = states.Fill({0, 2}, setting);
  ASSERT_THAT(Texts(plain), ElementsAre("typed", "word"));
  EXPECT_EQ(plain.GetHighlightedIndex(), 0);

  setting.set_second_candidate_highlight(
      proto::DecoderSetting::HIGHLIGHT_PREFERRED_SECOND_CANDIDATE);
  CandidateList& highlighted = states.Fill({0, 2}, setting);
  EXPECT_THAT(Texts(highlighted), ElementsAre("typed", "word"));
  EXPECT_EQ(highlighted.GetHighlightedIndex(), 1);

  // Relative to the first (with no input to count), word scores -3: enough above -4, not -2.
  setting.clear_second_candidate_highlight();
  setting.set_first_swap_threshold(-4.0f);
  CandidateList& swapped = states.Fill({0, 2}, setting);
  EXPECT_THAT(Texts(swapped), ElementsAre("word", "typed"));
  setting.set_first_swap_threshold(-2.0f);
  EXPECT_THAT(Texts(states.Fill({0, 2}, setting)), ElementsAre("typed", "word"));
}

TEST(CandidateListRules, RelativeScoreIsNeverPositive) {
  HandStates states;
  states.Add({0, 2, "first", -1.0f, kDictionaryStateType, DecodingState::kReadOnly, 0, -9.0f});
  states.Add({0, 2, "second", -2.0f, kDictionaryStateType, 0, 0, -1.0f});
  CandidateList& list = states.Fill({0, 2});
  ASSERT_THAT(Texts(list), ElementsAre("first", "second"));
  EXPECT_FLOAT_EQ(list.GetRelativeScore(1), 0.0f);
  EXPECT_FLOAT_EQ(list.GetRelativeScore(0), 0.0f);
}

TEST(CandidateListRules, OneCandidateNeverSwapsOrHighlights) {
  HandStates states;
  states.Add({0, 2, "typed", -6.0f, kConfidentStateType});
  proto::DecoderSetting setting;
  setting.set_second_candidate_highlight(
      proto::DecoderSetting::HIGHLIGHT_PREFERRED_SECOND_CANDIDATE);
  setting.set_first_swap_threshold(-100.0f);
  CandidateList& list = states.Fill({0, 2}, setting);
  EXPECT_THAT(Texts(list), ElementsAre("typed"));
  EXPECT_EQ(list.GetHighlightedIndex(), 0);
  EXPECT_FALSE(list.SwapCandidates(0, 1));
}

TEST(CandidateListRules, RangesOutsideTheLatticeAndBadIndices) {
  HandStates states;
  states.Add({0, 2, "ab", -1.0f});
  CandidateList& list = states.Fill({0, 2});
  ASSERT_EQ(list.GetCandidateCount(), 1);
  // An end at or past the vertex count, or negative, leaves the list as it was.
  EXPECT_FALSE(list.Fill({0, 3}));
  EXPECT_FALSE(list.Fill({0, -1}));
  EXPECT_EQ(list.GetCandidateCount(), 1);
  EXPECT_EQ(list.GetCandidateRange(0), (Range{0, 2}));
  for (const int bad : {-1, 1, 2147483647}) {
    EXPECT_EQ(list.GetCandidateString(bad), "");
    EXPECT_EQ(list.GetCandidateRange(bad), kFailedRange);
    EXPECT_EQ(list.GetCandidateType(bad), 0u);
    EXPECT_EQ(list.GetCandidateSegmentCount(bad), 0);
    EXPECT_EQ(list.GetCandidateSegment(bad, 0), nullptr);
    EXPECT_EQ(list.GetCandidateTokenCount(bad), 0);
    EXPECT_EQ(list.GetCandidateToken(bad, 0), nullptr);
    EXPECT_FLOAT_EQ(list.GetCandidateEdgeScore(bad), 0.0f);
  }
  EXPECT_EQ(list.GetCandidateSegment(0, -1), nullptr);
  EXPECT_EQ(list.GetCandidateToken(0, 0), nullptr);
  // Nothing at the range end: cleared, and false.
  EXPECT_FALSE(list.Fill({0, 1}));
  EXPECT_EQ(list.GetCandidateCount(), 0);
  EXPECT_EQ(list.range(), (Range{0, 1}));
}

// A list kept from fill to fill reuses what it learnt of the states of each vertex; states
// added at any vertex, another range start and new texts show as in a new list.
TEST(CandidateListRules, AKeptListFillsAsANewOne) {
  std::mt19937 random(20261230);
  const auto pick = [&](int n) { return static_cast<int>(random() % n); };
  const std::vector<std::string> words = {"a", "b", "ab", "ba", "字", "字字"};
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE(round);
    HandStates states;
    states.set_keys_known(pick(2));
    proto::DecoderSetting setting;
    setting.set_collect_at_every_vertex(true);
    setting.set_duplicate_end_switch(pick(2));
    const int last = 2 + pick(4);
    int added = 0;
    for (int step = 0; step < 12; ++step) {
      SCOPED_TRACE(step);
      const int action = pick(4);
      if (action < 2 || added == 0) {
        // Every vertex up to the last is reached from vertex 0.
        const int start = added < last ? added : pick(last);
        const int end = added < last ? added + 1 : start + 1 + pick(last - start);
        states.Add({start, end, words[pick(words.size())], -float(pick(40)) / 4.0f,
                    pick(4) == 0 ? kCompletionStateType : kDictionaryStateType});
        ++added;
      } else if (action == 2) {
        states.SetText(pick(added), words[pick(words.size())]);
      }
      const int start = pick(2) == 0 ? 0 : pick(last);
      const Range range{start, std::min(last, start + 1 + pick(last))};
      const std::vector<Shown> kept = Contents(states.FillKept(range, setting));
      EXPECT_EQ(kept, Contents(states.Fill(range, setting)));
    }
  }
}

TEST(CandidateListRules, RandomListsKeepTheirInvariants) {
  std::mt19937 random(20261229);
  const auto pick = [&](int n) { return static_cast<int>(random() % n); };
  const std::vector<std::string> words = {"a", "b", "ab", "ba", "abc", "字", "字字"};
  const int types[] = {kDictionaryStateType, kCompletionStateType, kConfidentStateType};
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    HandStates states;
    const int last = 1 + pick(5);
    for (int n = pick(24); n > 0; --n) {
      const int start = pick(last);
      const int end = start + 1 + pick(last - start);
      states.Add({start, end, words[pick(words.size())], -float(pick(100)) / 10.0f, types[pick(3)],
                  static_cast<uint8_t>(pick(64)), pick(3), -float(pick(200)) / 10.0f,
                  -float(pick(50)) / 10.0f});
    }
    proto::DecoderSetting setting;
    setting.set_duplicate_end_switch(pick(2));
    setting.set_admit_states_before_range(pick(2));
    setting.set_collect_at_every_vertex(pick(2));
    setting.set_rank_by_score(pick(2));
    setting.set_max_candidates_before_trim(pick(4) - 1);
    setting.set_max_candidates(pick(2) ? 2147483647 : pick(6) - 1);
    setting.set_prefer_single_token_candidates(pick(2));
    setting.set_max_multi_token_candidates(pick(3) - 1);
    setting.set_max_completion_candidates(pick(2) ? -2147483647 - 1 : pick(3));
    setting.set_check_long_candidates(pick(2));
    setting.set_non_completion_bonus(pick(2));
    setting.set_first_swap_threshold(-float(pick(10)));
    setting.set_second_candidate_highlight(
        static_cast<proto::DecoderSetting::CandidateHighlight>(pick(2)));
    const int start = pick(last);
    const Range range{start, start + 1 + pick(last - start)};
    CandidateList& list = states.Fill(range, setting);
    const int count = list.GetCandidateCount();
    if (setting.max_candidates() > 0) {
      EXPECT_LE(count, setting.max_candidates());
    }
    int completions = 0;
    for (int i = 0; i < count; ++i) {
      const Range r = list.GetCandidateRange(i);
      EXPECT_EQ(r.start, range.start);
      EXPECT_GT(r.end, range.start);
      EXPECT_LE(r.end, range.end);
      if (list.GetCandidate(i).IsCompletion()) ++completions;
      for (int j = i + 1; j < count; ++j) {
        if (list.GetCandidateString(i) != list.GetCandidateString(j)) continue;
        // One text twice: only as marked duplicates of different ends.
        EXPECT_TRUE(setting.duplicate_end_switch());
        EXPECT_TRUE(list.IsCandidateDuplicated(i));
        EXPECT_TRUE(list.IsCandidateDuplicated(j));
        EXPECT_NE(list.GetCandidate(i).GetEndVertex(), list.GetCandidate(j).GetEndVertex());
      }
      EXPECT_LE(list.GetRelativeScore(i), 0.0f);
    }
    if (setting.max_completion_candidates() >= 0) {
      EXPECT_LE(completions, setting.max_completion_candidates());
    }
    EXPECT_GE(list.GetHighlightedIndex(), 0);
    EXPECT_LE(list.GetHighlightedIndex(), std::max(count - 1, 0));
    EXPECT_EQ(list.GetCandidateString(count), "");
  }
}

// A pinyin engine's decoders and lists after typing.
class PinyinCandidates : public ::testing::Test {
 protected:
  explicit PinyinCandidates(proto::DecoderSetting setting = PinyinListSetting())
      : pinyin_(PinyinFixture()),
        world_(Enrolled(pinyin_)),
        pipeline_(pinyin_, world_.get(), setting, "TokenDecoder") {}

  static std::unique_ptr<DecoderWorld> Enrolled(const LanguageFixture& fixture) {
    auto world = std::make_unique<DecoderWorld>();
    world->Enroll(fixture);
    return world;
  }

  LanguageFixture pinyin_;
  std::unique_ptr<DecoderWorld> world_;
  ListsPipeline pipeline_;
};

TEST_F(PinyinCandidates, ViterbiPathsAndLatticeWordsBecomeCandidates) {
  pipeline_.TypeEach("nihao");
  CandidateList& list = pipeline_.candidates();
  ASSERT_TRUE(list.Fill({0, 5}));
  // 你好 both as one word and as 你 好: one sequence candidate; the lattice's 你好 is in it.
  ASSERT_THAT(Texts(list), ElementsAre("你好", "你"));
  const Candidate& whole = list.GetCandidate(0);
  EXPECT_EQ(whole.type(), kSequenceCandidateType);
  EXPECT_EQ(whole.sequence_length(), 1);
  EXPECT_EQ(whole.GetTokenSequences()->sequences().size(), 2u);
  EXPECT_EQ(list.GetCandidateType(1), static_cast<uint32_t>(kDictionaryStateType));
  EXPECT_EQ(list.GetCandidateRange(1), (Range{0, 2}));

  // Segments and tokens of the first sequence: the one word over ni hao.
  ASSERT_EQ(list.GetCandidateSegmentCount(0), 1);
  const Segment* segment = list.GetCandidateSegment(0, 0);
  EXPECT_EQ(segment->converted_string, "你好");
  EXPECT_EQ(segment->range(), (Range{0, 5}));
  ASSERT_EQ(list.GetCandidateTokenCount(0), 2);
  EXPECT_EQ(list.GetCandidateToken(0, 0)->GetInputString(false), "ni");
  EXPECT_EQ(list.GetCandidateToken(0, 1)->GetInputString(false), "hao");
  EXPECT_EQ(list.GetCandidateInputString(0), "nihao");
  EXPECT_EQ(list.GetInputCharacterCount(0), 5);
  EXPECT_EQ(list.GetCandidateToken(0, 2), nullptr);
  const float edge = list.GetCandidateEdgeScore(0);
  EXPECT_FLOAT_EQ(edge, whole.GetTokenSequences()->sequences()[0][0]->edge_score);

  // What was built for a candidate moves with it when two swap places.
  ASSERT_TRUE(list.SwapCandidates(0, 1));
  ASSERT_EQ(list.GetCandidateTokenCount(1), 2);
  EXPECT_EQ(list.GetCandidateToken(1, 1)->GetInputString(false), "hao");
  EXPECT_EQ(list.GetCandidateSegment(1, 0)->converted_string, "你好");
  ASSERT_EQ(list.GetCandidateTokenCount(0), 1);
  EXPECT_EQ(list.GetCandidateToken(0, 0)->GetInputString(false), "ni");
  EXPECT_EQ(list.GetCandidateSegment(0, 0)->converted_string, "你");

  // A later vertex range: the list starts from 好's start.
  ASSERT_TRUE(list.Fill({2, 5}));
  EXPECT_THAT(Texts(list), ElementsAre("好"));
}

TEST_F(PinyinCandidates, SequenceLimitDropsPathsOfSeveralWords) {
  pipeline_.TypeEach("nihaozhongguo");
  CandidateList& list = pipeline_.candidates();
  ASSERT_TRUE(list.Fill({0, 13}));
  ASSERT_GE(list.GetCandidateCount(), 1);
  EXPECT_EQ(list.GetCandidateString(0), "你好中国");
  EXPECT_EQ(list.GetCandidate(0).sequence_length(), 2);

  // Two words of one language with a separator rule for it.
  list.SetSeparatorRule(kPinyinLanguage, "·");
  list.SetSeparatorRule(kLatinLanguage, " ");
  ASSERT_TRUE(list.Fill({0, 13}));
  EXPECT_EQ(list.GetCandidateString(0), "你好·中国");
  list.ClearSeparatorRules();

  proto::DecoderSetting setting = PinyinListSetting();
  setting.set_max_multi_token_candidates(0);
  list.ApplySetting(setting);
  ASSERT_TRUE(list.Fill({0, 13}));
  for (int i = 0; i < list.GetCandidateCount(); ++i) {
    SCOPED_TRACE(list.GetCandidateString(i));
    EXPECT_FALSE(list.GetCandidate(i).IsSequence() && list.GetCandidate(i).sequence_length() > 1);
  }
  EXPECT_EQ(list.GetCandidateString(0), "你好");
}

// Records what the list hands it and moves the last candidate first.
class RecordingTwiddler : public Twiddler {
 public:
  bool Load(const std::string&) override { return true; }
  void Twiddle(const std::string& input, CandidateList* candidates) override {
    inputs.push_back(input);
    counts.push_back(candidates->GetCandidateCount());
    candidates->SwapCandidates(0, candidates->GetCandidateCount() - 1);
  }
  std::vector<std::string> inputs;
  std::vector<int> counts;
};

TEST_F(PinyinCandidates, TwiddlerSeesTheViterbiCandidatesOncePerFill) {
  pipeline_.TypeEach("nihao");
  RecordingTwiddler twiddler;
  CandidateList& list = pipeline_.candidates();
  list.SetTwiddler(&twiddler);
  ASSERT_TRUE(list.Fill({0, 5}));
  EXPECT_THAT(twiddler.inputs, ElementsAre("nihao"));
  EXPECT_THAT(twiddler.counts, ElementsAre(1));
  // The lattice's 你好 still merges into the twiddled list.
  EXPECT_THAT(Texts(list), ElementsAre("你好", "你"));
  ASSERT_TRUE(list.Fill({2, 5}));
  EXPECT_EQ(twiddler.inputs.size(), 2u);
  EXPECT_EQ(twiddler.inputs.back(), "hao");
  list.SetTwiddler(nullptr);
  ASSERT_TRUE(list.Fill({0, 5}));
  EXPECT_EQ(twiddler.inputs.size(), 2u);
}

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
