// The one setting store of an engine factory. Every operation holds the store's mutex for its
// whole length, a setting scheme included, so a reader never sees half of a scheme. Holders are
// handed out with a reference of their own and may be released on any thread.
#ifndef KEYLATTICE_CONFIG_SETTING_MANAGER_H_
#define KEYLATTICE_CONFIG_SETTING_MANAGER_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/mutex.h"
#include "config/setting_manager_interface.h"

namespace i18n_input::engine::hmm {

class SettingManager : public SettingManagerInterface {
 public:
  SettingManager();
  // Drops the store's references without marking the holders stale. Every component that owns a
  // setting client must be gone before.
  ~SettingManager() override;
  SettingManager(const SettingManager&) = delete;
  SettingManager& operator=(const SettingManager&) = delete;

  bool EnrollSetting(const std::string& owner_id, const std::string& user_id, SettingType type,
                     const std::string& value) override;
  bool EnrollSettingScheme(const std::string& owner_id, const std::string& user_id,
                           const std::string& scheme) override;
  bool HasSetting(const std::string& owner_id, const std::string& user_id,
                  SettingType type) const override;
  bool RemoveSetting(const std::string& owner_id, const std::string& user_id,
                     SettingType type) override;
  SettingRef GetSetting(const std::string& owner_id, const std::string& user_id,
                        SettingType type) const override;

 private:
  struct KeyView {
    std::string_view owner_id;
    std::string_view user_id;
    SettingType type;
    bool operator==(const KeyView&) const = default;
  };
  struct Key {
    std::string owner_id;
    std::string user_id;
    SettingType type;
    KeyView view() const { return {owner_id, user_id, type}; }
  };
  // Hash and equality over both key forms, so that lookups need not copy the ids.
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(const KeyView& key) const;
    size_t operator()(const Key& key) const { return (*this)(key.view()); }
  };
  struct KeyEqual {
    using is_transparent = void;
    static KeyView View(const KeyView& key) { return key; }
    static KeyView View(const Key& key) { return key.view(); }
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
      return View(a) == View(b);
    }
  };
  using Store = std::unordered_map<Key, std::shared_ptr<SettingHolder>, KeyHash, KeyEqual>;

  // The three run under mutex_.
  void InsertSetting(const KeyView& key, std::shared_ptr<SettingHolder> holder);
  void EraseSetting(const KeyView& key);
  SettingRef FindSetting(const KeyView& key) const;

  mutable Mutex mutex_;
  Store settings_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_CONFIG_SETTING_MANAGER_H_
