#include "config/setting_manager.h"

#include <array>
#include <cstdint>
#include <new>
#include <tuple>
#include <utility>

#include "base/hash.h"
#include "base/logging.h"
#include "proto/setting.pb.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr size_t kInitialBuckets = 100;
constexpr size_t kSchemeSettingCount = kLastSchemeSettingType - kFirstSchemeSettingType + 1;

// The sub-messages of a scheme by setting type, from kFirstSchemeSettingType on; null where the
// scheme lacks the field.
using SchemeSettings = std::array<const google::protobuf::MessageLite*, kSchemeSettingCount>;

SchemeSettings SettingsOf(const proto::SettingScheme& scheme) {
  auto present = [](bool has, const google::protobuf::MessageLite& field) {
    return has ? &field : nullptr;
  };
  return {
      present(scheme.has_token_dictionary_ids(), scheme.token_dictionary_ids()),
      present(scheme.has_token_expander_ids(), scheme.token_expander_ids()),
      present(scheme.has_dictionary_data(), scheme.dictionary_data()),
      present(scheme.has_completion_dictionary_data(), scheme.completion_dictionary_data()),
      present(scheme.has_language_model_ids(), scheme.language_model_ids()),
      present(scheme.has_context_model(), scheme.context_model()),
      present(scheme.has_twiddler_ids(), scheme.twiddler_ids()),
      present(scheme.has_extra_data_ids(), scheme.extra_data_ids()),
      present(scheme.has_decoder(), scheme.decoder()),
      present(scheme.has_prediction_language_model_ids(), scheme.prediction_language_model_ids()),
      present(scheme.has_generation_model(), scheme.generation_model()),
      present(scheme.has_mutable_dictionary_accessor(), scheme.mutable_dictionary_accessor()),
      present(scheme.has_corrector_token_dictionary_ids(), scheme.corrector_token_dictionary_ids()),
      present(scheme.has_gesture_config(), scheme.gesture_config()),
  };
}

}  // namespace

size_t SettingManager::KeyHash::operator()(const KeyView& key) const {
  // The 32-bit hashes of the two ids side by side, the type folded in, then a 64-bit mix.
  const hash<std::string> string_hash;
  uint64_t h = static_cast<uint64_t>(string_hash(key.owner_id)) << 32 ^ string_hash(key.user_id);
  h ^= static_cast<uint64_t>(static_cast<uint32_t>(key.type)) * 0x9e3779b97f4a7c15;
  h = (h ^ (h >> 33)) * 0xff51afd7ed558ccd;
  return static_cast<size_t>(h ^ (h >> 33));
}

SettingManager::SettingManager() : settings_(kInitialBuckets) {}

SettingManager::~SettingManager() = default;

void SettingManager::InsertSetting(const KeyView& key, std::shared_ptr<SettingHolder> holder) {
  auto it = settings_.find(key);
  if (it == settings_.end()) {
    settings_.emplace(Key{std::string(key.owner_id), std::string(key.user_id), key.type},
                      std::move(holder));
    return;
  }
  it->second->MarkStale();
  it->second = std::move(holder);
}

void SettingManager::EraseSetting(const KeyView& key) {
  auto it = settings_.find(key);
  if (it == settings_.end()) return;
  it->second->MarkStale();
  settings_.erase(it);
}

SettingRef SettingManager::FindSetting(const KeyView& key) const {
  auto it = settings_.find(key);
  if (it != settings_.end()) return it->second;
  if (key.user_id == kDefaultUserId) return nullptr;
  return FindSetting({key.owner_id, kDefaultUserId, key.type});
}

bool SettingManager::EnrollSetting(const std::string& owner_id, const std::string& user_id,
                                   SettingType type, const std::string& value) {
  if (type == kNoSettingType) return false;
  try {
    auto holder = std::make_shared<SettingHolder>(value);
    MutexLock lock(&mutex_);
    InsertSetting({owner_id, user_id, type}, std::move(holder));
    return true;
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory while enrolling setting " << type << ".";
    return false;
  }
}

bool SettingManager::EnrollSettingScheme(const std::string& owner_id, const std::string& user_id,
                                         const std::string& scheme_bytes) {
  try {
    proto::SettingScheme scheme;
    if (!scheme.ParseFromString(scheme_bytes)) {
      LOG(ERROR) << "Parsing from setting scheme failed.";
      return false;
    }
    // Everything that can fail happens before the store changes: the new holders, room in the
    // table, and a slot for every key that the scheme stores.
    const SchemeSettings settings = SettingsOf(scheme);
    std::array<std::shared_ptr<SettingHolder>, kSchemeSettingCount> holders;
    for (size_t i = 0; i < kSchemeSettingCount; ++i) {
      if (settings[i] != nullptr) {
        holders[i] = std::make_shared<SettingHolder>(settings[i]->SerializeAsString());
      }
    }
    MutexLock lock(&mutex_);
    settings_.reserve(settings_.size() + kSchemeSettingCount);  // No rehash below.
    std::array<Store::iterator, kSchemeSettingCount> slots;
    std::array<bool, kSchemeSettingCount> added{};
    try {
      for (size_t i = 0; i < kSchemeSettingCount; ++i) {
        if (holders[i] == nullptr) continue;
        const SettingType type = kFirstSchemeSettingType + static_cast<SettingType>(i);
        std::tie(slots[i], added[i]) = settings_.try_emplace(Key{owner_id, user_id, type});
      }
    } catch (const std::bad_alloc&) {
      for (size_t i = 0; i < kSchemeSettingCount; ++i) {
        if (added[i]) settings_.erase(slots[i]);
      }
      throw;
    }
    for (size_t i = 0; i < kSchemeSettingCount; ++i) {
      const SettingType type = kFirstSchemeSettingType + static_cast<SettingType>(i);
      if (holders[i] == nullptr) {
        EraseSetting({owner_id, user_id, type});
        continue;
      }
      std::shared_ptr<SettingHolder>& stored = slots[i]->second;
      if (stored != nullptr) stored->MarkStale();
      stored = std::move(holders[i]);
    }
    return true;
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory while enrolling a setting scheme.";
    return false;
  }
}

bool SettingManager::HasSetting(const std::string& owner_id, const std::string& user_id,
                                SettingType type) const {
  if (type == kNoSettingType) return false;
  MutexLock lock(&mutex_);
  return settings_.find(KeyView{owner_id, user_id, type}) != settings_.end();
}

bool SettingManager::RemoveSetting(const std::string& owner_id, const std::string& user_id,
                                   SettingType type) {
  if (type == kNoSettingType) return false;
  MutexLock lock(&mutex_);
  EraseSetting({owner_id, user_id, type});
  return true;
}

SettingRef SettingManager::GetSetting(const std::string& owner_id, const std::string& user_id,
                                      SettingType type) const {
  MutexLock lock(&mutex_);
  return FindSetting({owner_id, user_id, type});
}

}  // namespace i18n_input::engine::hmm
