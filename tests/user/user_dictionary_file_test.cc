// User dictionary files of every major version, written out by hand around real inner images.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log_sink.h"
#include "tests/user/user_dictionary_test_util.h"
#include "user/user_dictionary.h"

namespace i18n_input::engine::hmm::testing {
namespace {

class UserDictionaryFileTest : public ::testing::TestWithParam<const char*> {
 protected:
  UserDictionaryFileTest() : dictionary_(NewUserDictionary(GetParam())) {}

  std::unique_ptr<UserDictionary> dictionary_;
};

// Stored words of both layouts: a canonical entry, a plain one and a remembered removal.
std::vector<RawEntry> LegacyEntries() {
  return {{"ka", "word", WordV10(7, false, true), 100},
          {"kb", "word", WordV10(2, true, false), 101},
          {"kc", "gone", WordV10(0, true, true), 102}};
}

std::vector<RawEntry> CurrentEntries() {
  return {{"ka", "word", WordV21(7, false, true, false, 0), 100},
          {"kb", "word", WordV21(2, true, false, true, 1), 101},
          {"kc", "gone", WordV21(0, true, true, false, 2), 102}};
}

// What both sets read as. The old layout keeps no kind: canonical entries read as kind 0, the
// others as 2, and none is under its value's own key.
Contents ExpectedContents(bool legacy) {
  Contents contents;
  contents[{"ka", "word"}] = {7, false, true, false, 100, 0};
  contents[{"kb", "word"}] = {2, true, false, !legacy, 101, legacy ? 2u : 1u};
  contents[{"kc", "gone"}] = {0, true, true, false, 102, legacy ? 0u : 2u};
  return contents;
}

struct VersionCase {
  uint32_t major;
  uint32_t minor;
  bool has_property;
};

TEST_P(UserDictionaryFileTest, EveryMajorVersionReadsAndIsSavedAsTheCurrentOne) {
  const std::string property = "\x08\x01";
  for (const VersionCase& version :
       {VersionCase{0, 0, false}, VersionCase{0, 1, false}, VersionCase{1, 0, false},
        VersionCase{1, 1, true}, VersionCase{2, 0, false}, VersionCase{2, 3, true},
        VersionCase{3, 1, true}, VersionCase{3, 0, true}}) {
    SCOPED_TRACE(::testing::Message() << "major " << version.major << " minor " << version.minor);
    const bool legacy = version.major <= 1;
    const std::vector<RawEntry> raw = legacy ? LegacyEntries() : CurrentEntries();
    const std::string inner = InnerImage(GetParam(), raw);
    ASSERT_FALSE(inner.empty());
    // Metadata 1: 9 (total), 2: 77 (sync time), 3: the property.
    const std::string file =
        version.major == 3 ? CurrentFile("\x08\x09\x10\x4d\x1a\x02" + property, inner)
                           : LegacyFile(version.major, version.minor, 9, 77, property,
                                        LegacyInnerImage(inner, static_cast<uint32_t>(raw.size())));
    ASSERT_EQ(dictionary_->Load(ChunkOf(file)), file.size());
    EXPECT_EQ(ReadContents(*dictionary_), ExpectedContents(legacy));
    EXPECT_EQ(dictionary_->GetTotalCount(), 9);
    EXPECT_EQ(dictionary_->GetLastSyncTime(), 77);
    MemoryChunk read_property;
    ASSERT_TRUE(dictionary_->GetPropertyPayload(&read_property));
    EXPECT_EQ(TextOf(read_property), version.has_property ? property : "");

    const std::string saved = SaveToString(*dictionary_);
    EXPECT_EQ(saved.size(), dictionary_->GetSerializedSize());
    EXPECT_EQ(saved.substr(0, 16), FileHeader(3, 1));
    std::unique_ptr<UserDictionary> reloaded = NewUserDictionary(GetParam());
    ASSERT_EQ(reloaded->Load(ChunkOf(saved)), saved.size());
    EXPECT_EQ(ReadContents(*reloaded), ExpectedContents(legacy));
    EXPECT_EQ(reloaded->GetTotalCount(), 9);
    EXPECT_EQ(reloaded->GetLastSyncTime(), 77);
    EXPECT_EQ(SaveToString(*reloaded), saved);
  }
}

TEST_P(UserDictionaryFileTest, OldContentIsEditedInItsOwnLayoutAndSavedReencoded) {
  const std::string file =
      LegacyFile(1, 0, 9, 0, "", LegacyInnerImage(InnerImage(GetParam(), LegacyEntries()), 3));
  ASSERT_EQ(dictionary_->Load(ChunkOf(file)), file.size());
  ASSERT_TRUE(dictionary_->AddCount("ka", "word", 3, true, false, 0));
  ASSERT_TRUE(dictionary_->InsertOrUpdate("kd", "new", 4, true, true, false, 1));
  ASSERT_TRUE(dictionary_->InsertOrUpdate("ke", "new", 0x7fffffff, true, false, false, 0));
  const Contents edited = ReadContents(*dictionary_);
  // The old layout has no kind: a canonical kind-1 entry reads as kind 0; counts go to 2^30 - 1.
  EXPECT_EQ(edited.at({"kd", "new"}).kind, 0u);
  EXPECT_EQ(edited.at({"ka", "word"}).count, 10u);
  EXPECT_EQ(edited.at({"ke", "new"}).count, 0x3fffffffu);
  EXPECT_EQ(edited.at({"ke", "new"}).kind, 2u);

  const std::string saved = SaveToString(*dictionary_);
  ASSERT_EQ(saved.size(), dictionary_->GetSerializedSize());
  std::unique_ptr<UserDictionary> reloaded = NewUserDictionary(GetParam());
  ASSERT_EQ(reloaded->Load(ChunkOf(saved)), saved.size());
  // Counts above what the current layout keeps are the one thing that cannot survive.
  Contents expected = edited;
  expected.at({"ke", "new"}).count = 0x7ffffff;
  EXPECT_EQ(ReadContents(*reloaded), expected);
  EXPECT_EQ(reloaded->GetTotalCount(), dictionary_->GetTotalCount());
  // Saving does not change the content that was saved.
  EXPECT_EQ(ReadContents(*dictionary_), edited);
}

TEST_P(UserDictionaryFileTest, ClearedOldContentLearnsInTheCurrentLayout) {
  const std::string file =
      LegacyFile(1, 0, 9, 0, "", LegacyInnerImage(InnerImage(GetParam(), LegacyEntries()), 3));
  ASSERT_EQ(dictionary_->Load(ChunkOf(file)), file.size());
  ASSERT_TRUE(dictionary_->Clear());
  // A typed entry that is not canonical, and a completed one under the word's own characters:
  // the old layout would read the first as derived and the second without its kind and flag.
  ASSERT_TRUE(dictionary_->InsertOrUpdate("ka", "word", 3, true, false, false, 0));
  ASSERT_TRUE(dictionary_->InsertOrUpdate("kd", "new", 4, true, false, true, 1));
  Contents expected;
  expected[{"ka", "word"}] = {3, true, false, false, 0, 0};
  expected[{"kd", "new"}] = {4, true, false, true, 0, 1};
  Contents read = ReadContents(*dictionary_);
  for (auto& [pair, fields] : read) fields.day = 0;
  EXPECT_EQ(read, expected);
  EXPECT_EQ(dictionary_->GetTotalCount(), 7);

  std::unique_ptr<UserDictionary> reloaded = NewUserDictionary(GetParam());
  const std::string saved = SaveToString(*dictionary_);
  ASSERT_EQ(reloaded->Load(ChunkOf(saved)), saved.size());
  EXPECT_EQ(ReadContents(*reloaded), ReadContents(*dictionary_));
}

TEST_P(UserDictionaryFileTest, UnsupportedHeadersAreRefusedWithBothChecksums) {
  const std::string inner = InnerImage(GetParam(), CurrentEntries());
  const std::string good = CurrentFile("", inner);
  std::string flipped = good;
  flipped[12] ^= 0x04;  // minor 1 -> 5
  const std::string later = FileHeader(4, 1) + good.substr(16);
  const uint32_t good_checksum = BitwiseVersionChecksum(U32(3) + U32(1));
  const uint32_t flipped_checksum = BitwiseVersionChecksum(U32(3) + U32(5));
  const uint32_t later_checksum = BitwiseVersionChecksum(U32(4) + U32(1));
  struct Case {
    std::string file;
    std::string line;
  };
  for (const Case& c :
       {Case{flipped,
             "The header versions are unsupported.major: 3 vs. latest supported: 3, "
             "checksum: " +
                 std::to_string(good_checksum) +
                 " vs. expected: " + std::to_string(flipped_checksum)},
        Case{later,
             "The header versions are unsupported.major: 4 vs. latest supported: 3, "
             "checksum: " +
                 std::to_string(later_checksum) +
                 " vs. expected: " + std::to_string(later_checksum)}}) {
    ScopedLogCapture log;
    EXPECT_EQ(dictionary_->Load(ChunkOf(c.file)), 0u);
    EXPECT_EQ(log.messages(), std::vector<std::string>{c.line});
  }
  EXPECT_FALSE(dictionary_->loaded());
  // An empty metadata string is empty metadata.
  ASSERT_EQ(dictionary_->Load(ChunkOf(good)), good.size());
  EXPECT_EQ(dictionary_->GetTotalCount(), 0);
}

TEST_P(UserDictionaryFileTest, ShortLegacyMetadataIsRefusedWithItsLine) {
  const std::string inner = LegacyInnerImage(InnerImage(GetParam(), LegacyEntries()), 3);
  struct Case {
    std::string file;
    std::string line;
  };
  for (const Case& c : {
           Case{FileHeader(1, 1) + U64(9), "Failed to load meta data for user dictionary."},
           Case{FileHeader(1, 1) + U64(9) + U64(0) + U64(1),
                "Failed to load property payload for user dictionary."},
           Case{FileHeader(2, 1) + U64(9) + U64(0) + U64(uint64_t{1} << 40) + inner,
                "Failed to load property payload for user dictionary."},
       }) {
    ScopedLogCapture log;
    EXPECT_EQ(dictionary_->Load(ChunkOf(c.file)), 0u);
    EXPECT_TRUE(log.Contains(c.line)) << c.line;
  }
  // Major 0 has no property chunk even with a minor: the same bytes are the inner image.
  const std::string file = FileHeader(0, 1) + U64(9) + U64(0) + Padded(inner);
  EXPECT_EQ(dictionary_->Load(ChunkOf(file)), file.size());
}

INSTANTIATE_TEST_SUITE_P(BothClasses, UserDictionaryFileTest,
                         ::testing::ValuesIn(kUserDictionaryClasses));

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
