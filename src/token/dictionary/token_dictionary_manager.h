// The token dictionary that the decoders and the dictionary accessor hold: a view over every
// token dictionary that one setting names. The setting is a list of data ids (the token
// dictionary ids, or those of the corrector); each id's dictionary comes from the data manager
// and is keyed by its (category, language). Tokens are routed to the member of their category and
// language, and all members run together behind one depth-first and one breadth-first iterator.
//
// The manager follows its setting through its setting client and rebinds its members when one of
// them is withdrawn from the data manager, or when a listed id it could not load is enrolled.
// Iterators made before a rebind keep pointers to the old members: callers make new ones after
// `RefreshData` or `ResetUserId`. Used by one thread, the one that drives its engine or accessor.
#ifndef KEYLATTICE_TOKEN_DICTIONARY_TOKEN_DICTIONARY_MANAGER_H_
#define KEYLATTICE_TOKEN_DICTIONARY_TOKEN_DICTIONARY_MANAGER_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "config/data_holder.h"
#include "config/setting_client.h"
#include "token/dictionary/token_dictionary_interface.h"

namespace i18n_input::engine::hmm {

class DataManagerInterface;

class TokenDictionaryManager : public SettingDelegate, public TokenDictionaryInterface {
 public:
  static constexpr char kTypeName[] = "TokenDictionaryManager";

  // Watches the corrector's list when `corrector` is set, else the token dictionary list. No
  // members until the setting is delivered. Both managers are borrowed.
  TokenDictionaryManager(DataManagerInterface* data_manager,
                         SettingManagerInterface* setting_manager, const std::string& owner_id,
                         const std::string& user_id, bool corrector);
  ~TokenDictionaryManager() override = default;
  TokenDictionaryManager(const TokenDictionaryManager&) = delete;
  TokenDictionaryManager& operator=(const TokenDictionaryManager&) = delete;

  // The type is not looked at: the client watches one.
  void OnSettingChanged(SettingType type, const std::string& value) override;
  // Gives back every member and binds those that the serialized list names.
  void ReloadFromSetting(const std::string& value);
  // When a member was withdrawn, or a listed id that the data manager could not deliver at the
  // last load has been enrolled since: reloads from the current setting, true. False when neither
  // happened, or when the setting is missing (members kept).
  bool ReloadIfWithdrawn();
  // Switches the client to the user, then `ReloadIfWithdrawn`.
  bool ResetUserId(const std::string& user_id);
  // True when the client delivered a changed setting, else `ReloadIfWithdrawn`.
  bool RefreshData();

  std::string GetTypeName() const override { return kTypeName; }
  // A manager has no image.
  uint64_t Load(const MemoryChunk& /*image*/) override { return 0; }
  bool Save(StoragePersisterInterface* /*writer*/) const override { return false; }
  uint64_t GetSerializedSize() const override { return 0; }
  // The members' common category; -1 when they differ, -2 without members.
  int32_t GetCategory() const override { return category_; }
  // The members' common language; 26 when they differ or without members.
  int32_t GetLanguage() const override { return language_; }
  // Made even without members; then it is done at once and refuses every push.
  TokenDictionaryIteratorPtr NewIterator() const override;
  // Null when no member has a breadth-first walk.
  TokenDictionaryBFSIteratorPtr NewBFSIterator() const override;
  bool GetTokenKey(TokenValue* value) const override;
  bool GetTokenString(const TokenValue& value, std::string* out) const override;
  // False for category -1 and -2; else the members of the category take turns.
  bool ParseTokenKey(int32_t category, const std::string& key, int32_t* pos,
                     std::vector<std::string>* tokens,
                     std::vector<uint32_t>* languages) const override;
  bool IsUsingReversedToken() const override { return uses_reversed_token_; }

  size_t member_count() const { return members_.size(); }

 private:
  using MemberKey = std::pair<int32_t, int32_t>;  // (category, language)

  // The member that serves the token: for a code-point token the member of its category with the
  // smallest language, else the member of its exact category and language.
  const TokenDictionaryInterface* FindDictionary(const TokenValue& value) const;
  SettingType watched_type() const;
  // Steps of `ReloadFromSetting` after the old members are given back.
  void BindMembers(const std::string& value);

  DataManagerInterface* const data_manager_;
  const bool corrector_;
  SettingClient setting_client_;
  int32_t category_ = kNoCategory;
  int32_t language_ = kAnyLanguage;
  bool uses_reversed_token_ = true;
  std::map<MemberKey, DataRef<TokenDictionaryInterface>> members_;
  // Listed ids that the data manager could not deliver at the last load.
  std::vector<std::string> missing_ids_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOKEN_DICTIONARY_TOKEN_DICTIONARY_MANAGER_H_
