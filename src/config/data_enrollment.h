// Where the bytes of one data item live and which data type they hold: a file path, a window of an
// open file descriptor, bytes already in memory, or nothing at all (an item that starts empty).
// Enrolling a record with the data manager reads none of these bytes.
//
//   DataEnrollment file(proto::DataInfo::STATIC_DICTIONARY, "/data/main.dict");
//   DataEnrollment window(proto::DataInfo::TOKEN_DICTIONARY, fd, offset, length);
//   DataEnrollment blob(proto::DataInfo::ARRAY_BIGRAM_MODEL, chunk);
//
// A record does not own its descriptor; the data manager keeps a duplicate of its own.
#ifndef KEYLATTICE_CONFIG_DATA_ENROLLMENT_H_
#define KEYLATTICE_CONFIG_DATA_ENROLLMENT_H_

#include <cstdint>
#include <string>
#include <utility>

#include "proto/data.pb.h"
#include "storage/memory_chunk.h"

namespace i18n_input::engine::hmm {

// A value of `proto::DataInfo::DataType`, or any other number an application passes.
using DataType = int32_t;

struct DataEnrollment {
  // Values of `location_kind`.
  static constexpr int32_t kFileLocation = 0;  // `path` names a file
  // Never written by the system; a path record of this kind is refused.
  static constexpr int32_t kReservedLocation = 1;
  // Every item that is not a file: a descriptor window, memory, or nothing.
  static constexpr int32_t kNonFileLocation = 2;
  static constexpr int32_t kNoDescriptor = -1;

  // An empty record of no data type; not valid until a data type is set.
  DataEnrollment() = default;
  // A file named by `path`.
  DataEnrollment(DataType type, std::string path)
      : data_type(type), path(std::move(path)), location_kind(kFileLocation) {}
  // The `length` bytes from `offset` of the file open as `fd`.
  DataEnrollment(DataType type, int32_t fd, int32_t offset, int32_t length)
      : data_type(type), fd(fd), offset(offset), length(length) {}
  // The bytes of `buffer`, shared; an empty buffer is an item that starts empty.
  DataEnrollment(DataType type, MemoryChunk buffer) : data_type(type), buffer(std::move(buffer)) {}

  // True for a data type other than 0 and exactly one consistent location: a path of a file kind
  // without a descriptor, a descriptor window of positive length, or neither (memory or nothing).
  bool IsValid() const;

  DataType data_type = proto::DataInfo::NO_DATA_TYPE;
  std::string path;
  int32_t location_kind = kNonFileLocation;
  int32_t fd = kNoDescriptor;
  int32_t offset = 0;
  int32_t length = 0;
  MemoryChunk buffer;
  // Given to a user dictionary that starts empty.
  int32_t token_category = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_CONFIG_DATA_ENROLLMENT_H_
