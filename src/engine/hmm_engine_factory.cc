// The factory of engines and dictionary accessors, and the owner of one client's managers.
#include "engine/hmm_engine_factory.h"

#include <memory>
#include <new>

#include "base/callback.h"
#include "base/logging.h"
#include "config/setting_manager.h"
#include "data/data_manager.h"
#include "decoder/token/token_decoder.h"
#include "engine/hmm_engine.h"
#include "user/accessor.h"
#include "user/user_dictionary.h"

namespace i18n_input::engine::hmm {
namespace {

UserDictionary* NewDoubleTrieUserDictionary() { return new DoubleTrieUserDictionary; }
UserDictionary* NewSingleTrieUserDictionary() { return new SingleTrieUserDictionary; }

TokenDecoderBase* NewTokenDecoder(const InputLattice& input_lattice,
                                  const SeparatorManager& separators,
                                  LatticeBestPathToEndRecorder* first_recorder,
                                  LatticeBestPathToEndRecorder* second_recorder,
                                  const proto::TokenDecoderSetting& /*setting*/) {
  return new TokenDecoder(input_lattice, separators, first_recorder, second_recorder);
}

// The classes that the data manager and the engine create by name. Their own units register
// them too; these registrations name the same defining headers, so the registry takes whichever
// comes second as a repeat of the first and the classes are found either way.
const UserDictionaryRegisterer::Registration kDoubleTrieRegistration =
    UserDictionaryRegisterer::Register(DoubleTrieUserDictionary::kClassName,
                                       "user/user_dictionary.h",
                                       NewPermanentCallback(&NewDoubleTrieUserDictionary));
const UserDictionaryRegisterer::Registration kSingleTrieRegistration =
    UserDictionaryRegisterer::Register(SingleTrieUserDictionary::kClassName,
                                       "user/user_dictionary.h",
                                       NewPermanentCallback(&NewSingleTrieUserDictionary));
const TokenDecoderRegisterer::Registration kTokenDecoderRegistration =
    TokenDecoderRegisterer::Register(TokenDecoder::kClassName, "decoder/token/token_decoder.h",
                                     NewPermanentCallback(&NewTokenDecoder));

}  // namespace

class KEYLATTICE_EXPORTED HmmEngineFactory::Impl {
 public:
  std::unique_ptr<HmmEngineInterface> CreateEngine(const std::string& owner_id,
                                                   const std::string& user_id);
  std::unique_ptr<MutableDictionaryAccessorInterface> CreateDictionaryAccessor(
      const std::string& owner_id, const std::string& user_id,
      const std::string& dictionary_data_id);
  std::unique_ptr<MutableDictionaryAccessorInterface> CreateDictionaryAccessor(
      const std::string& owner_id, const std::string& user_id);

  DataManager& data_manager() { return data_manager_; }
  SettingManager& setting_manager() { return setting_manager_; }

 private:
  // Built in this order and destroyed in reverse: the setting manager goes first, then the
  // data manager, which releases every loaded item.
  DataManager data_manager_;
  SettingManager setting_manager_;
};

std::unique_ptr<HmmEngineInterface> HmmEngineFactory::Impl::CreateEngine(
    const std::string& owner_id, const std::string& user_id) {
  auto engine = std::make_unique<HmmEngine>(owner_id, user_id, &data_manager_, &setting_manager_);
  engine->RefreshData();
  return engine;
}

std::unique_ptr<MutableDictionaryAccessorInterface>
HmmEngineFactory::Impl::CreateDictionaryAccessor(const std::string& owner_id,
                                                 const std::string& user_id,
                                                 const std::string& dictionary_data_id) {
  return std::make_unique<MutableDictionaryAccessor>(owner_id, user_id, dictionary_data_id,
                                                     &data_manager_, &setting_manager_);
}

std::unique_ptr<MutableDictionaryAccessorInterface>
HmmEngineFactory::Impl::CreateDictionaryAccessor(const std::string& owner_id,
                                                 const std::string& user_id) {
  return std::make_unique<MutableDictionaryAccessor>(owner_id, user_id, &data_manager_,
                                                     &setting_manager_);
}

HmmEngineFactory::HmmEngineFactory() : impl_(std::make_unique<Impl>()) {}

HmmEngineFactory::~HmmEngineFactory() = default;

std::unique_ptr<HmmEngineInterface> HmmEngineFactory::CreateEngine(const std::string& owner_id,
                                                                   const std::string& user_id) {
  try {
    return impl_->CreateEngine(owner_id, user_id);
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory creating an engine for owner " << owner_id;
    return nullptr;
  }
}

std::unique_ptr<MutableDictionaryAccessorInterface> HmmEngineFactory::CreateDictionaryAccessor(
    const std::string& owner_id, const std::string& user_id,
    const std::string& dictionary_data_id) {
  try {
    return impl_->CreateDictionaryAccessor(owner_id, user_id, dictionary_data_id);
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory creating a dictionary accessor of " << dictionary_data_id;
    return nullptr;
  }
}

std::unique_ptr<MutableDictionaryAccessorInterface> HmmEngineFactory::CreateDictionaryAccessor(
    const std::string& owner_id, const std::string& user_id) {
  try {
    return impl_->CreateDictionaryAccessor(owner_id, user_id);
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory creating a dictionary accessor for owner " << owner_id;
    return nullptr;
  }
}

DataManagerInterface* HmmEngineFactory::GetDataManager() { return &impl_->data_manager(); }

SettingManagerInterface* HmmEngineFactory::GetSettingManager() { return &impl_->setting_manager(); }

}  // namespace i18n_input::engine::hmm
