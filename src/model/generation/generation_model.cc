/*
 * Keeps the member list in step with two settings and routes id look-ups to the member named in an
 * id's low byte. Settings come in through `OnSettingChanged`; both apply paths push smoothing and
 * rates onto the members present, so either setting may arrive first. Members, their index map and
 * the interpolators refer to one another by position, so a new member list renumbers them. A
 * refresh takes settings first, then stale members, then weights, because rebuilt interpolators
 * have not been given the counts yet.
 */
#include "model/generation/generation_model.h"

#include <cmath>
#include <new>
#include <utility>

#include "base/logging.h"
#include "dictionary/dictionary_interface.h"
#include "model/generation/generation_model_iterators.h"
#include "model/generation/user_dictionary_member.h"
#include "storage/framing.h"

namespace i18n_input::engine::hmm {
namespace {

// An iterator of the model's members; null when out of memory.
template <typename Interface, typename Make>
ReleasedPtr<Interface> NewIterator(Make make) {
  // Only an allocation failure becomes null; any other exception passes through to the caller.
  try {
    return make();
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory for a generation model iterator.";
    return nullptr;
  }
}

}  // namespace

GenerationModel::GenerationModel(DataManagerInterface* data_manager,
                                 SettingManagerInterface* setting_manager, std::string owner_id,
                                 std::string user_id, SettingType dictionary_data_type)
    : data_manager_(data_manager), dictionary_data_type_(dictionary_data_type) {
  const SettingType watched[] = {dictionary_data_type, kGenerationModelSettingType};
  setting_client_ = std::make_unique<SettingClient>(setting_manager, std::move(owner_id),
                                                    std::move(user_id), watched, this);
  // Element 0 has to exist even without members, since `GetInterpolator` falls back on it for
  // every index out of range.
  interpolators_.emplace_back();
}

GenerationModel::~GenerationModel() = default;

// Iterators.

GenerationModelInterface::TokenIteratorPtr GenerationModel::NewTokenIterator(
    uint32_t match_type) const {
  return NewIterator<TokenIterator>(
      [&] { return generation_model_internal::NewTokenIterator(*this, match_type); });
}

GenerationModelInterface::WordIteratorPtr GenerationModel::NewWordIterator(bool prefix) const {
  return NewIterator<WordIterator>(
      [&] { return generation_model_internal::NewWordIterator(*this, prefix); });
}

GenerationModelInterface::BFSIteratorPtr GenerationModel::NewBFSIterator(
    const TrieInterface::BFSIteratorOptions& options) const {
  return NewIterator<BFSIterator>(
      [&] { return generation_model_internal::NewBFSIterator(*this, options, true); });
}

GenerationModelInterface::BFSIteratorPtr GenerationModel::NewBFSValueIterator(
    const TrieInterface::BFSIteratorOptions& options) const {
  return NewIterator<BFSIterator>(
      [&] { return generation_model_internal::NewBFSIterator(*this, options, false); });
}

// Look-ups by id.

const DictionaryInterface* GenerationModel::MemberOfId(uint64_t id) const {
  // Id 0x1203 splits into member 3 and inner id 0x12. `kNoId` names member 255, which gives null
  // unless the model is full.
  return GetDictionary(MemberOf(id));
}

bool GenerationModel::GetTokenIdsById(uint64_t id, std::vector<uint32_t>* token_ids) const {
  const DictionaryInterface* dictionary = MemberOfId(id);
  if (dictionary == nullptr) return false;
  try {
    std::string key;
    // The key is stored as a list of varint32 token ids, so both the look-up and the decoding must
    // succeed.
    return dictionary->GetKeyById(InnerIdOf(id), &key) && DecodeVarint32List(key, token_ids);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool GenerationModel::GetValueById(uint64_t id, std::string* value) const {
  const DictionaryInterface* dictionary = MemberOfId(id);
  return dictionary != nullptr && dictionary->GetValueById(InnerIdOf(id), value);
}

bool GenerationModel::GetFingerprintById(uint64_t id, uint16_t* fingerprint) const {
  const DictionaryInterface* dictionary = MemberOfId(id);
  return dictionary != nullptr && dictionary->GetFingerprintById(InnerIdOf(id), fingerprint);
}

bool GenerationModel::GetValueIdById(uint64_t id, uint32_t* value_id) const {
  const DictionaryInterface* dictionary = MemberOfId(id);
  return dictionary != nullptr && dictionary->GetValueIdById(InnerIdOf(id), value_id);
}

// Members.

bool GenerationModel::GetDictionaryDataId(int32_t index, std::string* data_id) const {
  if (index < 0 || static_cast<uint64_t>(index) >= members_.size()) return false;
  // A null `data_id` turns the call into a plain range check.
  if (data_id != nullptr) *data_id = members_[index].data_id;
  return true;
}

uint32_t GenerationModel::GetDictionaryIndex(const std::string& data_id) const {
  const auto found = member_indices_.find(data_id);
  return found == member_indices_.end() ? kNoDictionaryIndex : found->second;
}

const DictionaryInterface* GenerationModel::GetDictionary(uint64_t index) const {
  return index < members_.size() ? members_[index].dictionary.get() : nullptr;
}

uint32_t GenerationModel::GetKind(uint64_t index) const {
  return index < members_.size() ? members_[index].kind : kPlain;
}

const WordScoreInterpolator& GenerationModel::GetInterpolator(int32_t user_dictionary_index) const {
  if (user_dictionary_index < 0 ||
      static_cast<uint64_t>(user_dictionary_index) >= members_.size()) {
    return interpolators_[0];
  }
  // A member that is not a user dictionary holds 0 here and so gets the shared interpolator too.
  return interpolators_[members_[user_dictionary_index].interpolator];
}

const GenerationModel::DictionarySetting* GenerationModel::GetDictionarySetting(
    uint64_t index) const {
  if (index >= members_.size()) return nullptr;
  const auto found = dictionary_settings_.find(members_[index].data_id);
  // Points into the map, so it is valid only until the next generation-model setting clears it.
  return found == dictionary_settings_.end() ? nullptr : &found->second;
}

// Settings.

void GenerationModel::OnSettingChanged(SettingType type, const std::string& value) {
  try {
    if (type == kGenerationModelSettingType) {
      ApplyGenerationModelSetting(value);
    } else {
      ApplyDictionaryDataSetting(value);
    }
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory while applying a generation model setting.";
    // The failure may have struck halfway through the list. Dropping all members and rebuilding
    // leaves a consistent empty model that still has interpolator 0.
    ReleaseMembers();
    RebuildInterpolators();
  }
}

void GenerationModel::ApplyDictionaryDataSetting(const std::string& value) {
  // The old members go before the new value is parsed, so an unparsable value leaves the model
  // empty instead of on its former list.
  ReleaseMembers();
  proto::DictionaryDataSetting setting;
  if (!setting.ParseFromString(value)) {
    LOG(ERROR) << "Unable to parse dictionary setting string.";
    return;
  }
  for (const auto& item : setting.item()) {
    // Ids carry the member index in 8 bits.
    if (members_.size() == kMaxMembers) {
      // A 257th member would have index 256, whose low byte is 0, and its ids would resolve to
      // member 0.
      LOG(WARNING) << "A generation model has at most " << kMaxMembers
                   << " dictionaries; skipped: " << item.data_id();
      continue;
    }
    DataRef<DictionaryInterface> dictionary = data_manager_->GetDictionary(item.data_id());
    if (!dictionary) {
      // A missing dictionary takes no index: of A, B, C with B missing, C becomes member 1.
      // `RefetchStaleMembers` watches the ids noted here.
      missing_ids_.push_back(item.data_id());
      continue;
    }
    const uint32_t kind = static_cast<uint32_t>(item.kind());
    Member& member = members_.emplace_back();
    member.data_id = item.data_id();
    member.dictionary = std::move(dictionary);
    // `kSecondary` is the highest role, so one comparison catches unknown values; a negative one
    // turns large in the unsigned cast.
    member.kind = kind <= kSecondary ? kind : kPlain;
    member_indices_[item.data_id()] = static_cast<uint32_t>(members_.size() - 1);
  }
  // Rates must follow the rebuild: until then every new member has interpolator 0, and its rate
  // would land on the shared one.
  ApplySmoothing();
  RebuildInterpolators();
  ApplyRates();
}

void GenerationModel::ApplyGenerationModelSetting(const std::string& value) {
  dictionary_settings_.clear();
  proto::GenerationModelSetting setting;
  if (!setting.ParseFromString(value)) {
    LOG(ERROR) << "Unable to parse generation model setting string.";
    return;
  }
  for (const DictionarySetting& dictionary_setting : setting.dictionary_setting()) {
    if (!dictionary_setting.has_data_id()) {
      LOG(ERROR) << "Missing data id in dictionary setting.";
      continue;
    }
    // `emplace` does not overwrite, so the first setting for a data id wins, whereas
    // `member_indices_` keeps the last member.
    if (!dictionary_settings_.emplace(dictionary_setting.data_id(), dictionary_setting).second) {
      LOG(ERROR) << "Duplicated dictionary setting for data id: " << dictionary_setting.data_id();
    }
  }
  user_word_attribute_ = setting.user_entry_attribute();
  ApplySmoothing();
  ApplyRates();
}

// The three go together: an index left in `member_indices_` could point past the end of
// `members_`.
void GenerationModel::ReleaseMembers() {
  members_.clear();
  member_indices_.clear();
  missing_ids_.clear();
}

// Numbers the user members from 1 in list order. Main, user, secondary, user get interpolators 0,
// 1, 0, 2.
void GenerationModel::RebuildInterpolators() {
  interpolators_.clear();
  interpolators_.emplace_back();
  for (Member& member : members_) {
    member.interpolator = 0;
    if (member.kind != kUser) continue;
    member.interpolator = static_cast<uint32_t>(interpolators_.size());
    interpolators_.emplace_back();
  }
}

void GenerationModel::ApplySmoothing() {
  for (Member& member : members_) {
    if (member.kind == kMain) continue;
    const auto found = dictionary_settings_.find(member.data_id);
    // Without the presence test, a setting that omits smoothing would overwrite the dictionary's
    // value with the field's default.
    if (found == dictionary_settings_.end() || !found->second.has_smoothing()) continue;
    SetUserDictionarySmoothing(member.dictionary.get(), found->second.smoothing());
  }
}

void GenerationModel::ApplyRates() {
  if (interpolators_.empty() || dictionary_settings_.empty()) return;
  for (const Member& member : members_) {
    // Other members share interpolator 0, which must not take the rate of any single dictionary.
    if (member.kind != kUser) continue;
    const auto found = dictionary_settings_.find(member.data_id);
    if (found == dictionary_settings_.end()) continue;
    interpolators_[member.interpolator].SetRate(found->second.mixing_weight());
  }
}

// A user dictionary's weight is the log of its share. Counts 30 and 10 make a total of 40 and
// weights log(0.75), about -0.29, and log(0.25), about -1.39; a sole user dictionary gets log(1) =
// 0.
void GenerationModel::UpdateUserDictionaryWeights() {
  int64_t total = 0;
  for (const Member& member : members_) {
    if (member.kind == kUser) total += UserDictionaryCount(member.dictionary.get());
  }
  // Covers having no user members as well as empty ones, and keeps the division below from seeing
  // a zero total.
  if (total == 0) {
    for (WordScoreInterpolator& interpolator : interpolators_) {
      interpolator.SetCount(0);
      interpolator.set_user_log_weight(0.0f);
    }
    return;
  }
  for (const Member& member : members_) {
    if (member.kind != kUser) continue;
    const int64_t count = UserDictionaryCount(member.dictionary.get());
    WordScoreInterpolator& interpolator = interpolators_[member.interpolator];
    interpolator.SetCount(total);
    // An empty dictionary beside filled ones gets 0, because log(0) would be minus infinity.
    interpolator.set_user_log_weight(
        count == 0 ? 0.0f : std::log(static_cast<float>(count) / static_cast<float>(total)));
  }
  // The loop reaches only interpolators owned by user members, so the shared one receives the
  // total here.
  interpolators_[0].SetCount(total);
}

void GenerationModel::RefetchStaleMembers() {
  bool stale = false;
  for (const Member& member : members_) stale = stale || member.dictionary.withdrawn();
  // A dictionary that was missing comes back when it is enrolled again.
  for (const std::string& data_id : missing_ids_) stale = stale || data_manager_->HasData(data_id);
  if (!stale) return;
  const std::string* setting = setting_client_->GetSetting(dictionary_data_type_);
  // The whole list is applied again because a returning dictionary takes back its listed place and
  // shifts the members after it. Ids obtained earlier may then name another member.
  if (setting != nullptr) OnSettingChanged(dictionary_data_type_, *setting);
}

void GenerationModel::RefreshData() {
  // Settings come first so that the stale check sees the new list. The weights are recomputed on
  // each call, as counts can change while the settings do not.
  setting_client_->Refresh();
  RefetchStaleMembers();
  UpdateUserDictionaryWeights();
}

void GenerationModel::ResetUserId(const std::string& user_id) {
  // The user changes before the stale check and the weights, so both work on the members in place
  // after the switch.
  setting_client_->ChangeUser(user_id);
  RefetchStaleMembers();
  UpdateUserDictionaryWeights();
}

}  // namespace i18n_input::engine::hmm
