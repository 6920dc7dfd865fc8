// The store of every runtime setting. A setting is a serialized message kept as opaque bytes
// under an owner id, a user id and a setting type. Values are lent out through shared holders,
// so a reader keeps its value while the store replaces it, and a lookup that finds nothing for a
// user falls back to kDefaultUserId. Enrolling notifies nobody: components look again through
// their setting clients when they are built, refreshed or switched to another user.
#ifndef KEYLATTICE_CONFIG_SETTING_MANAGER_INTERFACE_H_
#define KEYLATTICE_CONFIG_SETTING_MANAGER_INTERFACE_H_

#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include "config/setting_type.h"

namespace i18n_input::engine::hmm {

// The user whose settings stand in for those that another user lacks.
inline constexpr char kDefaultUserId[] = "default_user";

// One stored value. The value never changes; once the store replaces or removes it the holder is
// marked stale, and whoever still holds it keeps a working value.
class SettingHolder {
 public:
  explicit SettingHolder(std::string value) : value_(std::move(value)) {}
  SettingHolder(const SettingHolder&) = delete;
  SettingHolder& operator=(const SettingHolder&) = delete;

  const std::string& value() const { return value_; }

  // Whether the store has replaced or removed this value. Read without the store's lock; once
  // set it stays set.
  bool stale() const { return stale_.load(std::memory_order_acquire); }
  void MarkStale() { stale_.store(true, std::memory_order_release); }

 private:
  const std::string value_;
  std::atomic<bool> stale_{false};
};

// A counted reference to a stored value; the holder lives while anyone holds one.
using SettingRef = std::shared_ptr<const SettingHolder>;

class SettingManagerInterface {
 public:
  virtual ~SettingManagerInterface() = default;

  // Stores a copy of `value` under the key, replacing an earlier value. False only for type 0.
  virtual bool EnrollSetting(const std::string& owner_id, const std::string& user_id,
                             SettingType type, const std::string& value) = 0;

  // Parses a serialized SettingScheme and, for this owner and user, stores every present field
  // under its setting type and removes the types of the absent fields, all at once. False when
  // the bytes don't parse; then nothing changes.
  virtual bool EnrollSettingScheme(const std::string& owner_id, const std::string& user_id,
                                   const std::string& scheme) = 0;

  // Whether exactly this key is stored; there is no fallback. False for type 0.
  virtual bool HasSetting(const std::string& owner_id, const std::string& user_id,
                          SettingType type) const = 0;

  // Removes the key, if stored. False only for type 0.
  virtual bool RemoveSetting(const std::string& owner_id, const std::string& user_id,
                             SettingType type) = 0;

  // The value stored for the user, else for kDefaultUserId; null when neither has one.
  virtual SettingRef GetSetting(const std::string& owner_id, const std::string& user_id,
                                SettingType type) const = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_CONFIG_SETTING_MANAGER_INTERFACE_H_
