// Loads the compiled data of one language (its data scheme and setting scheme) and types each
// input through the decoders as the engine drives them: the input and token decoders, the state
// decoder and the Viterbi search. Prints the best sentences after the last key, best first, and
// how many keys gave no sentence at all.
//
//   keylattice_data_check DATA_FOLDER [--keys=utf8] [--engine] INPUT...
//
// With --engine, the inputs after it go through an engine of the exported factory instead, and
// the candidates are those of its conversion candidate list; --learn=WORD teaches it a word
// first, through a dictionary accessor of the factory; --predict=WORDS commits the words and
// prints the engine's next-word predictions (--predict=WORDS~NEXT: NEXT must be among them).
//
// Each byte of an input is one key (each character with --keys=utf8, for jamo keystrokes); a
// space marks a word boundary instead of being typed. An input written INPUT=TEXT must give TEXT
// as its best sentence, one written INPUT~TEXT must give TEXT among its candidates. The exit
// status is 1 when an input fails that, or when a key gave no sentence; 77 when the folder holds
// no compiled data.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "config/data_enrollment.h"
#include "config/setting_manager.h"
#include "data/data_manager.h"
#include "decoder/input/input_decoder.h"
#include "decoder/input/separator_manager.h"
#include "decoder/state/ngram_viterbi_decoder_delegate.h"
#include "decoder/state/state_decoder.h"
#include "decoder/token/confident_path_tracker.h"
#include "decoder/token/token_decoder_base.h"
#include "engine/hmm_engine_factory.h"
#include "engine/hmm_engine_interface.h"
#include "lattice/lattice_best_path_from_start_recorder.h"
#include "lattice/lattice_best_path_to_end_recorder.h"
#include "model/generation/generation_model.h"
#include "proto/setting.pb.h"
#include "token/dictionary/token_dictionary_manager.h"
#include "token/expander/token_expander_manager.h"
#include "user/accessor_interface.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr char kOwner[] = "example";
constexpr char kUser[] = "default_user";
constexpr int8_t kWordBoundary = 2;
constexpr size_t kShownCandidates = 5;
constexpr int kNoData = 77;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The decoding pipeline of one input, over the data and settings of one language.
class Pipeline {
 public:
  Pipeline(DataManagerInterface* data, SettingManagerInterface* settings,
           const proto::SettingScheme& scheme)
      : setting_(scheme.decoder()),
        tokens_(data, settings, kOwner, kUser, false),
        corrector_tokens_(data, settings, kOwner, kUser, true),
        expanders_(data, settings, kOwner, kUser),
        words_(data, settings, kOwner, kUser, kDictionaryDataSettingType) {
    if (scheme.language_model_ids().data_id_size() > 0) {
      model_ = data->GetLanguageModel(scheme.language_model_ids().data_id(0));
    }
    tokens_.RefreshData();
    corrector_tokens_.RefreshData();
    expanders_.RefreshData();
    words_.RefreshData();
    token_decoder_ = TokenDecoderRegisterer::Create(setting_.token_decoder().decoder_name(),
                                                    input_.lattice(), separators_, &token_best_,
                                                    &token_second_, setting_.token_decoder());
    if (token_decoder_ == nullptr) return;
    tracker_ = std::make_unique<ConfidentPathTracker>(&token_decoder_->token_lattice());
    states_ = std::make_unique<StateDecoder>(&token_decoder_->token_lattice(), &words_, nullptr,
                                             &separators_, &viterbi_, tracker_.get(), &from_start_,
                                             &state_best_);
    input_.ApplyDecoderSetting(setting_);
    token_best_.Reset(setting_.max_token_edges_per_vertex());
    token_second_.Reset(setting_.max_token_edges_per_vertex());
    token_decoder_->ApplyDecoderSetting(setting_);
    state_best_.Reset(setting_.max_state_edges_per_vertex());
    delegate_.ApplyDecoderSetting(setting_);
    delegate_.SetLanguageModel(model_.get());
    viterbi_.Init({setting_.max_input_vertices(), setting_.viterbi_nodes_per_vertex(),
                   setting_.transition_score_offset(), setting_.viterbi_prune_margin(),
                   setting_.viterbi_keep_top_nodes()},
                  &delegate_);
    states_->ApplyDecoderSetting(setting_);
    token_decoder_->SetTokenDictionary(&tokens_);
    token_decoder_->SetCorrectorTokenDictionary(&corrector_tokens_);
    token_decoder_->SetTokenExpanderManager(&expanders_);
    token_decoder_->SetConfidentPathTracker(tracker_.get());
    states_->SetTokenDictionary(&tokens_);
    states_->SetGenerationModel(&words_);
    // The examples write the words of a sentence apart in one script or not at all.
    if (setting_.candidate_separator_rule_size() > 0) {
      separator_ = setting_.candidate_separator_rule(0).separator();
    }
  }

  bool ready() const { return states_ != nullptr; }

  // Types one key; false when the input is full.
  bool Type(const std::string& key) {
    const std::vector<ScoredInput> inputs = {{key, 0.0f}};
    const int vertex = input_.Append(inputs, kKeyedInput);
    if (vertex < 0) return false;
    token_best_.Truncate(vertex);
    const int from = token_decoder_->DecodeFrom(vertex);
    from_start_.Truncate(from);
    state_best_.Truncate(from);
    states_->DecodeFrom(from);
    RunViterbi(from);
    int changed = 0;
    states_->FinishDecoding(from, &changed);
    if (changed != lib::lattice::kNoVertex) RunViterbi(changed);
    return true;
  }

  // Marks a word boundary at the last vertex.
  void EndWord() {
    const int last = input_.lattice().GetLastVertex();
    separators_.Set(last, kWordBoundary);
  }

  // The texts of the best paths to the last vertex.
  std::vector<std::string> Candidates() {
    std::vector<lib::viterbi::NBestPath<DecodingState>> paths;
    viterbi_.GetNBest(states_->state_lattice().GetLastVertex(), &paths);
    std::vector<std::string> out;
    for (const auto& path : paths) {
      std::string text;
      for (const DecodingState* state : path.states) {
        std::string word;
        state->GetOutputString(&word);
        if (!text.empty() && !word.empty()) text += separator_;
        text += word;
      }
      out.push_back(text);
    }
    return out;
  }

 private:
  // Feeds the best states of every vertex from `from` on to the Viterbi search.
  void RunViterbi(int from) {
    const StateLattice& lattice = states_->state_lattice();
    const int last = lattice.GetLastVertex();
    from = std::max(from, 1);
    if (setting_.viterbi_nodes_per_vertex() <= 0 || from > last) return;
    viterbi_.Truncate(from);
    for (int vertex = from; vertex <= last; ++vertex) {
      int fed = 0;
      for (const DecodingState& state : lattice.GetEdges(vertex)) {
        if (fed >= setting_.max_viterbi_states_per_vertex()) break;
        if ((state.flags & DecodingState::kViterbi) == 0) continue;
        viterbi_.Decode(state.start, state.end, &state);
        ++fed;
      }
    }
    viterbi_.FinalizeNodeTables(last);
  }

  proto::DecoderSetting setting_;
  std::string separator_;
  TokenDictionaryManager tokens_;
  TokenDictionaryManager corrector_tokens_;
  TokenExpanderManager expanders_;
  GenerationModel words_;
  DataRef<LanguageModelReaderBase> model_;
  InputDecoder input_;
  SeparatorManager separators_;
  lib::lattice::LatticeBestPathToEndRecorder token_best_;
  lib::lattice::LatticeBestPathToEndRecorder token_second_;
  lib::lattice::LatticeBestPathFromStartRecorder from_start_;
  lib::lattice::LatticeBestPathToEndRecorder state_best_;
  NGramViterbiDecoderDelegate delegate_;
  lib::viterbi::ViterbiDecoder<DecodingState> viterbi_;
  std::unique_ptr<TokenDecoderBase> token_decoder_;
  std::unique_ptr<ConfidentPathTracker> tracker_;
  std::unique_ptr<StateDecoder> states_;
};

std::vector<std::string> KeysOf(const std::string& input, bool utf8);

// What an argument expects of the texts that it gives: none, the first, or one of them.
struct Expectation {
  enum Kind { kNone, kFirst, kAmong };
  Kind kind = kNone;
  std::string text;

  // Splits "INPUT=TEXT" or "INPUT~TEXT" (the first of the two marks) into the input and what it
  // expects; `among_only` reads only "~".
  static std::pair<std::string, Expectation> Parse(const std::string& argument, bool among_only) {
    const size_t mark = argument.find_first_of(among_only ? "~" : "=~");
    if (mark == std::string::npos) return {argument, {}};
    return {argument.substr(0, mark),
            {argument[mark] == '=' ? kFirst : kAmong, argument.substr(mark + 1)}};
  }

  // Prints what was expected when the texts fail it.
  bool Met(const std::vector<std::string>& texts) const {
    bool met = true;
    if (kind == kFirst) met = !texts.empty() && texts[0] == text;
    if (kind == kAmong) met = std::find(texts.begin(), texts.end(), text) != texts.end();
    if (!met) std::cout << "  expected " << (kind == kFirst ? "" : "among them: ") << text << "\n";
    return met;
  }
};

// Prints the first texts, then where the expected one stands when it is further down.
void Show(const std::vector<std::string>& texts, const Expectation& expected) {
  for (size_t k = 0; k < texts.size() && k < kShownCandidates; ++k) {
    std::cout << "  " << texts[k] << "\n";
  }
  const auto found = std::find(texts.begin(), texts.end(), expected.text);
  if (expected.kind == Expectation::kAmong && found != texts.end() &&
      found - texts.begin() >= static_cast<std::ptrdiff_t>(kShownCandidates)) {
    std::cout << "  " << (found - texts.begin() + 1) << ". " << *found << "\n";
  }
}

constexpr char kLearnOption[] = "--learn=";
constexpr char kPredictOption[] = "--predict=";
constexpr int32_t kLearnedCount = 5;

// Teaches the word to the user dictionary of the settings (the first one of the main generation
// model), enrolled empty in memory when the data holds none, as a keyboard does when a word is
// committed.
bool Learn(HmmEngineFactory* factory, const proto::SettingScheme& scheme, const std::string& word) {
  std::string user_dictionary;
  for (const auto& item : scheme.dictionary_data().item()) {
    if (item.kind() == proto::DictionaryDataSetting::Item::USER_DICTIONARY) {
      user_dictionary = item.data_id();
      break;
    }
  }
  DataManagerInterface& data = *factory->GetDataManager();
  if (user_dictionary.empty()) return false;
  if (!data.HasData(user_dictionary)) {
    data.AddData(user_dictionary,
                 DataEnrollment(proto::DataInfo::DOUBLE_TRIE_USER_DICTIONARY, MemoryChunk()));
  }
  const auto accessor = factory->CreateDictionaryAccessor(kOwner, kUser, user_dictionary);
  const bool learned = accessor != nullptr && accessor->InsertOrUpdate(word, kLearnedCount, true);
  std::cout << "learned " << word << ": " << (learned ? "yes" : "no") << "\n";
  return learned;
}

// The same input through the engine that the factory creates, its candidate list filled for the
// whole input.
class EngineTypist {
 public:
  explicit EngineTypist(HmmEngineFactory* factory)
      : engine_(factory->CreateEngine(kOwner, kUser)) {}

  bool ready() const { return engine_ != nullptr; }

  bool Type(const std::string& key) {
    const ScoredInput input{key, 0.0f};
    return engine_->Append({&input, 1}, kKeyedInput) >= 0;
  }

  void EndWord() { engine_->SetSeparator(engine_->GetDecodingRange().end, kWordBoundary); }

  // Commits the words of `text` (separated by spaces) and returns the predicted next words.
  std::vector<std::string> Predictions(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
      const size_t end = std::min(text.find(' ', start), text.size());
      const ScoredInput input{text.substr(start, end - start), 0.0f};
      // Committed text is fed as target-token input, one edge a word.
      const int32_t vertex = engine_->Append({&input, 1}, kTargetTokenInput);
      if (vertex < 0) return out;
      // Each word ends at a word boundary; the last one asks for the next word.
      engine_->SetSeparator(vertex, kWordBoundary);
      start = end + 1;
    }
    if (!engine_->FillPredictionCandidateList()) return out;
    for (int32_t i = 0; i < engine_->GetPredictionCandidateCount(); ++i) {
      out.push_back(engine_->GetPredictionCandidateString(i));
    }
    return out;
  }

  std::vector<std::string> Candidates() {
    std::vector<std::string> out;
    if (!engine_->FillCandidateList({0, HmmEngineInterface::kDefaultVertex})) return out;
    for (int32_t i = 0; i < engine_->GetCandidateCount(); ++i) {
      out.push_back(engine_->GetCandidateString(i));
    }
    return out;
  }

 private:
  std::unique_ptr<HmmEngineInterface> engine_;
};

// Types the input and prints what it gave; false when it gave no sentence after some key or not
// the expected one.
template <typename Typist>
bool Check(Typist& typist, const std::string& input, const Expectation& expected, bool utf8) {
  int keys = 0, without = 0;
  for (const std::string& key : KeysOf(input, utf8)) {
    if (key == " ") {
      typist.EndWord();
      continue;
    }
    if (!typist.Type(key)) break;
    ++keys;
    if (typist.Candidates().empty()) ++without;
  }
  const std::vector<std::string> candidates = typist.Candidates();
  std::cout << input << ": " << keys << " keys, " << without << " without candidates\n";
  Show(candidates, expected);
  return expected.Met(candidates) && !candidates.empty() && without == 0;
}

std::vector<std::string> KeysOf(const std::string& input, bool utf8) {
  std::vector<std::string> keys;
  if (!utf8) {
    for (const char c : input) keys.emplace_back(1, c);
  } else {
    SplitUTF8Chars(input.data(), static_cast<int32_t>(input.size()), &keys);
  }
  return keys;
}

int Run(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: keylattice_data_check DATA_FOLDER [--keys=utf8] [--engine] INPUT...\n";
    return 2;
  }
  const std::string folder = argv[1];
  if (!std::ifstream(folder + "/data.scheme")) {
    std::cerr << "No compiled data in " << folder << " (scripts/build-data compiles it)\n";
    return kNoData;
  }
  HmmEngineFactory factory;
  DataManagerInterface& data = *factory.GetDataManager();
  SettingManagerInterface& settings = *factory.GetSettingManager();
  const std::string scheme_bytes = ReadFile(folder + "/settings.scheme");
  proto::SettingScheme scheme;
  if (!data.LoadDataScheme(ReadFile(folder + "/data.scheme")) ||
      !scheme.ParseFromString(scheme_bytes) ||
      !settings.EnrollSettingScheme(kOwner, kUser, scheme_bytes)) {
    std::cerr << "Unable to load the data or the settings of " << folder << "\n";
    return 1;
  }
  int status = 0;
  bool utf8 = false, engine = false;
  for (int i = 2; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--keys=utf8" || argument == "--engine") {
      (argument == "--engine" ? engine : utf8) = true;
      continue;
    }
    if (argument.starts_with(kPredictOption)) {
      const auto [committed, expected] =
          Expectation::Parse(argument.substr(std::strlen(kPredictOption)), true);
      EngineTypist typist(&factory);
      const std::vector<std::string> next =
          typist.ready() ? typist.Predictions(committed) : std::vector<std::string>();
      std::cout << committed << " ...\n";
      Show(next, expected);
      if (next.empty() || !expected.Met(next)) status = 1;
      continue;
    }
    if (argument.starts_with(kLearnOption)) {
      if (!Learn(&factory, scheme, argument.substr(std::strlen(kLearnOption)))) status = 1;
      continue;
    }
    const auto [input, expected] = Expectation::Parse(argument, false);
    bool passed = false;
    if (engine) {
      EngineTypist typist(&factory);
      passed = typist.ready() && Check(typist, input, expected, utf8);
    } else {
      Pipeline pipeline(&data, &settings, scheme);
      passed = pipeline.ready() && Check(pipeline, input, expected, utf8);
    }
    if (!passed) status = 1;
  }
  return status;
}

}  // namespace
}  // namespace i18n_input::engine::hmm

int main(int argc, char** argv) { return i18n_input::engine::hmm::Run(argc, argv); }
