#include "data/data_classes.h"

#include "base/registerer.h"
#include "config/data_manager_interface.h"
#include "data/typed_item.h"
#include "token/expander/token_expander_factory.h"

namespace i18n_input::engine::hmm {

HolderKind HolderKindOf(DataType type) {
  switch (type) {
    case proto::DataInfo::STATIC_DICTIONARY:
    case proto::DataInfo::STATIC_DICTIONARY_WITHOUT_CATEGORY:
    case proto::DataInfo::DOUBLE_TRIE_USER_DICTIONARY:
    case proto::DataInfo::DOUBLE_TRIE_USER_DICTIONARY_ALTERNATE:
    case proto::DataInfo::SINGLE_TRIE_STATIC_DICTIONARY:
    case proto::DataInfo::SINGLE_TRIE_USER_DICTIONARY:
    case proto::DataInfo::SINGLE_TRIE_USER_DICTIONARY_ALTERNATE:
    case proto::DataInfo::ENCODED_SINGLE_TRIE_STATIC_DICTIONARY:
      return HolderKind::kDictionary;
    case proto::DataInfo::TOKEN_DICTIONARY:
      return HolderKind::kTokenDictionary;
    case proto::DataInfo::TOKEN_EXPANDER:
      return HolderKind::kTokenExpander;
    case proto::DataInfo::COMPOSED_NGRAM_MODEL:
    case proto::DataInfo::ARRAY_BIGRAM_MODEL:
      return HolderKind::kLanguageModel;
    case proto::DataInfo::TWIDDLER:
      return HolderKind::kTwiddler;
    default:
      return HolderKind::kNone;
  }
}

bool ReportsTokenCategory(DataType type) {
  switch (type) {
    case proto::DataInfo::STATIC_DICTIONARY:
    case proto::DataInfo::DOUBLE_TRIE_USER_DICTIONARY:
    case proto::DataInfo::DOUBLE_TRIE_USER_DICTIONARY_ALTERNATE:
    case proto::DataInfo::SINGLE_TRIE_STATIC_DICTIONARY:
    case proto::DataInfo::SINGLE_TRIE_USER_DICTIONARY:
    case proto::DataInfo::SINGLE_TRIE_USER_DICTIONARY_ALTERNATE:
    case proto::DataInfo::TOKEN_DICTIONARY:
      return true;
    default:
      return false;
  }
}

// The classes of the dictionaries, token dictionaries and language models are not part of the
// library yet: until each joins here, items of its data types don't load.
//   static dictionaries (1, 15, 22, 25): a new, empty object, `Load` of the whole item;
//   user dictionaries (2, 3, 23, 24): `LoadOrInitialize` with the record's token category;
//   token dictionaries and expanders: `LoadTypedItem` with their registry and factory;
//   language models (6, 26): `LoadModelFromBuffer` of the whole item.

DataRef<DictionaryInterface> LoadDictionary(const DataEnrollment& /*record*/,
                                            const MemoryChunk& /*bytes*/) {
  return {};
}

DataRef<TokenDictionaryInterface> LoadTokenDictionary(const MemoryChunk& /*bytes*/) { return {}; }

DataRef<TokenExpanderInterface> LoadTokenExpander(const MemoryChunk& bytes) {
  return DataRef<TokenExpanderInterface>::Make(LoadTypedItem(bytes, &CreateTokenExpander));
}

DataRef<LanguageModelReaderBase> LoadLanguageModel(DataType /*type*/,
                                                   const MemoryChunk& /*bytes*/) {
  return {};
}

// No object of these classes is loaded until their loaders above join, so none reaches here.
int32_t TokenCategoryOf(const DictionaryInterface& /*dictionary*/) {
  return DataManagerInterface::kNoTokenCategory;
}

int32_t TokenCategoryOf(const TokenDictionaryInterface& /*token_dictionary*/) {
  return DataManagerInterface::kNoTokenCategory;
}

std::unique_ptr<Twiddler> CreateTwiddler() {
  return Registerer<Twiddler>::CreateByName(Twiddler::kRegistryAlias);
}

}  // namespace i18n_input::engine::hmm
