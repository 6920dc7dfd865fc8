/*
 * Turns a walk over trie nodes into a walk over dictionary entries, for depth-first and
 * breadth-first trie iterators alike. `Settle` searches from the trie's current node for the first
 * entry of the wanted role, and `Next` uses up the node's list before it moves the trie on. The
 * getters answer from the node, place and record that these two leave behind. A new iterator
 * stands on no entry, and neither does one after `Pop` or `Reset`, until a call settles it again.
 */
#include "user/single_trie_iterators.h"

#include "base/logging.h"

namespace i18n_input::engine::hmm {
namespace single_trie {

using mutable_dictionary::CopyToChunk;
using mutable_dictionary::MakeEntryId;

// Counting walks the node's list, so it is put off until asked for and kept until `EnterNode` sets
// it back to -1.
template <typename Interface, typename TrieIterator>
uint64_t CommonIterator<Interface, TrieIterator>::GetEntryCount() const {
  if (!has_record_) return 0;
  if (role_count_ < 0) role_count_ = parts_.CountRole(node_, key_side_, list_);
  return static_cast<uint64_t>(role_count_);
}

template <typename Interface, typename TrieIterator>
bool CommonIterator<Interface, TrieIterator>::EnterNode() {
  uint32_t node = 0;
  if (!iterator_->GetId(&node) || !parts_.ReadNode(node, &node_value_, &list_)) return false;
  node_ = node;
  place_ = ListPlace();
  role_count_ = -1;
  return true;
}

template <typename Interface, typename TrieIterator>
void CommonIterator<Interface, TrieIterator>::Settle() {
  has_record_ = false;
  // Each round either stands on an entry or moves the trie iterator on, so the walk ends with
  // the trie's.
  while (!iterator_->Done()) {
    if (EnterNode() && parts_.FindRole(node_, key_side_, list_, &place_, &record_)) {
      has_record_ = true;
      return;
    }
    iterator_->Next();
  }
}

// `position` counts all records of the list, `rank` only those of the role. If a key iterator's
// list holds a key, a value and a key record, it stands at position 0, rank 0, and then at
// position 2, rank 1.
template <typename Interface, typename TrieIterator>
void CommonIterator<Interface, TrieIterator>::Next() {
  if (has_record_) {
    ++place_.position;
    ++place_.rank;
    if (parts_.FindRole(node_, key_side_, list_, &place_, &record_)) return;
  }
  has_record_ = false;
  if (iterator_->Done()) return;
  iterator_->Next();
  Settle();
}

// The trie iterator spells the string of its own side; the other side's string is looked up by the
// id in the record.
template <typename Interface, typename TrieIterator>
bool CommonIterator<Interface, TrieIterator>::GetKey(std::string* key) {
  if (!has_record_ || key == nullptr) return false;
  return key_side_ ? iterator_->GetKey(key) : parts_.trie()->GetKey(record_.key, key);
}

template <typename Interface, typename TrieIterator>
bool CommonIterator<Interface, TrieIterator>::GetValue(std::string* value) {
  if (value == nullptr) return false;
  if (!key_side_) return has_record_ && iterator_->GetKey(value);
  if (!has_record_) {
    LOG(ERROR) << "Failed to get value node ID.";
    return false;
  }
  if (!parts_.trie()->GetKey(record_.value, value)) {
    LOG(ERROR) << "Failed to get value by " << record_.value;
    return false;
  }
  return true;
}

template <typename Interface, typename TrieIterator>
bool CommonIterator<Interface, TrieIterator>::GetPayload(MemoryChunk* payload) {
  return has_record_ && CopyToChunk(record_.payload, parts_.payload_size(), payload);
}

// The id carries the rank and not the list position, matching the search by rank that resolves it.
template <typename Interface, typename TrieIterator>
bool CommonIterator<Interface, TrieIterator>::GetId(uint64_t* id) {
  if (!has_record_ || id == nullptr) return false;
  *id = MakeEntryId(node_, place_.rank, key_side_);
  return true;
}

// The fingerprint is that of the value string. A value iterator has already read that node; a key
// iterator must fetch it through the record.
template <typename Interface, typename TrieIterator>
bool CommonIterator<Interface, TrieIterator>::GetFingerprint(uint16_t* fingerprint) {
  if (!value_fingerprints_ || !has_record_ || fingerprint == nullptr) return false;
  if (!key_side_) return Parts::FingerprintOf(node_value_, fingerprint);
  return parts_.trie()->GetValue(record_.value, 0, &counterpart_value_) &&
         Parts::FingerprintOf(counterpart_value_, fingerprint);
}

// The member templates are defined in this source file, so each pairing in use has to be
// instantiated here or its users will not link.
template class CommonIterator<DictionaryInterface::Iterator, TrieInterface::Iterator>;
template class CommonIterator<DictionaryInterface::BFSIterator, TrieInterface::BFSIterator>;

bool DFSIterator::Extend(const char* bytes, uint64_t length) {
  if (!trie_iterator().Extend(bytes, length)) return false;
  Settle();
  return true;
}

bool DFSIterator::Pop() {
  Clear();
  return trie_iterator().Pop();
}

void DFSIterator::Reset() {
  Clear();
  trie_iterator().Reset();
}

// At level 3, an edge to level 3 drops the current entry and one to level 4 keeps it. Before the
// first `MoveToLevel` the level is -1, so an edge to level 0 drops nothing.
void BFSKeyIterator::Expand(const BFSExpandEdge& edge) {
  // New nodes at or below the current level change the list that the iterator stands in.
  if (int64_t{edge.target_level} <= level_) Clear();
  trie_iterator().Expand(edge);
}

// The result tells whether an entry was found, not just whether the level has nodes.
bool BFSKeyIterator::MoveToLevel(int32_t level) {
  level_ = level;
  Clear();
  trie_iterator().MoveToLevel(level);
  Settle();
  return has_record();
}

void BFSKeyIterator::Rollback(int32_t level) {
  if (level <= level_) Clear();
  trie_iterator().Rollback(level);
}

}  // namespace single_trie
}  // namespace i18n_input::engine::hmm
