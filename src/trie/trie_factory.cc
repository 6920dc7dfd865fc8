/*
 * Maps type names to creator functions through one fixed table: the names are there from the
 * start, the creators arrive by registration. Registration and creation find their row with the
 * same linear search, so a name outside the table can be neither filed nor made. No lock guards
 * the table, so registrations must be over before other threads look kinds up.
 */
#include "trie/trie_factory.h"

#include <array>
#include <string_view>

#include "base/logging.h"

namespace i18n_input::engine::hmm {
namespace {

struct TrieKind {
  std::string_view name;
  TrieCreator create_trie = nullptr;
  TrieBuilderCreator create_builder = nullptr;
};

// The kinds, filled in by their registrations while the library's static initialisers run and
// only read afterwards.
std::array<TrieKind, 5>& Kinds() {
  // Being local, the table is built on first use, so registrations in other sources may run in any
  // order.
  static std::array<TrieKind, 5> kinds = {{
      {"DATrie"},
      {"DartsCloneTrie"},
      {"MarisaTrie"},
      {"MultiValueTrie"},
      {"VariableValueLengthTrie"},
  }};
  return kinds;
}

TrieKind* FindKind(std::string_view name) {
  for (TrieKind& kind : Kinds()) {
    if (kind.name == name) return &kind;
  }
  return nullptr;
}

}  // namespace

TrieKindRegistration::TrieKindRegistration(const char* type_name, TrieCreator create_trie,
                                           TrieBuilderCreator create_builder) {
  TrieKind* kind = FindKind(type_name);
  if (kind == nullptr) {
    LOG(ERROR) << "Invalid trie type name: " << type_name;
    return;
  }
  // Registering a name again replaces both creators.
  kind->create_trie = create_trie;
  kind->create_builder = create_builder;
}

bool IsValidTrieType(const std::string& type_name) {
  if (FindKind(type_name) != nullptr) return true;
  LOG(ERROR) << "Invalid trie type name: " << type_name;
  return false;
}

std::unique_ptr<TrieInterface> CreateTrie(const std::string& type_name) {
  const TrieKind* kind = FindKind(type_name);
  if (kind == nullptr) {
    LOG(ERROR) << "Invalid trie type name: " << type_name;
    return nullptr;
  }
  // A known name whose registration never ran still has its row, with a null creator.
  if (kind->create_trie == nullptr) {
    LOG(ERROR) << "Trie type " << type_name << " is not part of this library.";
    return nullptr;
  }
  return kind->create_trie();
}

std::unique_ptr<TrieBuilderInterface> CreateTrieBuilder(const std::string& type_name) {
  // Refused before the table is consulted, whatever was registered.
  if (type_name == "DartsCloneTrie") {
    LOG(ERROR) << "Does not support building darts-clone in client.";
    return nullptr;
  }
  const TrieKind* kind = FindKind(type_name);
  if (kind == nullptr || kind->create_builder == nullptr) return nullptr;
  return kind->create_builder();
}

TrieInterface::IteratorPtr NewTrieIterator(const TrieInterface* trie, int32_t kind) {
  // Without the sign test, -1 would pass the upper bound and reach the trie as 4294967295.
  if (trie == nullptr || kind < 0 || kind > static_cast<int32_t>(TrieInterface::kWildcardSearch)) {
    return nullptr;
  }
  return trie->NewIterator(static_cast<uint32_t>(kind));
}

}  // namespace i18n_input::engine::hmm
