#include "config/data_enrollment.h"

#include <gtest/gtest.h>

#include <memory>

#include "storage/mmap.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr DataType kDictionary = proto::DataInfo::STATIC_DICTIONARY;

TEST(DataEnrollmentTest, ConstructorsFillTheLocation) {
  const DataEnrollment empty;
  EXPECT_EQ(empty.data_type, 0);
  EXPECT_EQ(empty.location_kind, DataEnrollment::kNonFileLocation);
  EXPECT_EQ(empty.fd, -1);

  const DataEnrollment file(kDictionary, "/a/b");
  EXPECT_EQ(file.path, "/a/b");
  EXPECT_EQ(file.location_kind, DataEnrollment::kFileLocation);
  EXPECT_EQ(file.fd, -1);

  const DataEnrollment window(kDictionary, 7, 16, 32);
  EXPECT_EQ(window.location_kind, DataEnrollment::kNonFileLocation);
  EXPECT_EQ(window.fd, 7);
  EXPECT_EQ(window.offset, 16);
  EXPECT_EQ(window.length, 32);
  EXPECT_EQ(window.token_category, 0);

  static const char kBytes[] = "bytes";
  const DataEnrollment memory(kDictionary,
                              MemoryChunk(std::make_unique<PointerWrapperMMap>(kBytes, 5)));
  const DataEnrollment copy = memory;
  EXPECT_EQ(copy.buffer.data(), kBytes);
  EXPECT_EQ(copy.location_kind, DataEnrollment::kNonFileLocation);
}

TEST(DataEnrollmentTest, ValidityNeedsADataTypeAndOneConsistentLocation) {
  auto with = [](DataEnrollment record, auto change) {
    change(record);
    return record;
  };
  const struct {
    const char* name;
    DataEnrollment record;
    bool valid;
  } kCases[] = {
      {"no data type", DataEnrollment(), false},
      {"file", DataEnrollment(kDictionary, "/a"), true},
      {"file of no data type", DataEnrollment(0, "/a"), false},
      {"path of kind 1",
       with(DataEnrollment(kDictionary, "/a"), [](auto& r) { r.location_kind = 1; }), false},
      {"path of kind 2",
       with(DataEnrollment(kDictionary, "/a"), [](auto& r) { r.location_kind = 2; }), false},
      {"path of kind 3",
       with(DataEnrollment(kDictionary, "/a"), [](auto& r) { r.location_kind = 3; }), true},
      {"path with a descriptor", with(DataEnrollment(kDictionary, "/a"), [](auto& r) { r.fd = 0; }),
       false},
      {"memory", DataEnrollment(kDictionary, MemoryChunk()), true},
      {"window", DataEnrollment(kDictionary, 0, 0, 1), true},
      {"window of length 0", DataEnrollment(kDictionary, 3, 0, 0), false},
      {"window at a negative offset", DataEnrollment(kDictionary, 3, -1, 10), false},
      {"descriptor -2", DataEnrollment(kDictionary, -2, 0, 10), false},
      {"any number as data type", DataEnrollment(99, MemoryChunk()), true},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.record.IsValid(), c.valid) << c.name;
}

}  // namespace
}  // namespace i18n_input::engine::hmm
