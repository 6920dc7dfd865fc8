/*
 * Binds the dictionaries that one setting names and makes them act as one. A delivered value
 * passes through `OnSettingChanged` to `ReloadFromSetting`, which empties the member map and has
 * `BindMembers` fill it and work out the category, language and token direction reported for the
 * whole. `RefreshData` falls back on a check for withdrawn members and returned ids when the
 * setting itself hasn't changed. Lookups of a single token go to one member, while iterators and
 * `ParseTokenKey` draw on several.
 */
#include "token/dictionary/token_dictionary_manager.h"

#include <optional>

#include "base/logging.h"
#include "config/data_manager_interface.h"
#include "config/setting_type.h"
#include "token/dictionary/merged_token_iterators.h"
#include "token/out_of_memory.h"

namespace i18n_input::engine::hmm {
namespace {

// The category that members of categories `a` and `b` share: -1 when they differ.
int32_t CommonCategory(int32_t a, int32_t b) {
  // `kNoCategory` means that no member has been seen yet, so the first category is taken as it is.
  // Once two differ the result stays -1: members of categories 3, 3, 5, 5 give 3, 3, -1, -1 in
  // turn.
  if (a == kNoCategory) return b;
  return a == b && a != kAnyCategory ? a : kAnyCategory;
}

}  // namespace

// `this` goes to the client before `members_` and the other fields declared after
// `setting_client_` are constructed, so the client must not call its delegate from its own
// constructor.
TokenDictionaryManager::TokenDictionaryManager(DataManagerInterface* data_manager,
                                               SettingManagerInterface* setting_manager,
                                               const std::string& owner_id,
                                               const std::string& user_id, bool corrector)
    : data_manager_(data_manager),
      corrector_(corrector),
      setting_client_(
          setting_manager, owner_id, user_id,
          std::span<const SettingType>(corrector ? &kCorrectorTokenDictionaryIdsSettingType
                                                 : &kTokenDictionaryIdsSettingType,
                                       1),
          this) {}

SettingType TokenDictionaryManager::watched_type() const {
  return corrector_ ? kCorrectorTokenDictionaryIdsSettingType : kTokenDictionaryIdsSettingType;
}

void TokenDictionaryManager::OnSettingChanged(SettingType /*type*/, const std::string& value) {
  ReloadFromSetting(value);
}

void TokenDictionaryManager::ReloadFromSetting(const std::string& value) {
  members_.clear();
  // Ids kept from an earlier load would, once enrolled, make `ReloadIfWithdrawn` see a stale state
  // and reload on each call.
  missing_ids_.clear();
  if (!UnlessOutOfMemory(false, [&] {
        BindMembers(value);
        return true;
      })) {
    // Memory can run out halfway through the list; the members bound up to then are dropped rather
    // than served as a partial set.
    members_.clear();
    LOG(ERROR) << "Out of memory binding token dictionaries.";
  }
}

void TokenDictionaryManager::BindMembers(const std::string& value) {
  std::vector<std::string> data_ids;
  if (!ParseDataIdList(value, &data_ids)) {
    LOG(ERROR) << "Unable to parse dictionary setting string.";
    return;
  }
  int32_t category = kNoCategory;
  // Empty until the first member is bound, because `kAnyLanguage` already stands for languages
  // that differ. Languages 4, 4, 7 end as `kAnyLanguage`, and a later 4 doesn't bring 4 back.
  std::optional<int32_t> language;
  for (const std::string& data_id : data_ids) {
    DataRef<TokenDictionaryInterface> dictionary = data_manager_ != nullptr
                                                       ? data_manager_->GetTokenDictionary(data_id)
                                                       : DataRef<TokenDictionaryInterface>();
    // One id that can't be loaded doesn't stop the rest. It is noted so that `ReloadIfWithdrawn`
    // can try again; without a data manager every listed id ends up here.
    if (!dictionary) {
      LOG(ERROR) << "Unknown token dictionary data id : " << data_id;
      missing_ids_.push_back(data_id);
      continue;
    }
    const int32_t member_category = dictionary->GetCategory();
    const int32_t member_language = dictionary->GetLanguage();
    // A second dictionary of a taken pair is given back at once, when `dictionary` goes.
    members_.try_emplace({member_category, member_language}, std::move(dictionary));
    category = CommonCategory(category, member_category);
    if (!language.has_value()) {
      language = member_language;
    } else if (*language != kAnyLanguage && *language != member_language) {
      language = kAnyLanguage;
    }
  }
  category_ = category;
  language_ = language.value_or(kAnyLanguage);
  if (members_.empty()) return;
  auto member = members_.begin();
  // The map is ordered, so the member with the smallest (category, language) sets the direction,
  // whatever the order of the list. A member that disagrees is logged but stays bound.
  uses_reversed_token_ = member->second->IsUsingReversedToken();
  for (++member; member != members_.end(); ++member) {
    if (member->second->IsUsingReversedToken() != uses_reversed_token_) {
      LOG(ERROR) << "All underlying token dictionaries must have the same IsUsingReversedToken "
                    "setting.";
    }
  }
}

bool TokenDictionaryManager::ReloadIfWithdrawn() {
  bool stale = false;
  for (const auto& [key, dictionary] : members_) stale = stale || dictionary.withdrawn();
  // An id that was missing comes back when it is enrolled again.
  for (const std::string& data_id : missing_ids_) {
    stale = stale || (data_manager_ != nullptr && data_manager_->HasData(data_id));
  }
  if (!stale) return false;
  const std::string* value = setting_client_.GetSetting(watched_type());
  if (value == nullptr) {
    LOG(ERROR) << "Unable to get token dictionary data setting.";
    return false;
  }
  // The value belongs to the client, which a reload doesn't touch.
  ReloadFromSetting(*value);
  return true;
}

bool TokenDictionaryManager::ResetUserId(const std::string& user_id) {
  setting_client_.ChangeUser(user_id);
  return ReloadIfWithdrawn();
}

bool TokenDictionaryManager::RefreshData() {
  // A changed setting has already led to a fresh binding, so the members need no check for
  // withdrawal.
  if (setting_client_.Refresh()) return true;
  return ReloadIfWithdrawn();
}

TokenDictionaryIteratorPtr TokenDictionaryManager::NewIterator() const {
  return UnlessOutOfMemory<TokenDictionaryIteratorPtr>(
      nullptr, [&]() -> TokenDictionaryIteratorPtr {
        std::vector<MemberIterator<TokenDictionaryIterator>> iterators;
        for (const auto& [key, dictionary] : members_) {
          TokenDictionaryIteratorPtr iterator = dictionary->NewIterator();
          // A kind without a depth-first walk takes no part.
          if (iterator == nullptr) continue;
          iterator->Reset();
          // The iterator carries its member's key along, so that the merged walk knows which
          // category and language it stands for.
          iterators.push_back({std::move(iterator), key.first, key.second});
        }
        return TokenDictionaryIteratorPtr(new ManagerIterator(std::move(iterators)));
      });
}

TokenDictionaryBFSIteratorPtr TokenDictionaryManager::NewBFSIterator() const {
  return UnlessOutOfMemory<TokenDictionaryBFSIteratorPtr>(
      nullptr, [&]() -> TokenDictionaryBFSIteratorPtr {
        std::vector<MemberIterator<TokenDictionaryBFSIterator>> iterators;
        for (const auto& [key, dictionary] : members_) {
          TokenDictionaryBFSIteratorPtr iterator = dictionary->NewBFSIterator();
          if (iterator != nullptr)
            iterators.push_back({std::move(iterator), key.first, key.second});
        }
        // Unlike `NewIterator`, this reports the lack of any walk as null, which the token lookups
        // take as failure.
        if (iterators.empty()) return nullptr;
        return TokenDictionaryBFSIteratorPtr(new BFSMergedIterator(std::move(iterators)));
      });
}

const TokenDictionaryInterface* TokenDictionaryManager::FindDictionary(
    const TokenValue& value) const {
  const int32_t category = TokenCategoryOf(value.id);
  if (IsCodePointToken(value.id)) {
    // A code-point token may carry a language that isn't its member's, such as `kAnyLanguage` from
    // a target lookup, so only the category counts. With members (1, 5), (1, 9) and (2, 0),
    // category 1 finds (1, 5).
    const auto member = members_.lower_bound({category, 0});
    // The bound can land in a later category: with only (2, 0) present, a search for category 1
    // stops there and must be refused.
    if (member == members_.end() || member->first.first != category) return nullptr;
    return member->second.get();
  }
  const auto member = members_.find({category, value.language});
  return member != members_.end() ? member->second.get() : nullptr;
}

bool TokenDictionaryManager::GetTokenKey(TokenValue* value) const {
  if (value == nullptr) return false;
  const TokenDictionaryInterface* dictionary = FindDictionary(*value);
  return dictionary != nullptr && dictionary->GetTokenKey(value);
}

bool TokenDictionaryManager::GetTokenString(const TokenValue& value, std::string* out) const {
  const TokenDictionaryInterface* dictionary = FindDictionary(value);
  return dictionary != nullptr && dictionary->GetTokenString(value, out);
}

bool TokenDictionaryManager::ParseTokenKey(int32_t category, const std::string& key, int32_t* pos,
                                           std::vector<std::string>* tokens,
                                           std::vector<uint32_t>* languages) const {
  return UnlessOutOfMemory<bool>(false, [&]() -> bool {
    if (category == kAnyCategory || category == kNoCategory || pos == nullptr) return false;
    // Members of the category take turns: each pass lets every one decode what it can from where
    // the last stopped, until one consumes the rest or a whole pass moves nothing.
    while (true) {
      // `pos` is shared by the members, so each goes on from where the one before stopped. If a
      // key holds tokens of members A, B and A, the first pass decodes two of them and the second
      // lets A finish. A pass must advance `pos` for another to start, which ends the loop on
      // undecodable bytes. On false, `pos` and the output lists may already hold partial progress.
      const int32_t pass_start = *pos;
      for (const auto& [member_key, dictionary] : members_) {
        if (dictionary->GetCategory() != category) continue;
        if (dictionary->ParseTokenKey(category, key, pos, tokens, languages)) return true;
      }
      if (*pos <= pass_start) return false;
    }
  });
}

}  // namespace i18n_input::engine::hmm
