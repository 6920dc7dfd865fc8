// The state decoder driven keystroke by keystroke behind the real input and token decoders, as
// the engine drives them, over the Latin, pinyin and Korean fixtures.
#include <memory>
#include <string>
#include <vector>

#include "config/setting_type.h"
#include "decoder/state/state_decoder.h"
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

// The decoders of one engine from the input to the state lattice.
class KeystrokeDecoding {
 public:
  // The fixture's words, or `words` keyed as the fixture's token dictionary keys its tokens.
  KeystrokeDecoding(const LanguageFixture& fixture, const std::string& token_decoder,
                    const std::vector<StateTestWord>* words = nullptr)
      : tokens_(token_decoder) {
    world_.Enroll(fixture);
    if (words != nullptr) EnrollOwnWords(fixture, *words, &world_);
    model_ = std::make_unique<GenerationModel>(&world_.data_manager(), &world_.setting_manager(),
                                               DecoderWorld::kOwner, DecoderWorld::kUser,
                                               kDictionaryDataSettingType);
    model_->RefreshData();
    tokens_.decoder().SetTokenDictionary(fixture.token_dictionary.get());
    tokens_.decoder().SetConfidentPathTracker(&tokens_.tracker());
    states_ = std::make_unique<StateDecoder>(&tokens_.decoder().token_lattice(), model_.get(),
                                             nullptr, &tokens_.separators(), nullptr,
                                             &tokens_.tracker(), &from_start_, &to_end_);
    proto::DecoderSetting setting =
        StateSetting({proto::SubStateDecoderSetting::DICTIONARY_DECODER});
    to_end_.Reset(setting.max_state_edges_per_vertex());
    states_->ApplyDecoderSetting(setting);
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

  std::vector<std::string> WordsAt(int vertex) {
    std::vector<std::string> out;
    for (const DecodingState& state : states_->state_lattice().GetEdges(vertex)) {
      std::string text;
      state.GetOutputString(&text);
      out.push_back(std::to_string(state.start) + "-" + text);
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

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
