// The state decoder driven keystroke by keystroke behind the real input and token decoders, as
// the engine drives them, over the Latin, pinyin and Korean fixtures.
#include <memory>
#include <string>
#include <vector>

#include "base/log_sink.h"
#include "config/setting_type.h"
#include "decoder/state/state_decoder.h"
#include "decoder/token/token_builder.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "lattice/lattice_best_path_from_start_recorder.h"
#include "lattice/lattice_best_path_to_end_recorder.h"
#include "model/generation/generation_model.h"
#include "tests/decoder/state_test_support.h"
#include "tests/decoder/token_decoder_harness.h"
#include "tests/support/decoder_fixtures.h"

namespace i18n_input::engine::hmm::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

constexpr int kDictionary = proto::SubStateDecoderSetting::DICTIONARY_DECODER;
constexpr int kBreadthFirst = proto::SubStateDecoderSetting::BFS_DICTIONARY_DECODER;
constexpr int kConfident = proto::SubStateDecoderSetting::CONFIDENT_DECODER;
constexpr WordKeyOrder kReading = WordKeyOrder::kReadingOrder;

// The breadth-first and the confident decoders, the former finding words wherever states end.
proto::DecoderSetting BreadthFirstAndConfident() {
  proto::DecoderSetting setting = StateSetting({kBreadthFirst, kConfident});
  setting.set_predict_without_separator(true);
  return setting;
}

// The decoders of one engine from the input to the state lattice.
class KeystrokeDecoding {
 public:
  // The fixture's words, decoded by the sub-state decoders of `setting`.
  KeystrokeDecoding(const LanguageFixture& fixture, const std::string& token_decoder,
                    const proto::DecoderSetting& setting = StateSetting({kDictionary}))
      : tokens_(token_decoder) {
    world_.Enroll(fixture);
    model_ = std::make_unique<GenerationModel>(&world_.data_manager(), &world_.setting_manager(),
                                               DecoderWorld::kOwner, DecoderWorld::kUser,
                                               kDictionaryDataSettingType);
    model_->RefreshData();
    tokens_.decoder().SetTokenDictionary(fixture.token_dictionary.get());
    tokens_.decoder().SetConfidentPathTracker(&tokens_.tracker());
    states_ = std::make_unique<StateDecoder>(&tokens_.decoder().token_lattice(), model_.get(),
                                             nullptr, &tokens_.separators(), nullptr,
                                             &tokens_.tracker(), &from_start_, &to_end_);
    builder_ = std::make_unique<TokenBuilder>(
        &tokens_.input().lattice(), &tokens_.decoder().token_lattice(), &tokens_.decoder(),
        states_.get(), &tokens_.tracker(), fixture.token_dictionary.get());
    states_->set_token_builder(builder_.get());
    to_end_.Reset(setting.max_state_edges_per_vertex());
    states_->ApplyDecoderSetting(setting);
    states_->SetTokenDictionary(fixture.token_dictionary.get());
  }

  // One key: the input and token passes, then the state pass from where the token pass says.
  void Type(const std::string& key) {
    const std::vector<ScoredInput> inputs = {{key, -0.5f}};
    const int v = tokens_.input().Append(inputs, kKeyedInput);
    const int from = tokens_.decoder().DecodeFrom(v);
    from_start_.Truncate(from);
    to_end_.Truncate(from);
    states_->DecodeFrom(from);
    int changed = 0;
    states_->FinishDecoding(from, &changed);
  }
  void TypeEach(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) Type(key);
  }

  // "start-text" of each state ending at the vertex, with "*" after a confident state's.
  std::vector<std::string> WordsAt(int vertex) {
    std::vector<std::string> out;
    for (const DecodingState& state : states_->state_lattice().GetEdges(vertex)) {
      std::string text;
      state.GetOutputString(&text);
      out.push_back(std::to_string(state.start) + "-" + text + (state.IsConfident() ? "*" : ""));
    }
    return out;
  }

 private:
  DecoderWorld world_;
  std::unique_ptr<GenerationModel> model_;
  TokenDecoderHarness tokens_;
  lib::lattice::LatticeBestPathFromStartRecorder from_start_;
  lib::lattice::LatticeBestPathToEndRecorder to_end_;
  std::unique_ptr<StateDecoder> states_;
  std::unique_ptr<TokenBuilder> builder_;
};

TEST(KeystrokeDecoding, LatinLettersMakeTheirWordsAsTheyAreTyped) {
  const LanguageFixture latin = LatinFixture();
  KeystrokeDecoding decoding(latin, "BFSTokenDecoder");
  for (const char key : std::string("thehelp")) decoding.Type(std::string(1, key));
  EXPECT_THAT(decoding.WordsAt(2), IsEmpty());
  EXPECT_THAT(decoding.WordsAt(3), ElementsAre("0-the"));
  // help starts where the word before it ends.
  EXPECT_THAT(decoding.WordsAt(7), ElementsAre("3-help"));
  EXPECT_THAT(decoding.WordsAt(6), IsEmpty());
}

TEST(KeystrokeDecoding, PinyinLettersMakeSyllablesAndTheirWords) {
  const LanguageFixture pinyin = PinyinFixture();
  KeystrokeDecoding decoding(pinyin, "TokenDecoder");
  for (const char key : std::string("nihao")) decoding.Type(std::string(1, key));
  EXPECT_THAT(decoding.WordsAt(2), ElementsAre("0-你"));
  EXPECT_THAT(decoding.WordsAt(5), UnorderedElementsAre("2-好", "0-你好"));
}

TEST(KeystrokeDecoding, KoreanKeystrokesMakeSyllablesAndTheirWords) {
  for (const bool backward : {true, false}) {
    SCOPED_TRACE(backward);
    const LanguageFixture korean = KoreanFixture(backward);
    KeystrokeDecoding decoding(korean, backward ? "TokenDecoder" : "BFSTokenDecoder");
    for (const char* key : {"ㅎ", "ㅏ", "ㄴ", "ㄱ", "ㅜ", "ㄱ"}) decoding.Type(key);
    EXPECT_THAT(decoding.WordsAt(2), IsEmpty());
    EXPECT_THAT(decoding.WordsAt(3), ElementsAre("0-한"));
    EXPECT_THAT(decoding.WordsAt(6), ElementsAre("0-한국"));
  }
}

TEST(KeystrokeDecoding, TheBreadthFirstAndConfidentDecodersFindTheLatinWords) {
  const LanguageFixture latin = LatinFixture(kReading);
  KeystrokeDecoding decoding(latin, "BFSTokenDecoder", BreadthFirstAndConfident());
  for (const char key : std::string("thehelp")) decoding.Type(std::string(1, key));
  EXPECT_THAT(decoding.WordsAt(2), IsEmpty());
  EXPECT_THAT(decoding.WordsAt(3), ElementsAre("0-the", "0-the*"));
  // Letters are no words alone, so no confident state goes past the last word.
  EXPECT_THAT(decoding.WordsAt(7), ElementsAre("3-help"));
}

TEST(KeystrokeDecoding, TheBreadthFirstAndConfidentDecodersFindThePinyinWords) {
  const LanguageFixture pinyin = PinyinFixture(kReading);
  KeystrokeDecoding decoding(pinyin, "TokenDecoder", BreadthFirstAndConfident());
  for (const char key : std::string("nihao")) decoding.Type(std::string(1, key));
  EXPECT_THAT(decoding.WordsAt(2), ElementsAre("0-你", "0-你*"));
  EXPECT_THAT(decoding.WordsAt(5), UnorderedElementsAre("0-你好", "2-好", "0-你好*"));
}

TEST(KeystrokeDecoding, TheBreadthFirstAndConfidentDecodersFindTheKoreanWords) {
  // The first keystroke forms no token: the state pass still starts at the first vertex, so the
  // breadth-first iterators are fed from there and no later vertex is refused.
  for (const bool backward : {true, false}) {
    SCOPED_TRACE(backward);
    const LanguageFixture korean = KoreanFixture(backward, kReading);
    KeystrokeDecoding decoding(korean, backward ? "TokenDecoder" : "BFSTokenDecoder",
                               BreadthFirstAndConfident());
    const ScopedLogCapture log;
    decoding.TypeEach({"ㅎ", "ㅏ", "ㄴ", "ㄱ", "ㅜ", "ㄱ"});
    EXPECT_FALSE(log.Contains("Must decode from start vertex"));
    EXPECT_THAT(decoding.WordsAt(2), IsEmpty());
    EXPECT_THAT(decoding.WordsAt(3), ElementsAre("0-한", "0-한*"));
    EXPECT_THAT(decoding.WordsAt(6), ElementsAre("0-한국", "0-한국*"));
  }
}

TEST(KeystrokeDecoding, AConfidentStateCanShowTheTypedInput) {
  // Without words along them, confident letters make an input state; told to, it shows the
  // typed input.
  const LanguageFixture latin = LatinFixture(kReading);
  proto::DecoderSetting setting = StateSetting({kConfident});
  setting.mutable_sub_state_decoder(0)->set_confident_no_fallback(true);
  KeystrokeDecoding decoding(latin, "BFSTokenDecoder", setting);
  decoding.TypeEach({"q", "z", "t", "h", "e"});
  EXPECT_THAT(decoding.WordsAt(2), ElementsAre("0-qz*"));
  EXPECT_THAT(decoding.WordsAt(5), ElementsAre("0-qzthe*"));
}

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
