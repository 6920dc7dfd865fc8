/*
 * Keeps one held value per watched type and compares texts to find out what changed. Refresh and
 * ChangeUser both end in Update, which fetches from the manager, swaps the held reference and then
 * calls the delegate. A missing value counts as empty text throughout, so going from no value to
 * an empty one is not reported.
 */
#include "config/setting_client.h"

#include <new>
#include <utility>

#include "base/logging.h"
#include "proto/setting.pb.h"

namespace i18n_input::engine::hmm {
namespace {

// The text of a setting that has no value.
const std::string& TextOf(const SettingRef& holder) {
  // Never deleted, so the returned reference stays good even during program exit.
  static const std::string* const kNoValue = new std::string();
  return holder != nullptr ? holder->value() : *kNoValue;
}

}  // namespace

SettingClient::SettingClient(SettingManagerInterface* manager, std::string owner_id,
                             std::string user_id, std::span<const SettingType> types,
                             SettingDelegate* delegate)
    : manager_(manager),
      owner_id_(std::move(owner_id)),
      user_id_(std::move(user_id)),
      delegate_(delegate) {
  entries_.reserve(types.size());
  for (SettingType type : types) entries_.push_back({type, nullptr});
}

SettingClient::~SettingClient() = default;

bool SettingClient::ChangeUser(const std::string& user_id) {
  try {
    if (user_id != user_id_) user_id_ = user_id;
  } catch (const std::bad_alloc&) {
    // The entries are untouched on this path, and the delegate is not called.
    LOG(ERROR) << "Out of memory while changing the user of settings for " << owner_id_ << ".";
    return false;
  }
  return Update(true);
}

bool SettingClient::Refresh() { return Update(false); }

bool SettingClient::Update(bool force) {
  bool changed = false;
  for (Entry& entry : entries_) {
    // A type without a value has no holder that could turn stale, so it is asked for on each
    // refresh.
    if (!force && entry.holder != nullptr && !entry.holder->stale()) continue;
    SettingRef fresh = manager_->GetSetting(owner_id_, user_id_, entry.type);
    // Compared before the assignment below replaces the old holder and its text.
    const bool differs = TextOf(fresh) != TextOf(entry.holder);
    // Stored even when the text is equal, since keeping a stale holder would cause a new fetch on
    // every refresh.
    entry.holder = std::move(fresh);
    if (!differs) continue;
    changed = true;
    delegate_->OnSettingChanged(entry.type, TextOf(entry.holder));
  }
  return changed;
}

const std::string* SettingClient::GetSetting(SettingType type) const {
  for (const Entry& entry : entries_) {
    if (entry.type == type) return entry.holder != nullptr ? &entry.holder->value() : nullptr;
  }
  return nullptr;
}

bool ParseDataIdList(const std::string& value, std::vector<std::string>* ids) {
  ids->clear();
  try {
    proto::DataIdList list;
    if (!list.ParseFromString(value)) return false;
    ids->assign(list.data_id().begin(), list.data_id().end());
    return true;
  } catch (const std::bad_alloc&) {
    // The copy may have stopped partway, so the ids already added are dropped.
    ids->clear();
    return false;
  }
}

}  // namespace i18n_input::engine::hmm
