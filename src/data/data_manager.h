// The data manager: where the engine learns where its data items live, and from which every
// component obtains their loaded objects. An item is enrolled under a data id; the first request
// for the id maps its bytes, creates the object that its data type calls for (data_classes.h),
// loads it and keeps it in a shared holder that every later request gets. Enrolling the id again
// or removing it withdraws that holder: consumers keep the old object until they let it go.
//
// One mutex guards everything and is held for the whole of each operation, loading included; a
// scheme takes it once per entry. The manager owns a duplicate of every descriptor it stores and
// closes each exactly once.
#ifndef KEYLATTICE_DATA_DATA_MANAGER_H_
#define KEYLATTICE_DATA_DATA_MANAGER_H_

#include <cstdint>
#include <string>
#include <unordered_map>

#include "base/mutex.h"
#include "config/data_manager_interface.h"

namespace i18n_input::engine::hmm {

class DataManager : public DataManagerInterface {
 public:
  DataManager();
  // Drops the manager's reference of every loaded object without withdrawing it, and closes every
  // stored descriptor.
  ~DataManager() override;
  DataManager(const DataManager&) = delete;
  DataManager& operator=(const DataManager&) = delete;

  bool AddData(const std::string& data_id, const DataEnrollment& record) override;
  bool LoadDataScheme(const std::string& serialized_scheme) override;
  bool HasData(const std::string& data_id) override;
  bool RemoveData(const std::string& data_id) override;
  bool UnloadDataScheme(const std::string& serialized_scheme) override;

  int32_t GetTokenCategory(const std::string& data_id) override;
  DataRef<DictionaryInterface> GetDictionary(const std::string& data_id) override;
  DataRef<TokenDictionaryInterface> GetTokenDictionary(const std::string& data_id) override;
  DataRef<LanguageModelReaderBase> GetLanguageModel(const std::string& data_id) override;
  DataRef<TokenExpanderInterface> GetTokenExpander(const std::string& data_id) override;
  DataRef<Twiddler> GetTwiddler(const std::string& data_id) override;

 private:
  // Data id -> the manager's reference of the loaded object; empty after a withdrawal.
  template <typename T>
  using HolderMap = std::unordered_map<std::string, DataRef<T>>;

  // The rest run with `mutex_` held.
  const DataEnrollment* FindRecord(const std::string& data_id) const;
  const DataEnrollment* FindValidRecord(const std::string& data_id) const;
  bool RemoveLoadedData(const std::string& data_id, DataType type);
  DataRef<DictionaryInterface> GetDictionaryLocked(const std::string& data_id);
  DataRef<TokenDictionaryInterface> GetTokenDictionaryLocked(const std::string& data_id);
  template <typename T, typename Load>
  DataRef<T> GetData(const std::string& data_id, const DataEnrollment* record, HolderMap<T>* map,
                     Load load);

  Mutex mutex_;
  HolderMap<DictionaryInterface> dictionaries_;
  HolderMap<TokenDictionaryInterface> token_dictionaries_;
  HolderMap<TokenExpanderInterface> token_expanders_;
  HolderMap<LanguageModelReaderBase> language_models_;
  std::unordered_map<std::string, DataEnrollment> enrollments_;
  HolderMap<Twiddler> twiddlers_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DATA_DATA_MANAGER_H_
