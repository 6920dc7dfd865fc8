/*
 * Turns a checked list of entries into a trie that can be searched at once. The library builds and
 * serializes the key set, and the ids it hands back decide where each value goes in a flat table.
 * Image and table then move into a `MarisaTrie`, whose own reader has to accept the image before
 * the trie is returned. Failures are logged and end in a null result, library exceptions included.
 */
#include "trie/marisa/marisa_trie_builder.h"

#include <marisa.h>

#include <exception>
#include <limits>
#include <sstream>
#include <string>

#include "base/logging.h"
#include "storage/framing.h"
#include "trie/marisa/marisa_trie.h"
#include "trie/trie_factory.h"

namespace i18n_input::engine::hmm {
namespace {

const TrieKindRegistration kRegistration(MarisaTrie::kTypeName, &NewTrieOfKind<MarisaTrie>,
                                         &NewBuilderOfKind<MarisaTrieBuilder>);

// The library's node order for a key order, and whether the entries' weights count.
int BuildFlags(uint32_t key_order, bool* weighted) {
  *weighted = key_order == TrieBuilderInterface::kWeightOrder;
  switch (key_order) {
    case TrieBuilderInterface::kAlphabetOrder:
      return MARISA_LABEL_ORDER;
    case TrieBuilderInterface::kWeightOrder:
      return MARISA_WEIGHT_ORDER;
    default:
      // Zero sets no order flag, so the library's default order applies.
      return 0;
  }
}

// The library's image of the key set; empty after logging when it can't be made.
std::string BuildImage(const std::vector<TrieBuilderInterface::Entry>& entries, int flags,
                       bool weighted, std::vector<uint32_t>* ids) {
  // The library reports its failures by exceptions, which stop here.
  try {
    marisa::Keyset keyset;
    for (const TrieBuilderInterface::Entry& entry : entries) {
      // Without weight order each key gets the same weight, so the entries' own weights can't
      // influence the node order.
      keyset.push_back(entry.key.data(), entry.key.size(), weighted ? entry.weight : 1.0f);
    }
    marisa::Trie trie;
    trie.build(keyset, flags);
    // Duplicates only cause a warning: the library stores such a key once and gives its entries
    // the same id, so the trie has fewer keys than there are entries.
    if (trie.num_keys() != entries.size()) {
      LOG(WARNING) << "The key set may contain duplicated entries: "
                   << "input " << entries.size() << " vs. "
                   << "output " << trie.num_keys();
    }
    std::ostringstream stream;
    stream << trie;
    std::string image = stream.str();
    if (image.size() != trie.io_size()) {
      LOG(ERROR) << "Invalid louds trie size: " << image.size() << " vs. expected "
                 << trie.io_size();
      return {};
    }
    ids->resize(entries.size());
    // The build writes each key's id back into the key set, whose order is still that of the
    // entries; `ids` is therefore parallel to `entries`.
    for (size_t i = 0; i < entries.size(); ++i) ids->at(i) = static_cast<uint32_t>(keyset[i].id());
    return image;
  } catch (const std::exception& e) {
    LOG(ERROR) << "Failed to build the louds trie: " << e.what();
    return {};
  }
}

}  // namespace

std::unique_ptr<TrieInterface> MarisaTrieBuilder::Build(const Options& options,
                                                        std::vector<Entry>* entries) {
  if (entries == nullptr || entries->empty()) return nullptr;
  if (entries->front().values.size() != 1) {
    LOG(ERROR) << "Each key should contains only 1 value.";
    return nullptr;
  }
  const uint64_t value_size = entries->front().values[0].size();
  for (const Entry& entry : *entries) {
    if (entry.values.size() != 1) {
      LOG(ERROR) << "Each key should contains only 1 value.";
      return nullptr;
    }
    if (entry.values[0].size() != value_size) {
      LOG(ERROR) << "Length of each value should be same.";
      return nullptr;
    }
  }

  bool weighted;
  const int flags = BuildFlags(options.key_order, &weighted);
  std::vector<uint32_t> ids;
  const std::string bytes = BuildImage(*entries, flags, weighted, &ids);
  if (bytes.empty()) return nullptr;

  MemoryChunk image;
  uint64_t pos = 0;
  if (!image.Resize(bytes.size()) || image.mutable_data() == nullptr) {
    LOG(ERROR) << "Failed to allocate size for the generated trie.";
    return nullptr;
  }
  WriteBytes(bytes.data(), bytes.size(), image.size(), &pos, image.mutable_data());

  uint64_t num_keys = 0;
  // K comes from the highest id, not from the entry count, which is larger when keys repeat: ids
  // 0, 1, 0 give K = 2. The list isn't empty here, so K is at least 1 and the division below is
  // defined.
  for (uint32_t id : ids) num_keys = std::max<uint64_t>(num_keys, uint64_t{id} + 1);
  MemoryChunk values;
  if (value_size != 0) {
    char* data = nullptr;
    // Dividing first keeps K * V from wrapping to a small size that the writes below would
    // overrun.
    if (value_size <= std::numeric_limits<uint64_t>::max() / num_keys &&
        values.Resize(num_keys * value_size)) {
      data = values.mutable_data();
    }
    if (data == nullptr) {
      LOG(ERROR) << "Failed to allocate size for the value chunk.";
      return nullptr;
    }
    values.Zero();
    for (size_t i = 0; i < entries->size(); ++i) {
      // The position is set anew for each entry because ids follow the trie's order, not the
      // list's. With 4-byte values, id 3 goes to byte 12. Of entries with the same key, the last
      // one's value stays.
      pos = ids[i] * value_size;
      WriteBytes((*entries)[i].values[0].data(), value_size, values.size(), &pos, data);
    }
  }
  for (size_t i = 0; i < entries->size(); ++i) (*entries)[i].key_id = ids[i];
  auto trie = std::make_unique<MarisaTrie>(std::move(image), std::move(values), value_size);
  // `image` has been moved away by now, so the message takes the size from `bytes`.
  if (!trie->loaded()) {
    LOG(ERROR) << "Invalid louds trie size: " << bytes.size() << " vs. expected "
               << trie->reader().io_size();
    return nullptr;
  }
  return trie;
}

}  // namespace i18n_input::engine::hmm
