/*
 * Turns a list of entries into a DATrie in two passes and registers the kind for creation by name.
 * The first pass inserts the keys; the second looks them up, writes their ids into the entries and
 * compares the stored values with the given ones. A key not found in the second pass makes the
 * build return null.
 */
#include "trie/da/da_trie_builder.h"

#include <cstring>

#include "base/logging.h"
#include "trie/da/da_trie.h"
#include "trie/trie_factory.h"

namespace i18n_input::engine::hmm {
namespace {

// The name is the one that DATrie::GetTypeName returns, so the two must change together.
const TrieKindRegistration kRegistration("DATrie", &NewTrieOfKind<DATrie>,
                                         &NewBuilderOfKind<DATrieBuilder>);

// The stored word of a value: its first 4 bytes, zero-filled when it is shorter.
uint32_t ValueWord(const MemoryChunk& value) {
  uint32_t word = 0;
  if (value.size() == 0) return word;
  std::memcpy(&word, value.data(), value.size() < sizeof word ? value.size() : sizeof word);
  return word;
}

}  // namespace

std::unique_ptr<TrieInterface> DATrieBuilder::Build(const Options& options,
                                                    std::vector<Entry>* entries) {
  if (entries == nullptr) return nullptr;
  // The trie's walks yield keys in byte order and have no other order to offer.
  if (options.key_order != kAlphabetOrder) {
    LOG(ERROR) << "Da trie only supports output keys in alphabet order.";
    return nullptr;
  }
  auto trie = std::make_unique<DATrie>();
  if (!trie->Initialize(options.alphabet.data(), options.alphabet.size(), options.wildcard)) {
    LOG(ERROR) << "Failed to initialize the da trie by: "
               << std::string(options.alphabet.begin(), options.alphabet.end()) << ", "
               << static_cast<unsigned>(options.wildcard);
    return nullptr;
  }
  for (const Entry& entry : *entries) {
    if (entry.values.size() != 1) {
      LOG(ERROR) << "Each key should contains only 1 value.";
      return nullptr;
    }
    const MemoryChunk& value = entry.values[0];
    // A refused key is logged and the loop goes on; the second pass decides whether the build
    // fails.
    if (value.size() < sizeof(uint32_t) ||
        !trie->Insert(entry.key.data(), entry.key.size(), ValueWord(value), nullptr, nullptr)) {
      LOG(ERROR) << "Failed to insert key: " << entry.key;
    }
  }
  // Ids are read after every insertion, since an insertion may move the ends of earlier keys.
  bool complete = true;
  for (Entry& entry : *entries) {
    uint32_t id = 0;
    const bool found = trie->Lookup(entry.key.data(), entry.key.size(), &id);
    entry.key_id = found ? id : 0;
    const uint32_t wanted = ValueWord(entry.values[0]);
    if (!found) {
      LOG(ERROR) << "Failed to insert entry: " << entry.key << ", " << wanted;
      complete = false;
    } else if (trie->ValueOf(id) != wanted) {
      // A key given first with 5 and then with 7 holds 7, so the earlier entry is logged here.
      // Both entries get the same id and the build still succeeds.
      LOG(ERROR) << "Duplicated entry: " << entry.key << ", " << static_cast<int32_t>(wanted);
    }
  }
  // A trie that lacks some of its keys is no result.
  if (!complete) return nullptr;
  return trie;
}

}  // namespace i18n_input::engine::hmm
