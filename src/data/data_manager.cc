#include "data/data_manager.h"

#include <unistd.h>

#include <new>
#include <optional>
#include <utility>

#include "base/logging.h"
#include "data/bundle_blob.h"
#include "data/data_classes.h"
#include "data/item_bytes.h"
#include "proto/data.pb.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr size_t kBucketHint = 100;

// An allocation that fails inside `operation` ends it with `failure`. Every operation changes its
// state last, so a failed one leaves the manager as it was.
template <typename Result, typename Operation>
Result UnlessOutOfMemory(Result failure, Operation operation) {
  try {
    return operation();
  } catch (const std::bad_alloc&) {
    try {
      LOG(ERROR) << "Out of memory in the data manager.";
    } catch (...) {
    }
    return failure;
  }
}

bool ParseScheme(const std::string& serialized, proto::DataScheme* scheme) {
  if (scheme->ParseFromArray(serialized.data(), static_cast<int>(serialized.size()))) return true;
  LOG(ERROR) << "Unable to parse data scheme.";
  return false;
}

// The record that a scheme entry enrols; nothing, after a line, when its bytes can't be found.
std::optional<DataEnrollment> RecordOfEntry(const proto::DataInfo& entry,
                                            const std::string& bundle_library) {
  std::optional<DataEnrollment> record;
  switch (entry.location()) {
    case proto::DataInfo::FILE_PATH:
      record.emplace(entry.data_type(), entry.path());
      break;
    case proto::DataInfo::BUILT_IN_BLOB: {
      MemoryChunk blob;
      if (!LookUpBundleBlob(bundle_library, entry.path(), &blob)) return std::nullopt;
      record.emplace(entry.data_type(), std::move(blob));
      break;
    }
    default:
      LOG(ERROR) << "Unsupported data location type: " << static_cast<int>(entry.location());
      return std::nullopt;
  }
  record->token_category = entry.token_category();
  return record;
}

}  // namespace

DataManager::DataManager()
    : dictionaries_(kBucketHint),
      token_dictionaries_(kBucketHint),
      token_expanders_(kBucketHint),
      language_models_(kBucketHint),
      enrollments_(kBucketHint),
      twiddlers_(kBucketHint) {}

DataManager::~DataManager() {
  MutexLock lock(&mutex_);
  dictionaries_.clear();
  token_dictionaries_.clear();
  token_expanders_.clear();
  language_models_.clear();
  twiddlers_.clear();
  for (const auto& [data_id, record] : enrollments_) {
    if (record.fd != DataEnrollment::kNoDescriptor) close(record.fd);
  }
  enrollments_.clear();
}

bool DataManager::AddData(const std::string& data_id, const DataEnrollment& record) {
  if (!record.IsValid()) return false;
  MutexLock lock(&mutex_);
  int duplicate = DataEnrollment::kNoDescriptor;
  if (record.fd >= 0) {
    duplicate = dup(record.fd);
    if (duplicate < 0) return false;
  }
  const bool stored = UnlessOutOfMemory(false, [&] {
    DataEnrollment copy;
    if (duplicate != DataEnrollment::kNoDescriptor) {
      copy = DataEnrollment(record.data_type, duplicate, record.offset, record.length);
      copy.token_category = record.token_category;
    } else {
      copy = record;
    }
    DataEnrollment& slot = enrollments_[data_id];
    const int old_descriptor = slot.fd;
    slot = std::move(copy);
    if (old_descriptor != DataEnrollment::kNoDescriptor) close(old_descriptor);
    return true;
  });
  if (!stored) {
    if (duplicate != DataEnrollment::kNoDescriptor) close(duplicate);
    return false;
  }
  return RemoveLoadedData(data_id, record.data_type);
}

bool DataManager::HasData(const std::string& data_id) {
  MutexLock lock(&mutex_);
  return enrollments_.contains(data_id);
}

bool DataManager::RemoveData(const std::string& data_id) {
  MutexLock lock(&mutex_);
  const auto found = enrollments_.find(data_id);
  if (found == enrollments_.end()) {
    LOG(ERROR) << "Failed to find the data id: " << data_id;
    return false;
  }
  if (!RemoveLoadedData(data_id, found->second.data_type)) {
    LOG(ERROR) << "Failed to unref data: " << data_id;
    return false;
  }
  if (found->second.fd != DataEnrollment::kNoDescriptor) close(found->second.fd);
  enrollments_.erase(found);
  return true;
}

bool DataManager::LoadDataScheme(const std::string& serialized_scheme) {
  return UnlessOutOfMemory(false, [&] {
    proto::DataScheme scheme;
    if (!ParseScheme(serialized_scheme, &scheme)) return false;
    bool failed = false;
    for (const proto::DataInfo& entry : scheme.data_info()) {
      std::optional<DataEnrollment> record = RecordOfEntry(entry, scheme.bundle_library());
      if (!record.has_value() || !AddData(entry.data_id(), *record)) failed = true;
    }
    return !failed;
  });
}

bool DataManager::UnloadDataScheme(const std::string& serialized_scheme) {
  return UnlessOutOfMemory(false, [&] {
    proto::DataScheme scheme;
    if (!ParseScheme(serialized_scheme, &scheme)) return false;
    bool failed = false;
    for (const proto::DataInfo& entry : scheme.data_info()) {
      if (!RemoveData(entry.data_id())) failed = true;
    }
    return !failed;
  });
}

int32_t DataManager::GetTokenCategory(const std::string& data_id) {
  MutexLock lock(&mutex_);
  return UnlessOutOfMemory(kNoTokenCategory, [&] {
    const DataEnrollment* record = FindRecord(data_id);
    if (record == nullptr || !ReportsTokenCategory(record->data_type)) return kNoTokenCategory;
    if (HolderKindOf(record->data_type) == HolderKind::kTokenDictionary) {
      const DataRef<TokenDictionaryInterface> token_dictionary = GetTokenDictionaryLocked(data_id);
      return token_dictionary ? TokenCategoryOf(*token_dictionary) : kNoTokenCategory;
    }
    const DataRef<DictionaryInterface> dictionary = GetDictionaryLocked(data_id);
    return dictionary ? TokenCategoryOf(*dictionary) : kNoTokenCategory;
  });
}

DataRef<DictionaryInterface> DataManager::GetDictionary(const std::string& data_id) {
  MutexLock lock(&mutex_);
  return UnlessOutOfMemory(DataRef<DictionaryInterface>(),
                           [&] { return GetDictionaryLocked(data_id); });
}

DataRef<TokenDictionaryInterface> DataManager::GetTokenDictionary(const std::string& data_id) {
  MutexLock lock(&mutex_);
  return UnlessOutOfMemory(DataRef<TokenDictionaryInterface>(),
                           [&] { return GetTokenDictionaryLocked(data_id); });
}

DataRef<TokenExpanderInterface> DataManager::GetTokenExpander(const std::string& data_id) {
  MutexLock lock(&mutex_);
  return UnlessOutOfMemory(DataRef<TokenExpanderInterface>(), [&] {
    return GetData(data_id, FindValidRecord(data_id), &token_expanders_,
                   [](const MemoryChunk& bytes) { return LoadTokenExpander(bytes); });
  });
}

DataRef<LanguageModelReaderBase> DataManager::GetLanguageModel(const std::string& data_id) {
  MutexLock lock(&mutex_);
  return UnlessOutOfMemory(DataRef<LanguageModelReaderBase>(), [&] {
    const DataEnrollment* record = FindValidRecord(data_id);
    if (record == nullptr) {
      LOG(WARNING) << "Unable to get language model " << data_id
                   << ": invalid data enrollment information.";
      return DataRef<LanguageModelReaderBase>();
    }
    if (HolderKindOf(record->data_type) != HolderKind::kLanguageModel) {
      LOG(WARNING) << "Unsupported data type specified: " << record->data_type;
      return DataRef<LanguageModelReaderBase>();
    }
    return GetData(data_id, record, &language_models_, [record](const MemoryChunk& bytes) {
      return LoadLanguageModel(record->data_type, bytes);
    });
  });
}

DataRef<Twiddler> DataManager::GetTwiddler(const std::string& data_id) {
  MutexLock lock(&mutex_);
  return UnlessOutOfMemory(DataRef<Twiddler>(), [&] {
    const DataEnrollment* record = FindValidRecord(data_id);
    if (record == nullptr) {
      LOG(WARNING) << "Unable to get twiddler " << data_id
                   << ": invalid data enrollment information.";
      return DataRef<Twiddler>();
    }
    if (HolderKindOf(record->data_type) != HolderKind::kTwiddler) return DataRef<Twiddler>();
    if (const auto found = twiddlers_.find(data_id); found != twiddlers_.end() && found->second) {
      return found->second.Share();
    }
    if (record->path.empty()) {
      LOG(ERROR) << "Data " << data_id << " must be loaded from file.";
      LOG(WARNING) << "Unable to create data " << data_id;
      return DataRef<Twiddler>();
    }
    std::unique_ptr<Twiddler> twiddler = CreateTwiddler();
    if (twiddler == nullptr) {
      LOG(WARNING) << "Unable to create data " << data_id;
      return DataRef<Twiddler>();
    }
    if (!twiddler->Load(record->path)) {
      LOG(ERROR) << "Unable to load data " << data_id << " from: " << record->path;
      twiddler.reset();
      LOG(WARNING) << "Unable to create data " << data_id;
      return DataRef<Twiddler>();
    }
    DataRef<Twiddler>& slot = twiddlers_[data_id];
    slot = DataRef<Twiddler>::Make(std::move(twiddler));
    return slot.Share();
  });
}

const DataEnrollment* DataManager::FindRecord(const std::string& data_id) const {
  const auto found = enrollments_.find(data_id);
  return found == enrollments_.end() ? nullptr : &found->second;
}

const DataEnrollment* DataManager::FindValidRecord(const std::string& data_id) const {
  const DataEnrollment* record = FindRecord(data_id);
  return record != nullptr && record->IsValid() ? record : nullptr;
}

DataRef<DictionaryInterface> DataManager::GetDictionaryLocked(const std::string& data_id) {
  const DataEnrollment* record = FindValidRecord(data_id);
  if (record == nullptr || HolderKindOf(record->data_type) != HolderKind::kDictionary) return {};
  return GetData(data_id, record, &dictionaries_,
                 [record](const MemoryChunk& bytes) { return LoadDictionary(*record, bytes); });
}

DataRef<TokenDictionaryInterface> DataManager::GetTokenDictionaryLocked(
    const std::string& data_id) {
  return GetData(data_id, FindValidRecord(data_id), &token_dictionaries_,
                 [](const MemoryChunk& bytes) { return LoadTokenDictionary(bytes); });
}

template <typename T, typename Load>
DataRef<T> DataManager::GetData(const std::string& data_id, const DataEnrollment* record,
                                HolderMap<T>* map, Load load) {
  if (record == nullptr) {
    LOG(WARNING) << "Unable to get data " << data_id << ": Invalid data enrollment information.";
    return {};
  }
  if (const auto found = map->find(data_id); found != map->end() && found->second) {
    return found->second.Share();
  }
  DataRef<T> loaded;
  if (const std::optional<MemoryChunk> bytes = MapItemBytes(*record)) loaded = load(*bytes);
  if (!loaded) {
    LOG(ERROR) << "Unable to load data " << data_id << " from: " << record->path << "/"
               << record->fd;
    LOG(WARNING) << "Unable to create data " << data_id;
    return {};
  }
  DataRef<T>& slot = (*map)[data_id];
  slot = std::move(loaded);
  return slot.Share();
}

bool DataManager::RemoveLoadedData(const std::string& data_id, DataType type) {
  auto withdraw = [&data_id](auto* map) {
    if (const auto found = map->find(data_id); found != map->end() && found->second) {
      found->second.holder()->Withdraw();
      found->second.Reset();
    }
    return true;
  };
  switch (HolderKindOf(type)) {
    case HolderKind::kDictionary:
      return withdraw(&dictionaries_);
    case HolderKind::kTokenDictionary:
      return withdraw(&token_dictionaries_);
    case HolderKind::kTokenExpander:
      return withdraw(&token_expanders_);
    case HolderKind::kLanguageModel:
      return withdraw(&language_models_);
    case HolderKind::kTwiddler:
      return withdraw(&twiddlers_);
    case HolderKind::kNone:
      break;
  }
  return false;
}

}  // namespace i18n_input::engine::hmm
