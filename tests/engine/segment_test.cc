// Token sequences and the sequence candidates made of them: the single-data-source test, the
// best score, and how a candidate's type, ranking and flags follow the sequences it gathers.
#include "engine/segment.h"

#include <deque>
#include <string>
#include <vector>

#include "engine/candidates/candidate.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace i18n_input::engine::hmm {
namespace {

// States whose data source and type are their `attribute` and `second_attribute`.
class Provider : public StateInfoProviderInterface {
 public:
  // Every state gives the same text, so no expectation below can rest on what a state outputs.
  bool GetOutputString(const DecodingState&, std::string* out) override {
    *out = "w";
    return true;
  }
  // Reports that there is no key and leaves the caller's variable unwritten.
  bool GetOutputKey(const DecodingState&, uint16_t*) override { return false; }
  int GetDataSourceIndex(const DecodingState& state) override {
    return static_cast<int>(state.attribute);
  }
  int GetStateType(const DecodingState& state) override {
    return static_cast<int>(state.second_attribute);
  }
};

// Builds states by hand, with no decoder behind them. Each state keeps a raw pointer to the one
// provider_, which is declared before states_ and so is destroyed after them.
class Sequences : public ::testing::Test {
 protected:
  // The returned pointer stays valid for the whole test, however many states follow. The flags
  // argument replaces the default instead of adding to it: a state made with only kCorrected no
  // longer carries kSingleSource.
  const DecodingState* State(int source, uint8_t flags = DecodingState::kSingleSource,
                             int type = kDictionaryStateType, float score = 0.0f,
                             float bonus = 0.0f) {
    DecodingState& state = states_.emplace_back();
    state.provider = &provider_;
    state.attribute = static_cast<uint32_t>(source);
    state.second_attribute = static_cast<uint32_t>(type);
    state.flags = flags;
    state.score = score;
    state.bonus_score = bonus;
    // All states span 0 to 1, so the states of a longer sequence do not join end to end. The tests
    // depend on how many states a sequence has, not on their positions.
    state.start = 0;
    state.end = 1;
    return &state;
  }

  Provider provider_;
  // A deque, because emplace_back leaves existing elements where they are. A vector would move
  // them as it grows and leave the pointers given out by State() dangling.
  std::deque<DecodingState> states_;
};

// Runs each list through both modes of the test. A lone state has to carry the flag and agree on
// its source with the other lone states; the modes differ in what a multi-state sequence does to
// the result.
TEST_F(Sequences, SingleDataSourceTest) {
  struct Case {
    const char* name;
    std::vector<TokenSequence> sequences;
    bool strict;   // multi-state sequences fail
    bool lenient;  // multi-state sequences are skipped
  };
  const DecodingState* a1 = State(1);
  // A separate object with the same source as a1, so the "one source" case passes on equal source
  // numbers and not on equal pointers.
  const DecodingState* a1_again = State(1);
  const DecodingState* b2 = State(2);
  // Has source 1 like a1 but no kSingleSource flag, which makes even a list holding it alone fail
  // in both modes.
  const DecodingState* unflagged = State(1, 0);
  // The last case shows that a skipped sequence does not end the scan. In the lenient mode {a1,
  // a1} is passed over, and then sources 1 and 2 of the two lone states still clash, giving false.
  const std::vector<Case> cases = {
      {"none", {}, true, true},
      {"one source", {{a1}, {a1_again}}, true, true},
      {"two sources", {{a1}, {b2}}, false, false},
      {"without the flag", {{unflagged}}, false, false},
      {"a two-state sequence", {{a1}, {a1, b2}}, false, true},
      {"a two-state sequence before another source", {{a1, a1}, {a1}, {b2}}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TokenSequenceList list;
    for (const TokenSequence& sequence : c.sequences) list.AddSequence(sequence, 0.0f);
    EXPECT_EQ(list.IsFromSingleDataSource(false), c.strict);
    EXPECT_EQ(list.IsFromSingleDataSource(true), c.lenient);
  }
}

TEST_F(Sequences, BestScoreAndEnds) {
  TokenSequenceList list;
  // An empty sequence has no first or last state to read a position from, so both ends are given
  // as 0.
  EXPECT_EQ(TokenSequenceList::StartOf({}), 0);
  EXPECT_EQ(TokenSequenceList::EndOf({}), 0);
  list.AddSequence({State(0)}, -7.0f);
  EXPECT_FLOAT_EQ(list.best_score(), -7.0f);
  // The best score is a running maximum: -9 leaves -7 in place, and -3 then replaces it. A lower
  // score still adds its sequence, hence the three sequences at the end.
  list.AddSequence({State(0)}, -9.0f);
  EXPECT_FLOAT_EQ(list.best_score(), -7.0f);
  list.AddSequence({State(0)}, -3.0f);
  EXPECT_FLOAT_EQ(list.best_score(), -3.0f);
  EXPECT_EQ(list.sequences().size(), 3u);
}

TEST_F(Sequences, SequenceCandidatesFollowWhatTheyGather) {
  TokenSequenceList list;
  // The candidate works on the caller's list, not on a copy: what it gathers below is found again
  // by the second candidate made over the same list.
  Candidate candidate(&list);
  EXPECT_EQ(candidate.type(), kSequenceCandidateType);
  EXPECT_FLOAT_EQ(candidate.ranking_score(), Candidate::kNoRankingScore);
  EXPECT_EQ(candidate.sequence_length(), Candidate::kNoSequenceLength);

  // Two completions, one of them corrected and read-only.
  const DecodingState* completion =
      State(0, DecodingState::kCorrected, kCompletionStateType, -1.0f, -2.0f);
  const DecodingState* read_only = State(0, DecodingState::kCorrected | DecodingState::kReadOnly,
                                         kCompletionStateType, -1.0f, 0.0f);
  candidate.AddTokenSequence({completion, read_only}, -5.0f);
  EXPECT_EQ(candidate.type(), kCompletionSequenceCandidateType);
  EXPECT_TRUE(candidate.has_flag(Candidate::kCorrected));
  EXPECT_FALSE(candidate.has_flag(Candidate::kFullMatchSingleToken));
  // The -1 equals the mean of the two bonuses, (-2 + 0) / 2. With the sequence score of -5 the
  // ranking is -6.
  EXPECT_FLOAT_EQ(candidate.ranking_score(), -1.0f + -5.0f);
  EXPECT_EQ(candidate.sequence_length(), 2);
  EXPECT_TRUE(candidate.IsCompletion());
  EXPECT_EQ(candidate.GetSortClass(), 0);
  // Both states have source 0, yet the answer is -1 while the only sequence has two states. Once a
  // one-state sequence joins, the answer becomes 0, which is a real source index.
  EXPECT_EQ(candidate.GetPrimaryDataSource(), -1);

  // Adds the state as a sequence of its own, scored -1. That raises the list's best score from -5
  // to -1 and brings the length down from 2 to 1.
  candidate.AddState(*read_only);
  EXPECT_TRUE(candidate.has_flag(Candidate::kFullMatchSingleToken));
  EXPECT_EQ(candidate.sequence_length(), 1);
  EXPECT_EQ(candidate.GetPrimaryDataSource(), 0);

  // A sequence ending in a dictionary word, uncorrected: the type and the corrected bit go.
  candidate.AddTokenSequence({State(3)}, -20.0f);
  // The new sequence scores only -20, far from the best, and still changes the type. Type and
  // corrected bit depend on all gathered sequences, not on the best one.
  EXPECT_EQ(candidate.type(), kSequenceCandidateType);
  EXPECT_FALSE(candidate.has_flag(Candidate::kCorrected));
  EXPECT_EQ(candidate.GetSortClass(), 256);
  // The best so far: read_only's bonus and the best score, that of read_only alone.
  EXPECT_FLOAT_EQ(candidate.ranking_score(), 0.0f + -1.0f);
  EXPECT_EQ(candidate.GetClassPoints(true, true, false), 2 + 2);

  // A list that already holds sequences ranks the candidate made over it at once.
  Candidate over(&list);
  EXPECT_EQ(over.type(), kSequenceCandidateType);
  EXPECT_EQ(over.sequence_length(), 1);
  EXPECT_TRUE(over.has_flag(Candidate::kFullMatchSingleToken));
  // The list's best score is -1, so this ranking is -1 + -1 = -2. The candidate that grew step by
  // step stands at -1, so the two ways of reaching the same list do not give equal rankings.
  EXPECT_FLOAT_EQ(over.ranking_score(), -1.0f + list.best_score());
}

// A candidate made directly from a state has no sequence list; its score is the state's score plus
// its bonus, -2 + -0.5 = -2.5.
TEST_F(Sequences, StateCandidatesTakeTheirStatesBits) {
  const DecodingState* state = State(4, DecodingState::kCorrected | DecodingState::kUserWord,
                                     kConfidentStateType, -2.0f, -0.5f);
  const Candidate candidate(kConfidentStateType, state);
  EXPECT_FLOAT_EQ(candidate.ranking_score(), -2.5f);
  EXPECT_TRUE(candidate.has_flag(Candidate::kCorrected));
  // Holding just one state does not set this flag here, unlike the one-state sequence added
  // through AddState in the test above.
  EXPECT_FALSE(candidate.has_flag(Candidate::kFullMatchSingleToken));
  EXPECT_TRUE(candidate.IsUserWord());
  EXPECT_EQ(candidate.GetSortClass(), 4096);
  EXPECT_EQ(candidate.GetPrimaryDataSource(), 4);
  // The flags passed to State() leave out kSingleSource, so the answer is false although there is
  // only one state. The primary source is still read from it as 4.
  EXPECT_FALSE(candidate.IsFromSingleDataSource(false));
  EXPECT_EQ(candidate.GetClassPoints(false, true, true), 1 + 2 + 3);
  // Compares pointers: the candidate hands back the very state it was given, so that state has to
  // outlive it.
  EXPECT_THAT(candidate.GetStates(), ::testing::ElementsAre(state));
}

}  // namespace
}  // namespace i18n_input::engine::hmm
