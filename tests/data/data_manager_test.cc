/*
 * Pins down what DataManager promises its callers: which enrolments it accepts, what removal and
 * replacement do to stored records and loaded objects, and what it logs when a request fails.
 * Records are enrolled singly or through serialized schemes, and a getter loads the item on
 * request, so bad content shows up at the getter and not at AddData. Much of the inner state is
 * observed indirectly, through captured log lines, the process's count of open descriptors, and
 * the reference counts and live count of test twiddlers. Log expectations compare whole message
 * lists, so both wording and order matter there.
 */
#include "data/data_manager.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/log_sink.h"
#include "proto/data.pb.h"
#include "tests/data/data_test_support.h"
#include "tests/support/test_files.h"

namespace i18n_input::engine::hmm {
namespace {

using engine::testing::ScopedTempDir;
using testing::AddEntry;
using testing::OpenDescriptorCount;
using testing::ScopedTestTwiddlerClass;
using testing::TestTwiddler;
using Lines = std::vector<std::string>;

constexpr DataType kDictionary = proto::DataInfo::STATIC_DICTIONARY;
constexpr DataType kTokenDictionary = proto::DataInfo::TOKEN_DICTIONARY;
constexpr DataType kTwiddler = proto::DataInfo::TWIDDLER;

// A record with neither file nor descriptor. It enrols, but a load finds no bytes, which the log
// shows as an empty path and descriptor -1.
DataEnrollment EmptyItem(DataType type) { return DataEnrollment(type, MemoryChunk()); }

std::string WriteFile(const ScopedTempDir& dir, const std::string& name,
                      const std::string& content) {
  const std::string path = dir.File(name);
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete when the path is returned.
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

TEST(DataManagerTest, AddDataReportsWhetherTheDataTypeLoads) {
  const std::set<DataType> kLoaded = {1, 2, 3, 4, 5, 6, 10, 15, 22, 23, 24, 25, 26};
  DataManager manager;
  for (DataType type = 1; type <= 28; ++type) {
    const std::string id = "item" + std::to_string(type);
    // The result tells whether the type loads, not whether the record was stored: type 7 gives
    // false here, and yet "item7" is found on the next line.
    EXPECT_EQ(manager.AddData(id, EmptyItem(type)), kLoaded.contains(type)) << type;
    EXPECT_TRUE(manager.HasData(id)) << type;
  }
  // Having no data type at all is different from having one that doesn't load: nothing is stored.
  EXPECT_FALSE(manager.AddData("none", EmptyItem(proto::DataInfo::NO_DATA_TYPE)));
  EXPECT_FALSE(manager.HasData("none"));
}

TEST(DataManagerTest, ItemsOfATypeThatDoesntLoadCantBeRemoved) {
  ScopedLogCapture capture;
  DataManager manager;
  EXPECT_FALSE(manager.AddData("seven", EmptyItem(proto::DataInfo::RESERVED_DATA_TYPE_7)));
  // The record stays after the refused removal, and the message differs from the one for an id
  // that was not enrolled.
  EXPECT_FALSE(manager.RemoveData("seven"));
  EXPECT_TRUE(manager.HasData("seven"));
  EXPECT_FALSE(manager.RemoveData("unknown"));
  EXPECT_EQ(capture.messages(),
            (Lines{"Failed to unref data: seven", "Failed to find the data id: unknown"}));
}

TEST(DataManagerTest, InvalidRecordsChangeNothing) {
  ScopedLogCapture capture;
  DataManager manager;
  ASSERT_TRUE(manager.AddData("kept", DataEnrollment(kDictionary, "/some/file")));
  DataEnrollment invalid(kDictionary, "/other/file");
  // A record made from a path carries descriptor -1, as the log text below shows. With 0 it names
  // a file and a descriptor at once, which makes it invalid.
  invalid.fd = 0;
  EXPECT_FALSE(manager.AddData("kept", invalid));
  EXPECT_FALSE(manager.AddData("new", invalid));
  EXPECT_FALSE(manager.HasData("new"));
  EXPECT_TRUE(capture.messages().empty());
  // The kept record is still the file: its load failure names the first path.
  EXPECT_FALSE(manager.GetTokenDictionary("kept"));
  EXPECT_TRUE(capture.Contains("Unable to load data kept from: /some/file/-1"));
}

TEST(DataManagerTest, NoDescriptorLeaksOverEnrolReplaceRemoveAndDestroy) {
  ScopedTempDir dir;
  // The count includes the descriptor that listing /proc/self/fd itself opens. It is there in each
  // count, so the differences from this baseline are what matter.
  const int before = OpenDescriptorCount();
  const int fd = open(WriteFile(dir, "item", std::string(100, 'x')).c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  {
    DataManager manager;
    ASSERT_TRUE(manager.AddData("a", DataEnrollment(kTokenDictionary, fd, 0, 10)));
    // One is the test's own descriptor, the other the duplicate that the manager made of it.
    EXPECT_EQ(OpenDescriptorCount(), before + 2);
    // Replacing a window closes the duplicate it held.
    ASSERT_TRUE(manager.AddData("a", DataEnrollment(kTokenDictionary, fd, 10, 10)));
    EXPECT_EQ(OpenDescriptorCount(), before + 2);
    // An empty item needs no descriptor, so replacing the window gives its duplicate back and
    // leaves the test's own.
    ASSERT_TRUE(manager.AddData("a", EmptyItem(kTokenDictionary)));
    EXPECT_EQ(OpenDescriptorCount(), before + 1);
    ASSERT_TRUE(manager.AddData("a", DataEnrollment(kTokenDictionary, fd, 0, 10)));
    ASSERT_TRUE(manager.AddData("b", DataEnrollment(kDictionary, fd, 0, 100)));
    // A descriptor item of a type that doesn't load is stored with its duplicate all the same.
    EXPECT_FALSE(
        manager.AddData("c", DataEnrollment(proto::DataInfo::RESERVED_DATA_TYPE_8, fd, 0, 1)));
    // The test's descriptor and one duplicate each for "a", "b" and "c".
    EXPECT_EQ(OpenDescriptorCount(), before + 4);
    {
      // Mapping a window for a load keeps no descriptor either.
      ScopedLogCapture capture;
      // The hundred 'x' bytes are no token dictionary, so the load fails after the window was
      // mapped. A descriptor leaked on that path would show in the count after the removal below.
      EXPECT_FALSE(manager.GetTokenDictionary("a"));
    }
    EXPECT_TRUE(manager.RemoveData("a"));
    // "b" and "c" still hold theirs. Removal would not free "c", whose type doesn't load, so the
    // manager's destructor has to close it.
    EXPECT_EQ(OpenDescriptorCount(), before + 3);
  }
  // The caller keeps its own descriptor.
  EXPECT_EQ(OpenDescriptorCount(), before + 1);
  close(fd);
  EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST(DataManagerTest, DescriptorsThatDontDuplicateAreRefused) {
  ScopedTempDir dir;
  DataManager manager;
  ASSERT_TRUE(manager.AddData("a", DataEnrollment(kDictionary, "/kept/path")));
  const int fd = open(WriteFile(dir, "item", "x").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  close(fd);  // now a number that names no descriptor
  // Taken after the close, so that the refused enrolments have to leave the count exactly as it
  // is.
  const int before = OpenDescriptorCount();
  EXPECT_FALSE(manager.AddData("a", DataEnrollment(kDictionary, fd, 0, 1)));
  EXPECT_FALSE(manager.AddData("b", DataEnrollment(kDictionary, fd, 0, 1)));
  EXPECT_FALSE(manager.HasData("b"));
  EXPECT_EQ(OpenDescriptorCount(), before);
  ScopedLogCapture capture;
  // The load fails because nothing can be read at this path; the path in its message proves that
  // the refused record did not replace the first one.
  EXPECT_FALSE(manager.GetTokenDictionary("a"));
  EXPECT_TRUE(capture.Contains("Unable to load data a from: /kept/path/-1"));
}

TEST(DataManagerTest, SchemesEnrolEveryEntryTheyCan) {
  ScopedLogCapture capture;
  DataManager manager;
  EXPECT_TRUE(manager.LoadDataScheme(""));
  EXPECT_TRUE(manager.UnloadDataScheme(""));

  proto::DataScheme scheme;
  AddEntry(&scheme, "first", kDictionary, proto::DataInfo::FILE_PATH, "/first");
  AddEntry(&scheme, "second", kDictionary, proto::DataInfo::UNSUPPORTED_LOCATION_3, "/second");
  AddEntry(&scheme, "third", kTokenDictionary, proto::DataInfo::FILE_PATH, "/third")
      ->set_token_category(7);
  AddEntry(&scheme, "fourth", kDictionary, proto::DataInfo::NO_LOCATION, "/fourth");
  // One bad entry makes the result false but doesn't stop the scheme or undo it: "third" comes
  // after the refused "second" and is enrolled all the same.
  EXPECT_FALSE(manager.LoadDataScheme(scheme.SerializeAsString()));
  EXPECT_EQ(capture.messages(),
            (Lines{"Unsupported data location type: 3", "Unsupported data location type: 0"}));
  EXPECT_TRUE(manager.HasData("first"));
  EXPECT_FALSE(manager.HasData("second"));
  EXPECT_TRUE(manager.HasData("third"));
  EXPECT_FALSE(manager.HasData("fourth"));

  capture.Clear();
  // Unloading goes by data id. The two entries that were refused above have nothing to remove,
  // which makes the result false, while the other two are removed.
  EXPECT_FALSE(manager.UnloadDataScheme(scheme.SerializeAsString()));
  EXPECT_EQ(capture.messages(),
            (Lines{"Failed to find the data id: second", "Failed to find the data id: fourth"}));
  EXPECT_FALSE(manager.HasData("first"));
  EXPECT_FALSE(manager.HasData("third"));
}

// The ids stand in literals of their own because a hex escape takes all hex digits that follow it:
// "\x01a" in one literal would be the single byte 0x1a.
TEST(DataManagerTest, SchemesAreReadFromTheirWireBytes) {
  // DataScheme { data_info { data_type: 1 data_id: "a" location: FILE_PATH path: "/x" }
  //              data_info { data_type: 99 data_id: "b" location: FILE_PATH } unknown field 9: 5 }
  // An out-of-range data type stays unset, so "b" is of no data type and refused.
  const std::string kScheme(
      "\x0a\x0b\x08\x01\x12\x01"
      "a"
      "\x18\x01\x22\x02"
      "/x"
      "\x0a\x07\x08\x63\x12\x01"
      "b"
      "\x18\x01"
      "\x48\x05",
      24);
  DataManager manager;
  EXPECT_FALSE(manager.LoadDataScheme(kScheme));
  EXPECT_TRUE(manager.HasData("a"));
  EXPECT_FALSE(manager.HasData("b"));

  ScopedLogCapture capture;
  // A file entry without a path, here under the empty data id, is an empty item.
  EXPECT_TRUE(manager.LoadDataScheme(std::string("\x0a\x06\x08\x01\x18\x01\x12\x00", 8)));
  EXPECT_TRUE(manager.HasData(""));
  // GetDictionary logs nothing for an id that isn't enrolled, so the two messages below show that
  // the item was found and its load tried. The double space in the first is where the empty id
  // goes.
  EXPECT_FALSE(manager.GetDictionary(""));
  EXPECT_EQ(capture.messages(),
            (Lines{"Unable to load data  from: /-1", "Unable to create data "}));
}

TEST(DataManagerTest, SchemeBytesThatDontParseChangeNothing) {
  ScopedLogCapture capture;
  DataManager manager;
  ASSERT_TRUE(manager.AddData("a", EmptyItem(kDictionary)));
  // The first entry says 5 bytes and has 1.
  const std::string kTruncated("\x0a\x05\x08", 3);
  EXPECT_FALSE(manager.LoadDataScheme(kTruncated));
  EXPECT_FALSE(manager.UnloadDataScheme(kTruncated));
  EXPECT_TRUE(manager.HasData("a"));
  EXPECT_EQ(capture.messages(),
            (Lines{"Unable to parse data scheme.", "Unable to parse data scheme."}));
}

TEST(DataManagerTest, GettersLogWhatTheyCantFind) {
  ScopedLogCapture capture;
  DataManager manager;
  ASSERT_TRUE(manager.AddData("dictionary", EmptyItem(kDictionary)));
  ASSERT_TRUE(manager.AddData("tokens", EmptyItem(kTokenDictionary)));

  // GetDictionary is silent both for an unknown id and for an item of another type, and
  // GetTwiddler is silent for another type.
  EXPECT_FALSE(manager.GetDictionary("unknown"));
  EXPECT_FALSE(manager.GetDictionary("tokens"));
  EXPECT_FALSE(manager.GetTwiddler("dictionary"));
  EXPECT_TRUE(capture.messages().empty());

  EXPECT_FALSE(manager.GetTokenDictionary("unknown"));
  EXPECT_FALSE(manager.GetTokenExpander("unknown"));
  EXPECT_FALSE(manager.GetLanguageModel("unknown"));
  // An enrolled item of the wrong type gets a message with its type number, here 1 for the static
  // dictionary, where an unknown id gets the message about enrolment information.
  EXPECT_FALSE(manager.GetLanguageModel("dictionary"));
  EXPECT_FALSE(manager.GetTwiddler("unknown"));
  EXPECT_EQ(capture.messages(),
            (Lines{"Unable to get data unknown: Invalid data enrollment information.",
                   "Unable to get data unknown: Invalid data enrollment information.",
                   "Unable to get language model unknown: invalid data enrollment information.",
                   "Unsupported data type specified: 1",
                   "Unable to get twiddler unknown: invalid data enrollment information."}));
}

TEST(DataManagerTest, ItemsThatDontLoadAreTriedAgainOnEveryRequest) {
  ScopedLogCapture capture;
  DataManager manager;
  ASSERT_TRUE(manager.AddData("tokens", EmptyItem(kTokenDictionary)));
  DataEnrollment other_kind(kTokenDictionary, "/path");
  // Enrolment accepts a path record of this kind; it is refused when its bytes are mapped for a
  // load.
  other_kind.location_kind = 3;
  ASSERT_TRUE(manager.AddData("path", other_kind));
  // Two requests give two pairs of messages, so a failed load is not remembered. A caller that
  // polls a broken item repeats the work and the logging each time.
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(manager.GetTokenDictionary("tokens"));
  EXPECT_FALSE(manager.GetTokenExpander("path"));
  EXPECT_EQ(capture.messages(),
            (Lines{"Unable to load data tokens from: /-1", "Unable to create data tokens",
                   "Unable to load data tokens from: /-1", "Unable to create data tokens",
                   "Unable to load data path from: /path/-1", "Unable to create data path"}));
}

TEST(DataManagerTest, TokenCategoryIsReadOnlyForTypesThatCarryOne) {
  ScopedLogCapture capture;
  DataManager manager;
  for (DataType type : {proto::DataInfo::STATIC_DICTIONARY_WITHOUT_CATEGORY,
                        proto::DataInfo::ENCODED_SINGLE_TRIE_STATIC_DICTIONARY,
                        proto::DataInfo::RESERVED_DATA_TYPE_7, proto::DataInfo::TWIDDLER}) {
    // The result isn't checked because one of these types, the reserved one, gives false although
    // its record is stored. Each round replaces the record of the round before.
    manager.AddData("item", EmptyItem(type));
    EXPECT_EQ(manager.GetTokenCategory("item"), DataManagerInterface::kNoTokenCategory) << type;
  }
  EXPECT_EQ(manager.GetTokenCategory("unknown"), DataManagerInterface::kNoTokenCategory);
  // A load of these empty items would have logged a failure, so silence shows that none was tried
  // for the category.
  EXPECT_TRUE(capture.messages().empty());

  // A type that carries one is loaded for it.
  ASSERT_TRUE(manager.AddData("item", EmptyItem(kTokenDictionary)));
  // The answer is the same as for the types above, but here it comes from a failed load, as the
  // messages show.
  EXPECT_EQ(manager.GetTokenCategory("item"), DataManagerInterface::kNoTokenCategory);
  EXPECT_EQ(capture.messages(),
            (Lines{"Unable to load data item from: /-1", "Unable to create data item"}));
}

// Gives each test two files that TestTwiddler accepts, with different texts so that a test can
// tell which one was loaded, and one that it refuses. The class stays registered for the fixture's
// lifetime.
class DataManagerTwiddlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    good_ = WriteFile(dir_, "good", std::string(TestTwiddler::kMagic) + " one");
    other_ = WriteFile(dir_, "other", std::string(TestTwiddler::kMagic) + " two");
    bad_ = WriteFile(dir_, "bad", "not a twiddler");
  }
  // Runs after the test body has returned and its manager and references are destroyed, so a count
  // above zero means that a holder was leaked.
  void TearDown() override { EXPECT_EQ(TestTwiddler::live(), 0); }

  // The cast holds because the fixture registers TestTwiddler as the class behind the alias. It
  // dereferences the reference, so tests make sure first that it isn't empty.
  static const TestTwiddler& Of(const DataRef<Twiddler>& twiddler) {
    return static_cast<const TestTwiddler&>(*twiddler);
  }

  ScopedTempDir dir_;
  std::string good_, other_, bad_;
  ScopedTestTwiddlerClass twiddler_class_;
};

TEST_F(DataManagerTwiddlerTest, OneTwiddlerIsSharedByEveryRequest) {
  DataManager manager;
  ASSERT_TRUE(manager.AddData("tw", DataEnrollment(kTwiddler, good_)));
  DataRef<Twiddler> first = manager.GetTwiddler("tw");
  ASSERT_TRUE(first);
  EXPECT_EQ(Of(first).text(), " one");
  // One count is the manager's own and one is `first`. The second request below adds a third on
  // the same holder instead of loading again.
  EXPECT_EQ(first.holder()->ref_count(), 2);
  DataRef<Twiddler> second = manager.GetTwiddler("tw");
  EXPECT_EQ(second.holder(), first.holder());
  EXPECT_EQ(first.holder()->ref_count(), 3);
  second.Reset();
  EXPECT_EQ(first.holder()->ref_count(), 2);
  EXPECT_EQ(TestTwiddler::live(), 1);
}

TEST_F(DataManagerTwiddlerTest, RemovalWithdrawsWhatConsumersStillHold) {
  DataManager manager;
  ASSERT_TRUE(manager.AddData("tw", DataEnrollment(kTwiddler, good_)));
  // Loads the twiddler and drops the reference at once, so the manager is the sole owner and the
  // removal destroys the object.
  manager.GetTwiddler("tw").Reset();
  EXPECT_TRUE(manager.RemoveData("tw"));
  EXPECT_EQ(TestTwiddler::live(), 0);  // nobody held it

  ASSERT_TRUE(manager.AddData("tw", DataEnrollment(kTwiddler, good_)));
  DataRef<Twiddler> held = manager.GetTwiddler("tw");
  EXPECT_TRUE(manager.RemoveData("tw"));
  EXPECT_TRUE(held.withdrawn());
  // The manager has given up its own count, so `held` alone keeps the object alive and usable.
  EXPECT_EQ(held.holder()->ref_count(), 1);
  EXPECT_EQ(Of(held).text(), " one");

  ASSERT_TRUE(manager.AddData("tw", DataEnrollment(kTwiddler, other_)));
  const DataRef<Twiddler> fresh = manager.GetTwiddler("tw");
  ASSERT_TRUE(fresh);
  // A withdrawn holder isn't handed out again under the same id: the new enrolment loads a second
  // object beside it, hence two live twiddlers until `held` is reset.
  EXPECT_NE(fresh.holder(), held.holder());
  EXPECT_FALSE(fresh.withdrawn());
  EXPECT_EQ(Of(fresh).text(), " two");
  EXPECT_EQ(TestTwiddler::live(), 2);
  held.Reset();
  EXPECT_EQ(TestTwiddler::live(), 1);
}

TEST_F(DataManagerTwiddlerTest, EnrollingAgainWithdrawsOnlyTheNewTypesKind) {
  DataManager manager;
  ASSERT_TRUE(manager.AddData("tw", DataEnrollment(kTwiddler, good_)));
  const DataRef<Twiddler> held = manager.GetTwiddler("tw");
  ASSERT_TRUE(manager.AddData("tw", DataEnrollment(kDictionary, good_)));
  // The id now names a dictionary, so GetTwiddler finds nothing, but the twiddler loaded under it
  // earlier is left alone. It is withdrawn once a twiddler is enrolled under that id again, below.
  EXPECT_FALSE(held.withdrawn());
  EXPECT_FALSE(manager.GetTwiddler("tw"));

  ASSERT_TRUE(manager.AddData("tw", DataEnrollment(kTwiddler, other_)));
  EXPECT_TRUE(held.withdrawn());
  const DataRef<Twiddler> fresh = manager.GetTwiddler("tw");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(Of(fresh).text(), " two");
}

TEST_F(DataManagerTwiddlerTest, TwiddlersLoadOnlyFromFilesThatTheyAccept) {
  ScopedLogCapture capture;
  DataManager manager;
  ASSERT_TRUE(manager.AddData("bad", DataEnrollment(kTwiddler, bad_)));
  ASSERT_TRUE(manager.AddData("memory", EmptyItem(kTwiddler)));
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(manager.GetTwiddler("bad"));
  // A twiddler's Load takes a path, so an item without one fails with its own message, before any
  // file is tried.
  EXPECT_FALSE(manager.GetTwiddler("memory"));
  const std::string failure = "Unable to load data bad from: " + bad_;
  EXPECT_EQ(capture.messages(),
            (Lines{failure, "Unable to create data bad", failure, "Unable to create data bad",
                   "Data memory must be loaded from file.", "Unable to create data memory"}));
}

TEST_F(DataManagerTwiddlerTest, DestructionLeavesHeldObjectsWorking) {
  // Declared outside the block so that it outlives the manager.
  DataRef<Twiddler> held;
  {
    DataManager manager;
    ASSERT_TRUE(manager.AddData("tw", DataEnrollment(kTwiddler, good_)));
    held = manager.GetTwiddler("tw");
  }
  ASSERT_TRUE(held);
  // Unlike RemoveData, destroying the manager does not mark the holder withdrawn; it just drops
  // the manager's count, from 2 to 1.
  EXPECT_FALSE(held.withdrawn());
  EXPECT_EQ(held.holder()->ref_count(), 1);
  EXPECT_EQ(Of(held).text(), " one");
}

// Uses no fixture, so TestTwiddler isn't registered. The file begins with the text that class
// accepts, which leaves the missing class as the reason for the failure.
TEST(DataManagerTest, WithoutATwiddlerClassNoTwiddlerLoads) {
  ScopedTempDir dir;
  ScopedLogCapture capture;
  DataManager manager;
  ASSERT_TRUE(manager.AddData("tw", DataEnrollment(kTwiddler, WriteFile(dir, "tw", "twiddle"))));
  EXPECT_FALSE(manager.GetTwiddler("tw"));
  EXPECT_TRUE(capture.Contains("Unable to create data tw"));
}

}  // namespace
}  // namespace i18n_input::engine::hmm
