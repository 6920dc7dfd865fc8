// A component's view of the settings it depends on. The component owns a SettingClient for one
// owner id, one user id and a fixed list of setting types, and implements SettingDelegate.
// Nothing is pushed: the client looks at the store only when its owner calls Refresh or
// ChangeUser, and then tells the delegate about every watched type whose value text changed.
//
//   constexpr SettingType kWatched[] = {kDecoderSettingType, kGenerationModelSettingType};
//   SettingClient client(manager, owner_id, user_id, kWatched, this);
//   client.Refresh();  // calls OnSettingChanged for each watched type that has a value
#ifndef KEYLATTICE_CONFIG_SETTING_CLIENT_H_
#define KEYLATTICE_CONFIG_SETTING_CLIENT_H_

#include <span>
#include <string>
#include <vector>

#include "config/setting_manager_interface.h"

namespace i18n_input::engine::hmm {

class SettingDelegate {
 public:
  virtual ~SettingDelegate() = default;

  // A watched type's value text changed; "" when the type has no value any more. Called from
  // inside the client's Refresh or ChangeUser, on that caller's thread, with no lock held; the
  // client's GetSetting already returns the new value.
  virtual void OnSettingChanged(SettingType type, const std::string& value) = 0;
};

// Used by one thread at a time, the one that drives its owner. The manager and the delegate are
// borrowed and must outlive the client.
class SettingClient {
 public:
  // Watches `types`, in this order. Fetches nothing and calls nobody.
  SettingClient(SettingManagerInterface* manager, std::string owner_id, std::string user_id,
                std::span<const SettingType> types, SettingDelegate* delegate);
  virtual ~SettingClient();
  SettingClient(const SettingClient&) = delete;
  SettingClient& operator=(const SettingClient&) = delete;

  // Makes `user_id` the client's user and looks at every watched type again, also when the user
  // was already the current one. True when some value text changed.
  virtual bool ChangeUser(const std::string& user_id);

  // Looks again at the watched types that hold no value or a stale one. True when some value
  // text changed.
  virtual bool Refresh();

  // Looks again at every watched type with `force`, else as Refresh does, and reports each type
  // whose text changed to the delegate, in the watched order. True when some text changed.
  bool Update(bool force);

  // The value held for `type`; null when the type isn't watched or has no value. Valid until an
  // update replaces that value or the client is destroyed.
  const std::string* GetSetting(SettingType type) const;

  const std::string& owner_id() const { return owner_id_; }
  const std::string& user_id() const { return user_id_; }

 private:
  struct Entry {
    SettingType type;
    SettingRef holder;  // Null while the type has no value.
  };

  SettingManagerInterface* const manager_;
  const std::string owner_id_;
  std::string user_id_;
  SettingDelegate* const delegate_;
  std::vector<Entry> entries_;
};

// Reads a serialized DataIdList into `ids`, in order. The empty value is a list without ids.
// False, with `ids` empty, when the bytes don't parse.
bool ParseDataIdList(const std::string& value, std::vector<std::string>* ids);

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_CONFIG_SETTING_CLIENT_H_
