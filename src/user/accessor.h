// The dictionary accessor of one owner and user. Made for a dictionary data id, it holds the same
// user dictionary object as the engines that use that id (shared mode), so what it stores they
// see at once; made without one, or after `DuplicateDictionary` or `NewEmptyDictionary`, it works
// on a dictionary of its own (private mode).
//
// It reads the accessor setting (setting type 31): the characters removed from a word before it
// is split into tokens, whether words are also stored under their own characters, and, for new
// dictionaries, their class and key order. A dictionary's stored property decides its key order:
// true lists the word's tokens from the last to the first.
//
// Locks: the accessor's own mutex, then the dictionary's; never the other way. Keys are made
// before the dictionary's mutex is taken. Engines that share the dictionary read it without a
// lock, so the application must not decode while an accessor edits the same dictionary.
#ifndef KEYLATTICE_USER_ACCESSOR_H_
#define KEYLATTICE_USER_ACCESSOR_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "config/data_holder.h"
#include "config/data_manager_interface.h"
#include "config/setting_client.h"
#include "config/setting_manager_interface.h"
#include "dictionary/dictionary_interface.h"
#include "proto/dictionary_property.pb.h"
#include "proto/setting.pb.h"
#include "token/dictionary/token_dictionary_manager.h"
#include "token/expander/token_expander_manager.h"
#include "user/accessor_interface.h"
#include "user/key_generator.h"
#include "user/user_dictionary.h"

namespace i18n_input::engine::hmm {

class MutableDictionaryAccessor : public MutableDictionaryAccessorInterface,
                                  public SettingDelegate {
 public:
  // Shared mode over the dictionary of `data_id`. Ends with a refresh.
  MutableDictionaryAccessor(const std::string& owner_id, const std::string& user_id,
                            const std::string& data_id, DataManagerInterface* data_manager,
                            SettingManagerInterface* setting_manager);
  // Private mode over a new empty dictionary. Ends with a refresh.
  MutableDictionaryAccessor(const std::string& owner_id, const std::string& user_id,
                            DataManagerInterface* data_manager,
                            SettingManagerInterface* setting_manager);
  ~MutableDictionaryAccessor() override;
  MutableDictionaryAccessor(const MutableDictionaryAccessor&) = delete;
  MutableDictionaryAccessor& operator=(const MutableDictionaryAccessor&) = delete;

  void RefreshData() override;
  void ResetUserId(const std::string& user_id, const std::string& data_id) override;

  bool ExportEntries(int32_t mode, std::vector<Entry>* out) override;
  bool Persist(StoragePersisterInterface* persister) override;
  bool Compact(int64_t max_entries) override;
  int64_t GetDictionarySize() override;
  int64_t GetDictionaryCount() override;
  int64_t GetLastSyncTime() override;
  void SetLastSyncTime(int64_t time) override;

  bool InsertOrUpdate(const std::vector<std::string>& tokens,
                      const std::vector<int32_t>& language_ids, const std::string& value,
                      int32_t count, bool modified, bool is_fully_match) override;
  bool InsertOrUpdate(const std::vector<std::string>& tokens, const std::string& value,
                      int32_t count, bool modified) override;
  bool InsertOrUpdate(const std::string& value, int32_t count, bool modified) override;
  bool AddCount(const std::vector<std::string>& tokens, const std::vector<int32_t>& language_ids,
                const std::string& value, int32_t count, bool is_fully_match) override;
  bool AddCount(const std::vector<std::string>& tokens, const std::string& value,
                int32_t count) override;
  bool DecreaseCount(const std::vector<std::string>& tokens,
                     const std::vector<int32_t>& language_ids, const std::string& value,
                     int32_t count) override;
  bool DecreaseCount(const std::vector<std::string>& tokens, const std::string& value,
                     int32_t count) override;
  bool MarkAsUnmodified(const std::vector<std::string>& tokens,
                        const std::vector<int32_t>& language_ids,
                        const std::string& value) override;
  bool MarkAsUnmodified(const std::vector<std::string>& tokens, const std::string& value) override;
  bool MarkAsUnmodifiedIfCount(const std::vector<std::string>& tokens,
                               const std::vector<int32_t>& language_ids, const std::string& value,
                               int32_t count) override;
  bool MarkAsUnmodifiedIfCount(const std::vector<std::string>& tokens, const std::string& value,
                               int32_t count) override;
  bool RemoveByTokenAndValue(const std::vector<std::string>& tokens,
                             const std::vector<int32_t>& language_ids,
                             const std::string& value) override;
  bool RemoveByTokenAndValue(const std::vector<std::string>& tokens,
                             const std::string& value) override;
  bool RemoveByValue(const std::string& value) override;
  bool Clear() override;
  bool DuplicateDictionary() override;
  bool NewEmptyDictionary() override;

  // Takes the accessor setting. Called by the setting client, from inside a refresh, with the
  // accessor's mutex held.
  void OnSettingChanged(SettingType type, const std::string& value) override;

  // The dictionary held now, or null; for the engine factory and tests. Valid until the next
  // call that may change dictionaries.
  UserDictionary* dictionary() const { return dictionary_; }
  bool is_private() const { return private_; }

 private:
  MutableDictionaryAccessor(const std::string& owner_id, const std::string& user_id,
                            const std::string& data_id, DataManagerInterface* data_manager,
                            SettingManagerInterface* setting_manager, bool is_private);

  // The steps of a refresh; the accessor's mutex is held.
  void Refresh();
  // Holds the dictionary of `data_id_` when none is held or the one held was withdrawn.
  void FetchSharedDictionary();
  // Holds `dictionary`, dropping the one held before.
  void Hold(DataRef<DictionaryInterface> holder);
  // Takes the held dictionary's property, or, when it stores none, one made from the setting.
  void ApplyProperty();
  // The property that the setting asks for.
  internal::proto::DictionaryPropertyProto PropertyFromSetting() const;
  // The accessor setting when one parses.
  std::optional<proto::MutableDictionaryAccessorSetting> Setting() const;
  // Makes a new empty dictionary, of the held one's class or else of the setting's, and holds
  // it privately.
  bool CreateNewDictionary();

  // The stored key of a generated key, or of the word's own characters; false when the word
  // has a character without a token.
  std::string JoinKey(const ScoredKey& key) const;
  bool ValueKey(const std::string& value, std::string* key) const;
  // The keys of `keys`, in their order.
  std::vector<std::string> JoinKeys(const std::vector<ScoredKey>& keys) const;
  // The stored key of exactly one exact key of the tokens, or of the word itself without tokens.
  bool EntryKey(const std::vector<std::string>& tokens, const std::vector<int32_t>& language_ids,
                const std::string& value, std::string* key);
  // The keys of a word: the generated ones with their stored forms, and its own key when the
  // setting asks for it and the word can be split.
  struct WordKeys {
    std::vector<ScoredKey> generated;
    std::vector<std::string> stored;
    std::string own;
    bool has_own = false;
  };
  WordKeys KeysOfWord(std::vector<ScoredKey> generated, const std::string& value) const;
  // Stores the word under every generated key with its scaled count; true when there was a key
  // and every store succeeded. The dictionary's mutex is held.
  bool StoreUnderKeys(const WordKeys& keys, const std::string& value, int32_t count, bool modified);
  // Marks the entry of `EntryKey` unmodified, when given only if its count is `count`.
  bool MarkEntryUnmodified(const std::vector<std::string>& tokens,
                           const std::vector<int32_t>& language_ids, const std::string& value,
                           std::optional<int32_t> count);
  // Raises or lowers the counts of the keys of the typed tokens, and of the word's own key.
  bool ChangeCounts(const std::vector<std::string>& tokens,
                    const std::vector<int32_t>& language_ids, const std::string& value,
                    int32_t count, bool is_fully_match, bool increase);
  // The export record of one stored pair; false when its key cannot be split.
  bool ExportedEntry(const UserDictionary::CompactionEntry& pair, Entry* entry) const;
  // Tokens of an exported key that type it again: a token dictionary that reads keys in the
  // order opposite to the one it stores strings in gives every character reversed.
  // `reversed_by_language` remembers, per language of the first token, which reading worked.
  void RepairExportedTokens(const std::string& key, std::map<int32_t, bool>* reversed_by_language,
                            Entry* entry);

  bool ready_ = false;
  bool private_ = false;
  bool store_value_key_ = false;
  mutable Mutex mutex_;
  const std::string owner_id_;
  std::string data_id_;
  DataManagerInterface* const data_manager_;
  SettingClient setting_client_;
  internal::proto::DictionaryPropertyProto property_;
  std::unique_ptr<TokenDictionaryManager> token_dictionary_manager_;
  DataRef<DictionaryInterface> holder_;
  // The user dictionary of `holder_`, or null.
  UserDictionary* dictionary_ = nullptr;
  std::unique_ptr<TokenExpanderManager> token_expander_manager_;
  // Borrows both managers, so it goes first.
  std::unique_ptr<KeyGenerator> key_generator_;
  std::string stripped_characters_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_USER_ACCESSOR_H_
