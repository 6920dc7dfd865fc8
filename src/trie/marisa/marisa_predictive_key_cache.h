// The keys that a breadth-first prefix iterator found below a trie node, kept for the next visit
// of the same node. Completing prefixes enumerates the same large subtrees at keystroke after
// keystroke (a one-letter prefix holds thousands of keys), and the trie is read-only, so a
// search from a node with the same query bytes finds the same keys in the same order.
//
// Only searches of at least `kMinKeys` keys are kept, at most `kMaxKeys` ids in all (1 MiB);
// a search that does not fit empties the cache first.
#ifndef KEYLATTICE_TRIE_MARISA_MARISA_PREDICTIVE_KEY_CACHE_H_
#define KEYLATTICE_TRIE_MARISA_MARISA_PREDICTIVE_KEY_CACHE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace i18n_input::engine::hmm {

class MarisaPredictiveKeyCache {
 public:
  static constexpr uint32_t kMinKeys = 128;
  static constexpr uint32_t kMaxKeys = 1u << 18;

  // The keys of one search: ids `begin` to `end` of the pool; `first_is_query` when the first
  // key ends at the node itself.
  struct Span {
    uint32_t begin = 0;
    uint32_t end = 0;
    bool first_is_query = false;
  };

  // The keys found below `node` for the query bytes `pending`; null when not kept.
  const Span* Find(uint32_t node, std::string_view pending);
  // Keeps the keys found below `node` for `pending` when there are enough of them. May throw
  // std::bad_alloc, leaving the cache as it was or empty.
  void Store(uint32_t node, std::string_view pending, const std::vector<uint32_t>& ids,
             bool first_is_query);
  uint32_t id(uint32_t at) const { return ids_[at]; }

 private:
  // The node's four bytes, then the query bytes.
  void MakeKey(uint32_t node, std::string_view pending);

  std::unordered_map<std::string, Span> spans_;
  std::vector<uint32_t> ids_;
  std::string key_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TRIE_MARISA_MARISA_PREDICTIVE_KEY_CACHE_H_
