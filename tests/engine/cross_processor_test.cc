// Images and user dictionaries written on one processor load on another and decode alike.
//
// A run writes the fixtures' images, a user dictionary file of each class and a digest of what
// they give (the user dictionaries' entries and the candidates of typed inputs) into a folder
// named for its processor; the candidates come from the decoders wired as the engine wires them
// and from engines that a factory creates. Then it reads every processor's folder found beside its
// own and expects the same bytes, the same digest from its own decoding of those files, and the
// same digest as the other processor computed. scripts/test-arm64 lets the x86-64 and arm64 runs
// share one folder through KEYLATTICE_CROSS_PROCESSOR_DIR; without it a run checks its own files
// read back.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "config/setting_type.h"
#include "data/typed_item.h"
#include "engine/hmm_engine_interface.h"
#include "gtest/gtest.h"
#include "proto/data.pb.h"
#include "proto/setting.pb.h"
#include "storage/memory_chunk.h"
#include "storage/persister.h"
#include "tests/engine/lists_pipeline.h"
#include "tests/support/decoder_fixtures.h"
#include "tests/support/engine_fixtures.h"
#include "tests/support/test_files.h"
#include "user/user_dictionary.h"
#include "user/user_dictionary_clock.h"

namespace i18n_input::engine::hmm::testing {
namespace {

using ::i18n_input::engine::testing::ReadFileBytes;
using ::i18n_input::engine::testing::ScopedTempDir;

#if defined(__aarch64__)
constexpr char kProcessor[] = "aarch64";
#elif defined(__x86_64__)
constexpr char kProcessor[] = "x86_64";
#else
constexpr char kProcessor[] = "other";
#endif

constexpr char kDigestFile[] = "digest.txt";
// The day on which the user dictionaries learn and are read, so that both runs date alike.
constexpr int64_t kDay = 20000;

// File name -> bytes.
using Files = std::map<std::string, std::string>;

MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  if (!bytes.empty() && chunk.Resize(bytes.size())) {
    std::copy(bytes.begin(), bytes.end(), chunk.mutable_data());
  }
  return chunk;
}

std::string Hex(float value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%a", static_cast<double>(value));
  return text;
}

// The keys of one typed input: one character a position.
std::vector<std::string> Keys(const std::string& typed) {
  std::vector<std::string> keys;
  SplitUTF8Chars(typed.data(), static_cast<int32_t>(typed.size()), &keys);
  return keys;
}

struct World {
  std::string name;
  LanguageFixture (*make)();
  std::string token_decoder;
  std::vector<std::string> inputs;
  bool with_user_dictionaries = false;
};

const std::vector<World>& Worlds() {
  static const std::vector<World> worlds = {
      {"pinyin",
       [] { return PinyinFixture(); },
       "TokenDecoder",
       {"nihao", "nihaozhongguoren", "zhongguorenmen", "renmen"}},
      {"latin",
       [] { return LatinFixture(); },
       "BFSTokenDecoder",
       {"hello", "helm", "hero", "thehelp", "worldword"},
       true},
      {"korean",
       [] { return KoreanFixture(/*reversed_keystrokes=*/true); },
       "TokenDecoder",
       {"ㅎㅏㄴㄱㅜㄱ", "ㅅㅏㄹㅏㅁ", "ㅎㅏㄴㅏ"}},
  };
  return worlds;
}

// The engine of each script as a client gets it from the factory, over fixtures of its own.
struct EngineScript {
  std::string name;
  LanguageFixture (*make)();
  proto::DecoderSetting (*setting)();
  std::vector<std::string> inputs;
};

const std::vector<EngineScript>& EngineScripts() {
  static const std::vector<EngineScript> scripts = {
      {"engine_pinyin",
       [] { return PinyinFixture(); },
       &PinyinEngineSetting,
       {"nihaozhongguo", "zhongguorenmen"}},
      {"engine_latin",
       [] { return LatinDirectFixture(WordKeyOrder::kReadingOrder); },
       &LatinEngineSetting,
       {"hello", "thehelp", "wor"}},
      {"engine_korean",
       [] { return KoreanFixture(/*reversed_keystrokes=*/true, WordKeyOrder::kReadingOrder); },
       &KoreanEngineSetting,
       {"ㅎㅏㄴㄱㅜㄱ", "ㅅㅏㄹㅏㅁ"}},
  };
  return scripts;
}

struct UserDictionaryFile {
  const char* file;
  const char* class_name;
  int32_t data_type;
};

constexpr UserDictionaryFile kUserDictionaries[] = {
    {"user_double_trie.dict", DoubleTrieUserDictionary::kClassName,
     proto::DataInfo::DOUBLE_TRIE_USER_DICTIONARY},
    {"user_single_trie.dict", SingleTrieUserDictionary::kClassName,
     proto::DataInfo::SINGLE_TRIE_USER_DICTIONARY},
};

// A user dictionary of the class that has learnt Latin words in several ways, as its file.
std::string LearntUserDictionary(const char* class_name, const LanguageFixture& latin) {
  std::unique_ptr<UserDictionary> user = UserDictionaryRegisterer::Create(class_name);
  if (user == nullptr || !user->CreateEmpty(0)) return "";
  const auto key = [&](const std::string& word) { return latin.KeyOf(Keys(word)); };
  bool learnt = user->AddCount(key("helm"), "helm", 5, true, false, 0) &&
                user->AddCount(key("hero"), "hero", 3, true, false, 0) &&
                user->AddCount(key("hero"), "hero", 2, true, false, 0) &&
                user->InsertOrUpdate(key("hello"), "hello", 2, false, true, true, 1) &&
                user->InsertOrUpdate(key("held"), "Held", 1, true, false, false, 2) &&
                user->AddCount(key("helm"), "hélm", 1, false, false, 0) &&
                user->AddCount(key("word"), "word", 4, true, false, 0) &&
                user->Remove(key("word"), "word");
  user->SetLastSyncTime(kDay * user_dictionary::kSecondsPerDay + 12345);
  MemoryChunk image;
  MemoryChunkStoragePersister writer(&image);
  if (!learnt || !user->Save(&writer) || !writer.Close()) return "";
  return std::string(image.data(), image.size());
}

std::string FileName(const std::string& world, const std::string& item) {
  return world + "." + item;
}

// Everything that a run writes, built from scratch.
Files WrittenFiles() {
  Files files;
  for (const World& world : Worlds()) {
    const LanguageFixture fixture = world.make();
    files[FileName(world.name, "tokens")] = fixture.token_dictionary_item;
    files[FileName(world.name, "words")] = fixture.dictionary_image;
    files[FileName(world.name, "lm")] = fixture.language_model_image;
    if (world.with_user_dictionaries) {
      for (const UserDictionaryFile& user : kUserDictionaries) {
        files[user.file] = LearntUserDictionary(user.class_name, fixture);
      }
    }
  }
  for (const EngineScript& script : EngineScripts()) {
    const LanguageFixture fixture = script.make();
    files[FileName(script.name, "tokens")] = fixture.token_dictionary_item;
    files[FileName(script.name, "words")] = fixture.dictionary_image;
    files[FileName(script.name, "lm")] = fixture.language_model_image;
  }
  return files;
}

// The entries of a user dictionary file, as loaded, one a line.
void DigestUserDictionary(const UserDictionaryFile& stored, const std::string& bytes,
                          std::string* digest) {
  *digest += std::string("user dictionary ") + stored.file + "\n";
  std::unique_ptr<UserDictionary> user = UserDictionaryRegisterer::Create(stored.class_name);
  if (user == nullptr || user->Load(ChunkOf(bytes)) == 0) {
    *digest += "  does not load\n";
    return;
  }
  *digest += "  total " + std::to_string(user->GetTotalCount()) + " synced " +
             std::to_string(user->GetLastSyncTime()) + "\n";
  std::unique_ptr<UserDictionary::EntryIterator> it = user->NewEntryIterator();
  for (; it != nullptr && !it->Done(); it->Next()) {
    UserDictionary::CompactionEntry entry;
    if (!it->Get(&entry)) continue;
    const UserDictionary::PayloadFields& f = entry.fields;
    *digest += "  " + entry.value + " count " + std::to_string(f.count) + " modified " +
               std::to_string(f.modified) + " canonical " + std::to_string(f.canonical) +
               " value_key " + std::to_string(f.value_key) + " day " + std::to_string(f.day) +
               " kind " + std::to_string(f.kind) + "\n";
  }
}

// The fixture with its images taken from `files`; its token dictionary loaded from them.
LanguageFixture FixtureFrom(const std::string& name, LanguageFixture (*make)(),
                            const Files& files) {
  LanguageFixture fixture = make();
  fixture.token_dictionary_item = files.at(FileName(name, "tokens"));
  fixture.dictionary_image = files.at(FileName(name, "words"));
  fixture.language_model_image = files.at(FileName(name, "lm"));
  fixture.token_dictionary = LoadTypedItem(
      ChunkOf(fixture.token_dictionary_item),
      [](const std::string& name) { return TokenDictionaryRegisterer::CreateByName(name); });
  return fixture;
}

// The user dictionaries join the generation model beside the fixture's dictionary.
void EnrollUserDictionaries(const LanguageFixture& fixture, const Files& files,
                            DecoderWorld* world) {
  proto::DictionaryDataSetting members;
  proto::DictionaryDataSetting::Item* main = members.add_item();
  main->set_kind(proto::DictionaryDataSetting::Item::MAIN_DICTIONARY);
  main->set_data_id(fixture.dictionary_id());
  for (const UserDictionaryFile& user : kUserDictionaries) {
    world->data_manager().AddData(user.file, DataEnrollment(static_cast<DataType>(user.data_type),
                                                            ChunkOf(files.at(user.file))));
    proto::DictionaryDataSetting::Item* item = members.add_item();
    item->set_kind(proto::DictionaryDataSetting::Item::USER_DICTIONARY);
    item->set_data_id(user.file);
  }
  world->SetSetting(kDictionaryDataSettingType, members.SerializeAsString());
}

// The candidates and composition of every input of the world, one a line, scores in hex.
void DigestCandidates(const World& world, const Files& files, std::string* digest) {
  const LanguageFixture fixture = FixtureFrom(world.name, world.make, files);
  if (fixture.token_dictionary == nullptr) {
    *digest += world.name + " token dictionary does not load\n";
    return;
  }
  for (const std::string& typed : world.inputs) {
    DecoderWorld decoder_world;
    decoder_world.Enroll(fixture);
    if (world.with_user_dictionaries) EnrollUserDictionaries(fixture, files, &decoder_world);
    ListsPipeline pipeline(fixture, &decoder_world, PinyinListSetting(), world.token_decoder);
    int last = 0;
    for (const std::string& key : Keys(typed)) last = pipeline.Type({key});
    *digest += world.name + " " + typed + "\n  composition";
    for (const std::string& text : pipeline.CompositionTexts()) *digest += " " + text;
    *digest += "\n";
    CandidateList& list = pipeline.candidates();
    if (!list.Fill({0, last})) {
      *digest += "  no candidates\n";
      continue;
    }
    for (int i = 0; i < list.GetCandidateCount(); ++i) {
      const Range range = list.GetCandidateRange(i);
      *digest += "  " + list.GetCandidateString(i) + " " + std::to_string(range.start) + "-" +
                 std::to_string(range.end) + " type " + std::to_string(list.GetCandidateType(i)) +
                 " rank " + Hex(list.GetCandidateRankingScore(i)) + " edge " +
                 Hex(list.GetCandidateEdgeScore(i)) + " channel " +
                 Hex(list.GetCandidateChannelScore(i)) + "\n";
    }
  }
}

// The engine's conversion candidates after each input, typed into an engine of its own.
void DigestEngine(const EngineScript& script, const Files& files, std::string* digest) {
  EngineWorld world(FixtureFrom(script.name, script.make, files), script.setting());
  for (const std::string& typed : script.inputs) {
    std::unique_ptr<HmmEngineInterface> engine = world.CreateEngine();
    *digest += script.name + " " + typed + "\n";
    if (engine == nullptr || TypeKeys(*engine, typed) < 0 ||
        !engine->FillCandidateList({0, HmmEngineInterface::kDefaultVertex})) {
      *digest += "  no candidates\n";
      continue;
    }
    *digest += "  composition " + Composition(*engine) + "\n";
    for (int32_t i = 0; i < engine->GetCandidateCount(); ++i) {
      *digest += "  " + engine->GetCandidateString(i) + " rank " +
                 Hex(engine->GetCandidateRankingScore(i)) + " edge " +
                 Hex(engine->GetCandidateEdgeScore(i)) + " channel " +
                 Hex(engine->GetCandidateChannelScore(i)) + "\n";
    }
  }
}

std::string Digest(const Files& files) {
  std::string digest;
  for (const UserDictionaryFile& user : kUserDictionaries) {
    DigestUserDictionary(user, files.at(user.file), &digest);
  }
  for (const World& world : Worlds()) DigestCandidates(world, files, &digest);
  for (const EngineScript& script : EngineScripts()) DigestEngine(script, files, &digest);
  return digest;
}

bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

TEST(CrossProcessor, FilesOfEveryProcessorLoadAndGiveTheSameCandidates) {
  const user_dictionary::ScopedFixedClock clock(kDay * user_dictionary::kSecondsPerDay);
  const char* shared = std::getenv("KEYLATTICE_CROSS_PROCESSOR_DIR");
  const ScopedTempDir scratch;
  const std::filesystem::path folder = shared != nullptr ? shared : scratch.path();

  const Files files = WrittenFiles();
  for (const auto& [name, bytes] : files) ASSERT_FALSE(bytes.empty()) << name;
  const std::string digest = Digest(files);
  // Each kind of user dictionary and each world took part.
  for (const char* line : {"  helm count 5 modified 1", "  hero count 5", "  Held count 1",
                           "  hélm count 1 modified 1 canonical 0", "  word count 0 modified 1",
                           "  你好中国人 0-16", "  helm 0-4", "  hero 0-4", "  한국 0-6",
                           "  사람 0-5", "  composition 你好中国", "  world rank"}) {
    EXPECT_NE(digest.find(line), std::string::npos) << line << " in\n" << digest;
  }

  const std::filesystem::path own = folder / kProcessor;
  std::filesystem::create_directories(own);
  for (const auto& [name, bytes] : files) ASSERT_TRUE(WriteFile(own / name, bytes)) << name;
  ASSERT_TRUE(WriteFile(own / kDigestFile, digest));

  int processors = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_directory()) continue;
    SCOPED_TRACE("files of " + entry.path().filename().string());
    ++processors;
    Files theirs;
    for (const auto& [name, bytes] : files) {
      theirs[name] = ReadFileBytes((entry.path() / name).string());
      // Every writer writes the same bytes on every processor.
      EXPECT_TRUE(theirs[name] == bytes) << name;
    }
    EXPECT_EQ(Digest(theirs), digest);
    EXPECT_EQ(ReadFileBytes((entry.path() / kDigestFile).string()), digest);
  }
  EXPECT_GE(processors, 1);
}

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
