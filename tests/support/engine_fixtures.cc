/*
 * Builds a complete in-memory engine setup for each of three scripts, feeds engines with keys or
 * committed texts, and renders their state as text that can be compared. An `EngineWorld` enrols
 * the items of a `LanguageFixture` as data, then enrols settings that name those items by data id,
 * and its factory hands out engines and dictionary accessors. The same id functions serve both the
 * data and the settings, which keeps the two sides in agreement. Each script pairs a fixture's key
 * order with sub-decoders that read keys in that order, so the two have to change together. The
 * typing and listing helpers keep no state of their own and work through the engine interface
 * alone.
 */
#include "tests/support/engine_fixtures.h"

#include <cstring>
#include <sstream>

#include "base/utf8.h"
#include "config/data_enrollment.h"
#include "decoder/input/input_edge.h"
#include "proto/data.pb.h"
#include "proto/setting.pb.h"
#include "storage/memory_chunk.h"

namespace i18n_input::engine::hmm::testing {
namespace {

using proto::DecoderSetting;
using proto::SubStateDecoderSetting;

// Copies the bytes, so the chunk doesn't depend on the string's lifetime. Empty input, or a failed
// `Resize`, skips the copy: `memcpy` must not run without a destination of the full size.
MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  if (!bytes.empty() && chunk.Resize(bytes.size())) {
    std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  }
  return chunk;
}

// The count smoothing of the user dictionaries.
constexpr int32_t kUserDictionarySmoothing = 100;

// Committed input: one edge of a decided text per position.
constexpr int32_t kCommittedInput = static_cast<int32_t>(kTargetTokenInput);

// The returned message stays owned by `setting`, so callers fill it in place and must not delete
// it or use it after `setting` is gone. Sub-decoders are listed in the order of the calls.
SubStateDecoderSetting* AddSubDecoder(DecoderSetting* setting,
                                      SubStateDecoderSetting::SubStateDecoderType type) {
  SubStateDecoderSetting* sub = setting->add_sub_state_decoder();
  sub->set_type(type);
  return sub;
}

// `mutable_corrector` creates the nested message on first use, so calling this at all is what
// makes a setting carry a corrector; the pinyin setting never calls it.
void SetCorrector(const std::string& model, int32_t threshold, float cost,
                  const std::string& characters, DecoderSetting* setting) {
  proto::CorrectorSetting* corrector = setting->mutable_corrector();
  corrector->set_correction_model(model);
  corrector->set_max_correction_cost(threshold);
  proto::CorrectionModelSetting* model_setting = corrector->mutable_correction_model_setting();
  model_setting->set_correction_cost(cost);
  model_setting->set_characters(characters);
}

// Start and end joined by a hyphen: a range from 0 to 5 gives "0-5".
std::string RangeText(Range range) {
  return std::to_string(range.start) + "-" + std::to_string(range.end);
}

}  // namespace

// The steps depend on each other: the next-word image and the corrector item must exist before
// `EnrollData` files them, and the id lists then name what was filed. `pairs` stays empty for a
// fixture with another name, and the model is still built from it.
EngineWorld::EngineWorld(LanguageFixture fixture, DecoderSetting setting)
    : fixture_(std::move(fixture)), factory_(std::make_unique<HmmEngineFactory>()) {
  // The next-word model offers the successors of a few word pairs of each script.
  std::vector<std::pair<std::string, std::string>> pairs;
  // Each pair is a word and one successor, both spelled as in the fixture's word table. 中国 appears
  // twice, so it has two successors to offer, 人 and 人们.
  if (fixture_.name == "pinyin") pairs = {{"你", "好"}, {"中国", "人"}, {"中国", "人们"}};
  if (fixture_.name == "latin") pairs = {{"hello", "world"}, {"the", "word"}};
  if (fixture_.name == "korean") pairs = {{"한국", "사람"}};
  next_word_model_image_ = NextWordModelImage(fixture_, pairs);
  // An empty `corrector_tokens_item_` means that the world has no corrector dictionary, as for
  // pinyin. Latin reuses its ordinary token dictionary, while Korean needs a separate one whose
  // token ids carry the correction bit and whose keystrokes stand in reading order.
  if (fixture_.name == "latin") {
    corrector_tokens_item_ = fixture_.token_dictionary_item;
  } else if (fixture_.name == "korean") {
    const auto corrector = KoreanCorrectionTokenDictionary();
    if (corrector != nullptr) corrector_tokens_item_ = TokenDictionaryItem(*corrector);
  }
  EnrollData();

  SetDataIds(kTokenDictionaryIdsSettingType, {fixture_.token_dictionary_id()});
  // Tests the same condition as `EnrollData`, so the setting never names an id that this world
  // left out.
  if (!corrector_tokens_item_.empty()) {
    SetDataIds(kCorrectorTokenDictionaryIdsSettingType, {corrector_tokens_id()});
  }
  SetDataIds(kLanguageModelIdsSettingType, {fixture_.language_model_id()});
  SetDataIds(kPredictionLanguageModelIdsSettingType, {next_word_model_id()});
  // The accessor has to write keys in the order in which the fixture's static dictionary holds
  // them. The default pinyin fixture gives true here; the Latin and Korean worlds use
  // `kReadingOrder` and give false.
  proto::MutableDictionaryAccessorSetting accessor;
  // The property's flag: keys list their tokens from the last to the first.
  accessor.set_forward_token_order(fixture_.key_order == WordKeyOrder::kLastTokenFirst);
  SetSetting(kMutableDictionaryAccessorSettingType, accessor.SerializeAsString());
  AddUser(kUser);
  SetDecoderSetting(setting);
}

EngineWorld::~EngineWorld() = default;

std::unique_ptr<HmmEngineInterface> EngineWorld::CreateEngine(const std::string& owner,
                                                              const std::string& user) {
  return factory_->CreateEngine(owner, user);
}

// The owner is fixed and the dictionary is the user's own, so `AddUser` has to have run for this
// user; the constructor does that for `kUser` only.
std::unique_ptr<MutableDictionaryAccessorInterface> EngineWorld::CreateAccessor(
    const std::string& user) {
  return factory_->CreateDictionaryAccessor(kOwner, user, user_dictionary_id(user));
}

// Gives a user an empty learned dictionary beside the static one that all users of this world
// share. Since the learned dictionary's id contains the user name, what one user learns is filed
// apart from another's.
void EngineWorld::AddUser(const std::string& user) {
  // An empty chunk stands for a dictionary without words, so no image has to be built first.
  DataEnrollment empty(proto::DataInfo::DOUBLE_TRIE_USER_DICTIONARY, MemoryChunk());
  empty.token_category = 0;
  data_manager().AddData(user_dictionary_id(user), empty);
  proto::DictionaryDataSetting members;
  proto::DictionaryDataSetting::Item* words = members.add_item();
  words->set_kind(proto::DictionaryDataSetting::Item::MAIN_DICTIONARY);
  words->set_data_id(fixture_.dictionary_id());
  proto::DictionaryDataSetting::Item* learned = members.add_item();
  learned->set_kind(proto::DictionaryDataSetting::Item::USER_DICTIONARY);
  learned->set_data_id(user_dictionary_id(user));
  // Conversion and completion get the same member list, so a learned word belongs to the sources
  // of both.
  SetSetting(kDictionaryDataSettingType, members.SerializeAsString(), user);
  SetSetting(kCompletionDictionaryDataSettingType, members.SerializeAsString(), user);
  // A word used once weighs little; one used often, nearly all its key's weight.
  proto::GenerationModelSetting generation;
  // The smoothing is tied to its dictionary by data id, so this has to be the id given to the
  // `USER_DICTIONARY` member above.
  proto::GenerationModelSetting::DictionarySetting* smoothing = generation.add_dictionary_setting();
  smoothing->set_data_id(user_dictionary_id(user));
  smoothing->set_smoothing(kUserDictionarySmoothing);
  SetSetting(kGenerationModelSettingType, generation.SerializeAsString(), user);
}

// Keeps a copy beside the enrolled bytes. Changing the setting through `SetSetting` instead would
// leave `decoder_setting_` behind.
void EngineWorld::SetDecoderSetting(const DecoderSetting& setting) {
  decoder_setting_ = setting;
  SetSetting(kDecoderSettingType, setting.SerializeAsString());
}

// Files every setting under `kOwner`; an engine created for another owner has no settings from
// this world.
void EngineWorld::SetSetting(SettingType type, const std::string& value, const std::string& user) {
  setting_manager().EnrollSetting(kOwner, user, type, value);
}

// The list holds just the ids of this call. Unlike `DecoderWorld`, nothing is gathered across
// calls, so pass the full list each time.
void EngineWorld::SetDataIds(SettingType type, const std::vector<std::string>& ids,
                             const std::string& user) {
  proto::DataIdList list;
  for (const std::string& id : ids) list.add_data_id(id);
  SetSetting(type, list.SerializeAsString(), user);
}

// The declared type has to match the builder that made the bytes. Token dictionary items hold a
// type name before the image, so the Latin corrector can file the fixture's item unchanged under a
// second id.
void EngineWorld::EnrollData() {
  AddData(fixture_.token_dictionary_id(), proto::DataInfo::TOKEN_DICTIONARY,
          fixture_.token_dictionary_item);
  AddData(fixture_.dictionary_id(), proto::DataInfo::STATIC_DICTIONARY, fixture_.dictionary_image);
  AddData(fixture_.language_model_id(), proto::DataInfo::ARRAY_BIGRAM_MODEL,
          fixture_.language_model_image);
  AddData(next_word_model_id(), proto::DataInfo::COMPOSED_NGRAM_MODEL, next_word_model_image_);
  if (!corrector_tokens_item_.empty()) {
    AddData(corrector_tokens_id(), proto::DataInfo::TOKEN_DICTIONARY, corrector_tokens_item_);
  }
}

// For the pinyin fixture and a user "a" this gives "pinyin_learned_a".
std::string EngineWorld::user_dictionary_id(const std::string& user) const {
  return fixture_.name + "_learned_" + user;
}

// Lists the shared items only, without the users' learned dictionaries: four ids for pinyin, and a
// fifth, the corrector's, at the end where there is one.
std::vector<std::string> EngineWorld::data_ids() const {
  std::vector<std::string> ids = {fixture_.token_dictionary_id(), fixture_.dictionary_id(),
                                  fixture_.language_model_id(), next_word_model_id()};
  if (!corrector_tokens_item_.empty()) ids.push_back(corrector_tokens_id());
  return ids;
}

void EngineWorld::AddData(const std::string& data_id, int32_t data_type, const std::string& bytes) {
  data_manager().AddData(data_id, DataEnrollment(data_type, ChunkOf(bytes)));
}

// The limits common to the three scripts. It adds no sub-decoder, so each script's setting has to
// add at least one.
DecoderSetting BaseEngineSetting() {
  DecoderSetting setting;
  setting.set_apply_to_decoders(true);
  setting.set_max_input_vertices(128);
  setting.set_max_input_edges_per_vertex(8);
  setting.set_max_token_edges_per_vertex(128);
  setting.set_max_state_edges_per_vertex(1000);
  setting.set_ngram_weight(0.1f);
  setting.set_viterbi_nodes_per_vertex(5);
  setting.set_max_viterbi_states_per_vertex(20);
  return setting;
}

// The dictionary decoder searches backward and reads a key from its last token, which fits the
// default key order of `PinyinFixture`.
DecoderSetting PinyinEngineSetting() {
  DecoderSetting setting = BaseEngineSetting();
  AddSubDecoder(&setting, SubStateDecoderSetting::DICTIONARY_DECODER);
  setting.set_max_multi_token_candidates(1);
  return setting;
}

// Both sub-decoders read keys in reading order, so this setting needs a fixture built with
// `WordKeyOrder::kReadingOrder`.
DecoderSetting LatinEngineSetting() {
  DecoderSetting setting = BaseEngineSetting();
  SubStateDecoderSetting* words =
      AddSubDecoder(&setting, SubStateDecoderSetting::BFS_DICTIONARY_DECODER);
  words->set_bfs_match_type(SubStateDecoderSetting::PREFIX_MATCH);
  words->set_min_prefix_length(1);
  words->set_bfs_score_offset(-3.0f);
  words->set_path_pruner("LatinPathBasedStatePruner");
  AddSubDecoder(&setting, SubStateDecoderSetting::CONFIDENT_DECODER)
      ->set_confident_no_fallback(true);
  setting.set_state_beam(15.0f);
  setting.set_require_separator_marks(true);
  setting.set_max_completion_candidates(10);
  setting.set_first_swap_threshold(-8.0f);
  // The character list covers the fixture's whole alphabet, so a correction may involve any
  // letter, as when "wprld" stands for "world".
  SetCorrector("LatinCorrectionModel", 1, -6.0f, "abcdefghijklmnopqrstuvwxyz", &setting);
  return setting;
}

// Uses the same two sub-decoder types as Latin, but leaves the score offset, the path pruner and
// the no-fallback flag at their defaults.
DecoderSetting KoreanEngineSetting() {
  DecoderSetting setting = BaseEngineSetting();
  SubStateDecoderSetting* words =
      AddSubDecoder(&setting, SubStateDecoderSetting::BFS_DICTIONARY_DECODER);
  words->set_bfs_match_type(SubStateDecoderSetting::PREFIX_MATCH);
  words->set_min_prefix_length(1);
  AddSubDecoder(&setting, SubStateDecoderSetting::CONFIDENT_DECODER);
  setting.set_max_completion_candidates(10);
  setting.set_composition_from_best_state(true);
  setting.set_composition_source(DecoderSetting::FOLLOW_FIRST_CANDIDATE);
  // ㅏ is the only character listed for correction: ㅎㄴ lacks just that vowel to spell ㅎㅏㄴ, the
  // keystrokes of 한.
  SetCorrector("KoreanCorrectionModel", 4, -2.0f, "ㅏ", &setting);
  return setting;
}

EngineWorld PinyinEngineWorld() { return EngineWorld(PinyinFixture(), PinyinEngineSetting()); }

EngineWorld LatinEngineWorld() {
  return EngineWorld(LatinDirectFixture(WordKeyOrder::kReadingOrder), LatinEngineSetting());
}

// The two orders are independent: keystrokes within a syllable are stored reversed for the
// backward token matcher, while the syllables of a word's key stay in reading order for the
// breadth-first decoder.
EngineWorld KoreanEngineWorld() {
  return EngineWorld(KoreanFixture(/*reversed_keystrokes=*/true, WordKeyOrder::kReadingOrder),
                     KoreanEngineSetting());
}

// Appends one UTF-8 character at a time, so "nihao" takes five calls, and returns the vertex after
// the last. Empty text returns the current end of the decoding range. A refused key gives -1 at
// once, and the keys before it stay in the engine.
int32_t TypeKeys(HmmEngineInterface& engine, const std::string& text, int32_t input_type) {
  int32_t vertex = engine.GetDecodingRange().end;
  std::vector<std::string> characters;
  SplitUTF8Chars(text.data(), static_cast<int32_t>(text.size()), &characters);
  for (const std::string& character : characters) {
    const ScoredInput key{character, 0.0f};
    vertex = engine.Append({&key, 1}, input_type);
    if (vertex < 0) return -1;
  }
  return vertex;
}

// Unlike `TypeKeys`, each text goes in whole: 中国 is one `Append`, not two. A failure likewise
// returns -1 and keeps the texts already appended.
int32_t CommitTexts(HmmEngineInterface& engine, const std::vector<std::string>& texts) {
  int32_t vertex = engine.GetDecodingRange().end;
  for (const std::string& text : texts) {
    const ScoredInput input{text, 0.0f};
    vertex = engine.Append({&input, 1}, kCommittedInput);
    if (vertex < 0) return -1;
  }
  return vertex;
}

// Checks the segment before asking for its token, so an engine without a first segment gives null.
const Token* FirstToken(HmmEngineInterface& engine) {
  const Segment* segment = engine.GetSegment(0);
  return segment == nullptr ? nullptr : engine.GetSegmentToken(segment, 0);
}

std::vector<std::string> SegmentStrings(HmmEngineInterface& engine) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < engine.GetSegmentCount(); ++i) {
    out.push_back(engine.GetSegmentConvertedString(engine.GetSegment(i)));
  }
  return out;
}

// Index i is the same segment as index i of `SegmentStrings`, as long as the engine isn't changed
// between the two calls.
std::vector<Range> SegmentRanges(HmmEngineInterface& engine) {
  std::vector<Range> out;
  for (int32_t i = 0; i < engine.GetSegmentCount(); ++i) {
    out.push_back(engine.GetSegmentRange(engine.GetSegment(i)));
  }
  return out;
}

// Joins the segments without a separator: 中国 and 人 give 中国人. No segments give an empty string.
std::string Composition(HmmEngineInterface& engine) {
  std::string out;
  for (const std::string& text : SegmentStrings(engine)) out += text;
  return out;
}

// Positions equal the engine's candidate indices, so an index found here can be passed back to the
// engine.
std::vector<std::string> CandidateStrings(HmmEngineInterface& engine) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < engine.GetCandidateCount(); ++i) {
    out.push_back(engine.GetCandidateString(i));
  }
  return out;
}

std::vector<std::string> TokenCandidateStrings(HmmEngineInterface& engine) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < engine.GetTokenCandidateCount(); ++i) {
    out.push_back(engine.GetTokenCandidateString(i));
  }
  return out;
}

std::vector<std::string> PredictionStrings(HmmEngineInterface& engine) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < engine.GetPredictionCandidateCount(); ++i) {
    out.push_back(engine.GetPredictionCandidateString(i));
  }
  return out;
}

// Returns the lowest index when several candidates share the text, and -1 when none has it.
int32_t FindCandidate(HmmEngineInterface& engine, const std::string& text) {
  for (int32_t i = 0; i < engine.GetCandidateCount(); ++i) {
    if (engine.GetCandidateString(i) == text) return i;
  }
  return -1;
}

namespace {

// Flags are written only when set, so a flag that flips adds or removes a word in the line. Texts
// are quoted to make empty strings and spaces visible.
void DescribeToken(HmmEngineInterface& engine, const Token* token, std::ostream& out) {
  out << "  token " << RangeText(engine.GetTokenRange(token)) << " '"
      << engine.GetTokenString(token) << "' confident '" << engine.GetTokenConfidentString(token)
      << "' normalized '" << engine.GetTokenNormalizedString(token) << "' type "
      << engine.GetTokenInputType(token) << " category " << engine.GetTokenCategory(token)
      << " language " << engine.GetTokenLanguage(token)
      << (engine.IsTokenSelected(token) ? " selected" : "")
      << (engine.IsTokenConfident(token) ? " confident" : "") << "\n";
  for (int32_t i = 0; i < engine.GetTokenInputUnitCount(token); ++i) {
    const InputUnit unit = engine.GetTokenInputUnit(token, i);
    out << "    unit " << RangeText(engine.GetInputUnitRange(unit)) << " '"
        << engine.GetInputUnitString(unit) << "' '" << engine.GetInputUnitConfidentString(unit)
        << "'" << (engine.IsInputUnitConfident(unit) ? " confident" : "")
        << (engine.IsInputUnitEmpty(unit) ? " empty" : "") << "\n";
  }
}

// Serves both the composition's segments and those of a candidate; only the line printed before
// them tells which they belong to.
void DescribeSegment(HmmEngineInterface& engine, const Segment* segment, std::ostream& out) {
  out << " segment " << RangeText(engine.GetSegmentRange(segment)) << " '"
      << engine.GetSegmentConvertedString(segment) << "'"
      << (engine.IsSegmentConverted(segment) ? " converted" : "")
      << (engine.IsSegmentConvertible(segment) ? " convertible" : "")
      << (engine.IsSegmentTargeted(segment) ? " targeted" : "")
      << (engine.IsSegmentTokenFullyMatched(segment) ? " matched" : "") << "\n";
  for (int32_t i = 0; i < engine.GetSegmentTokenCount(segment); ++i) {
    DescribeToken(engine, engine.GetSegmentToken(segment, i), out);
  }
}

}  // namespace

// Two engines can be compared by comparing these strings, and a mismatch shows the differing line.
// Floating-point scores print with the stream's default six significant digits, so a smaller
// difference stays hidden: 1.0000001 prints as 1.
std::string Snapshot(HmmEngineInterface& engine) {
  std::ostringstream out;
  out << "decoding " << RangeText(engine.GetDecodingRange()) << " converted "
      << RangeText(engine.GetConvertedSegmentsRange()) << "\n";
  for (int32_t i = 0; i < engine.GetSegmentCount(); ++i) {
    DescribeSegment(engine, engine.GetSegment(i), out);
  }
  out << "candidates, highlighted " << engine.GetHighlightedCandidate() << "\n";
  for (int32_t i = 0; i < engine.GetCandidateCount(); ++i) {
    out << " '" << engine.GetCandidateString(i) << "' " << RangeText(engine.GetCandidateRange(i))
        << " type " << engine.GetCandidateType(i) << " score " << engine.GetCandidateRankingScore(i)
        << " edge " << engine.GetCandidateEdgeScore(i) << " channel "
        << engine.GetCandidateChannelScore(i) << " source "
        << engine.GetCandidatePrimaryDataSource(i)
        << (engine.IsCandidateFromSingleDataSource(i) ? " single" : "")
        << (engine.IsCandidateDuplicated(i) ? " duplicated" : "") << "\n";
    // A candidate's own segments follow its line directly, before the next candidate.
    for (int32_t s = 0; s < engine.GetCandidateSegmentCount(i); ++s) {
      DescribeSegment(engine, engine.GetCandidateSegment(i, s), out);
    }
  }
  out << "token candidates\n";
  for (int32_t i = 0; i < engine.GetTokenCandidateCount(); ++i) {
    out << " '" << engine.GetTokenCandidateString(i) << "' "
        << RangeText(engine.GetTokenCandidateRange(i)) << "\n";
  }
  out << "predictions\n";
  for (const std::string& text : PredictionStrings(engine)) out << " '" << text << "'\n";
  return out.str();
}

// Holds the world functions themselves rather than built worlds, so listing the scripts builds
// nothing and each call of an entry's function yields a new world.
std::vector<EngineScript> EngineScripts() {
  // In each entry the last two lists run in parallel: a text and, at the same index, its tokens,
  // as 中国 with zhong and guo. Add to both or neither. 仁 and "wed" are in no fixture's word table,
  // so they are new words. The single keys include some that no word uses, such as x, q and ㅋ. The
  // longer inputs cover a prefix ("hel"), a wrong letter ("wprld"), a missing vowel (ㅎㄴ) and a
  // split that is open until the last key (ㅎㅏㄴㅏ, 한 or 하나).
  return {
      {"pinyin",
       PinyinEngineWorld,
       {"n", "i", "h", "a", "o", "z", "g", "u", "r", "e", "m", "x", "'"},
       {"nihao", "zhongguo", "ren", "men", "hao", "ni", "zhongguoren"},
       {"你", "好", "中国", "人们", "仁"},
       {{"ni"}, {"hao"}, {"zhong", "guo"}, {"ren", "men"}, {"ren"}}},
      {"latin",
       LatinEngineWorld,
       {"h", "e", "l", "o", "w", "r", "d", "t", "n", "y", "p", "q", "A"},
       {"hello", "world", "the", "then", "help", "wprld", "hel"},
       {"hello", "world", "the", "wed"},
       {{"h", "e", "l", "l", "o"}, {"w", "o", "r", "l", "d"}, {"t", "h", "e"}, {"w", "e", "d"}}},
      {"korean",
       KoreanEngineWorld,
       {"ㅎ", "ㅏ", "ㄴ", "ㄱ", "ㅜ", "ㅅ", "ㄹ", "ㅁ", "ㅋ", "a"},
       {"ㅎㅏㄴ", "ㄱㅜㄱ", "ㅅㅏㄹㅏㅁ", "ㅎㅏㄴㅏ", "ㅎㄴ"},
       {"한국", "사람", "한"},
       {{"ㅎㅏㄴ", "ㄱㅜㄱ"}, {"ㅅㅏ", "ㄹㅏㅁ"}, {"ㅎㅏㄴ"}}},
  };
}

}  // namespace i18n_input::engine::hmm::testing
