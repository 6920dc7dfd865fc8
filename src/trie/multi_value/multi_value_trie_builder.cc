/*
 * Rewrites a list whose keys may have several values into one the inner kind can store, then
 * builds the inner trie from it. The values of such keys are gathered in one table, in entry
 * order, and each of these keys passes on a single packed reference instead. A first pass over the
 * entries measures the runs, because the field widths must be known before any reference is
 * packed. The caller's entries keep their values and only receive key ids.
 */
#include "trie/multi_value/multi_value_trie_builder.h"

#include <bit>
#include <cstring>

#include "base/logging.h"
#include "trie/multi_value/multi_value_trie.h"
#include "trie/trie_factory.h"

namespace i18n_input::engine::hmm {
namespace {

const TrieKindRegistration kRegistration(MultiValueTrie::kTypeName, &NewTrieOfKind<MultiValueTrie>,
                                         &NewBuilderOfKind<MultiValueTrieBuilder>);

// The smallest p with 2^p >= x.
uint32_t Log2Ceiling(uint64_t x) { return x <= 1 ? 0 : 64 - std::countl_zero(x - 1); }

MemoryChunk U32Chunk(uint32_t value) {
  MemoryChunk chunk;
  if (chunk.Resize(4) && chunk.mutable_data() != nullptr) {
    std::memcpy(chunk.mutable_data(), &value, 4);
  }
  return chunk;
}

// Every value carries a u32 in its first 4 bytes; a single one must not look like a run.
bool CheckValues(const std::vector<TrieBuilderInterface::Entry>& entries) {
  for (const TrieBuilderInterface::Entry& entry : entries) {
    for (const MemoryChunk& value : entry.values) {
      if (value.size() < 4) {
        LOG(ERROR) << "Each value should hold 4 bytes: " << entry.key;
        return false;
      }
    }
    uint32_t single;
    // Only a lone value is tested: those of a longer list go to the table, where bit 30 has no
    // meaning.
    if (entry.values.size() == 1) {
      std::memcpy(&single, entry.values[0].data(), 4);
      if (single & MultiValueTrie::kRunFlag) {
        LOG(ERROR) << "A single value must be below 2^30: " << entry.key << ", " << single;
        return false;
      }
    }
  }
  return true;
}

}  // namespace

std::unique_ptr<TrieInterface> MultiValueTrieBuilder::Build(const Options& options,
                                                            std::vector<Entry>* entries) {
  if (entries == nullptr) return nullptr;
  MultiValueTrie::Metadata metadata;
  metadata.inner_type_name = options.inner_type_name;
  MemoryChunk table;
  std::vector<Entry> passed;
  if (entries->empty()) {
    LOG(WARNING) << "There is no entry to build the trie.";
  } else {
    if (!CheckValues(*entries)) return nullptr;
    uint64_t total = 0, largest = 0;
    for (const Entry& entry : *entries) {
      if (entry.values.size() < 2) continue;
      total += entry.values.size();
      largest = std::max<uint64_t>(largest, entry.values.size());
    }
    // The added 1 makes room for the largest number itself: a longest run of 4 needs
    // Log2Ceiling(5) = 3 bits, while 2 bits would cut the count 4 down to 0. With no runs both
    // widths are 0.
    metadata.pointer_bits = Log2Ceiling(total + 1);
    metadata.count_bits = Log2Ceiling(largest + 1);
    // More than 30 bits would reach the flag bit. Passing this test also means that `total` is
    // below 2^30, so the cast and the table size are exact.
    if (metadata.pointer_bits + metadata.count_bits > MultiValueTrie::kMaxRunBits) {
      LOG(ERROR) << "The default number of bits for pointer value is not enough.";
      return nullptr;
    }
    metadata.num_values = static_cast<uint32_t>(total);
    if (total != 0 && (!table.Resize(total * 4) || table.mutable_data() == nullptr)) {
      return nullptr;
    }
    const uint32_t p = metadata.pointer_bits;
    const uint32_t count_mask = (uint32_t{1} << metadata.count_bits) - 1;
    const uint32_t pointer_mask = (uint32_t{1} << p) - 1;
    uint32_t filled = 0;
    passed.reserve(entries->size());
    for (const Entry& entry : *entries) {
      if (entry.values.size() < 2) {
        passed.push_back(entry);
        continue;
      }
      const auto k = static_cast<uint32_t>(entry.values.size());
      Entry run;
      run.key = entry.key;
      run.weight = entry.weight;
      // Packed before the copy loop moves `filled` on. For runs of 2 and then 3 values, P is 3 and
      // C is 2: the first reference is 0x40000010 (count 2, offset 0), the second 0x4000001A
      // (count 3, offset 2).
      run.values.push_back(
          U32Chunk(MultiValueTrie::kRunFlag | ((k & count_mask) << p) | (filled & pointer_mask)));
      for (const MemoryChunk& value : entry.values) {
        std::memcpy(table.mutable_data() + uint64_t{filled++} * 4, value.data(), 4);
      }
      passed.push_back(std::move(run));
    }
  }

  std::unique_ptr<TrieBuilderInterface> builder = CreateTrieBuilder(options.inner_type_name);
  if (builder == nullptr) {
    LOG(ERROR) << "Invalid trie type name: " << options.inner_type_name;
    return nullptr;
  }
  Options inner_options;
  // The counter is an int because an 8-bit one would wrap at 255 and never end the loop. Byte 0
  // stays out of the alphabet and serves as the wildcard.
  for (int byte = 1; byte <= 255; ++byte)
    inner_options.alphabet.push_back(static_cast<uint8_t>(byte));
  inner_options.wildcard = 0;
  // The caller's own key order is not passed on.
  inner_options.key_order = kAlphabetOrder;
  inner_options.value_size = kValueSizeUnset;
  std::unique_ptr<TrieInterface> inner = builder->Build(inner_options, &passed);
  if (inner == nullptr) {
    LOG(ERROR) << "Failed to build the key trie.";
    return nullptr;
  }
  // `passed` has one element per entry in the same order, so ids carry over by index; this relies
  // on the inner builder leaving the order of its list alone.
  for (size_t i = 0; i < passed.size(); ++i) (*entries)[i].key_id = passed[i].key_id;
  return std::make_unique<MultiValueTrie>(std::move(metadata), std::move(inner), std::move(table));
}

}  // namespace i18n_input::engine::hmm
