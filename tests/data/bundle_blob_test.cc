#include "data/bundle_blob.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "base/log_sink.h"
#include "data/data_manager.h"
#include "proto/data.pb.h"
#include "tests/data/data_test_support.h"
#include "tests/support/test_files.h"

namespace i18n_input::engine::hmm {
namespace {

using engine::testing::ReadFileBytes;
using engine::testing::TestFilePath;
using testing::AddEntry;
using testing::IsLibraryLoaded;
using testing::TestBundlePath;

std::string Text(const MemoryChunk& chunk) { return std::string(chunk.data(), chunk.size()); }

class BundleBlobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (bundle_.empty()) GTEST_SKIP() << "the build linked no bundle library";
    ASSERT_FALSE(IsLibraryLoaded(bundle_)) << "an earlier test left the bundle loaded";
  }

  // A scheme of static dictionaries from the bundle, each named by its blob.
  std::string BuiltInScheme(std::initializer_list<const char*> blobs) const {
    proto::DataScheme scheme;
    scheme.set_bundle_library(bundle_);
    for (const char* blob : blobs) {
      AddEntry(&scheme, blob, proto::DataInfo::STATIC_DICTIONARY, proto::DataInfo::BUILT_IN_BLOB,
               blob);
    }
    return scheme.SerializeAsString();
  }

  const std::string bundle_ = TestBundlePath();
};

TEST_F(BundleBlobTest, BlobsAreReadInPlaceAndKeepTheLibraryLoaded) {
  MemoryChunk view;
  {
    MemoryChunk first;
    ASSERT_TRUE(LookUpBundleBlob(bundle_, "first_blob_bin", &first));
    EXPECT_EQ(Text(first), ReadFileBytes(TestFilePath("bundle/first_blob.bin")));
    EXPECT_TRUE(IsLibraryLoaded(bundle_));
    view = first.SubChunk(6, 8);
  }
  // The view alone still holds the library.
  EXPECT_TRUE(IsLibraryLoaded(bundle_));
  EXPECT_EQ(Text(view), "built-in");
  view.Reset();
  EXPECT_FALSE(IsLibraryLoaded(bundle_));

  MemoryChunk second;
  ASSERT_TRUE(LookUpBundleBlob(bundle_, "second_blob_bin", &second));
  EXPECT_EQ(Text(second), ReadFileBytes(TestFilePath("bundle/second_blob.bin")));
}

TEST_F(BundleBlobTest, EmptyBlobsGiveAnEmptyChunkAndReleaseTheLibrary) {
  MemoryChunk blob;
  ASSERT_TRUE(LookUpBundleBlob(bundle_, "empty_blob_bin", &blob));
  EXPECT_EQ(blob.size(), 0u);
  EXPECT_FALSE(IsLibraryLoaded(bundle_));
}

TEST_F(BundleBlobTest, MissingBlobsFailAndReleaseTheLibrary) {
  ScopedLogCapture capture;
  MemoryChunk blob;
  EXPECT_FALSE(LookUpBundleBlob(bundle_, "absent_bin", &blob));
  EXPECT_FALSE(IsLibraryLoaded(bundle_));
  EXPECT_EQ(capture.messages(),
            std::vector<std::string>{"Unable to load build-in data at: absent_bin with bundle "
                                     "library file: '" +
                                     bundle_ + "'."});
}

TEST_F(BundleBlobTest, LibrariesThatDontOpenFallBackToTheProcessSymbols) {
  ScopedLogCapture capture;
  MemoryChunk blob;
  EXPECT_FALSE(LookUpBundleBlob("", "first_blob_bin", &blob));

  void* global = dlopen(testing::GlobalTestBundlePath().c_str(), RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(global, nullptr);
  capture.Clear();
  ASSERT_TRUE(LookUpBundleBlob("/nonexistent/libbundle.so", "first_blob_bin", &blob));
  EXPECT_EQ(Text(blob), ReadFileBytes(TestFilePath("bundle/first_blob.bin")));
  ASSERT_EQ(capture.messages().size(), 1u);
  EXPECT_EQ(capture.messages()[0].rfind("Error when loading /nonexistent/libbundle.so: ", 0), 0u)
      << capture.messages()[0];
  EXPECT_TRUE(LookUpBundleBlob("", "second_blob_bin", &blob));
  blob.Reset();
  dlclose(global);
}

TEST_F(BundleBlobTest, EnrolledBlobsHoldTheLibraryUntilTheirRecordsGo) {
  {
    DataManager manager;
    ASSERT_TRUE(manager.LoadDataScheme(BuiltInScheme({"first_blob_bin", "second_blob_bin"})));
    EXPECT_TRUE(manager.HasData("first_blob_bin"));
    EXPECT_TRUE(manager.HasData("second_blob_bin"));
    EXPECT_TRUE(manager.RemoveData("first_blob_bin"));
    EXPECT_TRUE(IsLibraryLoaded(bundle_));
    // Enrolling the id again drops the record that held the blob.
    EXPECT_TRUE(manager.AddData("second_blob_bin",
                                DataEnrollment(proto::DataInfo::STATIC_DICTIONARY, MemoryChunk())));
    EXPECT_FALSE(IsLibraryLoaded(bundle_));

    ASSERT_TRUE(manager.LoadDataScheme(BuiltInScheme({"first_blob_bin", "second_blob_bin"})));
    EXPECT_TRUE(IsLibraryLoaded(bundle_));
  }
  EXPECT_FALSE(IsLibraryLoaded(bundle_));
}

TEST_F(BundleBlobTest, SchemeEntriesWhoseBlobIsMissingAreSkipped) {
  ScopedLogCapture capture;
  DataManager manager;
  EXPECT_FALSE(manager.LoadDataScheme(BuiltInScheme({"absent_bin", "first_blob_bin"})));
  EXPECT_FALSE(manager.HasData("absent_bin"));
  EXPECT_TRUE(manager.HasData("first_blob_bin"));
  EXPECT_TRUE(capture.Contains("Unable to load build-in data at: absent_bin"));
}

}  // namespace
}  // namespace i18n_input::engine::hmm
