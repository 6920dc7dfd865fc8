// The registry of data items by data id, and the one source of their loaded objects. Items are
// enrolled one by one or as a serialized data scheme; nothing is read until an object is first
// asked for. Every object is lent through a counted reference to a shared holder (data_holder.h),
// so each data id is loaded once and shared by all its consumers.
//
// Any thread may call a manager. A getter that returns an empty reference has logged why.
#ifndef KEYLATTICE_CONFIG_DATA_MANAGER_INTERFACE_H_
#define KEYLATTICE_CONFIG_DATA_MANAGER_INTERFACE_H_

#include <cstdint>
#include <string>

#include "config/data_enrollment.h"
#include "config/data_holder.h"

namespace i18n_input::engine::hmm {

class DictionaryInterface;
class LanguageModelReaderBase;
class TokenDictionaryInterface;
class TokenExpanderInterface;
class Twiddler;

class DataManagerInterface {
 public:
  // What `GetTokenCategory` answers when the id has no object with a category.
  static constexpr int32_t kNoTokenCategory = -2;

  virtual ~DataManagerInterface() = default;

  // Enrols the item under `data_id`, replacing what the id held; a loaded object of the new
  // record's kind is withdrawn. True when the record was stored and its data type is one that
  // loads; an invalid record, or a descriptor that can't be duplicated, changes nothing.
  virtual bool AddData(const std::string& data_id, const DataEnrollment& record) = 0;
  // Enrols every entry of a serialized `proto::DataScheme`; true when every entry was enrolled.
  // Entries are enrolled one at a time, so other calls may see part of a scheme.
  virtual bool LoadDataScheme(const std::string& serialized_scheme) = 0;
  // Whether `data_id` is enrolled, whatever its data type.
  virtual bool HasData(const std::string& data_id) = 0;
  // Withdraws the id's loaded object, closes its descriptor and forgets the id.
  virtual bool RemoveData(const std::string& data_id) = 0;
  // Removes the data id of every entry of a serialized scheme; true when every removal succeeded.
  virtual bool UnloadDataScheme(const std::string& serialized_scheme) = 0;

  // The token category of the id's dictionary or token dictionary, loading it on first use;
  // `kNoTokenCategory` when there is none.
  virtual int32_t GetTokenCategory(const std::string& data_id) = 0;

  virtual DataRef<DictionaryInterface> GetDictionary(const std::string& data_id) = 0;
  virtual DataRef<TokenDictionaryInterface> GetTokenDictionary(const std::string& data_id) = 0;
  virtual DataRef<LanguageModelReaderBase> GetLanguageModel(const std::string& data_id) = 0;
  virtual DataRef<TokenExpanderInterface> GetTokenExpander(const std::string& data_id) = 0;
  virtual DataRef<Twiddler> GetTwiddler(const std::string& data_id) = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_CONFIG_DATA_MANAGER_INTERFACE_H_
