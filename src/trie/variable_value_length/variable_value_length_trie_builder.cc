/*
 * Registers the trie kind with its builder and builds such a trie in two stages. Build first
 * stores each entry's value as a record and makes a parallel list of the same keys with 4-byte
 * offsets as values. It then gives that list to the builder of the inner kind and copies the
 * resulting key ids back to the caller's entries.
 */
#include "trie/variable_value_length/variable_value_length_trie_builder.h"

#include <cstring>
#include <limits>

#include "storage/phrase_table.h"
#include "trie/trie_factory.h"
#include "trie/variable_value_length/variable_value_length_trie.h"

namespace i18n_input::engine::hmm {
namespace {

// Registration happens during static initialization, so the kind is known only in programs that
// link this object file.
const TrieKindRegistration kRegistration(VariableValueLengthTrie::kTypeName,
                                         &NewTrieOfKind<VariableValueLengthTrie>,
                                         &NewBuilderOfKind<VariableValueLengthTrieBuilder>);

constexpr int32_t kOffsetSize = 4;

}  // namespace

std::unique_ptr<TrieInterface> VariableValueLengthTrieBuilder::Build(const Options& options,
                                                                     std::vector<Entry>* entries) {
  // The sign is checked before the cast below, which would turn -1 into a record size of
  // 4294967295.
  if (entries == nullptr || options.value_size < 0) return nullptr;
  auto store = std::make_unique<FixedPhraseTable>(static_cast<uint32_t>(options.value_size));
  if (!store->Init()) return nullptr;
  std::vector<Entry> passed;
  passed.reserve(entries->size());
  for (const Entry& entry : *entries) {
    uint64_t offset;
    // Each entry must carry exactly one value. A failure here leaves the caller's entries
    // untouched.
    if (entry.values.size() != 1 ||
        !store->Add(entry.values[0].data(), entry.values[0].size(), &offset) ||
        offset > std::numeric_limits<uint32_t>::max()) {
      return nullptr;
    }
    const auto offset32 = static_cast<uint32_t>(offset);
    Entry record;
    record.key = entry.key;
    record.values.emplace_back();
    if (!record.values[0].Resize(kOffsetSize) || record.values[0].mutable_data() == nullptr) {
      return nullptr;
    }
    std::memcpy(record.values[0].mutable_data(), &offset32, kOffsetSize);
    passed.push_back(std::move(record));
  }

  Options inner_options;
  inner_options.alphabet = options.alphabet;
  inner_options.wildcard = options.wildcard;
  // The inner trie is built in alphabet order whatever order the caller's options name.
  inner_options.key_order = kAlphabetOrder;
  inner_options.value_size = kOffsetSize;
  std::unique_ptr<TrieBuilderInterface> builder = CreateTrieBuilder(options.inner_type_name);
  if (builder == nullptr) return nullptr;
  std::unique_ptr<TrieInterface> inner = builder->Build(inner_options, &passed);
  if (inner == nullptr) return nullptr;
  // Ids are matched by position, which holds only while the inner builder keeps the order and
  // length of `passed`.
  for (size_t i = 0; i < passed.size(); ++i) (*entries)[i].key_id = passed[i].key_id;
  return std::make_unique<VariableValueLengthTrie>(std::move(inner), std::move(store));
}

}  // namespace i18n_input::engine::hmm
