/*
 * Checks how the delegate scores transitions, sizes the beam and admits states for a Viterbi
 * search over DecodingState. The early tests build nodes and paths by hand and call the delegate
 * directly, with no model, with one that records its queries, or with a small bigram model. The
 * later ones put the delegate inside a real decoder, and the last compares its n-best lists with a
 * recursive enumeration of every path. The states all point to one shared provider, and nodes and
 * decoder hold pointers to states, so the states must stay in place while a search uses them.
 */
#include "decoder/state/ngram_viterbi_decoder_delegate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/fast_log.h"
#include "decoder/state/decoding_state.h"
#include "lattice/viterbi_decoder.h"
#include "model/ngram/bigram_model_reader.h"
#include "model/ngram/composed_ngram_model_reader.h"
#include "tests/model/small_models.h"

namespace i18n_input::engine::hmm {
namespace {

using ::testing::ElementsAre;
using Decoder = lib::viterbi::ViterbiDecoder<DecodingState>;
using Node = lib::viterbi::ViterbiNode<DecodingState>;
using Path = lib::viterbi::ViterbiPath<DecodingState>;

// Completion states are those whose second attribute is 1.
class TestProvider : public StateInfoProviderInterface {
 public:
  bool GetOutputString(const DecodingState&, std::string*) override { return false; }
  bool GetOutputKey(const DecodingState&, uint16_t*) override { return false; }
  int GetDataSourceIndex(const DecodingState&) override { return -1; }
  int GetStateType(const DecodingState& state) override {
    return state.second_attribute == 1 ? kCompletionStateType : kDictionaryStateType;
  }
};

// Shared by every state that State() builds. The states keep just its address, so it has to
// outlive them all.
TestProvider provider;

// Leaves bonus_score at its default; tests that need a bonus set it on the returned state.
DecodingState State(int start, int end, uint32_t word, float edge, float channel,
                    bool completion = false) {
  DecodingState state;
  state.provider = &provider;
  state.flags = DecodingState::kViterbi;
  state.attribute = word;
  state.second_attribute = completion ? 1 : 0;
  state.start = static_cast<int16_t>(start);
  state.end = static_cast<int16_t>(end);
  state.edge_score = edge;
  state.channel_score = channel;
  return state;
}

// A model of any order that answers every look-up with -1 and remembers the words it was asked.
class RecordingModel : public LanguageModelReaderBase {
 public:
  explicit RecordingModel(int order) : order_(order) {}

  std::string GetName() const override { return "RecordingModel"; }
  uint32_t GetWordId(const std::string&) const override { return 1; }
  std::string GetWord(uint32_t) const override { return {}; }
  int GetVocabularySize() const override { return 10; }
  uint32_t GetMaxWordId() const override { return 9; }
  uint32_t GetSentenceBeginId() const override { return 0; }
  uint32_t GetSentenceEndId() const override { return 9; }
  uint32_t GetUnknownWordId() const override { return 1; }
  uint32_t GetExcludedWordId() const override { return 2; }
  uint32_t GetReservedWordId5() const override { return 0; }
  // Each call overwrites the recorded words, so a test sees the latest query alone. The history
  // and state outputs are left untouched.
  float LookupNGram(const uint32_t* words, int count, History*, int*) const override {
    asked.assign(words, words + count);
    return -1.0f;
  }
  int GetOrder() const override { return order_; }
  bool SupportsNextWords() const override { return false; }
  void LookupNextWords(const uint32_t*, int, int, int* result_count, std::vector<uint32_t>*,
                       std::vector<float>*, std::vector<int>*) const override {
    if (result_count != nullptr) *result_count = 0;
  }
  uint64_t LoadModelFromBuffer(const MemoryChunk&) override { return 0; }

  // Mutable because the look-up that fills it is const.
  mutable std::vector<uint32_t> asked;

 private:
  int order_;
};

// The small bigram model of the model tests: <s> 0, unknown 1, excluded 2, cat 3, dog 4, sat 5.
bool LoadSmallBigram(BigramModelReader* model) {
  return model->LoadModelFromBuffer(testing::ChunkOf(testing::SmallBigramImage())) != 0;
}

// A negative beam leaves the field unset, so that the delegate's default applies. Zero is a real
// value and is passed on.
proto::DecoderSetting Setting(float weight, int beam = -1) {
  proto::DecoderSetting setting;
  setting.set_ngram_weight(weight);
  if (beam >= 0) setting.set_ngram_beam_size(beam);
  return setting;
}

TEST(NGramViterbiDecoderDelegateTest, ChannelWeightIsClamped) {
  struct Case {
    float weight;
    float used;
  } cases[] = {{0.0f, 0.0001f}, {-3.0f, 0.0001f}, {NAN, 0.0001f},
               {1.0f, 0.9999f}, {0.5f, 0.5f},     {0.25f, 0.25f}};
  // The comparisons are exact, so the clamp must yield these very floats. NaN compares false with
  // every bound, yet has to land on the lower one, as 0 and -3 do.
  for (const Case& c : cases) {
    NGramViterbiDecoderDelegate delegate;
    delegate.ApplyDecoderSetting(Setting(c.weight));
    EXPECT_EQ(delegate.weight(), c.used) << c.weight;
    EXPECT_EQ(delegate.log_weight(), static_cast<float>(std::log(double{c.used})));
    // The complement is subtracted in float and only then widened for the logarithm. For 0.9999 it
    // is about 0.000100017, not 0.0001, and an exact comparison tells the two apart.
    EXPECT_EQ(delegate.log_complement_weight(), static_cast<float>(std::log(double{1.0f - c.used})))
        << c.weight;
  }
  NGramViterbiDecoderDelegate delegate;
  delegate.ApplyDecoderSetting(Setting(0.0f));
  EXPECT_FLOAT_EQ(delegate.log_weight(), -9.2103405f);
  // As a float, 1 - 0.0001 is about 0.99989998, which gives -0.00010002159; exact arithmetic would
  // give about -0.000100005.
  EXPECT_FLOAT_EQ(delegate.log_complement_weight(), -0.00010002159f);
}

TEST(NGramViterbiDecoderDelegateTest, BeamNarrowsWithTheVertex) {
  NGramViterbiDecoderDelegate delegate;
  delegate.ApplyDecoderSetting(Setting(0.5f));  // the default beam, 77
  const int vertices[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 20, 100, 1000};
  const int beams[] = {77, 77, 30, 23, 19, 16, 15, 14, 13, 12, 10, 8, 7};
  // Vertices 0 and 1 get the full beam, vertex 2 drops at once from 77 to 30, and later vertices
  // shrink slowly.
  for (size_t i = 0; i < std::size(vertices); ++i) {
    EXPECT_EQ(delegate.GetBeamSize(vertices[i]), beams[i]) << vertices[i];
  }
  delegate.ApplyDecoderSetting(Setting(0.5f, 5));
  EXPECT_EQ(delegate.GetBeamSize(1), 5);
  // The narrowed beam is not held at 1 or more: at vertex 7 the default falls from 77 to 14, less
  // than a fifth, and a fifth of 5 is already no more than 1.
  EXPECT_EQ(delegate.GetBeamSize(7), 0);
}

TEST(NGramViterbiDecoderDelegateTest, WithoutAModelATransitionIsEdgePlusChannel) {
  NGramViterbiDecoderDelegate delegate;
  delegate.ApplyDecoderSetting(Setting(0.3f));
  DecodingState state = State(0, 1, 2, -1.5f, -2.0f);
  // A large bonus shows that it is left out when there is no model: the result is -1.5 - 2.0 =
  // -3.5, where counting it would give -10.5.
  state.bonus_score = -7.0f;
  const Node root;
  const Node node{&state, &root, 0.0f, 0};
  EXPECT_EQ(delegate.GetTransitionScore(Path{1, &node, 0}, nullptr), -3.5f);
  EXPECT_TRUE(delegate.IsValidState(Path{1, &node, 0}));
  // Without a model the score depends on the last state alone, so one state of history is enough.
  // With a model bound, the length follows the model's order.
  EXPECT_EQ(delegate.GetHistoryLength(), 1);
  EXPECT_FALSE(delegate.SupportsHistoryState());
  EXPECT_EQ(delegate.GetInitialHistoryState(), 0u);
  // Unbinding a model brings back the same answers.
  RecordingModel model(3);
  delegate.SetLanguageModel(&model);
  EXPECT_EQ(delegate.GetHistoryLength(), 3);
  delegate.SetLanguageModel(nullptr);
  EXPECT_EQ(delegate.GetHistoryLength(), 1);
  EXPECT_EQ(delegate.GetTransitionScore(Path{1, &node, 0}, nullptr), -3.5f);
}

TEST(NGramViterbiDecoderDelegateTest, AsksTheModelForTheLastWordsOfThePath) {
  const Node root;
  std::vector<DecodingState> states;
  for (uint32_t word = 3; word < 8; ++word) states.push_back(State(word - 3, word - 2, word, 0, 0));
  // Sized up front because each node points to the one before it; growing the vector while linking
  // could move the nodes and leave those pointers dangling. The states are likewise complete
  // before their addresses are taken.
  std::vector<Node> chain(states.size());
  for (size_t i = 0; i < states.size(); ++i) {
    chain[i] = Node{&states[i], i == 0 ? &root : &chain[i - 1], 0.0f, 0};
  }
  struct Case {
    int order;
    size_t last;  // the path's last state
    std::vector<uint32_t> words;
  } cases[] = {
      {3, 0, {0, 0, 3}},  // one state under a trigram model
      {3, 1, {0, 3, 4}},  //
      {3, 4, {5, 6, 7}},  //
      {2, 4, {6, 7}},     // five states under a bigram model
      {1, 4, {7}},        //
  };
  for (const Case& c : cases) {
    RecordingModel model(c.order);
    NGramViterbiDecoderDelegate delegate;
    delegate.ApplyDecoderSetting(Setting(0.5f));
    delegate.SetLanguageModel(&model);
    // The score is ignored; what counts is the query left in the model. Places before the first
    // state are filled with the sentence begin id 0, so word 3 alone under order 3 is asked as 0,
    // 0, 3.
    delegate.GetTransitionScore(Path{c.order, &chain[c.last], 0}, nullptr);
    EXPECT_EQ(model.asked, c.words) << "order " << c.order << ", state " << c.last;
  }
  // A search that was not reset after the model changed scores by its own, shorter history.
  RecordingModel model(3);
  NGramViterbiDecoderDelegate delegate;
  delegate.SetLanguageModel(&model);
  // The path's length of 1 limits the walk back, although the chain holds 5 and 6 before 7. The
  // two open places get the sentence begin id, so the query still has the three words the model's
  // order calls for.
  delegate.GetTransitionScore(Path{1, &chain[4], 0}, nullptr);
  EXPECT_EQ(model.asked, (std::vector<uint32_t>{0, 0, 7}));
}

TEST(NGramViterbiDecoderDelegateTest, MixesChannelAndModelInTheLogDomain) {
  BigramModelReader model;
  ASSERT_TRUE(LoadSmallBigram(&model));
  NGramViterbiDecoderDelegate delegate;
  // The n-gram weight multiplies the channel probability, and the model gets the complement: here
  // 0.25 for the channel and 0.75 for the model.
  delegate.ApplyDecoderSetting(Setting(0.25f));
  delegate.SetLanguageModel(&model);
  DecodingState cat = State(0, 1, testing::kCat, -0.5f, -3.0f);
  cat.bonus_score = -0.125f;
  const Node root;
  const Node node{&cat, &root, 0.0f, 0};
  // <s> cat costs 4 in the small bigram model.
  const float expected =
      -0.5f + std::log(0.25f * std::exp(-3.0f) + 0.75f * std::exp(-4.0f)) - 0.125f;
  // Edge and bonus are added outside the mix: -0.5 + log(0.01245 + 0.01374) - 0.125 is about
  // -4.268. The tolerance leaves room for an approximate log addition.
  EXPECT_NEAR(delegate.GetTransitionScore(Path{2, &node, 0}, nullptr), expected, 1e-3);
}

TEST(NGramViterbiDecoderDelegateTest, ExcludedWordsNeverEnterTheSearch) {
  BigramModelReader model;
  ASSERT_TRUE(LoadSmallBigram(&model));
  NGramViterbiDecoderDelegate delegate;
  delegate.ApplyDecoderSetting(Setting(0.5f));
  delegate.SetLanguageModel(&model);
  Decoder decoder;
  lib::viterbi::ViterbiDecoderOptions options;
  options.maximum_vertex = 4;
  options.nbest_size = 3;
  decoder.Init(options, &delegate);
  const DecodingState excluded = State(0, 1, testing::kExcluded, -1.0f, -1.0f);
  // Runs straight from 0 to 2, so vertex 1 can be reached through the excluded word alone and
  // vertex 2 does not depend on it.
  const DecodingState cat = State(0, 2, testing::kCat, -1.0f, -1.0f);
  decoder.Decode(0, 1, &excluded);
  decoder.Decode(0, 2, &cat);
  decoder.FinalizeNodeTables(2);
  EXPECT_FALSE(decoder.HasPathAt(1));
  EXPECT_TRUE(decoder.HasPathAt(2));
}

// The score of every path of states from vertex 0 that the model accepts, step by step as the
// search must score it: the model is asked along the path itself, by words in chain mode and by
// its packed histories in history mode.
struct ScoredPath {
  float score;
  int end;
};

// Depth-first walk that records a path at each state it adds, so prefixes count as paths to their
// own end vertex. It terminates because the states passed in have start < end. Of previous_word
// and history, just the one that fits the mode is read.
void EnumeratePaths(const std::vector<DecodingState>& states, const LanguageModelReaderBase& model,
                    const NGramViterbiDecoderDelegate& mix, bool history_mode, int vertex,
                    uint32_t previous_word, LMBase::History history, float score,
                    std::vector<ScoredPath>* out) {
  for (const DecodingState& state : states) {
    // Words the model rejects are skipped here because the delegate keeps them out of the search;
    // without this the expected lists would hold paths the decoder cannot return.
    if (state.start != vertex || !model.IsDistinctWord(state.attribute)) continue;
    LMBase::History next = 0;
    float model_score;
    if (history_mode) {
      model_score = model.LookupNGramWithHistory(&history, state.attribute, &next, nullptr);
    } else {
      // Two words are the whole context, since chain mode is run with the bigram model.
      const uint32_t words[] = {previous_word, state.attribute};
      model_score = model.LookupNGram(words, 2, nullptr, nullptr);
    }
    const float transition = state.edge_score +
                             FastLogAdd(state.channel_score + mix.log_weight(),
                                        model_score + mix.log_complement_weight()) +
                             state.bonus_score;
    const float total = score + transition;
    out->push_back({total, state.end});
    // A completion state may end a path but is never followed by another state. Its own path has
    // already been recorded.
    if (!state.IsAutoCompletion()) {
      EnumeratePaths(states, model, mix, history_mode, state.end, state.attribute, next, total,
                     out);
    }
  }
}

void CompareWithExhaustiveSearch(const LanguageModelReaderBase& model, bool history_mode,
                                 const std::vector<uint32_t>& words, int32_t nbest, uint32_t seed,
                                 int* compared) {
  SCOPED_TRACE(::testing::Message()
               << (history_mode ? "history" : "chain") << ", N " << nbest << ", seed " << seed);
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> score(-4.0f, 0.0f);
  // Between 2 and 5 vertices, with spans of at most three and up to two states per span, which
  // keeps full enumeration cheap.
  const int last = 2 + static_cast<int>(random() % 4);
  std::vector<DecodingState> states;
  for (int end = 1; end <= last; ++end) {
    for (int start = std::max(0, end - 3); start < end; ++start) {
      for (int i = static_cast<int>(random() % 3); i > 0; --i) {
        DecodingState state = State(start, end, words[random() % words.size()], score(random),
                                    score(random), random() % 6 == 0);
        state.bonus_score = random() % 2 == 0 ? 0.0f : -0.5f;
        states.push_back(state);
      }
    }
  }
  NGramViterbiDecoderDelegate delegate;
  // The beam must not prune, or the search could miss paths that the enumeration finds. At most 2,
  // 6, 18, 52 and 152 paths end at vertices 1 to 5, far below this beam even after it narrows. The
  // parity of the seed switches between two weights.
  delegate.ApplyDecoderSetting(Setting(seed % 2 == 0 ? 0.25f : 0.6f, 100000));
  delegate.SetLanguageModel(&model);
  // The enumeration must query the model in the same way as the delegate does, so a model that
  // takes the other route stops the comparison here.
  ASSERT_EQ(delegate.SupportsHistoryState(), history_mode);
  Decoder decoder;
  lib::viterbi::ViterbiDecoderOptions options;
  options.maximum_vertex = last;
  options.nbest_size = nbest;
  // The enumeration adds no such bonus, so it has to be zero for the scores to agree.
  options.transition_bonus = 0.0f;
  decoder.Init(options, &delegate);
  decoder.Reset();
  // The search is fed by rising end vertex, so that paths into a state's start are there before
  // the state itself. The vector must not change after this, as the decoder is given the addresses
  // of its elements.
  std::stable_sort(states.begin(), states.end(),
                   [](const DecodingState& a, const DecodingState& b) { return a.end < b.end; });
  for (const DecodingState& state : states) decoder.Decode(state.start, state.end, &state);
  decoder.FinalizeNodeTables(last);

  std::vector<ScoredPath> all;
  EnumeratePaths(states, model, delegate, history_mode, 0, model.GetSentenceBeginId(),
                 model.GetSentenceStartHistory(), 0.0f, &all);
  // Every vertex is checked, not just the last. One that no path reaches must give an empty list.
  for (int v = 1; v <= last; ++v) {
    std::vector<float> expected;
    for (const ScoredPath& path : all) {
      if (path.end == v) expected.push_back(path.score);
    }
    std::sort(expected.begin(), expected.end(), std::greater<float>());
    if (expected.size() > static_cast<size_t>(nbest)) expected.resize(nbest);
    std::vector<lib::viterbi::NBestPath<DecodingState>> best;
    decoder.GetNBest(v, &best);
    ASSERT_EQ(best.size(), expected.size()) << "vertex " << v;
    for (size_t i = 0; i < best.size(); ++i) {
      // Paths are compared by rank and score, not by their states, so equal scores in a different
      // order do not fail.
      ASSERT_NEAR(best[i].score, expected[i], 1e-3) << "vertex " << v;
      ASSERT_EQ(best[i].states.back()->end, v);
    }
    *compared += static_cast<int>(best.size());
  }
}

TEST(NGramViterbiDecoderDelegateTest, NBestEqualsExhaustiveSearchWithALanguageModel) {
  BigramModelReader bigram;
  ASSERT_TRUE(LoadSmallBigram(&bigram));
  proto::ComposedNGramModelParams params;
  params.mutable_common()->set_value_2(16);
  ComposedNGramModelReader composed(params);
  const std::string composed_image = testing::SmallComposedImage();
  ASSERT_NE(composed.LoadModelFromBuffer(testing::ChunkOf(composed_image)), 0u);

  using namespace testing;  // the word ids of the small models
  // Unknown, excluded and end ids are mixed in with ordinary words, so that the lattices also hold
  // words with special roles in the model.
  const std::vector<uint32_t> bigram_words = {kCat, kDog, kSat, kUnknown, kExcluded, kEnd};
  const std::vector<uint32_t> composed_words = {kBaseCat, kBaseDog, kBaseSat, kAlice,
                                                kBob,     kUnknown, kExcluded};
  int compared = 0;
  for (const int32_t nbest : {1, 2, 3, 5}) {
    // A seed rebuilds the same lattice for each N, so within one model just the list length
    // varies. The loop stops at the first failure to keep the output short.
    for (uint32_t seed = 1; seed <= 30 && !HasFailure(); ++seed) {
      CompareWithExhaustiveSearch(bigram, false, bigram_words, nbest, seed, &compared);
      CompareWithExhaustiveSearch(composed, true, composed_words, nbest, seed, &compared);
    }
  }
  // Lattices without paths pass with nothing compared, so this makes sure that the runs really
  // checked a good number of results.
  EXPECT_GT(compared, 1000);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
