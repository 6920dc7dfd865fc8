// Bounds how deeply the kinds that wrap an inner trie named in their image may nest while one
// thread loads. A damaged image could otherwise name wrapper within wrapper until the stack runs
// out; real images nest one level.
#ifndef KEYLATTICE_TRIE_NESTED_TRIE_SCOPE_H_
#define KEYLATTICE_TRIE_NESTED_TRIE_SCOPE_H_

namespace i18n_input::engine::hmm {

class NestedTrieScope {
 public:
  static constexpr int kMaxDepth = 8;

  NestedTrieScope() : allowed_(++depth_ <= kMaxDepth) {}
  ~NestedTrieScope() { --depth_; }
  NestedTrieScope(const NestedTrieScope&) = delete;
  NestedTrieScope& operator=(const NestedTrieScope&) = delete;

  // False when this load lies deeper than `kMaxDepth` wrappers.
  bool allowed() const { return allowed_; }

 private:
  static inline thread_local int depth_ = 0;
  bool allowed_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TRIE_NESTED_TRIE_SCOPE_H_
