// Append-only stores of fixed-size records addressed by byte offset: the mutable dictionaries
// keep their payload records in one and refer to them from their slot tables. A stored image
// names its implementation, and `CreatePhraseTableByName` makes the object that reads it.
//
// `FixedPhraseTable` image, little-endian:
//   0  u32 count (records)
//   4  u32 record size (bytes)
//   8  the records in order of addition, then zero bytes to a multiple of 8
#ifndef KEYLATTICE_STORAGE_PHRASE_TABLE_H_
#define KEYLATTICE_STORAGE_PHRASE_TABLE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "storage/memory_chunk.h"

namespace i18n_input::engine {

class StoragePersisterInterface;

class PhraseTableInterface {
 public:
  virtual ~PhraseTableInterface() = default;
  // The name that a stored image gives for this implementation.
  virtual std::string GetTypeName() const = 0;
  // Empties the table and makes it usable; false when it can't be.
  virtual bool Init() = 0;
  // Takes the table from an image, in place: the bytes consumed, or 0, and then the table keeps
  // what it held.
  virtual uint64_t Load(const MemoryChunk& image) = 0;
  virtual bool Save(StoragePersisterInterface* persister) const = 0;
  // The bytes that `Save` writes; 0 when not initialised.
  virtual uint64_t GetSerializedSize() const = 0;
  // The number of records; 0 when not initialised.
  virtual uint32_t size() const = 0;
  virtual bool IsInitialized() const = 0;
  // The record at byte `offset`; either output may be null.
  virtual bool Get(uint64_t offset, const char** bytes, uint64_t* length) const = 0;
  // The same, writable: a record that other holders share is copied first.
  virtual bool GetMutable(uint64_t offset, char** bytes, uint64_t* length) = 0;
  // Appends a record and gives its byte offset (when `offset` is not null).
  virtual bool Add(const char* bytes, uint64_t length, uint64_t* offset) = 0;
  // Drops every record and keeps the capacity.
  virtual void Clear() = 0;
};

class FixedPhraseTable final : public PhraseTableInterface {
 public:
  static constexpr char kTypeName[] = "FixedPhraseTable";

  // Record size 0: the form that `Load` fills in.
  FixedPhraseTable() = default;
  explicit FixedPhraseTable(uint32_t record_size) : record_size_(record_size) {}

  std::string GetTypeName() const override { return kTypeName; }
  // False for a record size of 0.
  bool Init() override;
  // Refuses a record size of 0.
  uint64_t Load(const MemoryChunk& image) override;
  // False for a null persister or a table that is not initialised.
  bool Save(StoragePersisterInterface* persister) const override;
  uint64_t GetSerializedSize() const override;
  uint32_t size() const override { return initialized_ ? count_ : 0; }
  bool IsInitialized() const override { return initialized_; }
  // False unless the table is initialised, `offset` is a multiple of the record size and the
  // whole record lies within the used bytes.
  bool Get(uint64_t offset, const char** bytes, uint64_t* length) const override;
  bool GetMutable(uint64_t offset, char** bytes, uint64_t* length) override;
  // False unless initialised, with non-null bytes of exactly the record size. The buffer grows by
  // a quarter at least.
  bool Add(const char* bytes, uint64_t length, uint64_t* offset) override;
  void Clear() override;

  uint32_t record_size() const { return record_size_; }

 private:
  bool IsRecord(uint64_t offset) const;

  bool initialized_ = false;
  uint32_t count_ = 0;
  uint32_t record_size_ = 0;
  MemoryChunk data_;  // its size is the capacity
  uint64_t used_ = 0;
};

// A new, empty table of the implementation that `name` names, ready for `Load`; null for a name
// that no implementation has.
std::unique_ptr<PhraseTableInterface> CreatePhraseTableByName(const std::string& name);

}  // namespace i18n_input::engine

#endif  // KEYLATTICE_STORAGE_PHRASE_TABLE_H_
