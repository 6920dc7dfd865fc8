/*
 * Builds small languages for decoder tests and enrolls them as data and settings. A fixture
 * function first makes a token dictionary and a word list; Finish then derives the serialized
 * token dictionary, the language model and the static dictionary from them. The steps share the
 * fixture's maps: token ids lead to dictionary keys, and word ids index the model and are packed
 * into the dictionary values. DecoderWorld stores the resulting images under data ids and rewrites
 * the settings that list those ids, so fixtures enrolled one after another add up.
 */
#include "tests/support/decoder_fixtures.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>

#include "base/log_sink.h"
#include "base/utf8.h"
#include "dictionary/static_dictionary_builder.h"
#include "proto/data.pb.h"
#include "proto/setting.pb.h"
#include "proto/token_expander_metadata.pb.h"
#include "storage/memory_chunk.h"
#include "storage/persister.h"
#include "token/dictionary/direct_token_dictionary_builder.h"
#include "token/dictionary/simple_mapping_token_dictionary_builder.h"
#include "token/dictionary/token_dictionary_builder.h"
#include "tools/data/typed_item_writer.h"
#include "tools/model/language_model_writer.h"
#include "tools/token/korean_token_dictionary_writer.h"
#include "tools/token/token_expander_writer.h"

namespace i18n_input::engine::hmm::testing {
namespace {

// An empty string gives an empty chunk without reaching Resize or memcpy.
MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  if (!bytes.empty() && chunk.Resize(bytes.size())) {
    std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  }
  return chunk;
}

std::string StringOf(const MemoryChunk& chunk) {
  return chunk.size() == 0 ? std::string() : std::string(chunk.data(), chunk.size());
}

// A failed Save or Close gives an empty string, so callers see a failure only as an image with no
// bytes.
template <typename Saved>
std::string SavedImage(const Saved& saved) {
  MemoryChunk image;
  MemoryChunkStoragePersister writer(&image);
  if (!saved.Save(&writer) || !writer.Close()) return "";
  return StringOf(image);
}

std::string Reversed(const std::string& text) {
  return ReverseUTF8(text.data(), static_cast<int32_t>(text.size()));
}

// A pair of words the language model makes cheap, and the cost level of the pair.
using Bigram = std::tuple<std::string, std::string, uint8_t>;

// The highest level a byte holds. The tables are filled with it first, so a word or pair the
// fixture does not list is as dear as possible instead of free.
constexpr uint8_t kNoCost = 255;

// The reserved word ids of the fixtures' word tables; the words follow them.
constexpr uint32_t kBeginWord = 0, kUnknownWord = 1, kExcludedWord = 2, kFirstWord = 3;

// The word table over the fixture's words, whose ids go to `ids`; `max_id` receives the highest.
std::string WordTableOf(const LanguageFixture& fixture, std::map<std::string, uint32_t>* ids,
                        uint32_t* max_id) {
  // For seven words max_id is 3 + 7 = 10, so a table indexed by word id needs max_id + 1 = 11
  // entries, ids 0 to 10.
  std::vector<std::string> texts;
  for (const FixtureWord& word : fixture.words) texts.push_back(word.text);
  *max_id = kFirstWord + static_cast<uint32_t>(texts.size());
  return WriteWordIdTable({*max_id, kBeginWord, *max_id, kUnknownWord, kExcludedWord, 0}, texts,
                          kFirstWord, ids);
}

// The word table and the array bigram image over the fixture's words; fills `word_ids`.
void BuildLanguageModel(const std::vector<Bigram>& bigrams, LanguageFixture* fixture) {
  // The word table comes first because it fills word_ids, which index the score arrays below.
  // Words named in a bigram must be in the fixture's word list: operator[] gives an unlisted one
  // id 0, which is the begin word.
  uint32_t max_id = 0;
  const std::string table = WordTableOf(*fixture, &fixture->word_ids, &max_id);
  const uint32_t v = max_id + 1;
  std::vector<uint8_t> unigrams(v, kNoCost);
  std::vector<uint8_t> backoffs(v, 0);
  // A full v by v matrix with one row per first word; 11 ids take 121 bytes. The size_t cast keeps
  // the product from being computed in 32 bits.
  std::vector<uint8_t> pairs(size_t{v} * v, kNoCost);
  unigrams[kBeginWord] = 0;
  for (const FixtureWord& word : fixture->words) {
    unigrams[fixture->word_ids[word.text]] = word.score_index;
  }
  for (const auto& [first, second, level] : bigrams) {
    // The entry for a pair is at first * v + second, so with v = 11 the ids 3 and 5 give 38.
    pairs[size_t{fixture->word_ids[first]} * v + fixture->word_ids[second]] = level;
  }
  fixture->language_model_image = WriteArrayBigramModel(table, pairs, unigrams, backoffs);
}

// The static dictionary of the fixture's words, keyed by their tokens.
void BuildDictionary(LanguageFixture* fixture) {
  // Needs word_ids, so BuildLanguageModel has to run before this. The three vectors run parallel
  // to the fixture's words and are joined by index into entries below.
  std::vector<std::string> keys, payloads, value_data;
  for (const FixtureWord& word : fixture->words) {
    keys.push_back(fixture->KeyOf(word.tokens));
    payloads.push_back(std::string(1, static_cast<char>(word.score_index)));
    // The low byte holds the score and the word id starts at bit 8. Score 5 with id 4 gives
    // 0x0405.
    const uint64_t value = uint64_t{word.score_index} | uint64_t{fixture->word_ids[word.text]} << 8;
    std::string bytes(8, '\0');
    // Shifting writes the lowest byte first whatever the host's byte order: 0x0405 becomes 05 04
    // and six zero bytes.
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
    value_data.push_back(bytes);
  }
  std::vector<DictionaryBuilderInterface::Entry> entries;
  for (size_t i = 0; i < fixture->words.size(); ++i) {
    DictionaryBuilderInterface::Entry& entry = entries.emplace_back();
    entry.key = keys[i];
    entry.value = fixture->words[i].text;
    entry.payload = ChunkOf(payloads[i]);
    entry.value_data = ChunkOf(value_data[i]);
  }
  DictionaryBuilderInterface::Options options;
  options.key_trie_options.trie_type = "MarisaTrie";
  options.value_trie_options.trie_type = "MarisaTrie";
  std::unique_ptr<DictionaryInterface> dictionary;
  {
    const ScopedLogCapture quiet;  // the builder reports what it built
    dictionary = StaticDictionaryBuilder().Build(options, &entries);
  }
  // When the build gives no dictionary, dictionary_image keeps the value it had.
  if (dictionary != nullptr) fixture->dictionary_image = SavedImage(*dictionary);
}

// Builds the dictionary and language model once the token dictionary and words are set.
void Finish(const std::vector<Bigram>& bigrams, LanguageFixture* fixture) {
  // Without a token dictionary the serialized item is left alone, and the word keys built below
  // consist of "?" marks. The language model goes before the dictionary because it assigns the
  // word ids.
  if (fixture->token_dictionary != nullptr) {
    fixture->token_dictionary_item = TokenDictionaryItem(*fixture->token_dictionary);
  }
  BuildLanguageModel(bigrams, fixture);
  BuildDictionary(fixture);
}

const std::vector<Bigram>& LatinBigrams() {
  // Shared by both Latin fixtures, which have the same words; the pairs are built once and
  // returned by reference.
  static const std::vector<Bigram> bigrams = {{"hello", "world", 13}, {"the", "word", 26}};
  return bigrams;
}

TokenDictionaryBuilderInterface::Options TokenOptions(int32_t language, bool case_sensitive) {
  TokenDictionaryBuilderInterface::Options options;
  options.category = 0;
  options.case_sensitive = case_sensitive;
  options.language = language;
  return options;
}

}  // namespace

// 0 means the text is not a token. The token indexes given out by the fixtures here start at 1 or
// higher.
uint32_t LanguageFixture::TokenId(const std::string& text) const {
  const auto found = token_ids.find(text);
  return found == token_ids.end() ? 0 : found->second;
}

// Looks the key up by id, with GetTokenKey filling in the text. A token without a key gives "?",
// so it leaves a visible mark in the word's key instead of dropping out of it.
std::string LanguageFixture::TokenKey(const std::string& token) const {
  TokenValue value;
  value.id = TokenId(token);
  if (token_dictionary == nullptr || !token_dictionary->GetTokenKey(&value)) return "?";
  return value.text;
}

// Only the order of the tokens changes with key_order; the key of a single token is never turned
// round. For "ni" and "hao" the result is key(ni) + key(hao) in reading order and key(hao) +
// key(ni) otherwise.
std::string LanguageFixture::KeyOf(const std::vector<std::string>& tokens) const {
  std::string key;
  if (key_order == WordKeyOrder::kReadingOrder) {
    for (const std::string& token : tokens) key += TokenKey(token);
  } else {
    for (auto token = tokens.rbegin(); token != tokens.rend(); ++token) key += TokenKey(*token);
  }
  return key;
}

// Six full syllables and six initials, where the flag marks the initials. Words are spelled with
// full syllables only, so an initial can match a word only by way of something that maps it to
// syllables.
LanguageFixture PinyinFixture(WordKeyOrder key_order) {
  LanguageFixture fixture;
  fixture.name = "pinyin";
  fixture.language = kPinyinLanguage;
  fixture.key_order = key_order;
  const std::vector<std::pair<std::string, bool>> tokens = {
      {"ni", false},  {"hao", false}, {"zhong", false}, {"guo", false},
      {"ren", false}, {"men", false}, {"n", true},      {"h", true},
      {"zh", true},   {"g", true},    {"r", true},      {"m", true}};
  std::vector<TokenDictionaryBuilderInterface::Entry> entries;
  for (size_t i = 0; i < tokens.size(); ++i) {
    TokenDictionaryBuilderInterface::Entry& entry = entries.emplace_back();
    // The dictionary gets the spelling back to front, "hao" as "oah", while token_ids keeps the
    // normal spelling as its key.
    entry.text = Reversed(tokens[i].first);
    entry.index = static_cast<uint32_t>(i + 1);
    if (tokens[i].second) entry.attributes = {1};  // bit 21
  }
  fixture.token_dictionary =
      TokenDictionaryBuilder().Build(TokenOptions(kPinyinLanguage, false), &entries);
  // The ids are read after Build from the same entries. They are matched by position because the
  // text in an entry is reversed, so the entries must still be in the order of tokens here.
  for (size_t i = 0; i < tokens.size(); ++i) fixture.token_ids[tokens[i].first] = entries[i].id;
  fixture.words = {{{"ni"}, "你", 10},
                   {{"ni", "hao"}, "你好", 5},
                   {{"hao"}, "好", 20},
                   {{"zhong", "guo"}, "中国", 5},
                   {{"zhong", "guo", "ren"}, "中国人", 8},
                   {{"ren"}, "人", 15},
                   {{"ren", "men"}, "人们", 12}};
  // Finish reads the words, the token ids and the token dictionary, so it has to come last.
  Finish({{"你", "好", 13}, {"中国", "人", 13}}, &fixture);
  return fixture;
}

// One token per letter, with indexes from 1 for "a" to 26 for "z". The words share beginnings on
// purpose of lookup, as "the", "they" and "then" or "word" and "world" do, so one input can lead
// to several of them.
LanguageFixture LatinFixture(WordKeyOrder key_order) {
  LanguageFixture fixture;
  fixture.name = "latin";
  fixture.language = kLatinLanguage;
  fixture.key_order = key_order;
  std::vector<TokenDictionaryBuilderInterface::Entry> entries;
  for (char c = 'a'; c <= 'z'; ++c) {
    TokenDictionaryBuilderInterface::Entry& entry = entries.emplace_back();
    entry.text = std::string(1, c);
    entry.index = static_cast<uint32_t>(c - 'a' + 1);
  }
  fixture.token_dictionary =
      SimpleMappingTokenDictionaryBuilder().Build(TokenOptions(kLatinLanguage, false), &entries);
  // The entry text is the plain letter here, so it can serve directly as the key for the id.
  for (const auto& entry : entries) fixture.token_ids[entry.text] = entry.id;
  // Splits by bytes, which matches the tokens only because the words are plain ASCII.
  const auto letters = [](const std::string& word) {
    std::vector<std::string> out;
    for (char c : word) out.emplace_back(1, c);
    return out;
  };
  for (const auto& [text, score] : std::vector<std::pair<std::string, uint8_t>>{{"the", 5},
                                                                                {"they", 15},
                                                                                {"then", 12},
                                                                                {"hello", 10},
                                                                                {"help", 14},
                                                                                {"world", 10},
                                                                                {"word", 20}}) {
    fixture.words.push_back({letters(text), text, score});
  }
  Finish(LatinBigrams(), &fixture);
  return fixture;
}

// Tokens are whole syllables written as their keystrokes, with ids 1 to 6 set here rather than by
// a builder. The set is ambiguous: the keystrokes ㅎㅏㄴ are a token of their own, and also the start
// of ㅎㅏ followed by ㄴㅏ, so both 한 and 하나 begin with them.
LanguageFixture KoreanFixture(bool reversed_keystrokes, WordKeyOrder key_order) {
  LanguageFixture fixture;
  fixture.name = "korean";
  fixture.language = kFixtureKoreanLanguage;
  fixture.key_order = key_order;
  const std::vector<std::string> syllables = {"ㅎㅏㄴ", "ㄱㅜㄱ", "ㅎㅏ", "ㄴㅏ", "ㅅㅏ", "ㄹㅏㅁ"};
  std::vector<KoreanTokenEntry> entries;
  for (size_t i = 0; i < syllables.size(); ++i) {
    const uint32_t id = static_cast<uint32_t>(i + 1);
    entries.push_back({syllables[i], id});
    fixture.token_ids[syllables[i]] = id;
  }
  // The keystroke direction goes only to the dictionary; token_ids is keyed by the order of typing
  // in both cases.
  fixture.token_dictionary =
      LoadedKoreanTokenDictionary(entries, 0, kFixtureKoreanLanguage, reversed_keystrokes);
  fixture.words = {{{"ㅎㅏㄴ", "ㄱㅜㄱ"}, "한국", 5},
                   {{"ㅎㅏㄴ"}, "한", 20},
                   {{"ㅎㅏ", "ㄴㅏ"}, "하나", 10},
                   {{"ㅅㅏ", "ㄹㅏㅁ"}, "사람", 8}};
  Finish({{"한국", "사람", 13}}, &fixture);
  return fixture;
}

// Takes the words and name of the Latin fixture but replaces its token dictionary, with the
// character code as index, so "a" has 97 instead of 1.
LanguageFixture LatinDirectFixture(WordKeyOrder key_order) {
  LanguageFixture fixture = LatinFixture(key_order);
  std::vector<TokenDictionaryBuilderInterface::Entry> entries;
  for (char c = 'a'; c <= 'z'; ++c) {
    TokenDictionaryBuilderInterface::Entry& entry = entries.emplace_back();
    entry.text = std::string(1, c);
    entry.index = static_cast<uint32_t>(c);
  }
  fixture.token_dictionary =
      DirectTokenDictionaryBuilder().Build(TokenOptions(kLatinLanguage, false), &entries);
  for (const auto& entry : entries) fixture.token_ids[entry.text] = entry.id;
  // The first Finish used the replaced token dictionary, so its serialized item and the word keys
  // have to be built again.
  Finish(LatinBigrams(), &fixture);
  return fixture;
}

// Holds the same keystrokes as the Korean fixture, with bit 23 set in every id to tell the two
// sets apart: id 1 becomes 0x800001. The fixture itself is needed only for its token_ids.
std::unique_ptr<TokenDictionaryInterface> KoreanCorrectionTokenDictionary() {
  constexpr uint32_t kCorrectionTokenBit = 1u << 23;
  const LanguageFixture korean = KoreanFixture();
  std::vector<KoreanTokenEntry> entries;
  for (const auto& [keystrokes, id] : korean.token_ids) {
    entries.push_back({keystrokes, id | kCorrectionTokenBit});
  }
  return LoadedKoreanTokenDictionary(entries, 0, kFixtureKoreanLanguage, false);
}

std::string NextWordModelImage(const LanguageFixture& fixture,
                               const std::vector<std::pair<std::string, std::string>>& pairs) {
  // The ids go to a local map because the fixture is const. They come from the same word table
  // function as the fixture's own model.
  std::map<std::string, uint32_t> ids;
  uint32_t max_id = 0;
  const std::string table = WordTableOf(fixture, &ids, &max_id);
  BigramTables tables;
  tables.unigrams.assign(max_id + 1, kNoCost);
  tables.backoffs.assign(max_id + 1, 0);
  // Unlike the full matrix of the array model, this keeps a list of successors per first word, so
  // unlisted pairs take no entry.
  tables.successors.resize(max_id + 1);
  tables.unigrams[kBeginWord] = 0;
  for (const FixtureWord& word : fixture.words) tables.unigrams[ids[word.text]] = word.score_index;
  constexpr uint8_t kCheapPair = 13;
  for (const auto& [first, second] : pairs) {
    // Successor ids are stored in 16 bits, so max_id must stay below 65536. As above, both words
    // must be in the fixture, or they turn into id 0.
    tables.successors[ids[first]].emplace_back(static_cast<uint16_t>(ids[second]), kCheapPair);
  }
  // Pairs sort by word id first, so the order in which the caller lists the pairs does not affect
  // the image.
  for (auto& successors : tables.successors) std::sort(successors.begin(), successors.end());
  return WriteComposedModel(WithTypeName("BigramModel", WriteBigramModel(table, tables)), {});
}

// Stores the dictionary's type name together with its saved image.
std::string TokenDictionaryItem(const TokenDictionaryInterface& dictionary) {
  return TypedItemBytes(dictionary.GetTypeName(), SavedImage(dictionary));
}

// Adds the three images first and then the settings that refer to them. Each id list is a member
// that grows with every call, and the setting is written again in full. After two fixtures the
// settings therefore list both, in the order of enrollment.
void DecoderWorld::Enroll(const LanguageFixture& fixture) {
  AddData(fixture.token_dictionary_id(), proto::DataInfo::TOKEN_DICTIONARY,
          fixture.token_dictionary_item);
  AddData(fixture.dictionary_id(), proto::DataInfo::STATIC_DICTIONARY, fixture.dictionary_image);
  AddData(fixture.language_model_id(), proto::DataInfo::ARRAY_BIGRAM_MODEL,
          fixture.language_model_image);
  token_dictionary_ids_.push_back(fixture.token_dictionary_id());
  SetDataIds(kTokenDictionaryIdsSettingType, token_dictionary_ids_);
  dictionary_ids_.push_back(fixture.dictionary_id());
  // Dictionaries are listed in a message of their own, where each id carries a kind, so SetDataIds
  // cannot be used for them.
  proto::DictionaryDataSetting members;
  for (const std::string& id : dictionary_ids_) {
    proto::DictionaryDataSetting::Item* item = members.add_item();
    item->set_kind(proto::DictionaryDataSetting::Item::MAIN_DICTIONARY);
    item->set_data_id(id);
  }
  SetSetting(kDictionaryDataSettingType, members.SerializeAsString());
  language_model_ids_.push_back(fixture.language_model_id());
  SetDataIds(kLanguageModelIdsSettingType, language_model_ids_);
}

// The id goes into a list separate from the main token dictionaries, so the dictionary takes part
// only as a corrector's.
void DecoderWorld::EnrollCorrectorTokenDictionary(const std::string& data_id,
                                                  const TokenDictionaryInterface& dictionary) {
  AddData(data_id, proto::DataInfo::TOKEN_DICTIONARY, TokenDictionaryItem(dictionary));
  corrector_ids_.push_back(data_id);
  SetDataIds(kCorrectorTokenDictionaryIdsSettingType, corrector_ids_);
}

void DecoderWorld::EnrollTokenExpander(
    const std::string& data_id, int32_t type,
    const std::map<uint32_t, std::vector<std::pair<uint32_t, float>>>& map,
    bool identity_when_missing) {
  // The category and language are set to the "any" values, so the metadata ties the expander to no
  // single one; the type arrives as a plain integer and is cast to the enum.
  proto::TokenExpanderMetaData metadata;
  metadata.set_type(static_cast<proto::TokenExpanderMetaData::ExpanderType>(type));
  metadata.set_category(kAnyCategory);
  metadata.set_language(kAnyLanguage);
  metadata.set_identity_when_missing(identity_when_missing);
  std::vector<InMemoryExpanderSource> sources;
  // The map yields its sources in ascending id order, so the image does not depend on how the
  // caller filled it.
  for (const auto& [source, targets] : map) sources.push_back({source, targets});
  AddData(data_id, proto::DataInfo::TOKEN_EXPANDER,
          TypedItemBytes("InMemoryTokenExpander", InMemoryTokenExpanderImage(metadata, sources)));
  expander_ids_.push_back(data_id);
  SetDataIds(kTokenExpanderIdsSettingType, expander_ids_);
}

void DecoderWorld::SetDecoderSetting(const proto::DecoderSetting& setting) {
  SetSetting(kDecoderSettingType, setting.SerializeAsString());
}

// Settings go in under one fixed owner and user, so setting a type again concerns the same entry.
void DecoderWorld::SetSetting(SettingType type, const std::string& value) {
  setting_manager_.EnrollSetting(kOwner, kUser, type, value);
}

void DecoderWorld::AddData(const std::string& data_id, int32_t data_type,
                           const std::string& bytes) {
  data_manager_.AddData(data_id, DataEnrollment(static_cast<DataType>(data_type), ChunkOf(bytes)));
}

// Writes the complete list given, not an addition to it; the callers keep the growing vectors.
void DecoderWorld::SetDataIds(SettingType type, const std::vector<std::string>& ids) {
  proto::DataIdList list;
  for (const std::string& id : ids) list.add_data_id(id);
  SetSetting(type, list.SerializeAsString());
}

}  // namespace i18n_input::engine::hmm::testing
