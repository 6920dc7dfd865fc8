/*
 * Tests the Viterbi decoder with a hashed toy model whose scores and validity depend on the
 * preceding states. States are fed in order of their end vertex, the node tables are finalized,
 * and the n-best lists are read back. The central test compares those lists with an enumeration of
 * the possible paths, with the context taken either from the node chain or from a packed history.
 * Smaller tests fix the rules for ties, pruning, completion states, truncation, bad ranges and NaN
 * scores. Result paths point at the caller's states, so the vectors holding them must stay in
 * place while the decoder is in use.
 */
#include "lattice/viterbi_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/log_sink.h"

namespace i18n_input::engine::lib::viterbi {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Brace-initialised in this field order by State(). A completion state may end a path but is not
// extended by another state.
struct TestState {
  int16_t start = 0;
  int16_t end = 0;
  float score = 0.0f;
  // Must fit in 8 bits, because the packed history gives each id one byte, and must differ from
  // the marker for the beginning.
  uint32_t id = 0;  // below kBegin
  bool completion = false;
};

// The word before the first state of a path.
constexpr uint32_t kBegin = 255;

// A model over state ids: a transition's score and validity depend on the new state and on the
// ids of the n - 1 states before it (kBegin before the first). In history mode the history packs
// those ids, 8 bits each, so both modes must find the same paths. With n = 1 a transition scores
// the state's own score, as a search without a language model does.
class TestDelegate : public ViterbiDecoderDelegate<TestState> {
 public:
  TestDelegate(int32_t history_length, bool history_mode, uint32_t seed)
      : history_mode(history_mode), history_length_(history_length), seed_(seed) {}

  // The ids before the new state, nearest first, as a search over whole paths sees them.
  float Score(const TestState& state, const std::vector<uint32_t>& context) const {
    if (history_length_ <= 1) return state.score;
    return state.score + Mix(state.id, context) % 1000 * -0.004f;
  }
  // Rejects the combinations whose hash is a multiple of 9, so a state can be valid after one
  // predecessor and invalid after another.
  bool Valid(const TestState& state, const std::vector<uint32_t>& context) const {
    return Mix(state.id, context) % 9 != 0;
  }

  // Looks up the context of the new state before computing the history that follows it. The
  // counter lets a test see how often the decoder asks the model.
  float GetTransitionScore(const ViterbiPath<TestState>& path, uint64_t* next) override {
    ++lookups;
    const TestState& state = *path.node->state;
    const std::vector<uint32_t> context = Context(path);
    if (next != nullptr) {
      // Appends the new id and masks off the oldest. With n = 3, a history of 0xFF05 and id 2 give
      // 0xFF0502, and the mask of 16 bits leaves 0x0502.
      uint64_t history = path.history << 8 | state.id;
      if (history_length_ <= 1)
        history = 0;
      else
        history &= (uint64_t{1} << (8 * (history_length_ - 1))) - 1;
      *next = history;
    }
    // Comes after the history has been written, so that a path with a NaN score still carries a
    // usable history.
    if (nan_id >= 0 && state.id == static_cast<uint32_t>(nan_id)) {
      return std::numeric_limits<float>::quiet_NaN();
    }
    return Score(state, context);
  }
  int32_t GetBeamSize(int32_t) override { return beam; }
  bool IsValidState(const ViterbiPath<TestState>& path) override {
    return !check_validity || Valid(*path.node->state, Context(path));
  }
  // Packs n - 1 copies of kBegin, for example 0xFFFF for n = 3, which equals what the node walk in
  // Context() yields at the root.
  uint64_t GetInitialHistoryState() override {
    uint64_t history = 0;
    for (int32_t i = 1; i < history_length_; ++i) history = history << 8 | kBegin;
    return history;
  }
  bool SupportsHistoryState() override { return history_mode; }
  int32_t GetHistoryLength() override { return history_length_; }
  int32_t history_length() const { return history_length_; }
  bool IsAutoCompletionState(const TestState& state) override { return state.completion; }

  // Far more than the test lattices need, so that only tests which lower it see the beam cut
  // paths.
  int32_t beam = 1000;
  bool check_validity = true;
  // The id whose transitions score NaN; a negative value turns this off.
  int nan_id = -1;
  int lookups = 0;
  bool history_mode;

 private:
  // Returns the n - 1 ids before the new state, nearest first, from either source. Both modes have
  // to produce the same list, or their scores would differ.
  std::vector<uint32_t> Context(const ViterbiPath<TestState>& path) const {
    std::vector<uint32_t> context;
    if (history_mode) {
      for (int32_t i = 0; i < history_length_ - 1; ++i)
        context.push_back(path.history >> (8 * i) & 0xFF);
      return context;
    }
    const ViterbiNode<TestState>* node = path.node->prev;
    for (int32_t i = 0; i < history_length_ - 1; ++i) {
      context.push_back(node->state ? node->state->id : kBegin);
      // The root has no state and is not left again, so a path shorter than the context is filled
      // up with kBegin.
      if (node->state) node = node->prev;
    }
    return context;
  }

  // A fixed function of seed, id and context. Folding in the ids one after another makes their
  // order count, so a swapped context is likely to show up as a different score.
  uint32_t Mix(uint32_t id, const std::vector<uint32_t>& context) const {
    uint32_t h = seed_ * 2654435761u + id;
    for (uint32_t c : context) h = (h ^ c) * 16777619u + 0x9E3779B9u;
    return h ^ h >> 13;
  }

  int32_t history_length_;
  uint32_t seed_;
};

TestState State(int start, int end, float score, uint32_t id = 0, bool completion = false) {
  return {static_cast<int16_t>(start), static_cast<int16_t>(end), score, id, completion};
}

std::vector<float> Scores(const std::vector<NBestPath<TestState>>& paths) {
  std::vector<float> scores;
  for (const NBestPath<TestState>& path : paths) scores.push_back(path.score);
  return scores;
}

// The default maximum vertex of 8 leaves room for the lattices of up to 6 vertices used with it.
ViterbiDecoderOptions Options(int32_t nbest, int32_t maximum_vertex = 8) {
  ViterbiDecoderOptions options;
  options.maximum_vertex = maximum_vertex;
  options.nbest_size = nbest;
  return options;
}

// Every path of states from vertex 0, scored step by step as the search scores it.
struct ScoredPath {
  float score;
  std::vector<const TestState*> states;
};

// Walks depth first through the states that start at `vertex`. Each extension is copied to `out`,
// so `out` holds paths to intermediate vertices as well as to the last. The recursion ends because
// states run forward.
void EnumeratePaths(const std::vector<TestState>& states, const TestDelegate& model, float bonus,
                    int vertex, ScoredPath* path, std::vector<ScoredPath>* out) {
  for (const TestState& state : states) {
    if (state.start != vertex) continue;
    std::vector<uint32_t> context;
    for (int32_t i = 1; i < model.history_length(); ++i) {
      // The new state is not yet in the list, so i = 1 picks the last state before it. Negative
      // positions lie before the start of the path.
      const int k = static_cast<int>(path->states.size()) - i;
      context.push_back(k >= 0 ? path->states[k]->id : kBegin);
    }
    if (model.check_validity && !model.Valid(state, context)) continue;
    const float before = path->score;
    path->score = before + model.Score(state, context) + bonus;
    path->states.push_back(&state);
    out->push_back(*path);
    if (!state.completion) EnumeratePaths(states, model, bonus, state.end, path, out);
    path->states.pop_back();
    // Restores the saved value instead of subtracting, so rounding errors do not build up from one
    // sibling to the next.
    path->score = before;
  }
}

// States fed as the engine feeds them: in order of their end vertex, then finalized.
void DecodeAll(ViterbiDecoder<TestState>* decoder, std::vector<TestState>* states, int last) {
  std::stable_sort(states->begin(), states->end(),
                   [](const TestState& a, const TestState& b) { return a.end < b.end; });
  for (const TestState& state : *states) decoder->Decode(state.start, state.end, &state);
  decoder->FinalizeNodeTables(last);
}

// Draws 0 to 3 states for each pair of vertices at most 3 apart, about a fifth of them
// completions. With 6 vertices there are 15 such pairs and so at most 45 states, which keeps the
// ids well below kBegin.
std::vector<TestState> RandomLattice(std::mt19937* random, int last) {
  std::vector<TestState> states;
  std::uniform_real_distribution<float> score(-5.0f, 0.0f);
  for (int end = 1; end <= last; ++end) {
    for (int start = std::max(0, end - 3); start < end; ++start) {
      const int count = static_cast<int>((*random)() % 4);
      for (int i = 0; i < count; ++i) {
        const bool completion = (*random)() % 5 == 0;
        states.push_back(
            State(start, end, score(*random), static_cast<uint32_t>(states.size()), completion));
      }
    }
  }
  return states;
}

// Decodes a random lattice and checks every vertex's n-best list against all paths; adds the
// number of paths compared to *compared.
void CompareWithExhaustiveSearch(int32_t history_length, bool history_mode, int32_t nbest,
                                 uint32_t seed, int* compared) {
  SCOPED_TRACE(::testing::Message() << "n " << history_length << (history_mode ? " history" : "")
                                    << ", N " << nbest << ", seed " << seed);
  std::mt19937 random(seed);
  // One seed in four adds a bonus per transition, which favours paths with more states.
  const float bonus = seed % 4 == 0 ? 0.25f : 0.0f;
  const int last = 2 + static_cast<int>(random() % 5);
  std::vector<TestState> states = RandomLattice(&random, last);
  TestDelegate model(history_length, history_mode, seed);
  // With n = 1 the context is empty, so validity would merely remove certain ids altogether; it is
  // left off there.
  model.check_validity = history_length > 1;
  ViterbiDecoderOptions options = Options(nbest, last + 1);
  options.transition_bonus = bonus;
  ViterbiDecoder<TestState> decoder;
  decoder.Init(options, &model);
  // Sorts the states, so it has to run before EnumeratePaths takes pointers to them.
  DecodeAll(&decoder, &states, last);

  std::vector<ScoredPath> all;
  ScoredPath path{0.0f, {}};
  EnumeratePaths(states, model, bonus, 0, &path, &all);
  for (int v = 1; v <= last; ++v) {
    std::vector<float> expected;
    for (const ScoredPath& p : all) {
      if (p.states.back()->end == v) expected.push_back(p.score);
    }
    // Only scores are compared with the enumeration, so two paths that nearly tie may come in
    // either order. The states are checked separately below.
    std::sort(expected.begin(), expected.end(), std::greater<float>());
    if (expected.size() > static_cast<size_t>(nbest)) expected.resize(nbest);
    std::vector<NBestPath<TestState>> best;
    decoder.GetNBest(v, &best);
    ASSERT_EQ(best.size(), expected.size()) << "vertex " << v;
    EXPECT_EQ(decoder.HasPathAt(v), !expected.empty());
    for (size_t i = 0; i < expected.size(); ++i) {
      // A tolerance is used because the decoder need not add up the terms in the same order as the
      // enumeration.
      ASSERT_NEAR(best[i].score, expected[i], 1e-4) << "vertex " << v;
      // The path read back is a chain from vertex 0 to v whose steps add up to its score.
      int at = 0;
      float score = 0.0f;
      for (size_t k = 0; k < best[i].states.size(); ++k) {
        const TestState* state = best[i].states[k];
        ASSERT_EQ(state->start, at);
        // A completion may stand only at the end of a path.
        ASSERT_TRUE(!state->completion || k + 1 == best[i].states.size());
        std::vector<uint32_t> context;
        for (int32_t j = 1; j < history_length; ++j) {
          // Rebuilds the context from the returned states themselves, so a wrong back pointer
          // would show as a score that does not add up.
          const int back = static_cast<int>(k) - j;
          context.push_back(back >= 0 ? best[i].states[back]->id : kBegin);
        }
        score = score + model.Score(*state, context) + bonus;
        at = state->end;
      }
      ASSERT_EQ(at, v);
      ASSERT_NEAR(score, best[i].score, 1e-4);
    }
    *compared += static_cast<int>(expected.size());
  }
}

// With the beams wide open the search keeps, for each vertex, the best n paths of every joint
// state, so its n-best lists must be exactly the best of all paths.
TEST(ViterbiDecoderTest, NBestEqualsExhaustiveSearchOnRandomLattices) {
  struct Config {
    int32_t history_length;
    bool history_mode;
  };
  int compared = 0;
  for (const Config config :
       {Config{1, false}, Config{2, false}, Config{2, true}, Config{3, false}, Config{3, true}}) {
    for (const int32_t nbest : {1, 2, 3, 5}) {
      // The assertions in the helper leave only the helper, so the loop looks for a failure itself
      // and stops at the first bad seed.
      for (uint32_t seed = 1; seed <= 25 && !HasFailure(); ++seed) {
        CompareWithExhaustiveSearch(config.history_length, config.history_mode, nbest, seed,
                                    &compared);
      }
    }
  }
  // Guards against passing without having compared anything, for instance if the lattices came out
  // almost empty.
  EXPECT_GT(compared, 3000);
}

// Truncating and decoding the changed vertices again gives what decoding afresh gives.
TEST(ViterbiDecoderTest, RedecodingAfterTruncateMatchesAFreshSearch) {
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    std::mt19937 random(seed);
    const int last = 3 + static_cast<int>(random() % 4);
    std::vector<TestState> states = RandomLattice(&random, last);
    // The seed alternates between the two ways of carrying the context, so truncation is tried
    // with both.
    TestDelegate model(2, seed % 2 == 0, seed);
    ViterbiDecoder<TestState> fresh;
    ViterbiDecoder<TestState> reused;
    fresh.Init(Options(3), &model);
    reused.Init(Options(3), &model);
    DecodeAll(&fresh, &states, last);
    // The vector is already sorted, and a stable sort leaves each state at its address, so the
    // pointers held by the first decoder still show the same states.
    DecodeAll(&reused, &states, last);
    const int cut = 1 + static_cast<int>(random() % last);
    reused.Truncate(cut);
    EXPECT_FALSE(reused.HasPathAt(cut));
    for (const TestState& state : states) {
      // Only states ending at or after the cut are needed again; the tables before it were kept.
      // The vector is still in order of the end vertex.
      if (state.end >= cut) reused.Decode(state.start, state.end, &state);
    }
    reused.FinalizeNodeTables(last);
    for (int v = 1; v <= last; ++v) {
      std::vector<NBestPath<TestState>> a, b;
      fresh.GetNBest(v, &a);
      reused.GetNBest(v, &b);
      // Compared exactly, without a tolerance: repeating the same additions has to give the same
      // floats.
      ASSERT_EQ(Scores(a), Scores(b)) << "seed " << seed << " vertex " << v;
    }
  }
}

// Sizes of zero and below switch the decoder off altogether. Even the backward range 3, 3 is
// ignored without a message.
TEST(ViterbiDecoderTest, NBestSizeZeroMeansNoSearch) {
  ScopedLogCapture log;
  TestDelegate model(1, false, 1);
  ViterbiDecoder<TestState> decoder;
  for (int32_t nbest : {0, -4}) {
    decoder.Init(Options(nbest), &model);
    const TestState state = State(0, 1, -1.0f);
    decoder.Decode(0, 1, &state);
    decoder.Decode(3, 3, &state);
    decoder.FinalizeNodeTables(1);
    // Starts with two entries to show that GetNBest clears the vector even when it has nothing to
    // return.
    std::vector<NBestPath<TestState>> best(2);
    decoder.GetNBest(1, &best);
    EXPECT_TRUE(best.empty());
    EXPECT_FALSE(decoder.HasPathAt(1));
  }
  EXPECT_TRUE(log.messages().empty());
}

// The maximum vertex is 4. Ranges that do not run forward and ends past the maximum get different
// messages, and a null state is reported as well.
TEST(ViterbiDecoderTest, RefusesRangesThatDoNotRunForwardOrPassTheMaximumVertex) {
  ScopedLogCapture log;
  TestDelegate model(1, false, 1);
  ViterbiDecoder<TestState> decoder;
  decoder.Init(Options(2, 4), &model);
  const TestState state = State(0, 1, -1.0f);
  decoder.Decode(3, 3, &state);
  decoder.Decode(-1, 1, &state);
  decoder.Decode(0, 5, &state);
  decoder.Decode(0, 1, nullptr);
  EXPECT_THAT(log.messages(),
              ElementsAre("Invalid vertex range: 3, 3", "Invalid vertex range: -1, 1",
                          "Ignore vertex range: 0, 5", "No state to decode over 0, 1"));
  // Finalizing past the maximum vertex is accepted. Nothing was decoded, so vertex 1 stays without
  // a path.
  decoder.FinalizeNodeTables(5);
  EXPECT_FALSE(decoder.HasPathAt(1));
}

TEST(ViterbiDecoderTest, VertexKeepsItsBestPathsAndDropsTies) {
  TestDelegate model(1, false, 1);
  model.beam = 2;
  ViterbiDecoder<TestState> decoder;
  decoder.Init(Options(2), &model);
  std::vector<TestState> states;
  // With a beam of 2, -5 and -7 fill the table, -9 is refused, -4 displaces -7 and the first -4.5
  // displaces -5. The second -4.5 only equals the worst kept and is refused.
  for (float score : {-5.0f, -7.0f, -9.0f, -4.0f, -4.5f, -4.5f}) {
    states.push_back(State(0, 1, score, static_cast<uint32_t>(states.size())));
  }
  DecodeAll(&decoder, &states, 1);
  std::vector<NBestPath<TestState>> best;
  decoder.GetNBest(1, &best);
  EXPECT_THAT(Scores(best), ElementsAre(-4.0f, -4.5f));
  EXPECT_EQ(best[1].states[0], &states[4]);  // the later -4.5 did not displace the first
  // Vertex 0 holds the start of the search but no path of states, so its list is empty, like that
  // of a vertex nothing reached.
  decoder.GetNBest(0, &best);
  EXPECT_TRUE(best.empty());
  decoder.GetNBest(2, &best);
  EXPECT_TRUE(best.empty());
}

// Regular paths score -2 and -6, completions -1, -3, -7, -8 and -9. The best three come from both
// groups and are returned in one sorted list.
TEST(ViterbiDecoderTest, NBestMergesRegularAndCompletionPaths) {
  TestDelegate model(1, false, 1);
  ViterbiDecoder<TestState> decoder;
  decoder.Init(Options(3), &model);
  std::vector<TestState> states = {State(0, 1, -2.0f, 0), State(0, 1, -6.0f, 1)};
  for (float score : {-1.0f, -7.0f, -3.0f, -8.0f, -9.0f}) {
    states.push_back(State(0, 1, score, static_cast<uint32_t>(states.size()), true));
  }
  DecodeAll(&decoder, &states, 1);
  std::vector<NBestPath<TestState>> best;
  decoder.GetNBest(1, &best);
  EXPECT_THAT(Scores(best), ElementsAre(-1.0f, -2.0f, -3.0f));
}

TEST(ViterbiDecoderTest, CompletionStatesEndPathsButAreNotExtended) {
  TestDelegate model(1, false, 1);
  ViterbiDecoder<TestState> decoder;
  decoder.Init(Options(3), &model);
  // The only path to vertex 1 ends in a completion, so the state from 1 to 2 has nothing to
  // extend.
  std::vector<TestState> states = {State(0, 1, -1.0f, 0, true), State(1, 2, -1.0f, 1)};
  DecodeAll(&decoder, &states, 2);
  EXPECT_TRUE(decoder.HasPathAt(1));
  EXPECT_FALSE(decoder.HasPathAt(2));
}

TEST(ViterbiDecoderTest, TruncateKeepsTheVerticesBefore) {
  TestDelegate model(2, false, 3);
  // A rejected transition would break the single chain and leave the later vertices without paths
  // for another reason.
  model.check_validity = false;
  ViterbiDecoder<TestState> decoder;
  decoder.Init(Options(2), &model);
  std::vector<TestState> states;
  for (int v = 1; v <= 6; ++v) states.push_back(State(v - 1, v, -1.0f, v));
  DecodeAll(&decoder, &states, 6);
  decoder.Truncate(4);
  // Truncation includes the given vertex: cutting at 4 leaves 1 to 3.
  for (int v = 1; v <= 6; ++v) EXPECT_EQ(decoder.HasPathAt(v), v <= 3) << v;
  decoder.Truncate(0);
  for (int v = 1; v <= 6; ++v) EXPECT_FALSE(decoder.HasPathAt(v)) << v;
  // The root stays: decoding again from vertex 0 works.
  DecodeAll(&decoder, &states, 6);
  EXPECT_TRUE(decoder.HasPathAt(6));
}

TEST(ViterbiDecoderTest, PruningKeepsPathsNearTheBest) {
  for (bool keep_nbest : {false, true}) {
    TestDelegate model(1, false, 1);
    ViterbiDecoder<TestState> decoder;
    // At most two paths are returned. The threshold of 1 drops what lies more than 1 below the
    // best score, -1.
    ViterbiDecoderOptions options = Options(2);
    options.pruning_threshold = 1.0f;
    options.keep_nbest = keep_nbest;
    decoder.Init(options, &model);
    std::vector<TestState> states = {State(0, 1, -1.0f, 0), State(0, 1, -3.0f, 1),
                                     State(0, 1, -4.0f, 2)};
    DecodeAll(&decoder, &states, 1);
    std::vector<NBestPath<TestState>> best;
    decoder.GetNBest(1, &best);
    if (keep_nbest) {
      // -3 is outside the threshold but among the best two, so it is kept. -4 is neither and goes.
      EXPECT_THAT(Scores(best), ElementsAre(-1.0f, -3.0f));
    } else {
      EXPECT_THAT(Scores(best), ElementsAre(-1.0f));
    }
  }
}

TEST(ViterbiDecoderTest, CompletionsFinalizedLaterArePrunedAgainstTheirOwnBest) {
  TestDelegate model(1, false, 1);
  ViterbiDecoder<TestState> decoder;
  ViterbiDecoderOptions options = Options(4);
  options.pruning_threshold = 1.0f;
  decoder.Init(options, &model);
  // The regular table of vertex 1 is finalized as the start of the state into vertex 2; the
  // completions ending at vertex 1 arrive afterwards.
  const std::vector<TestState> states = {
      State(0, 1, -1.0f, 0),       State(1, 2, -1.0f, 1),       State(0, 1, -5.0f, 2, true),
      State(0, 1, -5.5f, 3, true), State(0, 1, -7.0f, 4, true),
  };
  for (const TestState& state : states) decoder.Decode(state.start, state.end, &state);
  decoder.FinalizeNodeTables(2);
  std::vector<NBestPath<TestState>> best;
  decoder.GetNBest(1, &best);
  // The best completion is -5, so -5.5 stays and -7 goes. Measured against the regular path at -1,
  // no completion would have been left.
  EXPECT_THAT(Scores(best), ElementsAre(-1.0f, -5.0f, -5.5f));
}

TEST(ViterbiDecoderTest, FinalizedTablesTakeNoMorePaths) {
  TestDelegate model(1, false, 1);
  ViterbiDecoder<TestState> decoder;
  decoder.Init(Options(2), &model);
  const TestState first = State(0, 1, -3.0f);
  const TestState second = State(0, 1, -1.0f);
  decoder.Decode(0, 1, &first);
  decoder.FinalizeNodeTables(1);
  // This path is better than the first, but the table of vertex 1 was closed by the finalize call
  // before it, so it is not taken. Finalizing again changes nothing.
  decoder.Decode(0, 1, &second);
  decoder.FinalizeNodeTables(1);
  std::vector<NBestPath<TestState>> best;
  decoder.GetNBest(1, &best);
  EXPECT_THAT(Scores(best), ElementsAre(-3.0f));
}

// The range is valid, but no path reaches vertex 1, so there is nothing for the state to extend.
TEST(ViterbiDecoderTest, StartVertexWithoutPathsAddsNothing) {
  TestDelegate model(1, false, 1);
  ViterbiDecoder<TestState> decoder;
  decoder.Init(Options(2), &model);
  const TestState state = State(1, 2, -1.0f);
  decoder.Decode(1, 2, &state);
  decoder.FinalizeNodeTables(2);
  EXPECT_FALSE(decoder.HasPathAt(2));
}

// Start nodes that share the n - 1 states a transition depends on share one model look-up.
TEST(ViterbiDecoderTest, TransitionScoresAreReusedWithinAContext) {
  for (bool history_mode : {false, true}) {
    TestDelegate model(2, history_mode, 7);
    // With validity checks on, a rejected transition would remove one of the paths and change the
    // number of look-ups.
    model.check_validity = false;
    ViterbiDecoder<TestState> decoder;
    decoder.Init(Options(3), &model);
    // Three paths reach vertex 2, two of them ending in the same state.
    std::vector<TestState> states = {State(0, 1, -1.0f, 0), State(0, 1, -2.0f, 1),
                                     State(1, 2, -1.0f, 2), State(0, 2, -3.0f, 3),
                                     State(2, 3, -1.0f, 4)};
    DecodeAll(&decoder, &states, 3);
    // Into 1: one look-up per state; into 2: one per start node; into 3: one per distinct last
    // state at vertex 2, though three paths are extended.
    EXPECT_EQ(model.lookups, 2 + 3 + 2) << history_mode;
  }
}

TEST(ViterbiDecoderTest, NanScoresRankLast) {
  TestDelegate model(1, false, 1);
  // The state with id 1 would be the best by its own score of -1; the model turns that into NaN,
  // which has to sort behind -4.
  model.nan_id = 1;
  ViterbiDecoder<TestState> decoder;
  decoder.Init(Options(3), &model);
  std::vector<TestState> states = {State(0, 1, -4.0f, 0), State(0, 1, -1.0f, 1),
                                   State(0, 1, -2.0f, 2), State(1, 2, -1.0f, 3)};
  DecodeAll(&decoder, &states, 2);
  std::vector<NBestPath<TestState>> best;
  decoder.GetNBest(1, &best);
  ASSERT_EQ(best.size(), 3u);
  EXPECT_EQ(best[0].score, -2.0f);
  EXPECT_EQ(best[1].score, -4.0f);
  EXPECT_TRUE(std::isnan(best[2].score));
  decoder.GetNBest(2, &best);
  ASSERT_EQ(best.size(), 3u);
  // The best path extends the one at -2, giving -2 + -1 = -3. The path through the NaN is still
  // extended, so the list has three entries.
  EXPECT_EQ(best[0].score, -3.0f);
}

TEST(ViterbiDecoderTest, ResetFollowsTheDelegatesHistoryMode) {
  TestDelegate model(2, false, 5);
  model.check_validity = false;
  ViterbiDecoder<TestState> decoder;
  decoder.Init(Options(2), &model);
  std::vector<TestState> states = {State(0, 1, -1.0f, 0), State(1, 2, -1.0f, 1)};
  DecodeAll(&decoder, &states, 2);
  std::vector<NBestPath<TestState>> before;
  decoder.GetNBest(2, &before);
  decoder.Reset();  // same mode: every table stays
  EXPECT_TRUE(decoder.HasPathAt(2));
  // Changing the mode alters what a path carries as its context, so Reset is called again before
  // more states are decoded.
  model.history_mode = true;
  decoder.Reset();
  // Leaves only vertex 0, so that both states are decoded anew in the new mode and no result of
  // the old mode can be compared by mistake.
  decoder.Truncate(1);
  DecodeAll(&decoder, &states, 2);
  std::vector<NBestPath<TestState>> after;
  decoder.GetNBest(2, &after);
  EXPECT_EQ(Scores(before), Scores(after));  // both modes score the same model
}

// Ranges are half open: 0 to 3 and 3 to 8 only touch and do not overlap, and the empty range 2 to
// 2 overlaps nothing, even when it lies inside the other.
TEST(ViterbiDecoderTest, IntersectRange) {
  struct Range {
    int32_t start;
    int32_t end;
    bool operator==(const Range&) const = default;
  };
  struct Case {
    Range a, b;
    bool overlaps;
    Range overlap;
  } cases[] = {
      {{0, 5}, {3, 8}, true, {3, 5}},    {{3, 8}, {0, 5}, true, {3, 5}},
      {{0, 3}, {3, 8}, false, {-1, -1}}, {{2, 2}, {0, 8}, false, {-1, -1}},
      {{1, 9}, {2, 4}, true, {2, 4}},
  };
  for (const Case& c : cases) {
    // Preset to a value that no overlap here has, which shows that the output is left alone when
    // the ranges do not overlap.
    Range out{-1, -1};
    EXPECT_EQ(IntersectRange(c.a, c.b, &out), c.overlaps);
    EXPECT_EQ(out, c.overlap);
    // The output is optional; passing null still gives the answer.
    EXPECT_EQ(IntersectRange<Range>(c.a, c.b, nullptr), c.overlaps);
  }
}

}  // namespace
}  // namespace i18n_input::engine::lib::viterbi
