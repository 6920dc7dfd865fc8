// The application's handle on one user dictionary: it stores committed words under keys derived
// from what the user typed, counts and uncounts their uses, removes them, exports the entries for
// synchronisation, compacts the dictionary and persists it.
//
// Tokens are the source token strings as typed, in word order, with one language id each (26,
// unknown, where an overload takes none). A count given to an operation is scaled per key by the
// key's score (user/key_generator.h). Every operation of an accessor that is not ready (no token
// dictionaries or no dictionary) fails without a message.
#ifndef KEYLATTICE_USER_ACCESSOR_INTERFACE_H_
#define KEYLATTICE_USER_ACCESSOR_INTERFACE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "storage/persister.h"

namespace i18n_input::engine::hmm {

class MutableDictionaryAccessorInterface {
 public:
  // One exported pair.
  struct Entry {
    // The key split back into token strings, in word order; empty for a word stored under its
    // own characters.
    std::vector<std::string> tokens;
    // The language of each token.
    std::vector<int32_t> language_ids;
    std::string value;
    int32_t count = 0;
    bool modified = false;
    bool canonical = false;
    int32_t kind = 0;
  };

  // Bits of the export mode; they combine, and 0 exports every stored pair, remembered removals
  // (count 0) included.
  static constexpr int32_t kExportModifiedOnly = 1;
  static constexpr int32_t kExportCanonicalOnly = 2;
  static constexpr int32_t kExportWithoutDerived = 4;

  virtual ~MutableDictionaryAccessorInterface() = default;

  // Follows changed settings, a withdrawn dictionary and changed token dictionaries and expanders.
  virtual void RefreshData() = 0;
  // Switches to another user and to the dictionary of `data_id`, shared with the engines.
  virtual void ResetUserId(const std::string& user_id, const std::string& data_id) = 0;

  // Appends the entries that `mode` selects to `out`. False when a pair cannot be read or split;
  // then the entries up to and including that pair stay in `out`.
  virtual bool ExportEntries(int32_t mode, std::vector<Entry>* out) = 0;
  // Writes the dictionary file through the persister, which the caller opens and closes.
  virtual bool Persist(StoragePersisterInterface* persister) = 0;
  // From `max_entries` stored pairs on, cuts the dictionary to 90% of it.
  virtual bool Compact(int64_t max_entries) = 0;
  // The number of stored pairs, remembered removals included.
  virtual int64_t GetDictionarySize() = 0;
  // The total count of the entries that are not derived.
  virtual int64_t GetDictionaryCount() = 0;
  virtual int64_t GetLastSyncTime() = 0;
  virtual void SetLastSyncTime(int64_t time) = 0;

  // Stores the word under the keys of the typed tokens (and under its own characters when the
  // setting asks for it). Without tokens only that second store is made, and is the result.
  virtual bool InsertOrUpdate(const std::vector<std::string>& tokens,
                              const std::vector<int32_t>& language_ids, const std::string& value,
                              int32_t count, bool modified, bool is_fully_match) = 0;
  virtual bool InsertOrUpdate(const std::vector<std::string>& tokens, const std::string& value,
                              int32_t count, bool modified) = 0;
  // Stores the word under the keys of its characters' reverse conversion.
  virtual bool InsertOrUpdate(const std::string& value, int32_t count, bool modified) = 0;
  // Raises the counts of the word's keys, inserting those that are missing. A count of 0 does
  // nothing and succeeds.
  virtual bool AddCount(const std::vector<std::string>& tokens,
                        const std::vector<int32_t>& language_ids, const std::string& value,
                        int32_t count, bool is_fully_match) = 0;
  virtual bool AddCount(const std::vector<std::string>& tokens, const std::string& value,
                        int32_t count) = 0;
  // Lowers the counts of the word's keys, not below 0.
  virtual bool DecreaseCount(const std::vector<std::string>& tokens,
                             const std::vector<int32_t>& language_ids, const std::string& value,
                             int32_t count) = 0;
  virtual bool DecreaseCount(const std::vector<std::string>& tokens, const std::string& value,
                             int32_t count) = 0;
  // Marks the entry of the typed tokens (or, without tokens, of the word's own characters) as
  // synchronised; a remembered removal goes for good.
  virtual bool MarkAsUnmodified(const std::vector<std::string>& tokens,
                                const std::vector<int32_t>& language_ids,
                                const std::string& value) = 0;
  virtual bool MarkAsUnmodified(const std::vector<std::string>& tokens,
                                const std::string& value) = 0;
  // As `MarkAsUnmodified`, only when the stored count is `count`.
  virtual bool MarkAsUnmodifiedIfCount(const std::vector<std::string>& tokens,
                                       const std::vector<int32_t>& language_ids,
                                       const std::string& value, int32_t count) = 0;
  virtual bool MarkAsUnmodifiedIfCount(const std::vector<std::string>& tokens,
                                       const std::string& value, int32_t count) = 0;
  // Removes the word from the key of the typed tokens and from every key derived from them, and
  // remembers the removal; without tokens, as `RemoveByValue`. The result is that of the typed
  // key.
  virtual bool RemoveByTokenAndValue(const std::vector<std::string>& tokens,
                                     const std::vector<int32_t>& language_ids,
                                     const std::string& value) = 0;
  virtual bool RemoveByTokenAndValue(const std::vector<std::string>& tokens,
                                     const std::string& value) = 0;
  // Removes the word from every key it is counted under.
  virtual bool RemoveByValue(const std::string& value) = 0;
  // Empties the dictionary.
  virtual bool Clear() = 0;
  // Continues on a private copy of the dictionary, which the engines no longer see.
  virtual bool DuplicateDictionary() = 0;
  // Continues on a new empty private dictionary.
  virtual bool NewEmptyDictionary() = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_USER_ACCESSOR_INTERFACE_H_
