// A small pinyin-like world for the key generator and the dictionary accessor: a real token
// dictionary of six syllables, a reverse-conversion expander from four characters to the
// syllables that type them and an alternative expander between syllables, all enrolled in a real
// data manager and named by the settings of one owner and user.
//
//   character   reverse conversion        syllable   alternatives
//   你           ni 0                      ni         ni 0, li -1
//   好           hao 0                     ma         ma 0, mo -2
//   吗           ma 0                      n          n 0, li -0.2
//   拟           ni 0, n -3                (others)   themselves
//   (others)    themselves
#ifndef KEYLATTICE_TESTS_USER_KEY_GENERATOR_FIXTURES_H_
#define KEYLATTICE_TESTS_USER_KEY_GENERATOR_FIXTURES_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/setting_manager.h"
#include "data/data_manager.h"
#include "proto/data.pb.h"
#include "proto/setting.pb.h"
#include "token/dictionary/token_dictionary_interface.h"
#include "token/token_value.h"

namespace i18n_input::engine::hmm::testing {

inline constexpr int32_t kSyllableLanguage = 5;
inline constexpr int32_t kSyllableCategory = 0;

// The syllables' token ids (their indexes: category 0 and no attribute bits).
inline constexpr uint32_t kNi = 1;
inline constexpr uint32_t kHao = 2;
inline constexpr uint32_t kMa = 3;
inline constexpr uint32_t kN = 4;
inline constexpr uint32_t kLi = 7;
inline constexpr uint32_t kMo = 8;

// The four characters.
inline constexpr char kNiCharacter[] = "\xe4\xbd\xa0";     // 你 U+4F60
inline constexpr char kHaoCharacter[] = "\xe5\xa5\xbd";    // 好 U+597D
inline constexpr char kMaCharacter[] = "\xe5\x90\x97";     // 吗 U+5417
inline constexpr char kNiOrNCharacter[] = "\xe6\x8b\x9f";  // 拟 U+62DF

// The token of a syllable as the dictionary gives it back, key string included.
TokenValue Syllable(uint32_t id);
// The key string of a syllable or a character token.
std::string TokenKeyOf(uint32_t id);
// The code-point token id of the first character of `character`.
uint32_t CharacterId(const std::string& character);

// The token dictionary of the world, built with the real builder.
std::unique_ptr<TokenDictionaryInterface> BuildSyllableDictionary();

// A data manager and a setting manager that serve the world to owner `kOwner`, user `kUser`.
struct SyllableWorld {
  static constexpr char kOwner[] = "owner";
  static constexpr char kUser[] = "user";
  static constexpr char kTokensId[] = "syllables";
  static constexpr char kReverseId[] = "reverse";
  static constexpr char kAlternativesId[] = "alternatives";

  SyllableWorld();

  // Names the token dictionaries and the expanders of `user`.
  void SetTokenDictionaries(const std::vector<std::string>& ids, const std::string& user = kUser);
  void SetExpanders(const std::vector<std::string>& ids, const std::string& user = kUser);
  // The dictionary accessor setting of `user`.
  void SetAccessorSetting(const proto::MutableDictionaryAccessorSetting& setting,
                          const std::string& user = kUser);
  // Enrols a user dictionary item that starts empty, or that holds `file`.
  void EnrollUserDictionary(const std::string& id,
                            DataType type = proto::DataInfo::DOUBLE_TRIE_USER_DICTIONARY,
                            const std::string& file = "");

  DataManager data_manager;
  SettingManager setting_manager;
};

}  // namespace i18n_input::engine::hmm::testing

#endif  // KEYLATTICE_TESTS_USER_KEY_GENERATOR_FIXTURES_H_
