// Engines of the three scripts as a client gets them: a factory whose data manager holds the
// decoder fixtures' token dictionaries, word dictionary, language models and an empty user
// dictionary, and whose setting manager holds the settings of each script, so that a test says
//
//   auto world = PinyinEngineWorld();
//   auto engine = world.CreateEngine("owner", "user");
//
// Every setting is enrolled for the default user, except the dictionary members of the two
// generation models and the generation-model setting, which name a user dictionary of each user
// (`AddUser`).
#ifndef KEYLATTICE_TESTS_SUPPORT_ENGINE_FIXTURES_H_
#define KEYLATTICE_TESTS_SUPPORT_ENGINE_FIXTURES_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/data_manager_interface.h"
#include "config/setting_manager_interface.h"
#include "config/setting_type.h"
#include "decoder/input/range.h"
#include "engine/hmm_engine_factory.h"
#include "engine/hmm_engine_interface.h"
#include "proto/decoder_setting.pb.h"
#include "tests/support/decoder_fixtures.h"
#include "user/accessor_interface.h"

namespace i18n_input::engine::hmm::testing {

class EngineWorld {
 public:
  static constexpr char kOwner[] = "owner";
  static constexpr char kUser[] = "user";

  // Enrols the fixture's data and the settings, with `setting` as the decoder setting.
  EngineWorld(LanguageFixture fixture, proto::DecoderSetting setting);
  EngineWorld(EngineWorld&&) = default;
  EngineWorld& operator=(EngineWorld&&) = default;
  ~EngineWorld();

  std::unique_ptr<HmmEngineInterface> CreateEngine(const std::string& owner = kOwner,
                                                   const std::string& user = kUser);
  // An accessor of the user's dictionary, shared with that user's engines.
  std::unique_ptr<MutableDictionaryAccessorInterface> CreateAccessor(
      const std::string& user = kUser);

  // Enrols an empty user dictionary for `user`, lists it after the word dictionary in both
  // generation models of that user and gives it a count smoothing. The world starts with `kUser`
  // added.
  void AddUser(const std::string& user);
  // Enrols `setting` as the decoder setting (of the default user) and keeps it.
  void SetDecoderSetting(const proto::DecoderSetting& setting);
  void SetSetting(SettingType type, const std::string& value,
                  const std::string& user = kDefaultUserId);
  void SetDataIds(SettingType type, const std::vector<std::string>& ids,
                  const std::string& user = kDefaultUserId);
  // Enrols every data item of the world again, replacing what its id holds.
  void EnrollData();

  const proto::DecoderSetting& decoder_setting() const { return decoder_setting_; }
  const LanguageFixture& fixture() const { return fixture_; }
  HmmEngineFactory& factory() { return *factory_; }
  DataManagerInterface& data_manager() { return *factory_->GetDataManager(); }
  SettingManagerInterface& setting_manager() { return *factory_->GetSettingManager(); }

  // The data ids of the world's items.
  std::string user_dictionary_id(const std::string& user = kUser) const;
  std::string next_word_model_id() const { return fixture_.name + "_next"; }
  std::string corrector_tokens_id() const { return fixture_.name + "_corrector_tokens"; }
  // Every data id the world enrols, user dictionaries left out.
  std::vector<std::string> data_ids() const;

 private:
  void AddData(const std::string& data_id, int32_t data_type, const std::string& bytes);

  LanguageFixture fixture_;
  proto::DecoderSetting decoder_setting_;
  std::string next_word_model_image_;
  std::string corrector_tokens_item_;
  std::unique_ptr<HmmEngineFactory> factory_;
};

// The decoder setting that every script starts from.
proto::DecoderSetting BaseEngineSetting();
proto::DecoderSetting PinyinEngineSetting();
proto::DecoderSetting LatinEngineSetting();
proto::DecoderSetting KoreanEngineSetting();

EngineWorld PinyinEngineWorld();
EngineWorld LatinEngineWorld();
EngineWorld KoreanEngineWorld();

// One script's world with what a simulated user of it presses, types in one go, and commits and
// learns (each word with its tokens), for the long seeded sessions of the engine tests.
struct EngineScript {
  std::string name;
  std::function<EngineWorld()> make;
  std::vector<std::string> keys;
  std::vector<std::string> typed;
  std::vector<std::string> words;
  std::vector<std::vector<std::string>> word_tokens;
};

// Pinyin, Latin and Korean, in that order.
std::vector<EngineScript> EngineScripts();

// Reading and driving an engine as a test does.

// One key per UTF-8 character of `text` (per syllable for Korean keystrokes: each character),
// each appended as one position with score 0; the last vertex, or -1 when a key was refused.
int32_t TypeKeys(HmmEngineInterface& engine, const std::string& text, int32_t input_type = 0);
// Each text appended as one position of committed input (input type 2).
int32_t CommitTexts(HmmEngineInterface& engine, const std::vector<std::string>& texts);
// The converted strings of the segments.
std::vector<std::string> SegmentStrings(HmmEngineInterface& engine);
// The ranges of the segments.
std::vector<Range> SegmentRanges(HmmEngineInterface& engine);
// The concatenated converted strings of the segments.
std::string Composition(HmmEngineInterface& engine);
std::vector<std::string> CandidateStrings(HmmEngineInterface& engine);
std::vector<std::string> TokenCandidateStrings(HmmEngineInterface& engine);
std::vector<std::string> PredictionStrings(HmmEngineInterface& engine);
// The index of the candidate with `text`; -1 when the list holds none.
int32_t FindCandidate(HmmEngineInterface& engine, const std::string& text);
// The first token of the first segment; null when there is none.
const Token* FirstToken(HmmEngineInterface& engine);

// Everything a user can read off an engine without changing it, as text, for comparing two
// engines: ranges, segments with their tokens and input units, and the three candidate lists.
std::string Snapshot(HmmEngineInterface& engine);

// The range from `start` to the default vertex of the operation it is given to.
inline Range ToEnd(int32_t start) { return {start, HmmEngineInterface::kDefaultVertex}; }

}  // namespace i18n_input::engine::hmm::testing

#endif  // KEYLATTICE_TESTS_SUPPORT_ENGINE_FIXTURES_H_
