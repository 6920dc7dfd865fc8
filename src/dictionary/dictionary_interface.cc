/*
 * Supplies the fallbacks for versioned loading and sizing, which log an error and give 0, the
 * default trie alphabet, and a single call that builds a dictionary through a builder found by
 * name.
 */
#include "dictionary/dictionary_interface.h"

#include "base/logging.h"

namespace i18n_input::engine::hmm {

uint64_t DictionaryInterface::LoadByVersion(const MemoryChunk& /*image*/,
                                            const DictionaryVersion* /*version*/) {
  LOG(ERROR) << "Load by version is not supported by the dictionary.";
  return 0;
}

uint64_t DictionaryInterface::GetSizeByVersion(const DictionaryVersion* /*version*/) const {
  LOG(ERROR) << "Get size by version is not supported by the dictionary.";
  return 0;
}

std::vector<uint8_t> DictionaryBuilderInterface::TrieOptions::DefaultAlphabet() {
  std::vector<uint8_t> alphabet;
  alphabet.reserve(255);
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int byte = 1; byte <= 255; ++byte) alphabet.push_back(static_cast<uint8_t>(byte));
  return alphabet;
}

std::unique_ptr<DictionaryInterface> BuildWithRegisteredBuilder(
    const std::string& builder_name, const DictionaryBuilderInterface::Options& options,
    std::vector<DictionaryBuilderInterface::Entry>* entries) {
  std::unique_ptr<DictionaryBuilderInterface> builder =
      DictionaryBuilderRegisterer::CreateByName(builder_name);
  if (builder == nullptr) return nullptr;
  return builder->Build(options, entries);
}

}  // namespace i18n_input::engine::hmm
