// Writes the fuzzers' seed inputs from the test fixtures:
//
//   fuzz_seeds DIR     writes DIR/data/*.bin (data fuzzer) and DIR/engine/*.bin (engine fuzzer)
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/log_sink.h"
#include "config/setting_type.h"
#include "dictionary/static_dictionary_builder.h"
#include "engine/hmm_engine_interface.h"
#include "fuzz/data_fuzzer_input.h"
#include "fuzz/engine_fuzzer_input.h"
#include "proto/data.pb.h"
#include "storage/memory_chunk.h"
#include "storage/persister.h"
#include "tests/model/small_models.h"
#include "tests/support/decoder_fixtures.h"
#include "tests/support/engine_fixtures.h"
#include "token/dictionary/direct_token_dictionary_builder.h"
#include "token/dictionary/simple_mapping_token_dictionary_builder.h"
#include "tools/data/typed_item_writer.h"
#include "tools/dictionary/single_trie_dictionary_writer.h"
#include "tools/token/forward_token_dictionary_writer.h"
#include "tools/token/token_expander_writer.h"
#include "user/user_dictionary.h"

namespace i18n_input::engine::fuzz {
namespace {

namespace fs = std::filesystem;
using hmm::DataType;
using hmm::testing::LanguageFixture;
namespace proto = hmm::proto;

// The stream is tested once, at the end: a failed open leaves it in a failed state and the write
// then does nothing, so the one test covers both. An existing file is replaced, not appended to.
bool WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// A data fuzzer input: the type, a plan whose first argument after the token category is the
// probe text, and the item.
std::string DataSeed(DataType type, const std::string& probe, const std::string& item) {
  // The plan starts as zeros, and what the probe doesn't cover stays zero, the token category in
  // byte 0 included. For the probe "ab" the plan is 0, 2, 'a', 'b', then zeros up to kPlanSize.
  std::string plan(kPlanSize, '\0');
  // Two bytes of the plan are taken before the text, by the category and the length. The cut
  // counts bytes, so a long probe may end inside a UTF-8 character.
  const size_t length = std::min(probe.size(), kPlanSize - 2);
  plan[1] = static_cast<char>(length);
  // Replaces exactly as many bytes as it inserts, so the plan keeps its size and the item starts
  // at offset 1 + kPlanSize whatever the probe is.
  plan.replace(2, length, probe.substr(0, length));
  return std::string(1, static_cast<char>(type)) + plan + item;
}

// A user dictionary file of the class holding a few learnt words.
std::string UserDictionaryFile(const char* class_name) {
  // The class is looked up by name in the registry, so one function serves both user dictionary
  // classes. An unknown name, a failed creation or a failed save gives an empty string.
  std::unique_ptr<hmm::UserDictionary> dictionary =
      hmm::UserDictionaryRegisterer::Create(class_name);
  if (dictionary == nullptr || !dictionary->CreateEmpty(0)) return {};
  // Held over the edits and the save below. It is declared after the dictionary, so it is released
  // before the dictionary is destroyed.
  const MutexLock lock(dictionary->mutex());
  dictionary->InsertOrUpdate("ni", "你", 3, true, true, false, 1);
  dictionary->InsertOrUpdate("nihao", "你好", 2, true, true, false, 1);
  // The second value under the key "nihao", so the file has a key with more than one word. Its
  // flags and last argument differ from those of the first.
  dictionary->InsertOrUpdate("nihao", "拟好", 1, false, false, false, 2);
  dictionary->AddCount("the", "the", 4, true, false, 0);
  // Takes out a word inserted above, so the dictionary is saved after a removal and not only after
  // insertions. The two words of "nihao" and "the" are the ones not removed.
  dictionary->Remove("ni", "你");
  MemoryChunk target;
  MemoryChunkStoragePersister persister(&target);
  if (!dictionary->Save(&persister)) return {};
  // The persister writes into `target`, so it is closed before the bytes are copied out.
  persister.Close();
  return std::string(target.data(), target.size());
}

std::vector<hmm::SingleTrieEntry> SingleTrieWords() {
  // Two entries share the key "ab", one with a value equal to its key and one with a longer value,
  // so a lookup of the probe "ab" has both forms to deal with.
  return {{"ab", "ab", 3, ""}, {"ab", "abc", 5, "x"}, {"b", "bee", 1, ""}, {"", "cab", 2, ""}};
}

// The expander type comes in as a plain number and is cast to the enum unchecked, so callers must
// pass a value that the enum has. Category and language are the same for the three expander seeds.
proto::TokenExpanderMetaData ExpanderMetadata(int32_t type) {
  proto::TokenExpanderMetaData metadata;
  metadata.set_type(static_cast<proto::TokenExpanderMetaData::ExpanderType>(type));
  metadata.set_category(-1);
  metadata.set_language(hmm::kAnyLanguage);
  return metadata;
}

// Works for any object whose const Save takes a persister and returns whether it succeeded. A
// failed save gives an empty string, the same result as the callers use for a failed build.
std::string SavedImage(const auto& object) {
  MemoryChunk target;
  MemoryChunkStoragePersister persister(&target);
  if (!object.Save(&persister)) return {};
  persister.Close();
  return std::string(target.data(), target.size());
}

// A token dictionary item of the kind that the builder makes, over the letters a to f.
template <typename Builder>
std::string BuiltTokenItem() {
  // Six single-letter tokens, which is why the seeds made from this item can use the probe "abc":
  // each of its letters is a token here.
  std::vector<hmm::TokenDictionaryBuilderInterface::Entry> entries;
  for (char c = 'a'; c <= 'f'; ++c) entries.push_back({std::string(1, c), 0, 0, {}});
  hmm::TokenDictionaryBuilderInterface::Options options;
  options.language = hmm::testing::kLatinLanguage;
  std::unique_ptr<hmm::TokenDictionaryInterface> built = Builder().Build(options, &entries);
  // The type name is asked of the built object instead of being passed in, so the name in the item
  // always belongs to the class that the builder really made.
  return built == nullptr ? std::string()
                          : hmm::TypedItemBytes(built->GetTypeName(), SavedImage(*built));
}

std::string ForwardTokenItem() {
  hmm::ForwardTokenDictionaryContents contents;
  contents.metadata.set_category(3);
  contents.metadata.set_language(hmm::kDevanagariLanguage);
  contents.metadata.set_has_token_scores(true);
  contents.metadata.set_special_token_text("%");
  // The category is packed into each token id beside a small number, so it has to be the same 3
  // that the metadata above declares.
  const uint32_t category = hmm::CategoryBits(3);
  // "ab" appears twice with different ids and scores, so one text leads to two tokens. "%" is the
  // special token text set in the metadata, and the probe "ab%" uses both.
  contents.tokens = {{"c", 70 | category, 0, 1},
                     {"ab", 71 | category, 0, 2},
                     {"ab", 72 | category, 51, 3},
                     {"%", 73 | category, 0, 1}};
  // The length is given because the first byte is zero: built from the literal alone, the string
  // would end there and be empty. The three costs are 0, 51 and 255.
  contents.prefix_costs = std::string("\x00\x33\xff", 3);
  return hmm::TypedItemBytes("ForwardTokenDictionary", hmm::ForwardTokenDictionaryImage(contents));
}

// A static dictionary over a double-array key trie.
std::string DoubleArrayDictionary() {
  // "ab" is a prefix of "abc" and "b" of "ba", so the key trie holds keys that end on the way to
  // longer ones. Each value is its key plus "!", so a key can't be mistaken for its value.
  static const char* const kWords[][2] = {
      {"ab", "ab!"}, {"abc", "abc!"}, {"b", "b!"}, {"ba", "ba!"}};
  std::vector<hmm::DictionaryBuilderInterface::Entry> entries;
  for (const auto& [key, value] : kWords) {
    hmm::DictionaryBuilderInterface::Entry& entry = entries.emplace_back();
    entry.key = key;
    entry.value = value;
    entry.payload = MemoryChunk();
    // Each entry carries a payload of one byte. The byte is written only if the chunk could be
    // resized; otherwise the payload stays as constructed.
    if (entry.payload.Resize(1)) entry.payload.mutable_data()[0] = 7;
  }
  hmm::DictionaryBuilderInterface::Options options;
  // Keys and values use different trie types. The key trie is the one this seed is for.
  options.key_trie_options.trie_type = "DATrie";
  options.value_trie_options.trie_type = "MarisaTrie";
  std::unique_ptr<hmm::DictionaryInterface> built =
      hmm::StaticDictionaryBuilder().Build(options, &entries);
  return built == nullptr ? std::string() : SavedImage(*built);
}

// A seed ready to be written. The name becomes the file name without its extension, so it must be
// unique within its folder: a second seed of the same name would overwrite the first.
struct Seed {
  std::string name;
  std::string bytes;
};

std::vector<Seed> DataSeeds() {
  std::vector<Seed> seeds;
  for (const LanguageFixture& fixture :
       {hmm::testing::PinyinFixture(), hmm::testing::LatinFixture(),
        hmm::testing::KoreanFixture()}) {
    // Probes come from the first word of the fixture itself, so a lookup has something to find:
    // its key for the dictionary, its first token for the token dictionary and its text for the
    // language model.
    const std::string probe = fixture.KeyOf(fixture.words.front().tokens);
    seeds.push_back({fixture.name + "_dictionary", DataSeed(proto::DataInfo::STATIC_DICTIONARY,
                                                            probe, fixture.dictionary_image)});
    seeds.push_back({fixture.name + "_tokens", DataSeed(proto::DataInfo::TOKEN_DICTIONARY,
                                                        fixture.words.front().tokens.front(),
                                                        fixture.token_dictionary_item)});
    seeds.push_back(
        {fixture.name + "_lm", DataSeed(proto::DataInfo::ARRAY_BIGRAM_MODEL,
                                        fixture.words.front().text, fixture.language_model_image)});
  }
  // The same image as in the Latin dictionary seed, given under another data type. Only the type
  // byte and the probe set the two inputs apart.
  const std::string latin_words = hmm::testing::LatinFixture().dictionary_image;
  seeds.push_back(
      {"latin_dictionary_without_category",
       DataSeed(proto::DataInfo::STATIC_DICTIONARY_WITHOUT_CATEGORY, "he", latin_words)});
  seeds.push_back(
      {"single_trie_dictionary", DataSeed(proto::DataInfo::SINGLE_TRIE_STATIC_DICTIONARY, "ab",
                                          hmm::SingleTrieDictionaryImage(SingleTrieWords(), {}))});
  // The same words as in the seed before, written with all three of these options on, so the two
  // seeds differ in layout and not in content.
  hmm::SingleTrieImageOptions compacted;
  compacted.compacted = true;
  compacted.fingerprints = true;
  compacted.identity_entries = true;
  seeds.push_back({"single_trie_dictionary_compacted",
                   DataSeed(proto::DataInfo::SINGLE_TRIE_STATIC_DICTIONARY, "ab",
                            hmm::SingleTrieDictionaryImage(SingleTrieWords(), compacted))});
  // The values are UTF-8 written as byte escapes, three bytes to a character. Both the first key
  // and the first value are prefixes of the second ones.
  const std::vector<hmm::SingleTrieEntry> devanagari = {{"ka", "\xe0\xa4\x95", 2, ""},
                                                        {"kaa", "\xe0\xa4\x95\xe0\xa4\xbe", 4, ""}};
  seeds.push_back(
      {"encoded_single_trie_dictionary",
       DataSeed(proto::DataInfo::ENCODED_SINGLE_TRIE_STATIC_DICTIONARY, "ka",
                hmm::EncodedSingleTrieDictionaryImage(devanagari, {}, hmm::kDevanagariLanguage))});
  // The class name does two jobs: it selects the registered class that makes the file, and it
  // names the seed.
  for (DataType type : {proto::DataInfo::DOUBLE_TRIE_USER_DICTIONARY,
                        proto::DataInfo::SINGLE_TRIE_USER_DICTIONARY}) {
    const bool double_trie = type == proto::DataInfo::DOUBLE_TRIE_USER_DICTIONARY;
    const char* class_name = double_trie ? hmm::DoubleTrieUserDictionary::kClassName
                                         : hmm::SingleTrieUserDictionary::kClassName;
    seeds.push_back(
        {std::string(class_name), DataSeed(type, "ni", UserDictionaryFile(class_name))});
  }
  seeds.push_back(
      {"trie_token_expander",
       DataSeed(proto::DataInfo::TOKEN_EXPANDER, "",
                hmm::TypedItemBytes(
                    "TrieTokenExpander",
                    hmm::TrieTokenExpanderImage(ExpanderMetadata(1),
                                                {{127, {{10, 0}}}, {300, {{11, 1}, {12, 9}}}})))});
  seeds.push_back(
      {"in_memory_token_expander",
       DataSeed(proto::DataInfo::TOKEN_EXPANDER, "",
                hmm::TypedItemBytes(
                    "InMemoryTokenExpander",
                    hmm::InMemoryTokenExpanderImage(
                        ExpanderMetadata(1), {{5, {{6, -1.0f}, {7, -2.0f}}}, {9, {{9, 0.0f}}}})))});
  // Three keys with a start position each, into four expansions that have a score each. Read as
  // offsets, the starts give 100 and 101 to key 10, 102 to key 20 and 103 to key 30.
  hmm::DirectMappingTables tables;
  tables.key_ids = {10, 20, 30};
  tables.start_positions = {0, 2, 3};
  tables.expansions = {100, 101, 102, 103};
  tables.scores = {0, 1, 2, 3};
  seeds.push_back({"direct_mapping_token_expander",
                   DataSeed(proto::DataInfo::TOKEN_EXPANDER, "",
                            hmm::TypedItemBytes("DirectMappingTokenExpander",
                                                hmm::DirectMappingTokenExpanderImage(
                                                    ExpanderMetadata(2), tables)))});
  seeds.push_back({"composed_model", DataSeed(proto::DataInfo::COMPOSED_NGRAM_MODEL, "cat",
                                              hmm::testing::SmallComposedImage())});
  seeds.push_back({"direct_tokens", DataSeed(proto::DataInfo::TOKEN_DICTIONARY, "abc",
                                             BuiltTokenItem<hmm::DirectTokenDictionaryBuilder>())});
  seeds.push_back({"simple_mapping_tokens",
                   DataSeed(proto::DataInfo::TOKEN_DICTIONARY, "abc",
                            BuiltTokenItem<hmm::SimpleMappingTokenDictionaryBuilder>())});
  seeds.push_back(
      {"forward_tokens", DataSeed(proto::DataInfo::TOKEN_DICTIONARY, "ab%", ForwardTokenItem())});
  seeds.push_back({"double_array_dictionary",
                   DataSeed(proto::DataInfo::STATIC_DICTIONARY, "ab", DoubleArrayDictionary())});
  // Unlike the composed model above, which is a ready image, this one is put together here from a
  // base and one part. Both are prefixed with their type names, and the part is a class model.
  seeds.push_back({"composed_class_model",
                   DataSeed(proto::DataInfo::COMPOSED_NGRAM_MODEL, "cat",
                            hmm::WriteComposedModel(
                                hmm::WithTypeName("BigramModel", hmm::testing::ComposedBaseImage()),
                                {hmm::testing::NamesPart(hmm::WithTypeName(
                                    "ClassNGramModel", hmm::testing::SmallClassImage()))}))});
  seeds.push_back({"twiddler", DataSeed(proto::DataInfo::TWIDDLER, "", "twiddle")});
  return seeds;
}

// Writes an engine fuzzer input call by call.
class EngineSeed {
 public:
  // Starts with the script and every setting that the world enrols for the default user and
  // the first user.
  EngineSeed(Script script, hmm::testing::EngineWorld& world) : script_(script) {
    bytes_.push_back(static_cast<char>(script));
    // The records are gathered apart because their count goes before them and is known only after
    // the loops.
    std::string records;
    int count = 0;
    const std::string users[] = {hmm::kDefaultUserId, hmm::testing::EngineWorld::kUser};
    // The index into `users` is also the user byte of the record, so the order of that array must
    // follow the format: 0 the default user, 1 the first user. The second user gets no records.
    for (uint8_t user = 0; user < 2; ++user) {
      for (hmm::SettingType type = hmm::kFirstSchemeSettingType;
           type <= hmm::kLastSchemeSettingType; ++type) {
        // Checked before the read below, which uses the returned setting without a test.
        if (!world.setting_manager().HasSetting(hmm::testing::EngineWorld::kOwner, users[user],
                                                type)) {
          continue;
        }
        const std::string value =
            world.setting_manager()
                .GetSetting(hmm::testing::EngineWorld::kOwner, users[user], type)
                ->value();
        records += Record(type, user, value);
        ++count;
      }
    }
    // The count has a single byte, so the two users together may have at most 255 settings.
    bytes_.push_back(static_cast<char>(count));
    bytes_ += records;
  }

  // One key call per key of `keys` (keys of the script, or raw keys).
  EngineSeed& Type(const std::vector<std::string>& keys) {
    // The zero after the call stands for one alternative: one key and its score follow, then the
    // input type. In the Latin script the key "h" becomes the bytes 0, 0, 7, 0, 0.
    for (const std::string& key : keys) Call(EngineCall::kAppend, {0}).Key(key).Bytes({0, 0});
    return *this;
  }
  // Writes the position of the call in EngineCall, so reordering that enum changes what existing
  // seed files mean. Arguments may be passed here or chained on with Key and Bytes, in the order
  // of the format.
  EngineSeed& Call(EngineCall call, std::vector<uint8_t> arguments = {}) {
    bytes_.push_back(static_cast<char>(call));
    return Bytes(arguments);
  }
  EngineSeed& Bytes(const std::vector<uint8_t>& bytes) {
    for (uint8_t byte : bytes) bytes_.push_back(static_cast<char>(byte));
    return *this;
  }
  // A key of the script is written as its index, which must stay below kRawKey. Any other string
  // becomes a raw key: "ab" gives 0x82, 'a', 'b'. The format allows raw keys of up to 7 bytes.
  EngineSeed& Key(const std::string& key) {
    const std::vector<std::string>& keys = ScriptKeys(script_);
    for (size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == key) return Bytes({static_cast<uint8_t>(i)});
    }
    bytes_.push_back(static_cast<char>(kRawKey + key.size()));
    bytes_ += key;
    return *this;
  }
  // An accessor call on the tokens and the value.
  EngineSeed& Accessor(uint8_t operation, const std::vector<std::string>& tokens,
                       const std::string& value, uint8_t count) {
    Call(EngineCall::kAccessor, {operation, static_cast<uint8_t>(tokens.size())});
    for (const std::string& token : tokens) Key(token);
    // The length is that of the UTF-8 bytes, not of the characters, and has one byte: "你好" is
    // written with length 6.
    bytes_.push_back(static_cast<char>(value.size()));
    bytes_ += value;
    return Bytes({count});
  }
  std::string bytes() const { return bytes_; }

 private:
  // The type is stored relative to the first scheme setting type, so that it fits a byte. The
  // length goes low byte first, the reverse of FuzzInput::U32: 300 is written as 0x2c, 0x01.
  // Values must be shorter than 65536 bytes.
  static std::string Record(hmm::SettingType type, uint8_t user, const std::string& value) {
    std::string record;
    record.push_back(static_cast<char>(type - hmm::kFirstSchemeSettingType));
    record.push_back(static_cast<char>(user));
    record.push_back(static_cast<char>(value.size() & 0xff));
    record.push_back(static_cast<char>(value.size() >> 8));
    return record + value;
  }

  // Selects the key table that Key searches, so it must match the script byte at the head of the
  // input.
  Script script_;
  std::string bytes_;
};

// Whole characters of UTF-8 text.
std::vector<std::string> Characters(const std::string& text) {
  std::vector<std::string> characters;
  for (size_t i = 0; i < text.size();) {
    size_t length = 1;
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte tells the length, tested from the largest bound down because a four-byte lead
    // also passes the lower tests. ASCII and stray continuation bytes count as one. At a cut-off
    // end, substr returns what is left and the loop stops.
    if (lead >= 0xf0) {
      length = 4;
    } else if (lead >= 0xe0) {
      length = 3;
    } else if (lead >= 0xc0) {
      length = 2;
    }
    characters.push_back(text.substr(i, length));
    i += length;
  }
  return characters;
}

// From vertex 0 to the default vertex, in the encoding of the engine fuzzer input.
constexpr uint8_t kWholeRange[] = {0, kDefaultVertices};

std::vector<Seed> EngineSeeds() {
  // What differs between the scripts. The world is held as a function, so it is built only when
  // its turn comes in the loop below.
  struct World {
    Script script;
    hmm::testing::EngineWorld (*make)();
    // For Latin this is deliberately not the same as `word`: "hellp" is typed where the word is
    // "hello".
    std::string typed;  // the keys of a word or two
    std::string word;
  };
  const World worlds[] = {
      {kPinyinScript, &hmm::testing::PinyinEngineWorld, "nihaozhongguo", "你好"},
      {kLatinScript, &hmm::testing::LatinEngineWorld, "hellp world", "hello"},
      {kKoreanScript, &hmm::testing::KoreanEngineWorld, "ㅎㅏㄴㄱㅜㄱ ㅅㅏㄹㅏㅁ", "한국"},
  };
  const std::vector<uint8_t> whole(std::begin(kWholeRange), std::end(kWholeRange));
  std::vector<Seed> seeds;
  for (const World& world_of : worlds) {
    // One world serves the three seeds of its script. The seeds only read its settings and record
    // calls as bytes; no call is run here.
    hmm::testing::EngineWorld world = world_of.make();
    const std::vector<std::string> keys = Characters(world_of.typed);
    // Half of the keys, rounded down: 6 of 13 for pinyin ("nihaoz"), 5 of 11 for Latin ("hellp")
    // and 6 of 12 for Korean, which are the jamo of its first word.
    const std::vector<std::string> first(keys.begin(), keys.begin() + keys.size() / 2);
    const std::string name = world.fixture().name;

    EngineSeed typing(world_of.script, world);
    // The keys come first so that there is a composition to read and convert. The first conversion
    // call takes the whole range, then 1 to select and index 0; the mask 0x3 names the first two
    // tokens.
    typing.Type(keys)
        .Call(EngineCall::kReadComposition)
        .Call(EngineCall::kConversion, {0, kDefaultVertices, 1, 0})
        .Call(EngineCall::kPredictions)
        .Call(EngineCall::kTokenCandidates, {0, kDefaultVertices, 1, 0})
        .Call(EngineCall::kSelectTokens, {0x3})
        .Call(EngineCall::kUnconvert, whole)
        .Call(EngineCall::kDelete, {2, kDefaultVertices})
        .Call(EngineCall::kSeparator, {0, 1})
        .Call(EngineCall::kConversion, {0, kDefaultVertices, 3, 1})
        .Call(EngineCall::kSelectRange, whole)
        .Call(EngineCall::kReadComposition);
    seeds.push_back({name + "_typing", typing.bytes()});

    EngineSeed learning(world_of.script, world);
    // The index given to kWithdrawData is the number of the world's own data ids, one past the
    // last of them, and the 1 after it asks for enrolling again. The switch then goes to user 2,
    // for whom the head holds no settings.
    learning.Accessor(0, first, world_of.word, 5)
        .Accessor(2, {}, world_of.word, 2)
        .Accessor(10, {}, "", 0)
        .Accessor(11, {}, "", 1)
        .Call(EngineCall::kRefreshEngine)
        .Type(first)
        .Call(EngineCall::kConversion, {0, kDefaultVertices, 1, 0})
        .Accessor(8, first, world_of.word, 0)
        .Accessor(12, {}, "", 1)
        .Call(EngineCall::kWithdrawData, {static_cast<uint8_t>(world.data_ids().size()), 1})
        .Call(EngineCall::kSwitchEngineUser, {2})
        .Type(first)
        .Call(EngineCall::kReadComposition)
        .Accessor(14, {}, "", 3);
    seeds.push_back({name + "_learning", learning.bytes()});

    EngineSeed editing(world_of.script, world);
    // The added edge runs from vertex 1 to the default vertex with the last key, a zero score and
    // input type 0. Further on, the first half is typed again between the suspend and resume
    // calls, and all the keys once more after the reset.
    editing.Type(first)
        .Call(EngineCall::kAddInputEdge, {1, kDefaultVertices})
        .Key(keys.back())
        .Bytes({0, 0})
        .Call(EngineCall::kBulkInput, {0, 1})
        .Key(keys.front())
        .Bytes({0})
        .Key(keys.back())
        .Bytes({0, 0, 0, kDefaultVertices, kDefaultVertices})
        .Call(EngineCall::kSuspendDecoding)
        .Type(first)
        .Call(EngineCall::kResumeDecoding)
        .Call(EngineCall::kConversion, {0, kDefaultVertices, 2, 0})
        .Call(EngineCall::kReset)
        .Type(keys)
        .Call(EngineCall::kReadComposition);
    seeds.push_back({name + "_editing", editing.bytes()});
  }
  return seeds;
}

// Goes on after a failure, so one run writes every seed it can. The result is true only if the
// folder could be made and each seed had bytes and was written.
bool WriteSeeds(const fs::path& folder, const std::vector<Seed>& seeds) {
  std::error_code error;
  // Makes missing parents too, and a folder that already exists is no error. The error code
  // overload is used so that a failure is returned and not thrown.
  fs::create_directories(folder, error);
  bool ok = !error;
  for (const Seed& seed : seeds) {
    if (seed.bytes.empty()) {
      std::fprintf(stderr, "fuzz_seeds: no bytes for %s\n", seed.name.c_str());
      ok = false;
      continue;
    }
    // The write stands on the left of the &&, so it runs even when an earlier seed has already
    // failed.
    ok = WriteFile(folder / (seed.name + ".bin"), seed.bytes) && ok;
  }
  return ok;
}

}  // namespace
}  // namespace i18n_input::engine::fuzz

int main(int argc, char** argv) {
  namespace fuzz = i18n_input::engine::fuzz;
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
    return 2;
  }
  // Needs a name: an unnamed temporary would be destroyed at the end of this statement, not at the
  // end of main.
  const i18n_input::engine::ScopedLogCapture quiet;
  const std::filesystem::path root(argv[1]);
  // Both results are stored before they are combined, so the engine seeds are written even if the
  // data seeds failed. The exit code is 1 if either failed, and 2 is kept for wrong usage.
  const bool data = fuzz::WriteSeeds(root / "data", fuzz::DataSeeds());
  const bool engine = fuzz::WriteSeeds(root / "engine", fuzz::EngineSeeds());
  return data && engine ? 0 : 1;
}
