// Writes the single-trie dictionary images and their block-encoded form, which the library only
// reads: for the tests, the benchmarks and whoever makes such dictionaries. The trie is a
// "MarisaTrie" of every key and value string.
//
// Keys come in byte order, each key's values in the order given. Outside the compacted layout a
// string that is only a value gets a range that passes the table, so key searches pass over it;
// in the compacted layout, where the ranges follow each other, it is an identity entry.
#ifndef KEYLATTICE_TOOLS_DICTIONARY_SINGLE_TRIE_DICTIONARY_WRITER_H_
#define KEYLATTICE_TOOLS_DICTIONARY_SINGLE_TRIE_DICTIONARY_WRITER_H_

#include <cstdint>
#include <string>
#include <vector>

namespace i18n_input::engine::hmm {

struct SingleTrieEntry {
  // Empty: a value without a key.
  std::string key;
  std::string value;
  uint8_t payload = 0;
  // The value's data record; the first one given for a value counts, and shorter records are
  // padded with zeros to the longest.
  std::string value_data;
};

struct SingleTrieImageOptions {
  bool compacted = false;
  // Only the values are stored.
  bool value_only = false;
  // The checksum of each stored value string.
  bool fingerprints = false;
  // A key whose one value is the key itself becomes its own value, without a table entry. Such
  // an entry reads its payload from the table's last entry.
  bool identity_entries = false;
  uint32_t token_category = 0;
  uint8_t carried_flag = 1;
  uint8_t read_only_flag = 1;
};

// Empty when the layout cannot hold the entries: more than 511 values of a key, or outside the
// compacted layout 2^23 entries or more.
std::string SingleTrieDictionaryImage(const std::vector<SingleTrieEntry>& entries,
                                      const SingleTrieImageOptions& options);

// The values are stored in the block encoding of the language, without separators, followed by
// the stored encoding; the keys are stored as they are. Empty when a value holds text outside the
// language's block, or as above.
std::string EncodedSingleTrieDictionaryImage(const std::vector<SingleTrieEntry>& entries,
                                             const SingleTrieImageOptions& options, int language);

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOOLS_DICTIONARY_SINGLE_TRIE_DICTIONARY_WRITER_H_
