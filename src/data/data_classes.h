// The classes behind the data types: which holder map an item of each data type goes to, and how
// its object is created and loaded. This file and its .cc are the one place that knows them; a
// class that serves a data type is added here and nowhere else.
#ifndef KEYLATTICE_DATA_DATA_CLASSES_H_
#define KEYLATTICE_DATA_DATA_CLASSES_H_

#include <cstdint>
#include <memory>

#include "config/data_enrollment.h"
#include "config/data_holder.h"
#include "config/twiddler.h"
#include "storage/memory_chunk.h"

namespace i18n_input::engine::hmm {

class DictionaryInterface;
class LanguageModelReaderBase;
class TokenDictionaryInterface;
class TokenExpanderInterface;

// The holder maps of the data manager. Items of a data type of kind `kNone` are stored but never
// loaded.
enum class HolderKind {
  kNone,
  kDictionary,
  kTokenDictionary,
  kTokenExpander,
  kLanguageModel,
  kTwiddler,
};

HolderKind HolderKindOf(DataType type);

// Each creates the object for an item of its kind and loads it from `bytes`, giving it in a new
// holder, or an empty reference when no class serves the item's data type or the bytes don't
// load.
DataRef<DictionaryInterface> LoadDictionary(const DataEnrollment& record, const MemoryChunk& bytes);
DataRef<TokenDictionaryInterface> LoadTokenDictionary(const MemoryChunk& bytes);
DataRef<TokenExpanderInterface> LoadTokenExpander(const MemoryChunk& bytes);
DataRef<LanguageModelReaderBase> LoadLanguageModel(DataType type, const MemoryChunk& bytes);

// A new twiddler of the class registered under `Twiddler::kRegistryAlias`; null, after the
// registry's line, when there is none.
std::unique_ptr<Twiddler> CreateTwiddler();

// Whether `GetTokenCategory` reads the category of an item of this data type.
bool ReportsTokenCategory(DataType type);
// The token category that a loaded object carries.
int32_t TokenCategoryOf(const DictionaryInterface& dictionary);
int32_t TokenCategoryOf(const TokenDictionaryInterface& token_dictionary);

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DATA_DATA_CLASSES_H_
