#include "data/data_classes.h"

#include <memory>
#include <utility>

#include "base/registerer.h"
#include "config/data_manager_interface.h"
#include "data/typed_item.h"
#include "dictionary/encoded_single_trie_static_dictionary.h"
#include "dictionary/single_trie_static_dictionary.h"
#include "dictionary/static_dictionary.h"
#include "model/ngram/array_bigram_model_reader.h"
#include "model/ngram/composed_ngram_model_reader.h"
#include "token/dictionary/token_dictionary_interface.h"
#include "token/expander/token_expander_factory.h"
#include "user/user_dictionary.h"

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

namespace {

// A new, empty object of the class, loaded from the whole item.
template <typename Dictionary>
DataRef<DictionaryInterface> LoadWholeItem(const MemoryChunk& bytes) {
  auto dictionary = std::make_unique<Dictionary>();
  if (dictionary->Load(bytes) == 0) return {};
  return DataRef<DictionaryInterface>::Make(std::move(dictionary));
}

// A new user dictionary of the class, loaded from the item or, when the item holds none (it is
// empty, say), started empty with the enrolment's token category.
DataRef<DictionaryInterface> LoadUserDictionary(const char* class_name,
                                                const DataEnrollment& record,
                                                const MemoryChunk& bytes) {
  std::unique_ptr<UserDictionary> dictionary = UserDictionaryRegisterer::Create(class_name);
  if (dictionary == nullptr ||
      dictionary->LoadOrInitialize(bytes, static_cast<uint32_t>(record.token_category)) == 0) {
    return {};
  }
  return DataRef<DictionaryInterface>::Make(std::move(dictionary));
}

}  // namespace

DataRef<DictionaryInterface> LoadDictionary(const DataEnrollment& record,
                                            const MemoryChunk& bytes) {
  switch (record.data_type) {
    case proto::DataInfo::STATIC_DICTIONARY:
    case proto::DataInfo::STATIC_DICTIONARY_WITHOUT_CATEGORY:
      return LoadWholeItem<StaticDictionary>(bytes);
    case proto::DataInfo::SINGLE_TRIE_STATIC_DICTIONARY:
      return LoadWholeItem<SingleTrieStaticDictionary>(bytes);
    case proto::DataInfo::ENCODED_SINGLE_TRIE_STATIC_DICTIONARY:
      return LoadWholeItem<EncodedSingleTrieStaticDictionary>(bytes);
    case proto::DataInfo::DOUBLE_TRIE_USER_DICTIONARY:
    case proto::DataInfo::DOUBLE_TRIE_USER_DICTIONARY_ALTERNATE:
      return LoadUserDictionary(DoubleTrieUserDictionary::kClassName, record, bytes);
    case proto::DataInfo::SINGLE_TRIE_USER_DICTIONARY:
    case proto::DataInfo::SINGLE_TRIE_USER_DICTIONARY_ALTERNATE:
      return LoadUserDictionary(SingleTrieUserDictionary::kClassName, record, bytes);
    default:
      return {};
  }
}

DataRef<TokenDictionaryInterface> LoadTokenDictionary(const MemoryChunk& bytes) {
  return DataRef<TokenDictionaryInterface>::Make(
      LoadTypedItem(bytes, [](const std::string& class_name) {
        return TokenDictionaryRegisterer::CreateByName(class_name);
      }));
}

DataRef<TokenExpanderInterface> LoadTokenExpander(const MemoryChunk& bytes) {
  return DataRef<TokenExpanderInterface>::Make(LoadTypedItem(bytes, &CreateTokenExpander));
}

// Language models are made by their data type, not through the reader registry, and loaded
// from the whole item.
DataRef<LanguageModelReaderBase> LoadLanguageModel(DataType type, const MemoryChunk& bytes) {
  std::unique_ptr<LanguageModelReaderBase> reader;
  switch (type) {
    case proto::DataInfo::COMPOSED_NGRAM_MODEL:
      reader = std::make_unique<ComposedNGramModelReader>();
      break;
    case proto::DataInfo::ARRAY_BIGRAM_MODEL:
      reader = std::make_unique<ArrayBigramModelReader>();
      break;
    default:
      return {};
  }
  if (reader->LoadModelFromBuffer(bytes) == 0) return {};
  return DataRef<LanguageModelReaderBase>::Make(std::move(reader));
}

int32_t TokenCategoryOf(const DictionaryInterface& dictionary) {
  return static_cast<int32_t>(dictionary.GetTokenCategory());
}

int32_t TokenCategoryOf(const TokenDictionaryInterface& token_dictionary) {
  return token_dictionary.GetCategory();
}

std::unique_ptr<Twiddler> CreateTwiddler() {
  return Registerer<Twiddler>::CreateByName(Twiddler::kRegistryAlias);
}

}  // namespace i18n_input::engine::hmm
