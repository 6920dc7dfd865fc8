// Fixtures of the generation model's tests: small static dictionaries built from word lists,
// enrolled with a real data manager, and a model over them driven by real settings.
#ifndef KEYLATTICE_TESTS_MODEL_GENERATION_TEST_SUPPORT_H_
#define KEYLATTICE_TESTS_MODEL_GENERATION_TEST_SUPPORT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/setting_manager.h"
#include "data/data_manager.h"
#include "model/generation/entry_data.h"
#include "model/generation/generation_model.h"
#include "proto/setting.pb.h"

namespace i18n_input::engine::hmm {
class UserDictionary;
}  // namespace i18n_input::engine::hmm

namespace i18n_input::engine::hmm::testing {

inline constexpr uint32_t kPlain = GenerationModel::kPlain;
inline constexpr uint32_t kMain = GenerationModel::kMain;
inline constexpr uint32_t kUser = GenerationModel::kUser;
inline constexpr uint32_t kSecondary = GenerationModel::kSecondary;
inline constexpr uint32_t kAny = GenerationModel::kAnyCategory;

// One entry of a test dictionary: its payload is the quantizer index of its entry score, its
// value data the 8-byte word of `ValueWord` (0 stores none).
struct WordEntry {
  std::string key;
  std::string word;
  uint8_t entry_index = 0;
  uint64_t value_data = 0;
};

// The value data word of an entry.
constexpr uint64_t ValueWord(uint8_t score_index, uint32_t attribute = 0, uint8_t flags = 0,
                             uint32_t second_attribute = 0) {
  return uint64_t{score_index} | uint64_t{attribute & 0xffffff} << 8 | uint64_t{flags} << 32 |
         uint64_t{second_attribute & 0xffffff} << 40;
}

// The score of a quantizer index, computed from the scale: 20/255 per level, negated.
inline float ScoreOf(uint32_t index) { return -static_cast<float>(index) * 20.0f / 255.0f; }

// The interpolated score of a record's three scores, computed in double precision in the
// probability domain: (1 - x)(w_main P_main + w_secondary P_secondary) + x · share · P_user, with
// x = c·r / (c·r + 3) and a missing score (-100) counting as e^-23.
double MixedScore(double count_times_rate, double main, double secondary, double user,
                  double user_log_weight = 0.0);

struct DictionaryOptions {
  bool read_only = true;
  uint32_t token_category = 0;
};

// The image of a static dictionary of the entries.
std::string BuildStaticImage(const std::vector<WordEntry>& entries,
                             const DictionaryOptions& options = {});

// What one step of a merging iterator shows.
struct Merged {
  std::string word;
  EntryData entry;
};

// Every record from the iterator's current one until it is done.
template <typename Iterator>
std::vector<Merged> DrainRecords(Iterator* iterator) {
  std::vector<Merged> records;
  for (int steps = 0; !iterator->Done() && steps < 10000; ++steps) {
    Merged& merged = records.emplace_back();
    iterator->GetWord(&merged.word);
    iterator->GetCurrent(&merged.entry);
    iterator->Next();
  }
  return records;
}

// A real data manager and setting manager, and a model of setting type 22 over them.
class GenerationFixture {
 public:
  static constexpr char kOwner[] = "owner";
  static constexpr char kUser[] = "user";

  GenerationFixture();
  ~GenerationFixture();

  // Enrols a static dictionary of the entries under `id`.
  void AddDictionary(const std::string& id, const std::vector<WordEntry>& entries,
                     const DictionaryOptions& options = {});
  // Enrols an empty double-trie user dictionary under `id` and gives it.
  UserDictionary* AddUserDictionary(const std::string& id);
  // Enrols the member list (kind, data id) for the model's user.
  void SetMembers(const std::vector<std::pair<uint32_t, std::string>>& members);
  void SetGenerationSetting(const proto::GenerationModelSetting& setting);
  // Enrols raw bytes as a setting of the model's user.
  void SetRawSetting(SettingType type, const std::string& value);

  // The model, refreshed.
  GenerationModel& Refreshed();
  GenerationModel& model() { return *model_; }
  DataManager& data() { return data_; }
  SettingManager& settings() { return settings_; }

 private:
  DataManager data_;
  SettingManager settings_;
  std::unique_ptr<GenerationModel> model_;
  std::vector<DataRef<DictionaryInterface>> user_dictionaries_;
};

}  // namespace i18n_input::engine::hmm::testing

#endif  // KEYLATTICE_TESTS_MODEL_GENERATION_TEST_SUPPORT_H_
