// The entry point of a client: one factory owns the data manager and the setting manager of one
// client, lends them so that the client can enrol data and settings, and creates engines and
// dictionary accessors bound to them. Engines and accessors belong to the caller and must be
// destroyed before their factory.
#ifndef KEYLATTICE_ENGINE_HMM_ENGINE_FACTORY_H_
#define KEYLATTICE_ENGINE_HMM_ENGINE_FACTORY_H_

#include <memory>
#include <string>

namespace i18n_input::engine::hmm {

class DataManagerInterface;
class HmmEngineInterface;
class MutableDictionaryAccessorInterface;
class SettingManagerInterface;

// The library builds with hidden symbols; the factory is the class it exports.
#ifndef KEYLATTICE_EXPORTED
#define KEYLATTICE_EXPORTED __attribute__((visibility("default")))
#endif

class KEYLATTICE_EXPORTED HmmEngineFactory {
 public:
  // Holds the two managers; defined where the engine is built.
  class Impl;

  HmmEngineFactory();
  HmmEngineFactory(const HmmEngineFactory&) = delete;
  HmmEngineFactory& operator=(const HmmEngineFactory&) = delete;
  // Destroys the setting manager, then the data manager, which releases every loaded item.
  virtual ~HmmEngineFactory();

  // A new engine for the owner and user, refreshed once; returned also when it found no complete
  // decoder setting (it then refuses input until a refresh finds one). Null only when memory
  // runs out.
  virtual std::unique_ptr<HmmEngineInterface> CreateEngine(const std::string& owner_id,
                                                           const std::string& user_id);
  // A new accessor of the user dictionary enrolled under `dictionary_data_id`.
  virtual std::unique_ptr<MutableDictionaryAccessorInterface> CreateDictionaryAccessor(
      const std::string& owner_id, const std::string& user_id,
      const std::string& dictionary_data_id);
  // A new accessor that makes its own new dictionary.
  virtual std::unique_ptr<MutableDictionaryAccessorInterface> CreateDictionaryAccessor(
      const std::string& owner_id, const std::string& user_id);
  // Lent for the factory's lifetime; the same address on every call.
  virtual DataManagerInterface* GetDataManager();
  virtual SettingManagerInterface* GetSettingManager();

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_ENGINE_HMM_ENGINE_FACTORY_H_
