// User dictionaries through the real data manager: each data type makes its class, loads the
// item or starts it empty, and shares one object among all who ask.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "config/data_enrollment.h"
#include "data/data_manager.h"
#include "proto/data.pb.h"
#include "storage/persister.h"
#include "tests/support/test_files.h"
#include "tests/user/user_dictionary_test_util.h"
#include "user/user_dictionary.h"

namespace i18n_input::engine::hmm::testing {
namespace {

// Registers user dictionaries with a DataManager by type, from an empty chunk, a saved file or an
// absent path, and checks the object that comes back. Both tests loop over kTypes with a fresh
// manager for each type, so a dictionary held for one type cannot serve another. The file test
// also writes a loaded dictionary back over its own source and reads the bytes again, which needs
// Save(), Close() and the read in that order.
struct TypeCase {
  DataType type;
  const char* class_name;
};

constexpr TypeCase kTypes[] = {
    {proto::DataInfo::DOUBLE_TRIE_USER_DICTIONARY, DoubleTrieUserDictionary::kClassName},
    {proto::DataInfo::DOUBLE_TRIE_USER_DICTIONARY_ALTERNATE, DoubleTrieUserDictionary::kClassName},
    {proto::DataInfo::SINGLE_TRIE_USER_DICTIONARY, SingleTrieUserDictionary::kClassName},
    {proto::DataInfo::SINGLE_TRIE_USER_DICTIONARY_ALTERNATE, SingleTrieUserDictionary::kClassName},
};

// Null means the manager gave some other class, or nothing at all, so check before using it.
UserDictionary* AsUserDictionary(const DataRef<DictionaryInterface>& dictionary) {
  return dynamic_cast<UserDictionary*>(dictionary.get());
}

TEST(UserDictionaryDataTest, EmptyItemsStartEmptyWithTheirCategoryAndAreShared) {
  for (const TypeCase& c : kTypes) {
    SCOPED_TRACE(c.type);
    DataManager manager;
    DataEnrollment record(c.type, MemoryChunk());
    record.token_category = 3;
    ASSERT_TRUE(manager.AddData("user", record));
    const DataRef<DictionaryInterface> first = manager.GetDictionary("user");
    UserDictionary* dictionary = AsUserDictionary(first);
    ASSERT_NE(dictionary, nullptr);
    EXPECT_STREQ(dictionary->GetClassName(), c.class_name);
    EXPECT_TRUE(dictionary->loaded());
    EXPECT_EQ(dictionary->GetNumEntries(), 0u);
    EXPECT_EQ(manager.GetTokenCategory("user"), 3);
    // What one holder learns the next one sees.
    ASSERT_TRUE(dictionary->AddCount("k", "w", 2, true, false, 0));
    // `first` is still held here, so a shared object must come back with the count of 2 added
    // through it.
    const DataRef<DictionaryInterface> second = manager.GetDictionary("user");
    EXPECT_EQ(second.get(), first.get());
    EXPECT_EQ(AsUserDictionary(second)->GetTotalCount(), 2);
  }
}

TEST(UserDictionaryDataTest, FilesLoadAndMissingFilesStartEmpty) {
  engine::testing::ScopedTempDir dir;
  for (const TypeCase& c : kTypes) {
    SCOPED_TRACE(c.type);
    std::unique_ptr<UserDictionary> saved = NewEmptyUserDictionary(c.class_name, 4);
    ASSERT_TRUE(saved->InsertOrUpdate("k", "w", 5, true, true, false, 0));
    // The type number in the name gives each type its own file in the directory that the loop
    // shares.
    const std::string path = dir.File(std::string("user") + std::to_string(c.type));
    // The temporary stream closes at the end of this statement, which writes the bytes out before
    // the manager opens the file.
    std::ofstream(path, std::ios::binary) << SaveToString(*saved);

    DataManager manager;
    ASSERT_TRUE(manager.AddData("saved", DataEnrollment(c.type, path)));
    ASSERT_TRUE(manager.AddData("missing", DataEnrollment(c.type, dir.File("missing"))));
    const DataRef<DictionaryInterface> loaded = manager.GetDictionary("saved");
    ASSERT_NE(AsUserDictionary(loaded), nullptr);
    EXPECT_EQ(ReadContents(*AsUserDictionary(loaded)), ReadContents(*saved));
    // The enrollment set no category, so this 4 has to come from the saved file.
    EXPECT_EQ(manager.GetTokenCategory("saved"), 4);
    const DataRef<DictionaryInterface> missing = manager.GetDictionary("missing");
    ASSERT_NE(AsUserDictionary(missing), nullptr);
    EXPECT_EQ(missing->GetNumEntries(), 0u);

    // The dictionary is saved over the file it was read from, as the accessor persists it,
    // before any edit has copied what it read.
    UserDictionary* user = AsUserDictionary(loaded);
    // Only the sync time changes, so the entries written back must still equal the ones first
    // saved.
    user->SetLastSyncTime(42);
    FileStoragePersister persister;
    ASSERT_TRUE(persister.Open(path));
    ASSERT_TRUE(user->Save(&persister));
    ASSERT_TRUE(persister.Close());
    std::unique_ptr<UserDictionary> reread = NewUserDictionary(c.class_name);
    const std::string bytes = engine::testing::ReadFileBytes(path);
    ASSERT_EQ(reread->Load(ChunkOf(bytes)), bytes.size());
    EXPECT_EQ(ReadContents(*reread), ReadContents(*saved));
    EXPECT_EQ(reread->GetLastSyncTime(), 42);
  }
}

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
