// The auto-completion decoder behind the real input, token and dictionary state decoders and the
// Viterbi search, driven key by key as the engine drives a pass, over the Latin and Korean
// fixtures. The first generation model holds the words a test gives (so that the typed prefixes
// are states), or the fixture's words; the completion model is the fixture's own dictionary.
#include "decoder/state/auto_completion_state_decoder.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "config/setting_type.h"
#include "decoder/state/ngram_viterbi_decoder_delegate.h"
#include "decoder/state/state_decoder.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "lattice/lattice_best_path_from_start_recorder.h"
#include "lattice/lattice_best_path_to_end_recorder.h"
#include "lattice/viterbi_decoder.h"
#include "model/generation/generation_model.h"
#include "proto/data.pb.h"
#include "proto/setting.pb.h"
#include "storage/memory_chunk.h"
#include "storage/persister.h"
#include "tests/decoder/state_test_support.h"
#include "tests/decoder/token_decoder_harness.h"
#include "tests/support/decoder_fixtures.h"
#include "token/dictionary/simple_mapping_token_dictionary_builder.h"
#include "token/dictionary/token_dictionary_manager.h"
#include "tools/data/typed_item_writer.h"

namespace i18n_input::engine::hmm::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using SubSetting = proto::SubStateDecoderSetting;

constexpr int kNoVertex = lib::lattice::kNoVertex;

// Every letter as a word of its own, so that any typed letters form a path of states, and
// `extra` beside them.
std::vector<StateTestWord> LetterWords(const std::vector<StateTestWord>& extra = {},
                                       uint8_t letter_score = 40) {
  std::vector<StateTestWord> words = extra;
  for (char c = 'a'; c <= 'z'; ++c) {
    const std::string letter(1, c);
    words.push_back({{letter}, letter, letter_score});
  }
  return words;
}

// The Latin fixture on a keyboard that also has the completion key "}".
LanguageFixture LatinWithTriggerKey() {
  LanguageFixture fixture = LatinFixture();
  std::vector<TokenDictionaryBuilderInterface::Entry> entries(27);
  for (uint32_t i = 0; i < entries.size(); ++i) {
    entries[i].text = i < 26 ? std::string(1, static_cast<char>('a' + i)) : "}";
    entries[i].index = i + 1;
  }
  TokenDictionaryBuilderInterface::Options options;
  options.case_sensitive = false;
  options.language = kLatinLanguage;
  fixture.token_dictionary = SimpleMappingTokenDictionaryBuilder().Build(options, &entries);
  for (const auto& entry : entries) fixture.token_ids[entry.text] = entry.id;
  MemoryChunk image;
  MemoryChunkStoragePersister writer(&image);
  EXPECT_TRUE(fixture.token_dictionary->Save(&writer) && writer.Close());
  fixture.token_dictionary_item =
      TypedItemBytes(fixture.token_dictionary->GetTypeName(),
                     std::string(reinterpret_cast<const char*>(image.data()), image.size()));
  return fixture;
}

class CompletionBench {
 public:
  // `words` fill the first model; without any it holds the fixture's words.
  CompletionBench(const LanguageFixture& fixture, const std::string& token_decoder,
                  const std::vector<StateTestWord>& words, const SubSetting& completion = {},
                  int max_completions = -1, int states_per_vertex = 16, float state_bonus = 0.0f)
      : fixture_(fixture),
        tokens_(token_decoder),
        token_dictionary_(&world_.data_manager(), &world_.setting_manager(), DecoderWorld::kOwner,
                          DecoderWorld::kUser, /*corrector=*/false) {
    world_.Enroll(fixture);
    if (!words.empty()) EnrollOwnWords(fixture, words, &world_);
    proto::DictionaryDataSetting members;
    proto::DictionaryDataSetting::Item* item = members.add_item();
    item->set_kind(proto::DictionaryDataSetting::Item::MAIN_DICTIONARY);
    item->set_data_id(fixture.dictionary_id());
    world_.SetSetting(kCompletionDictionaryDataSettingType, members.SerializeAsString());
    model_ = NewModel(kDictionaryDataSettingType);
    completion_model_ = NewModel(kCompletionDictionaryDataSettingType);
    token_dictionary_.RefreshData();

    proto::DecoderSetting setting =
        StateSetting({SubSetting::DICTIONARY_DECODER}, states_per_vertex);
    SubSetting* sub = setting.add_sub_state_decoder();
    *sub = completion;
    sub->set_type(SubSetting::AUTO_COMPLETION_DECODER);
    setting.set_max_completion_candidates(max_completions);
    setting.set_transition_score_offset(state_bonus);
    delegate_.ApplyDecoderSetting(setting);
    viterbi_.Init({.maximum_vertex = 32, .nbest_size = 8}, &delegate_);

    tokens_.decoder().SetTokenDictionary(&token_dictionary_);
    tokens_.decoder().SetConfidentPathTracker(&tokens_.tracker());
    states_ = std::make_unique<StateDecoder>(&tokens_.decoder().token_lattice(), model_.get(),
                                             completion_model_.get(), &tokens_.separators(),
                                             &viterbi_, &tokens_.tracker(), &from_start_, &to_end_);
    to_end_.Reset(states_per_vertex);
    states_->ApplyDecoderSetting(setting);
    states_->SetTokenDictionary(&token_dictionary_);
  }

  // One key and the passes after it; returns what the completion pass reported.
  int Type(const std::vector<ScoredInput>& inputs) {
    const int v = tokens_.input().Append(inputs, kKeyedInput);
    const int from = tokens_.decoder().DecodeFrom(v);
    from_start_.Truncate(from);
    to_end_.Truncate(from);
    states_->DecodeFrom(from);
    RunViterbi(from);
    int changed = 0;
    states_->FinishDecoding(from, &changed);
    // The completion states moved the states of the last vertex: search it again.
    if (changed != kNoVertex) RunViterbi(changed);
    return changed;
  }
  int Type(const std::string& key) { return Type({{key, -0.5f}}); }
  int TypeEach(const std::vector<std::string>& keys) {
    int changed = kNoVertex;
    for (const std::string& key : keys) changed = Type(key);
    return changed;
  }

  // The completion states ending at `vertex`, in stored order.
  std::vector<const DecodingState*> Completions(int vertex) const {
    std::vector<const DecodingState*> out;
    for (const DecodingState& state : states_->state_lattice().GetEdges(vertex)) {
      if (state.IsAutoCompletion()) out.push_back(&state);
    }
    return out;
  }
  // "start-text" of each completion state ending at `vertex`, in stored order.
  std::vector<std::string> CompletedWords(int vertex) const {
    std::vector<std::string> out;
    for (const DecodingState* state : Completions(vertex)) out.push_back(Describe(*state));
    return out;
  }
  // The state at `vertex` that stands for `text` (not a completion), or null.
  const DecodingState* Word(int vertex, const std::string& text) const {
    for (const DecodingState& state : states_->state_lattice().GetEdges(vertex)) {
      std::string shown;
      if (!state.IsAutoCompletion() && state.GetOutputString(&shown) && shown == text) {
        return &state;
      }
    }
    return nullptr;
  }
  const DecodingState* Completion(int vertex, const std::string& text) const {
    for (const DecodingState* state : Completions(vertex)) {
      std::string shown;
      if (state->GetOutputString(&shown) && shown == text) return state;
    }
    return nullptr;
  }
  // The keys of the token edges behind a state, in reading order.
  std::vector<std::string> TokensOf(const DecodingState& state) const {
    std::vector<std::string> out;
    for (auto it = states_->GetPathIterator(state); !it.Done(); it.Next()) {
      std::string text = "?";
      for (const auto& [token, id] : fixture_.token_ids) {
        if (id == it.edge().output.id) text = token;
      }
      out.insert(out.begin(), text);
    }
    return out;
  }

  AutoCompletionStateDecoder& decoder() const {
    return static_cast<AutoCompletionStateDecoder&>(*states_->sub_decoders().back());
  }
  lib::lattice::LatticeBestPathFromStartRecorder& from_start() { return from_start_; }
  const TokenLattice& token_lattice() { return tokens_.decoder().token_lattice(); }
  const StateLattice& states() const { return states_->state_lattice(); }

 private:
  static std::string Describe(const DecodingState& state) {
    std::string text;
    if (!state.GetOutputString(&text)) text = "?";
    return std::to_string(state.start) + "-" + text;
  }

  std::unique_ptr<GenerationModel> NewModel(SettingType type) {
    auto model =
        std::make_unique<GenerationModel>(&world_.data_manager(), &world_.setting_manager(),
                                          DecoderWorld::kOwner, DecoderWorld::kUser, type);
    model->RefreshData();
    return model;
  }

  // The engine's search over the states from `from` to the last vertex.
  void RunViterbi(int from) {
    from = std::max(from, 1);
    const int last = states_->state_lattice().GetLastVertex();
    viterbi_.Truncate(from);
    for (int v = from; v <= last; ++v) {
      for (const DecodingState& state : states_->state_lattice().GetEdges(v)) {
        if (state.feeds_viterbi()) viterbi_.Decode(state.start, state.end, &state);
      }
    }
    viterbi_.FinalizeNodeTables(last);
  }

  const LanguageFixture& fixture_;
  DecoderWorld world_;
  TokenDecoderHarness tokens_;
  TokenDictionaryManager token_dictionary_;
  std::unique_ptr<GenerationModel> model_;
  std::unique_ptr<GenerationModel> completion_model_;
  NGramViterbiDecoderDelegate delegate_;
  lib::viterbi::ViterbiDecoder<DecodingState> viterbi_;
  lib::lattice::LatticeBestPathFromStartRecorder from_start_;
  lib::lattice::LatticeBestPathToEndRecorder to_end_;
  std::unique_ptr<StateDecoder> states_;
};

TEST(AutoCompletion, LatinPrefixesBecomeTheLongerWordsThatBeginWithThem) {
  const LanguageFixture latin = LatinFixture();
  CompletionBench bench(latin, "BFSTokenDecoder", LetterWords());
  EXPECT_EQ(bench.TypeEach({"h", "e"}), 2);
  EXPECT_THAT(bench.CompletedWords(2), UnorderedElementsAre("0-hello", "0-help"));
  bench.Type("l");
  EXPECT_THAT(bench.CompletedWords(3), UnorderedElementsAre("0-hello", "0-help"));

  const DecodingState& hello = *bench.Completion(3, "hello");
  const DecodingState& help = *bench.Completion(3, "help");
  EXPECT_THAT(bench.TokensOf(hello), ElementsAre("h", "e", "l"));
  EXPECT_EQ(hello.GetStateType(), kCompletionStateType);
  EXPECT_EQ(hello.GetDataSourceIndex(), AutoCompletionStateDecoder::kCompletionDataSource);
  EXPECT_FALSE(hello.feeds_viterbi());
  EXPECT_FALSE(hello.has_flag(DecodingState::kComplete));
  EXPECT_TRUE(hello.has_flag(DecodingState::kSingleSource));
  uint16_t key = 0;
  EXPECT_TRUE(hello.GetOutputKey(&key));
  // Both share the prefix "hel"; the shorter word loses less.
  EXPECT_NEAR(help.edge_score - hello.edge_score, 4.6f * (3.0f / 4 - 3.0f / 5), 1e-4);
  float prefix_score = 0.0f;
  for (int v = 1; v <= 3; ++v) {
    prefix_score += bench.Word(v, std::string(1, "hel"[v - 1]))->edge_score;
  }
  EXPECT_NEAR(hello.edge_score, 4.6f * (3.0f / 5 - 1) + prefix_score, 1e-4);
  EXPECT_NEAR(hello.score,
              bench.from_start().GetBestScore(0) + hello.edge_score + hello.channel_score, 1e-4);
  // A prefix that begins no other word completes nothing, and reports no change only when the
  // decoder had nothing to look up.
  bench.Type("x");
  EXPECT_THAT(bench.CompletedWords(4), IsEmpty());
}

TEST(AutoCompletion, PathsSpellingOnePrefixShareItWithTheBetterScore) {
  const LanguageFixture latin = LatinFixture();
  // "the" is read as one word and as three letters: two paths, one prefix.
  CompletionBench bench(latin, "BFSTokenDecoder", LetterWords({{{"t", "h", "e"}, "the", 5}}));
  bench.TypeEach({"t", "h", "e"});
  // The word itself is as long as the prefix and is no completion.
  EXPECT_THAT(bench.CompletedWords(3), UnorderedElementsAre("0-they", "0-then"));
  const float whole = bench.Word(3, "the")->edge_score;
  const float letters = bench.Word(1, "t")->edge_score + bench.Word(2, "h")->edge_score +
                        bench.Word(3, "e")->edge_score;
  ASSERT_NE(whole, letters);
  EXPECT_NEAR(bench.Completion(3, "they")->edge_score,
              4.6f * (3.0f / 4 - 1) + std::max(whole, letters), 1e-4);
}

TEST(AutoCompletion, AWordCompletedFromTwoPrefixesKeepsTheFirstAndTheBetterEdgeScore) {
  const LanguageFixture latin = LatinFixture();
  // h e typed read as one word that shows "h", and as two letters: the prefixes "h" (of the best
  // path) and "he" both complete to help, the second with the better edge score.
  CompletionBench bench(latin, "BFSTokenDecoder",
                        LetterWords({{{"h", "e"}, "h", 0}}, /*letter_score=*/0));
  bench.TypeEach({"h", "e"});
  const float first = 4.6f * (1.0f / 4 - 1) + bench.Word(2, "h")->edge_score;
  const float second =
      4.6f * (2.0f / 4 - 1) + bench.Word(1, "h")->edge_score + bench.Word(2, "e")->edge_score;
  ASSERT_GT(second, first);
  ASSERT_EQ(bench.CompletedWords(2).size(), 2u);
  const DecodingState& help = *bench.Completion(2, "help");
  EXPECT_NEAR(help.edge_score, std::max(first, second), 1e-4);
  EXPECT_NEAR(help.score - bench.from_start().GetBestScore(0) - help.channel_score, first, 1e-4);
}

TEST(AutoCompletion, SettingsThatLimitOrSwitchOffCompletion) {
  const LanguageFixture latin = LatinFixture();
  struct Case {
    int min_prefix_length;
    int max_prefixes;
    int max_completions;
    size_t completions;  // of "t": the they then
  };
  for (const Case& c : std::vector<Case>{{0, 65536, -1, 3},
                                         {1, 65536, -1, 3},
                                         {2, 65536, -1, 0},  // "t" is too short
                                         {-5, 65536, -1, 3},
                                         {0, 0, -1, 0},  // off
                                         {0, -3, -1, 0},
                                         {0, 65536, 0, 0},  // off
                                         {0, 65536, 2, 2},
                                         {0, 65536, 5, 3}}) {
    SCOPED_TRACE(::testing::Message()
                 << c.min_prefix_length << " " << c.max_prefixes << " " << c.max_completions);
    SubSetting setting;
    setting.set_min_prefix_length(c.min_prefix_length);
    setting.set_max_prefixes(c.max_prefixes);
    CompletionBench bench(latin, "BFSTokenDecoder", LetterWords(), setting, c.max_completions);
    const bool off = c.max_prefixes <= 0 || c.max_completions == 0;
    EXPECT_EQ(bench.Type("t"), off ? kNoVertex : 1);
    EXPECT_EQ(bench.Completions(1).size(), c.completions);
  }
}

TEST(AutoCompletion, TheBestCompletionsAreAddedBestFirst) {
  const LanguageFixture latin = LatinFixture();
  CompletionBench all(latin, "BFSTokenDecoder", LetterWords());
  all.Type("t");
  std::vector<float> totals;
  for (const DecodingState* state : all.Completions(1)) {
    totals.push_back(state->edge_score + state->channel_score);
  }
  ASSERT_EQ(totals.size(), 3u);
  EXPECT_TRUE(std::is_sorted(totals.rbegin(), totals.rend()));
  ASSERT_GT(totals[1], totals[2]);

  CompletionBench two(latin, "BFSTokenDecoder", LetterWords(), {}, /*max_completions=*/2);
  two.Type("t");
  std::vector<std::string> words;
  for (const DecodingState* state : two.Completions(1)) {
    std::string word;
    state->GetOutputString(&word);
    words.push_back("0-" + word);
  }
  const std::vector<std::string> best = all.CompletedWords(1);
  EXPECT_EQ(words, std::vector<std::string>(best.begin(), best.begin() + 2));
}

TEST(AutoCompletion, TheStateBonusStaysOutOfTheScore) {
  const LanguageFixture latin = LatinFixture();
  CompletionBench plain(latin, "BFSTokenDecoder", LetterWords());
  CompletionBench bonus(latin, "BFSTokenDecoder", LetterWords(), {}, -1, 16, 2.0f);
  plain.Type("w");
  bonus.Type("w");
  const DecodingState& with = *bonus.Completion(1, "word");
  const DecodingState& without = *plain.Completion(1, "word");
  EXPECT_FLOAT_EQ(with.edge_score, without.edge_score);
  EXPECT_NEAR(with.score - bonus.from_start().GetBestScore(0),
              without.score - plain.from_start().GetBestScore(0), 1e-4);
}

TEST(AutoCompletion, ATypedTriggerCompletesTheWordBeforeIt) {
  const LanguageFixture latin = LatinWithTriggerKey();
  CompletionBench bench(latin, "BFSTokenDecoder", LetterWords({{{"}"}, "}", 10}}));
  EXPECT_THAT(bench.decoder().trigger_tokens(), ElementsAre(latin.TokenId("}")));
  bench.TypeEach({"h", "e", "}"});
  EXPECT_THAT(bench.CompletedWords(3), UnorderedElementsAre("0-hello", "0-help"));
  EXPECT_THAT(bench.TokensOf(*bench.Completion(3, "help")), ElementsAre("h", "e", "}"));
  // Its score is that of the prefix "he".
  EXPECT_NEAR(
      bench.Completion(3, "help")->edge_score,
      4.6f * (2.0f / 4 - 1) + bench.Word(1, "h")->edge_score + bench.Word(2, "e")->edge_score,
      1e-4);
}

TEST(AutoCompletion, APrefixEndingBeforeTheLastVertexNeedsATriggerEdge) {
  // x spells "}" but is no trigger: a completion could not name a path to the last vertex.
  const LanguageFixture latin = LatinWithTriggerKey();
  CompletionBench bench(latin, "BFSTokenDecoder", LetterWords({{{"x"}, "}", 0}}));
  bench.TypeEach({"h", "e", "x"});
  ASSERT_NE(bench.Word(3, "}"), nullptr);
  EXPECT_THAT(bench.CompletedWords(3), IsEmpty());
}

TEST(AutoCompletion, EachCompletionKeepsThePathOfItsOwnPrefix) {
  // Two keys for the first position make the prefixes "t" and "h", both states at the last
  // vertex, whose list is full: each completion state added rearranges it.
  const LanguageFixture latin = LatinFixture();
  for (const int states_per_vertex : {3, 4}) {
    SCOPED_TRACE(states_per_vertex);
    CompletionBench bench(latin, "BFSTokenDecoder", LetterWords({}, /*letter_score=*/250), {}, -1,
                          states_per_vertex);
    bench.Type({{"t", -0.5f}, {"h", -0.6f}});
    std::vector<std::string> seen;
    for (const DecodingState* state : bench.Completions(1)) {
      std::string word;
      ASSERT_TRUE(state->GetOutputString(&word));
      EXPECT_THAT(bench.TokensOf(*state), ElementsAre(word.substr(0, 1))) << word;
      seen.push_back(word);
    }
    EXPECT_THAT(seen, Contains("hello"));
  }
}

TEST(AutoCompletion, KoreanSyllablesCompleteToTheFixturesWords) {
  for (const bool backward : {true, false}) {
    SCOPED_TRACE(backward);
    const LanguageFixture korean = KoreanFixture(backward);
    CompletionBench bench(korean, backward ? "TokenDecoder" : "BFSTokenDecoder", {});
    // ㅎ ends no token, and ㅎㅏ no word: nothing to complete yet.
    EXPECT_EQ(bench.Type("ㅎ"), kNoVertex);
    EXPECT_EQ(bench.Type("ㅏ"), kNoVertex);
    EXPECT_EQ(bench.Type("ㄴ"), 3);
    // 한 itself is as long as the prefix; the search for character tokens passed vertex 1,
    // where no token ends.
    ASSERT_EQ(bench.token_lattice().GetEdgeCount(1), 0u);
    EXPECT_THAT(bench.CompletedWords(3), ElementsAre("0-한국"));
    EXPECT_THAT(bench.TokensOf(*bench.Completion(3, "한국")), ElementsAre("ㅎㅏㄴ"));
  }
}

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
