/*
 * Walks a trie one byte at a time although its nodes may carry longer labels. The node id holds
 * the whole position, so no state is kept between calls and nodes may be visited in any order.
 * `GetChildren` steps along the current label first and asks the trie for child nodes only from
 * the root or a label's last byte; that last byte is also where `GetKeyIdAt` looks for a key.
 */
#include "trie/trie_lexicon.h"

#include <algorithm>
#include <utility>

namespace i18n_input::engine::hmm {
namespace {

constexpr uint32_t kFieldMask = 0xffff;
constexpr uint32_t kLabelLengthShift = 32;
constexpr uint32_t kPositionShift = 48;

}  // namespace

uint64_t TrieLexicon::PackNodeId(const NodeId& id) {
  // The masks keep an oversized length from spilling into the position bits. Trie node 5 with
  // length 3 and position 1 packs to 0x0001000300000005.
  return uint64_t{id.trie_node} | uint64_t{id.label_length & kFieldMask} << kLabelLengthShift |
         uint64_t{id.position & kFieldMask} << kPositionShift;
}

TrieLexicon::NodeId TrieLexicon::UnpackNodeId(uint64_t id) {
  return {static_cast<uint32_t>(id), static_cast<uint32_t>(id >> kLabelLengthShift) & kFieldMask,
          static_cast<uint32_t>(id >> kPositionShift) & kFieldMask};
}

keyboard::decoder::LexiconNode TrieLexicon::GetRoot() const {
  uint32_t root = 0;
  if (trie() != nullptr) trie()->GetRootNode(&root);
  return {0, PackNodeId({root, 0, 0})};
}

// The trie node's key runs to the end of its label; a node at position p of a label of L bytes
// stands L - 1 - p bytes before that end.
std::string TrieLexicon::GetPrefix(const LexiconNode& node) const {
  std::string key;
  if (trie() == nullptr) return key;
  const NodeId id = UnpackNodeId(node.id);
  if (!trie()->GetNodeKey(id.trie_node, &key)) return {};
  const int64_t length = static_cast<int64_t>(key.size());
  // For key "abcde" ending in label "cde", position 0 gives 5 + 1 + 0 - 3 = 3, so "abc" remains.
  // The root's empty key gives 1, which the clamp brings back to 0.
  const int64_t cut = length + 1 + int64_t{id.position} - int64_t{id.label_length};
  key.resize(static_cast<size_t>(std::clamp<int64_t>(cut, 0, length)));
  return TextOf(std::move(key));
}

void TrieLexicon::GetChildren(const LexiconNode& node, std::vector<LexiconNode>* children) const {
  if (children == nullptr) return;
  children->clear();
  if (trie() == nullptr) return;
  const NodeId id = UnpackNodeId(node.id);
  // Adding to the position, not subtracting from the length, keeps the root's length 0 from
  // wrapping round.
  if (id.position + 1 < id.label_length) {
    std::string label;
    if (!trie()->GetNodeTailKey(id.trie_node, &label) || label.size() <= id.position + 1) return;
    children->push_back({CharacterOf(static_cast<uint8_t>(label[id.position + 1])),
                         PackNodeId({id.trie_node, id.label_length, id.position + 1})});
    return;
  }
  std::vector<std::string> labels;
  std::vector<uint32_t> nodes;
  if (!trie()->GetChildNodes(id.trie_node, &labels, &nodes)) return;
  const size_t count = std::min(labels.size(), nodes.size());
  children->reserve(count);
  for (size_t i = 0; i < count; ++i) {
    // An empty label has no first byte to make a character from.
    if (labels[i].empty()) continue;
    // A label too long for the node id is cut short: its tail is not reached.
    const auto length = static_cast<uint32_t>(std::min<size_t>(labels[i].size(), kFieldMask));
    children->push_back(
        {CharacterOf(static_cast<uint8_t>(labels[i][0])), PackNodeId({nodes[i], length, 0})});
  }
}

bool TrieLexicon::GetKeyIdAt(const LexiconNode& node, uint32_t* key_id) const {
  const NodeId id = UnpackNodeId(node.id);
  if (trie() == nullptr || id.position + 1 != id.label_length) return false;
  return trie()->GetNodeKeyId(id.trie_node, key_id);
}

}  // namespace i18n_input::engine::hmm
