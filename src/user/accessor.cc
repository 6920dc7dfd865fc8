/*
 * Keeps the held dictionary, the accessor setting and the key generator in step, and runs the
 * operations that concern a whole dictionary. Refresh is the centre: it renews the settings and
 * token managers, sees that a dictionary is held, readies the key generator and only then sets
 * ready_. The operations check ready_ and do nothing, or give false or 0, while it is unset.
 * Changed settings come back in through OnSettingChanged, which updates the stripped characters
 * and the property.
 */
#include "user/accessor.h"

#include <utility>

#include "base/logging.h"
#include "config/message_chunk.h"
#include "config/setting_type.h"
#include "storage/persister.h"
#include "token/out_of_memory.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr SettingType kWatchedSettings[] = {kMutableDictionaryAccessorSettingType};

// What a shared accessor removes from words until a setting says otherwise: a space and an
// apostrophe. A private accessor starts with nothing.
constexpr char kSharedStrippedCharacters[] = " '";

// Runs a void operation, absorbing a failed allocation.
template <typename Operation>
void UnlessOutOfMemoryDo(Operation operation) {
  // The wrapped call needs a result, so the void operation is given a dummy one that is dropped.
  // Callers see a failed allocation only in the state left behind, such as ready_ still being
  // false.
  UnlessOutOfMemory(false, [&] {
    operation();
    return true;
  });
}

}  // namespace

MutableDictionaryAccessor::MutableDictionaryAccessor(const std::string& owner_id,
                                                     const std::string& user_id,
                                                     const std::string& data_id,
                                                     DataManagerInterface* data_manager,
                                                     SettingManagerInterface* setting_manager)
    : MutableDictionaryAccessor(owner_id, user_id, data_id, data_manager, setting_manager,
                                /*is_private=*/false) {}

// Private mode needs no data id, because Refresh makes a dictionary instead of fetching one. A
// later ResetUserId brings an id and switches the accessor to shared mode.
MutableDictionaryAccessor::MutableDictionaryAccessor(const std::string& owner_id,
                                                     const std::string& user_id,
                                                     DataManagerInterface* data_manager,
                                                     SettingManagerInterface* setting_manager)
    : MutableDictionaryAccessor(owner_id, user_id, "", data_manager, setting_manager,
                                /*is_private=*/true) {}

MutableDictionaryAccessor::MutableDictionaryAccessor(
    const std::string& owner_id, const std::string& user_id, const std::string& data_id,
    DataManagerInterface* data_manager, SettingManagerInterface* setting_manager, bool is_private)
    : private_(is_private),
      owner_id_(owner_id),
      data_id_(data_id),
      data_manager_(data_manager),
      setting_client_(setting_manager, owner_id, user_id, kWatchedSettings, this),
      token_dictionary_manager_(std::make_unique<TokenDictionaryManager>(
          data_manager, setting_manager, owner_id, user_id, /*corrector=*/false)),
      token_expander_manager_(
          std::make_unique<TokenExpanderManager>(data_manager, setting_manager, owner_id, user_id)),
      stripped_characters_(is_private ? "" : kSharedStrippedCharacters) {
  // Refresh and the setting callback expect the mutex to be held, even during construction. If
  // memory runs out here the accessor still exists, not ready, and RefreshData can try again.
  MutexLock lock(&mutex_);
  UnlessOutOfMemoryDo([&] { Refresh(); });
}

// The key generator goes before the managers it borrows, the managers before the dictionary.
MutableDictionaryAccessor::~MutableDictionaryAccessor() = default;

void MutableDictionaryAccessor::RefreshData() {
  MutexLock lock(&mutex_);
  UnlessOutOfMemoryDo([&] { Refresh(); });
}

void MutableDictionaryAccessor::Refresh() {
  // Cleared first and set on the last line, so a refresh that stops halfway leaves the operations
  // refusing work instead of using partly renewed state.
  ready_ = false;
  // Settings come first because the later steps read them: a new dictionary takes its class and
  // key order from the setting, and a new key generator takes the stripped characters.
  setting_client_.Refresh();
  // The token dictionaries come before the dictionary: a new one takes their category.
  token_dictionary_manager_->RefreshData();
  token_expander_manager_->RefreshData();
  // A shared dictionary is checked on each refresh, in case it was withdrawn. A private one is
  // made only when none is held, so its words survive a refresh.
  if (!private_) {
    FetchSharedDictionary();
  } else if (!holder_) {
    CreateNewDictionary();
  }
  if (dictionary_ == nullptr) {
    key_generator_.reset();
    return;
  }
  if (key_generator_ != nullptr) {
    // The expander manager may have reloaded: its iterators are taken again.
    key_generator_->Reset(token_dictionary_manager_.get(), token_expander_manager_.get());
  } else {
    key_generator_ = std::make_unique<KeyGenerator>(
        token_dictionary_manager_.get(), token_expander_manager_.get(), stripped_characters_);
  }
  ready_ = true;
}

void MutableDictionaryAccessor::ResetUserId(const std::string& user_id,
                                            const std::string& data_id) {
  MutexLock lock(&mutex_);
  UnlessOutOfMemoryDo([&] {
    ready_ = false;
    setting_client_.ChangeUser(user_id);
    token_dictionary_manager_->ResetUserId(user_id);
    token_expander_manager_->ResetUserId(user_id);
    data_id_ = data_id;
    private_ = false;
    // The old dictionary must go before the fetch: FetchSharedDictionary returns at once while it
    // holds one that is not withdrawn, and the former user's words would stay in use.
    Hold(DataRef<DictionaryInterface>());
    FetchSharedDictionary();
    // The new dictionary is already held by now, so the fetch inside Refresh normally returns
    // early and the rest of the state is built around it.
    Refresh();
  });
}

void MutableDictionaryAccessor::OnSettingChanged(SettingType type, const std::string& value) {
  if (type != kMutableDictionaryAccessorSettingType) return;
  proto::MutableDictionaryAccessorSetting setting;
  // A value that does not parse is ignored, and the earlier characters, flag and property stay in
  // force.
  if (!setting.ParseFromString(value)) return;
  stripped_characters_ = setting.removed_characters();
  // An existing generator is updated in place. When there is none yet, Refresh passes the saved
  // characters to the one it makes.
  if (key_generator_ != nullptr) key_generator_->set_stripped_characters(stripped_characters_);
  store_value_key_ = setting.store_value_key();
  // The property may have been derived from the previous setting, so it is worked out again. One
  // stored in the dictionary still wins.
  ApplyProperty();
}

void MutableDictionaryAccessor::FetchSharedDictionary() {
  if (holder_ && !holder_.withdrawn()) return;
  // Dropping the withdrawn dictionary first means that a fetch that finds nothing usable leaves
  // none held.
  Hold(DataRef<DictionaryInterface>());
  if (data_manager_ == nullptr) return;
  DataRef<DictionaryInterface> fetched = data_manager_->GetDictionary(data_id_);
  // Only a user dictionary can be edited.
  if (dynamic_cast<UserDictionary*>(fetched.get()) == nullptr) return;
  Hold(std::move(fetched));
  ApplyProperty();
}

void MutableDictionaryAccessor::Hold(DataRef<DictionaryInterface> holder) {
  // dictionary_ is a plain pointer into what holder_ holds. It is cleared before the assignment,
  // which may destroy the old object, and taken again afterwards; it ends up null when the new
  // holder is empty or holds another kind of dictionary.
  dictionary_ = nullptr;
  holder_ = std::move(holder);
  dictionary_ = dynamic_cast<UserDictionary*>(holder_.get());
}

void MutableDictionaryAccessor::ApplyProperty() {
  if (dictionary_ != nullptr) {
    MemoryChunk payload;
    {
      ReadLockGuard guard(dictionary_->mutex());
      dictionary_->GetPropertyPayload(&payload);
    }
    internal::proto::DictionaryPropertyProto stored;
    // The size check matters because protobuf parses zero bytes successfully as a message of
    // defaults, which would hide the key order that the setting asks for.
    if (payload.size() > 0 && ParseFromMemoryChunk(payload, &stored)) {
      property_ = stored;
      return;
    }
  }
  property_ = PropertyFromSetting();
}

internal::proto::DictionaryPropertyProto MutableDictionaryAccessor::PropertyFromSetting() const {
  internal::proto::DictionaryPropertyProto property;
  property.set_forward_token_order(
      Setting().value_or(proto::MutableDictionaryAccessorSetting()).forward_token_order());
  return property;
}

// A missing setting and one that does not parse both give nullopt, and the callers then fall back
// to a default message.
std::optional<proto::MutableDictionaryAccessorSetting> MutableDictionaryAccessor::Setting() const {
  const std::string* value = setting_client_.GetSetting(kMutableDictionaryAccessorSettingType);
  proto::MutableDictionaryAccessorSetting setting;
  if (value == nullptr || !setting.ParseFromString(*value)) return std::nullopt;
  return setting;
}

bool MutableDictionaryAccessor::CreateNewDictionary() {
  // The held dictionary's class comes before the setting's, so replacing a dictionary keeps its
  // class. A failure up to the final Hold leaves the held dictionary and the mode as they were.
  const std::string class_name =
      dictionary_ != nullptr
          ? std::string(dictionary_->GetClassName())
          : Setting().value_or(proto::MutableDictionaryAccessorSetting()).dictionary_class();
  std::unique_ptr<UserDictionary> created = UserDictionaryRegisterer::Create(class_name);
  if (created == nullptr ||
      !created->CreateEmpty(static_cast<uint32_t>(token_dictionary_manager_->GetCategory()))) {
    return false;
  }
  // The property comes from the setting and not from the dictionary being replaced, so this is
  // where a changed key order takes effect. It is stored in the new dictionary, where
  // ApplyProperty will find it ahead of later settings.
  const internal::proto::DictionaryPropertyProto property = PropertyFromSetting();
  MemoryChunk serialized;
  if (!SerializeToMemoryChunk(property, &serialized)) {
    LOG(ERROR) << "Failed to set property chunk for new dictionary.";
    return false;
  }
  created->SetPropertyPayload(serialized);
  property_ = property;
  Hold(DataRef<DictionaryInterface>::Make(std::move(created)));
  private_ = true;
  return true;
}

bool MutableDictionaryAccessor::NewEmptyDictionary() {
  MutexLock lock(&mutex_);
  return UnlessOutOfMemory(false, [&] {
    // CreateNewDictionary runs before the full Refresh, so the settings it reads must be brought
    // up to date here.
    setting_client_.Refresh();
    if (!CreateNewDictionary()) return false;
    // private_ is set and a dictionary is held by now, so Refresh keeps the new one and renews
    // only what surrounds it.
    Refresh();
    return true;
  });
}

// Copies by saving the held dictionary to memory and loading that image into a new object of the
// same class. The dictionary's own property travels with it, and ApplyProperty reads it back from
// the copy.
bool MutableDictionaryAccessor::DuplicateDictionary() {
  MutexLock lock(&mutex_);
  if (!ready_) return false;
  const bool copied = UnlessOutOfMemory(false, [&] {
    MemoryChunk image;
    {
      // The guard must end with this block: Hold below may destroy the old dictionary, and with it
      // the mutex the guard would still have to release.
      ReadLockGuard guard(dictionary_->mutex());
      MemoryChunkStoragePersister persister(&image);
      if (!dictionary_->Save(&persister)) return false;
    }
    std::unique_ptr<UserDictionary> copy =
        UserDictionaryRegisterer::Create(dictionary_->GetClassName());
    // The copy must have taken the whole file.
    if (copy == nullptr || image.size() == 0 || copy->Load(image) != image.size()) return false;
    Hold(DataRef<DictionaryInterface>::Make(std::move(copy)));
    ApplyProperty();
    private_ = true;
    return true;
  });
  // Until the next refresh nothing can be edited.
  if (!copied) ready_ = false;
  return copied;
}

bool MutableDictionaryAccessor::Persist(StoragePersisterInterface* persister) {
  // Shared locks are enough on both levels, since ready_, dictionary_ and the dictionary's content
  // are only read. Several readers may save or query at the same time.
  ReadLockGuard lock(&mutex_);
  if (!ready_ || persister == nullptr) return false;
  ReadLockGuard guard(dictionary_->mutex());
  return UnlessOutOfMemory(false, [&] { return dictionary_->Save(persister); });
}

bool MutableDictionaryAccessor::Compact(int64_t max_entries) {
  MutexLock lock(&mutex_);
  if (!ready_) return false;
  // Compaction changes the dictionary's content, so its mutex is taken exclusively, after the
  // accessor's own.
  WriteLockGuard guard(dictionary_->mutex());
  return UnlessOutOfMemory(
      false, [&] { return dictionary_->Compact(static_cast<uint64_t>(max_entries)); });
}

bool MutableDictionaryAccessor::Clear() {
  MutexLock lock(&mutex_);
  if (!ready_) return false;
  WriteLockGuard guard(dictionary_->mutex());
  // Empties the held dictionary itself, so in shared mode the engines that use the same object
  // lose the words too. NewEmptyDictionary instead leaves the shared one alone.
  return UnlessOutOfMemory(false, [&] { return dictionary_->Clear(); });
}

void MutableDictionaryAccessor::SetLastSyncTime(int64_t time) {
  MutexLock lock(&mutex_);
  // There is no result to report, so a call made while the accessor is not ready is dropped
  // silently.
  if (!ready_) return;
  WriteLockGuard guard(dictionary_->mutex());
  dictionary_->SetLastSyncTime(time);
}

int64_t MutableDictionaryAccessor::GetDictionarySize() {
  ReadLockGuard lock(&mutex_);
  // A result of 0 can mean an empty dictionary or an accessor that is not ready; the caller cannot
  // tell them apart.
  if (!ready_) return 0;
  ReadLockGuard guard(dictionary_->mutex());
  return dictionary_->GetNumEntries();
}

int64_t MutableDictionaryAccessor::GetDictionaryCount() {
  ReadLockGuard lock(&mutex_);
  if (!ready_) return 0;
  ReadLockGuard guard(dictionary_->mutex());
  // This is the dictionary's total count, not its number of entries, which GetDictionarySize
  // gives.
  return dictionary_->GetTotalCount();
}

int64_t MutableDictionaryAccessor::GetLastSyncTime() {
  ReadLockGuard lock(&mutex_);
  // Here too, 0 is the answer while no dictionary is ready, so it does not prove that a sync time
  // of 0 was stored.
  if (!ready_) return 0;
  ReadLockGuard guard(dictionary_->mutex());
  return dictionary_->GetLastSyncTime();
}

}  // namespace i18n_input::engine::hmm
