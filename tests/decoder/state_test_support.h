// A state decoder over a hand-made token lattice and a real generation model: the decoder
// fixtures' word dictionaries (or a dictionary of the test's own words) enrolled with real
// managers, so that the state decoders find words exactly as the engine's do.
#ifndef KEYLATTICE_TESTS_DECODER_STATE_TEST_SUPPORT_H_
#define KEYLATTICE_TESTS_DECODER_STATE_TEST_SUPPORT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "decoder/input/separator_manager.h"
#include "decoder/state/state_decoder.h"
#include "decoder/token/confident_path_tracker.h"
#include "decoder/token/token_edge.h"
#include "lattice/lattice_best_path_from_start_recorder.h"
#include "lattice/lattice_best_path_to_end_recorder.h"
#include "model/generation/generation_model.h"
#include "proto/decoder_setting.pb.h"
#include "tests/support/decoder_fixtures.h"

namespace i18n_input::engine::hmm::testing {

// One word of a test's own dictionary: its tokens in reading order, its stored text, the
// quantizer index of its score and the flag byte of its value data.
struct StateTestWord {
  std::vector<std::string> tokens;
  std::string text;
  uint8_t score_index = 0;
  uint8_t flags = 0;
};

// The entry score of a word whose payload holds the quantizer index `score_index`: its level,
// negated.
inline float EntryScoreOf(int score_index) {
  return -static_cast<float>(score_index) * 20.0f / 255.0f;
}

// Enrols a dictionary of the words, keyed as the fixture keys its own words, as the one member
// of the first generation model.
void EnrollOwnWords(const LanguageFixture& fixture, const std::vector<StateTestWord>& words,
                    DecoderWorld* world);

// The decoder setting with the sub-state decoders of these types, in order.
proto::DecoderSetting StateSetting(const std::vector<int>& sub_decoder_types,
                                   int states_per_vertex = 16);

// A state lattice of states that stand for given texts, for the parts that only read states.
class TextStateLattice : public StateInfoProviderInterface {
 public:
  explicit TextStateLattice(int states_per_vertex = 8);

  // Adds a state over start-end standing for `text`; a state of text "?" has no text.
  void Add(int start, int end, const std::string& text, float score = 0.0f);
  // The visible state at `index` of vertex `end`.
  const DecodingState& At(int end, int index = 0) const;
  // The first visible state over start-end.
  const DecodingState& Find(int start, int end) const;
  // A state over start-end standing for `text` that is not in the lattice.
  DecodingState Loose(int start, int end, const std::string& text);

  StateLattice& lattice() { return lattice_; }

  bool GetOutputString(const DecodingState& state, std::string* out) override;
  bool GetOutputKey(const DecodingState& state, uint16_t* out) override;
  int GetDataSourceIndex(const DecodingState& state) override;
  int GetStateType(const DecodingState& state) override;

 private:
  StateLattice lattice_;
  std::vector<std::string> texts_;  // by state id
};

class StateTestWorld {
 public:
  // The fixture's words; or, when `words` is given, a dictionary of those words over the
  // fixture's tokens.
  explicit StateTestWorld(LanguageFixture fixture,
                          const std::vector<StateTestWord>* words = nullptr);
  ~StateTestWorld();

  // Adds a token edge of the fixture's token `token`, its text the token's key.
  TokenEdge& AddToken(int start, int end, const std::string& token, float score = -1.0f);
  // Adds a token edge as given.
  void AddTokenEdge(const TokenEdge& edge);
  TokenEdge MakeToken(int start, int end, const std::string& token, float score = -1.0f) const;

  void Apply(const proto::DecoderSetting& setting);
  // A decoding pass from `vertex` as the engine runs it; returns the first vertex that the
  // post-pass changed.
  int Pass(int vertex);

  // "start-end text" for each visible state ending at `vertex`, in stored order.
  std::vector<std::string> StatesAt(int vertex);
  // The texts of the token edges behind a state, in reading order.
  std::vector<std::string> TokensOf(const DecodingState& state) const;

  const LanguageFixture& fixture() const { return fixture_; }
  GenerationModel& model() { return *model_; }
  TokenLattice& tokens() { return tokens_; }
  SeparatorManager& separators() { return separators_; }
  ConfidentPathTracker& tracker() { return tracker_; }
  lib::lattice::LatticeBestPathFromStartRecorder& from_start() { return from_start_; }
  lib::lattice::LatticeBestPathToEndRecorder& to_end() { return to_end_; }
  StateDecoder& decoder() { return *decoder_; }
  const StateLattice& states() const { return decoder_->state_lattice(); }

 private:
  LanguageFixture fixture_;
  DecoderWorld world_;
  std::unique_ptr<GenerationModel> model_;
  TokenLattice tokens_;
  SeparatorManager separators_;
  ConfidentPathTracker tracker_;
  lib::lattice::LatticeBestPathFromStartRecorder from_start_;
  lib::lattice::LatticeBestPathToEndRecorder to_end_;
  std::unique_ptr<StateDecoder> decoder_;
};

}  // namespace i18n_input::engine::hmm::testing

#endif  // KEYLATTICE_TESTS_DECODER_STATE_TEST_SUPPORT_H_
