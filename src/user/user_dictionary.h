// The learning dictionary of one user. Every entry pairs a key (the token keys from which a word
// can be typed) with a value (the word) and carries a 6-byte payload (user_dictionary_payload.h)
// with its use count. The entries live in an inner mutable dictionary; this class keeps the
// total of all counts, reads and writes the user dictionary file, and shows the entries to the
// decoders as an ordinary dictionary whose payloads are scores made from the counts:
//
//   score of a count c = quantized -ln(c / (total count + smoothing))
//
// Entries with count 0 (removals that are remembered until the application has seen them) are
// kept but not shown. Only the operations below change the content; `NewEditor` gives null.
//
// File, little-endian, every piece starting at a multiple of 8:
//
//   0   u64  checksum: the degree-32 CRC of bytes 8-15
//   8   u32  major version: 3 written, 0 to 3 read
//   12  u32  minor version: 1 written
//   16       major 3: u32 L, L bytes of UserDictionaryMetaData, zeros to a multiple of 8
//            majors 0-2: u64 total count, u64 last sync time, and, when major and minor are both
//            non-zero, a sized chunk of property bytes (u64 S, S bytes, zeros to a multiple of 8)
//   ...      the inner dictionary's image for that version, zeros to a multiple of 8
//
// Content read from a file of major 0 or 1 keeps its payloads in the old layout while it is
// edited; it is written as major 3 with every payload re-encoded, so that it reads back the same.
//
// Nothing here locks. The dictionary accessor holds `mutex()` around every use, for writing
// while it changes the content; decoders that share the dictionary read without it while no
// accessor edits.
#ifndef KEYLATTICE_USER_USER_DICTIONARY_H_
#define KEYLATTICE_USER_USER_DICTIONARY_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "base/registerer.h"
#include "base/text_span.h"
#include "dictionary/dictionary_interface.h"
#include "proto/user_dictionary_metadata.pb.h"
#include "storage/memory_chunk.h"
#include "storage/score_quantizer.h"
#include "user/mutable_dictionary_interface.h"
#include "user/user_dictionary_payload.h"

namespace i18n_input::engine::hmm {

class UserDictionary : public DictionaryInterface {
 public:
  using PayloadEncoderInterface = user_dictionary::PayloadEncoderInterface;
  using PayloadFields = user_dictionary::PayloadFields;

  static constexpr uint32_t kPayloadSize = PayloadEncoderInterface::kPayloadSize;
  static constexpr uint64_t kHeaderSize = 16;
  static constexpr uint32_t kMajorVersion = 3;
  static constexpr uint32_t kMinorVersion = 1;

  // One stored pair, decoded.
  struct CompactionEntry {
    std::string key;
    std::string value;
    PayloadFields fields;
  };

  // A walk over every stored pair, removed ones (count 0) included, in key order.
  class EntryIterator {
   public:
    // Walks everything below the root of a prefix key iterator of the inner dictionary.
    EntryIterator(IteratorPtr inner, const PayloadEncoderInterface* encoder);

    bool Done() { return !started_ || inner_->Done(); }
    void Next() { inner_->Next(); }
    bool GetKey(std::string* key) { return inner_->GetKey(key); }
    bool GetValue(std::string* value) { return inner_->GetValue(value); }
    // The current pair's decoded payload.
    bool GetFields(PayloadFields* fields);
    // Key, value and payload of the current pair.
    bool Get(CompactionEntry* entry);

   private:
    IteratorPtr inner_;
    const PayloadEncoderInterface* encoder_;
    // False when not even the root could be reached (an empty dictionary, say).
    bool started_;
    MemoryChunk payload_;
  };

  ~UserDictionary() override;
  UserDictionary(const UserDictionary&) = delete;
  UserDictionary& operator=(const UserDictionary&) = delete;

  // Reads a user dictionary file. A refused file leaves the dictionary as it was. The content
  // is a copy: the file may be written again, in place, while the dictionary is alive.
  uint64_t Load(const MemoryChunk& image) override;
  // Loads the file; when that fails, starts empty content of the token category instead and
  // gives its file size (0 when even that fails).
  uint64_t LoadOrInitialize(const MemoryChunk& image, uint32_t token_category) override;
  // Writes the file at the current version. Bytes written before a failed write stay written;
  // nothing is flushed or closed.
  bool Save(StoragePersisterInterface* writer) const override;
  uint64_t GetSerializedSize() const override;
  // Every stored pair, removed ones included.
  uint32_t GetNumEntries() const override;
  uint32_t GetTokenCategory() const override;
  // The decoders merge user words with the main dictionary's only from read-only dictionaries.
  bool IsReadOnly() const override { return true; }
  // Iterators that pass over pairs with count 0. Key iterators give entry scores as payloads;
  // value iterators stand once on every value and give the value score (the score of the summed
  // count of its entries) as payload and as value data.
  IteratorPtr NewKeyIterator(uint32_t type) const override;
  IteratorPtr NewValueIterator(uint32_t type) const override;
  BFSIteratorPtr NewBFSKeyIterator(const TrieInterface::BFSIteratorOptions& options) const override;
  bool GetKeyById(uint64_t id, std::string* key) const override;
  bool GetValueById(uint64_t id, std::string* value) const override;
  // The entry score, one byte.
  bool GetPayloadById(uint64_t id, MemoryChunk* payload) const override;
  // The value score of a value id, as a u32 in 4 bytes; false for an entry id, or when an entry
  // of the value is derived (kind 2) or unreadable.
  bool GetValueDataById(uint64_t id, MemoryChunk* value_data) const override;
  bool GetFingerprintById(uint64_t id, uint16_t* fingerprint) const override;
  EditorPtr NewEditor() override { return nullptr; }
  // Always true: `out` (when given) gets the stored property bytes, or, when there are none,
  // keeps its size with every byte zero.
  bool GetPropertyPayload(MemoryChunk* out) const override;

  // A new empty, unloaded dictionary of the kind that the subclass stores in.
  virtual std::unique_ptr<MutableDictionaryInterface> NewInnerDictionary() const = 0;
  // The inner dictionary's class, whose builder makes empty content.
  virtual const char* GetInnerDictionaryTypeName() const = 0;
  // The name under which the class is registered.
  virtual const char* GetClassName() const = 0;

  // The lock that the accessor holds around every use.
  Mutex* mutex() const { return &mutex_; }
  bool loaded() const { return loaded_; }

  // The sum of the counts of all entries that are not derived; 0 unless loaded.
  int64_t GetTotalCount() const;
  int64_t GetLastSyncTime() const;
  // These two do nothing unless loaded.
  void SetLastSyncTime(int64_t time);
  void SetPropertyPayload(const MemoryChunk& property);
  // Added to the total count in every score.
  void SetSmoothing(int32_t smoothing) { smoothing_.store(smoothing, std::memory_order_relaxed); }
  // Replaces the content by empty content of the token category, keeping the property. On
  // failure the old content stays.
  bool CreateEmpty(uint32_t token_category);
  // Removes every entry and zeroes the total count and the last sync time, keeping the inner
  // dictionary (and so the iterators that decoders hold over it); false unless loaded.
  bool Clear();
  // Null unless loaded.
  std::unique_ptr<EntryIterator> NewEntryIterator() const;
  // A value iterator that stands on every counted entry of the values it reaches, each seen
  // from its key; it gives no payload or value data. Null unless loaded.
  IteratorPtr NewEntriesOfValueIterator(uint32_t type) const;

  // Decodes a payload of this dictionary's entries.
  bool DecodePayload(const MemoryChunk& payload, PayloadFields* fields) const;
  // The score of an entry with `count`, as one byte; false when there is none: for a count of 0,
  // while the total count is 0, or for a null `out`.
  bool GetEntryScore(int64_t count, MemoryChunk* out) const;
  // The same score for the summed count of a value, as a u32 in 4 bytes.
  bool GetValueScore(int64_t count, MemoryChunk* out) const;

  // Learning. Each operation names one entry by key and value and fails, changing nothing, when
  // the dictionary is not loaded, the entry is missing where one is needed, an argument is out
  // of range or a write fails. The total count follows every change of an entry that is not
  // derived. Changes are dated today (user_dictionary_clock.h).

  // Writes the entry, unless it exists with a stronger kind, or with the same kind and at least
  // this count. A count of 0 deletes the entry for good; derived entries hold count 1.
  bool InsertOrUpdate(TextSpan key, TextSpan value, int32_t count, bool modified, bool canonical,
                      bool value_key, int32_t kind);
  // Raises the count by n, or inserts the entry with count n, as modified. A derived request
  // leaves a stronger entry alone and succeeds.
  bool AddCount(TextSpan key, TextSpan value, int32_t n, bool canonical, bool value_key,
                int32_t kind);
  // Lowers the count by n, not below 0; an entry at 0 stays, modified, as a remembered removal.
  bool DecreaseCount(TextSpan key, TextSpan value, int32_t n, bool value_key, int32_t kind);
  // Sets the count to 0 and marks the entry modified; false when it is 0 already.
  bool Remove(TextSpan key, TextSpan value);
  // Clears `modified`; an entry with count 0 is deleted for good.
  bool MarkAsUnmodified(TextSpan key, TextSpan value);
  // As `MarkAsUnmodified`, only when the stored count is `count`.
  bool MarkAsUnmodifiedIfCount(TextSpan key, TextSpan value, uint32_t count);
  // From `max_entries` stored pairs on, keeps the best 90% of `max_entries` and deletes the
  // rest: forgotten removals go first, then the oldest, the non-canonical, the least counted.
  bool Compact(uint64_t max_entries);

 protected:
  // Empty and unloaded.
  UserDictionary();

 private:
  // The entry's payload, decoded; false when it is absent or unreadable.
  bool ReadFields(TextSpan key, TextSpan value, PayloadFields* fields);
  // Writes the payload through the editor: added or replaced with `Insert`, replaced only with
  // `UpdatePayload`.
  bool WriteFields(TextSpan key, TextSpan value, const PayloadFields& fields, bool insert);
  bool ChangeCount(TextSpan key, TextSpan value, int64_t delta, bool value_key, int32_t kind);
  bool RemoveEntry(TextSpan key, TextSpan value, bool keep);
  bool MarkUnmodified(TextSpan key, TextSpan value, const uint32_t* count);
  void AdjustTotalCount(int64_t old_count, int64_t new_count);

  // What a file holds, read into locals before it replaces the content.
  struct Content;
  // The bytes of the file that `content` took, or 0 for a file that is not sound.
  uint64_t ReadFile(const MemoryChunk& image, Content* content) const;
  // A copy of the inner dictionary with its payloads in the current layout; null on failure.
  std::unique_ptr<MutableDictionaryInterface> ReencodedInner() const;

  // The score index of `count` against the total, or false when there is none.
  bool ScoreIndex(int64_t count, uint32_t* index) const;
  // The summed count of the value node's entries; false when one is unreadable or derived.
  bool SumValueCounts(uint64_t value_id, int64_t* sum) const;

  mutable Mutex mutex_;
  bool loaded_ = false;
  proto::UserDictionaryMetaData metadata_;
  std::unique_ptr<MutableDictionaryInterface> inner_;
  EditorPtr editor_;
  ScoreQuantizer quantizer_;
  // The scratch payload of the learning operations.
  MemoryChunk payload_;
  std::atomic<int32_t> smoothing_{0};
  std::unique_ptr<PayloadEncoderInterface> encoder_;
  // The payloads are in the layout of files of major 0 or 1, and are re-encoded when saved.
  bool legacy_payloads_ = false;
};

// Over a `MutableDictionary`.
class DoubleTrieUserDictionary final : public UserDictionary {
 public:
  static constexpr char kClassName[] = "DoubleTrieUserDictionary";

  std::unique_ptr<MutableDictionaryInterface> NewInnerDictionary() const override;
  const char* GetInnerDictionaryTypeName() const override;
  const char* GetClassName() const override { return kClassName; }
};

// Over a `SingleTrieMutableDictionary`.
class SingleTrieUserDictionary final : public UserDictionary {
 public:
  static constexpr char kClassName[] = "SingleTrieUserDictionary";

  std::unique_ptr<MutableDictionaryInterface> NewInnerDictionary() const override;
  const char* GetInnerDictionaryTypeName() const override;
  const char* GetClassName() const override { return kClassName; }
};

// User dictionaries are made by class name.
using UserDictionaryRegisterer = Registerer<UserDictionary>;

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_USER_USER_DICTIONARY_H_
