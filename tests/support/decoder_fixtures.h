// Small pinyin, Latin and Korean fixtures for the decoders and the engine, built with the real
// builders: a token dictionary of each script, a static dictionary of words keyed by their
// tokens, and an array bigram language model over the words, all enrolled with a real data
// manager and setting manager (`DecoderWorld`) so that the token dictionary manager, the
// generation model and the language model readers find them by data id.
//
//   pinyin  source tokens: the syllables ni hao zhong guo ren men and their initials n h zh g r m
//           (the initials carry token id bit 21); stored reversed, as the backward matchers push
//           them. Words: 你 你好 好 中国 中国人 人 人们.
//   Latin   one token per letter a-z, case-insensitive. Words: the they then hello help world
//           word.
//   Korean  syllables spelled as two-set keystrokes: 한 ㅎㅏㄴ, 국 ㄱㅜㄱ, 하 ㅎㅏ, 나 ㄴㅏ,
//           사 ㅅㅏ, 람 ㄹㅏㅁ. Words: 한국 한 하나 사람.
//
// A word's dictionary key joins the key texts that the fixture's token dictionary gives its
// tokens (`GetTokenKey`, as the decoders read them off token edges): varint token keys for
// pinyin and Latin, a space and the keystrokes for each Korean syllable. The backward search of
// the dictionary decoders reads keys from the word's last token to its first, the breadth-first
// and confident decoders in reading order (`WordKeyOrder`). A word's payload is the quantizer
// index of its score and its value data a little-endian word of (score index | language-model
// word id << 8).
#ifndef KEYLATTICE_TESTS_SUPPORT_DECODER_FIXTURES_H_
#define KEYLATTICE_TESTS_SUPPORT_DECODER_FIXTURES_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/setting_manager.h"
#include "config/setting_type.h"
#include "data/data_manager.h"
#include "proto/decoder_setting.pb.h"
#include "token/dictionary/token_dictionary_interface.h"

namespace i18n_input::engine::hmm::testing {

// Language ids of the fixtures.
inline constexpr int32_t kPinyinLanguage = 10;
inline constexpr int32_t kLatinLanguage = 1;
inline constexpr int32_t kFixtureKoreanLanguage = kKoreanLanguage;

// The order of a word's tokens in its dictionary key.
enum class WordKeyOrder {
  kLastTokenFirst,  // for the backward search of the dictionary decoders
  kReadingOrder,    // for the breadth-first and confident decoders
};

// One word: the texts of its tokens in reading order (as typed), its text, and the quantizer
// index of its score (higher costs more).
struct FixtureWord {
  std::vector<std::string> tokens;
  std::string text;
  uint8_t score_index = 0;
};

// One script's data, built and ready to enrol.
struct LanguageFixture {
  std::string name;
  int32_t language = kAnyLanguage;
  WordKeyOrder key_order = WordKeyOrder::kLastTokenFirst;
  // Loaded from `token_dictionary_item`.
  std::unique_ptr<TokenDictionaryInterface> token_dictionary;
  std::vector<FixtureWord> words;
  // The token id of each token text (as typed).
  std::map<std::string, uint32_t> token_ids;
  // The language-model word id of each word text.
  std::map<std::string, uint32_t> word_ids;
  // A data item of type TOKEN_DICTIONARY: the type name and the image.
  std::string token_dictionary_item;
  // A static dictionary image (data type STATIC_DICTIONARY).
  std::string dictionary_image;
  // An array bigram image (data type ARRAY_BIGRAM_MODEL): each word's unigram cost is its
  // score, the bigrams listed with the fixture are cheap, every other pair backs off.
  std::string language_model_image;

  // The data ids under which `DecoderWorld::Enroll` files the three items.
  std::string token_dictionary_id() const { return name + "_tokens"; }
  std::string dictionary_id() const { return name + "_words"; }
  std::string language_model_id() const { return name + "_lm"; }

  // The id of a token text; 0 for one the fixture doesn't hold.
  uint32_t TokenId(const std::string& text) const;
  // The key text of a token as the token dictionary gives it; "?" for one it doesn't hold.
  std::string TokenKey(const std::string& token) const;
  // The dictionary key of a sequence of token texts given in reading order, in `key_order`.
  std::string KeyOf(const std::vector<std::string>& tokens) const;
};

LanguageFixture PinyinFixture(WordKeyOrder key_order = WordKeyOrder::kLastTokenFirst);
LanguageFixture LatinFixture(WordKeyOrder key_order = WordKeyOrder::kLastTokenFirst);
// `reversed_keystrokes`: the token dictionary stores keystroke strings reversed, for the
// backward token matcher; otherwise in reading order, for the breadth-first token decoder.
LanguageFixture KoreanFixture(bool reversed_keystrokes = false,
                              WordKeyOrder key_order = WordKeyOrder::kLastTokenFirst);

// The Latin words over a direct token dictionary of the letters (each letter's token index is its
// code point).
LanguageFixture LatinDirectFixture(WordKeyOrder key_order);

// A composed n-gram image (data type COMPOSED_NGRAM_MODEL) over the fixture's word table: a
// bigram model whose successors are the given pairs of word texts, every word's unigram its
// score.
std::string NextWordModelImage(const LanguageFixture& fixture,
                               const std::vector<std::pair<std::string, std::string>>& pairs);
// A Korean token dictionary of the fixture's syllables, keystrokes in reading order, each token
// id carrying bit 23 (a token that may become a correction edge).
std::unique_ptr<TokenDictionaryInterface> KoreanCorrectionTokenDictionary();

// A data item of type TOKEN_DICTIONARY holding the dictionary: its type name and saved image.
std::string TokenDictionaryItem(const TokenDictionaryInterface& dictionary);

// A data manager and a setting manager for one owner and user, into which fixtures enrol.
class DecoderWorld {
 public:
  static constexpr char kOwner[] = "decoder_owner";
  static constexpr char kUser[] = "decoder_user";

  // Enrols the fixture's three items and lists them in the settings: the token dictionary in
  // the token dictionary ids (type 20), the dictionary as the main member of the first
  // generation model (type 22), the language model in the language model ids (type 24). Each
  // call adds to what earlier calls listed.
  void Enroll(const LanguageFixture& fixture);
  // Enrols a token dictionary for the automatic corrector and lists it (type 32).
  void EnrollCorrectorTokenDictionary(const std::string& data_id,
                                      const TokenDictionaryInterface& dictionary);
  // Enrols an in-memory token expander of `type` (1 or 2 for the decoders) mapping each source
  // id to its (target id, score) pairs, and lists it (type 21). A token the map doesn't hold
  // expands to itself when `identity_when_missing`, else to nothing.
  void EnrollTokenExpander(const std::string& data_id, int32_t type,
                           const std::map<uint32_t, std::vector<std::pair<uint32_t, float>>>& map,
                           bool identity_when_missing = true);
  void SetDecoderSetting(const proto::DecoderSetting& setting);
  void SetSetting(SettingType type, const std::string& value);

  DataManager& data_manager() { return data_manager_; }
  SettingManager& setting_manager() { return setting_manager_; }

 private:
  void AddData(const std::string& data_id, int32_t data_type, const std::string& bytes);
  void SetDataIds(SettingType type, const std::vector<std::string>& ids);

  DataManager data_manager_;
  SettingManager setting_manager_;
  std::vector<std::string> token_dictionary_ids_;
  std::vector<std::string> corrector_ids_;
  std::vector<std::string> expander_ids_;
  std::vector<std::string> dictionary_ids_;
  std::vector<std::string> language_model_ids_;
};

}  // namespace i18n_input::engine::hmm::testing

#endif  // KEYLATTICE_TESTS_SUPPORT_DECODER_FIXTURES_H_
