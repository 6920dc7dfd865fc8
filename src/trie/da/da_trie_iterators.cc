/*
 * Depth-first cursors stack the trie node reached by each extension, so extending walks just the
 * new bytes and popping steps back without a walk. After a successful extension the virtual Search
 * picks the current entry, and Next moves on from it. The breadth-first classes turn a text into
 * the next node for their base and answer for the node last visited. In both families an id of 0
 * means there is no entry.
 */
#include "trie/da/da_trie_iterators.h"

#include <new>

namespace i18n_input::engine::hmm {

// A failed walk drops the current entry but leaves the key and the stack alone, so the next Pop
// undoes the last successful extension.
bool DATrie::IteratorBase::Extend(const char* text, uint64_t length) {
  const uint32_t node = trie_->Walk(text, length, top_node());
  if (node == 0) {
    id_ = 0;
    return false;
  }
  const uint64_t before = key_.size();
  try {
    key_.append(text, length);
    stack_.push_back({before, node});
  } catch (const std::bad_alloc&) {
    // The append may have gone through before push_back threw; cutting the key back keeps it in
    // step with the stack.
    key_.resize(before);
    id_ = 0;
    return false;
  }
  Search();
  return true;
}

bool DATrie::IteratorBase::Pop() {
  id_ = 0;
  value_ = 0;
  if (stack_.empty()) return false;
  key_.resize(stack_.back().length_before);
  stack_.pop_back();
  return true;
}

bool DATrie::IteratorBase::GetValue(MemoryChunk* value) {
  return value == nullptr || DATrie::WriteValue(value_, value);
}

bool DATrie::IteratorBase::GetValueIndex(uint64_t* index) {
  if (index != nullptr) *index = 0;
  return true;
}

bool DATrie::IteratorBase::GetId(uint32_t* id) {
  if (id != nullptr) *id = id_;
  return true;
}

void DATrie::IteratorBase::Reset() {
  key_.clear();
  stack_.clear();
  id_ = 0;
  value_ = 0;
}

void DATrie::PrefixMatchIterator::Next() {
  id_ = trie_->NextKeyAfter(id_, prefix_unit_);
  value_ = id_ != 0 ? trie_->ValueOf(id_) : 0;
}

void DATrie::PrefixMatchIterator::Search() {
  prefix_unit_ = 0;
  id_ = trie_->FirstKeyWithPrefix(key_.data(), key_.size(), &prefix_unit_);
  value_ = id_ != 0 ? trie_->ValueOf(id_) : 0;
}

bool DATrie::BFSIteratorBase::ExtendFromNode(const TextSpan& text, const Node& node,
                                             uint32_t /*source_level*/, uint32_t /*index*/,
                                             uint32_t* out) {
  *out = trie_->Walk(text.data(), text.size(), node.state);
  // Unit 0 heads the free list and is no node, so 0 can stand for a missing path.
  return *out != 0;
}

bool DATrie::BFSIteratorBase::ExtendFromRoot(const TextSpan& text, uint32_t* out) {
  *out = trie_->Walk(text.data(), text.size(), da::kRoot);
  return *out != 0;
}

bool DATrie::BFSIteratorBase::GetEntryId(uint32_t* id) {
  if (id_ == 0 || id == nullptr) return false;
  *id = id_;
  return true;
}

bool DATrie::BFSIteratorBase::GetEntryValue(MemoryChunk* value) {
  if (id_ == 0) return false;
  return value == nullptr || DATrie::WriteValue(value_, value);
}

bool DATrie::BFSIteratorBase::GetEntryValueIndex(uint64_t* index) {
  if (id_ == 0) return false;
  if (index != nullptr) *index = 0;
  return true;
}

bool DATrie::BFSIteratorBase::GetEntryKey(std::string* key) {
  return id_ != 0 && trie_->GetKey(id_, key);
}

bool DATrie::BFSExactMatchIterator::VisitNode(const Node& node, bool /*accepted*/,
                                              uint32_t /*level*/, uint32_t /*index*/) {
  id_ = trie_->KeyEndOf(node.state, &value_);
  return id_ != 0;
}

bool DATrie::BFSPrefixIterator::VisitNode(const Node& node, bool accepted, uint32_t /*level*/,
                                          uint32_t /*index*/) {
  // Remembered because AdvanceInNode and EntryHasValue are not told whether the node was accepted.
  exact_visit_ = !accepted;
  unit_ = node.state;
  id_ = accepted ? trie_->FirstKeyBelow(unit_) : trie_->KeyEndOf(unit_, nullptr);
  value_ = id_ != 0 ? trie_->ValueOf(id_) : 0;
  return id_ != 0;
}

void DATrie::BFSPrefixIterator::AdvanceInNode() {
  id_ = exact_visit_ ? 0 : trie_->NextKeyAfter(id_, unit_);
  value_ = id_ != 0 ? trie_->ValueOf(id_) : 0;
}

bool DATrie::BFSPrefixIterator::EntryHasValue() {
  if (id_ == 0) return false;
  // In a listing below an accepted node, just the node's own key has a value: at the node of "ab",
  // "ab" answers true and "abc" false.
  return exact_visit_ || trie_->KeyEndOf(unit_, nullptr) == id_;
}

}  // namespace i18n_input::engine::hmm
