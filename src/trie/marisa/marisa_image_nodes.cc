// Node by node: the key of a key id, the children of a node, and a node's key, label and key id.
#include <limits>
#include <string>

#include "trie/marisa/marisa_image.h"

namespace i18n_input::engine::hmm {

bool MarisaImage::ReverseLookup(uint32_t id, std::string* key) const {
  if (id >= num_keys()) return false;
  // Key ids number the terminal nodes in node order, so the set bit of `terminal` with index `id`,
  // counted from zero, is the node: with bits 0 1 0 1, id 1 gives node 3.
  const uint64_t node = levels_[0].terminal.Select1(id);
  if (node >= levels_[0].num_nodes) return false;
  // Without an output string the text is still rebuilt, so the result tells whether the key can be
  // read.
  if (key == nullptr) {
    std::string text;
    return AppendNodeKey(static_cast<uint32_t>(node), &text);
  }
  key->clear();
  if (AppendNodeKey(static_cast<uint32_t>(node), key)) return true;
  key->clear();
  return false;
}

// Yields one child per call: the agent's status tells a first call from a later one, and its node
// id and bit position carry the place between calls.
bool MarisaImage::next_child(MarisaAgent* agent) const {
  if (empty()) return false;
  const Level& top = levels_[0];
  std::string& buffer = agent->key_buffer_;
  switch (agent->status_) {
    case MarisaAgent::Status::kChildrenEnded:
      return false;
    case MarisaAgent::Status::kChildren:
      buffer.clear();
      // Siblings have consecutive ids and consecutive bits, so both move by one.
      ++agent->node_id_;
      ++agent->child_louds_pos_;
      break;
    default: {
      if (agent->query_id_ >= top.num_nodes) return false;
      buffer.clear();
      agent->status_ = MarisaAgent::Status::kReady;
      agent->node_id_ = agent->query_id_;
      const uint64_t zero = top.louds.Select0(agent->query_id_);
      if (zero == BitVector::kNotFound || zero + 1 > std::numeric_limits<uint32_t>::max()) {
        agent->status_ = MarisaAgent::Status::kChildrenEnded;
        return false;
      }
      // The children's bits start after the zero that Select0 finds. For node 2 with that zero at
      // bit 6, the first child's bit is 7 and its id is 7 - 2 - 1 = 4.
      agent->child_louds_pos_ = static_cast<uint32_t>(zero + 1);
      agent->node_id_ = agent->child_louds_pos_ - agent->query_id_ - 1;
      break;
    }
  }
  // Set ahead of the checks, so that a failure below is final; only a child that was found sets
  // the status back.
  agent->status_ = MarisaAgent::Status::kChildrenEnded;
  if (!top.louds.Get(agent->child_louds_pos_) || agent->node_id_ >= top.num_nodes ||
      agent->node_id_ <= agent->query_id_) {
    return false;
  }
  if (!AppendLabel(agent->node_id_, &buffer)) return false;
  agent->status_ = MarisaAgent::Status::kChildren;
  agent->set_key(buffer, agent->query_id_);
  return true;
}

bool MarisaImage::node_key(MarisaAgent* agent) const {
  if (agent->query_id_ >= num_nodes()) return false;
  std::string& buffer = agent->key_buffer_;
  buffer.clear();
  agent->status_ = MarisaAgent::Status::kReady;
  const uint32_t node = agent->query_id_;
  if (agent->node_key_mode_ == MarisaAgent::kNodeLabel) {
    // The root has no edge above it, so its label is the empty string.
    if (node != 0 && !AppendLabel(node, &buffer)) return false;
  } else if (agent->node_key_mode_ == MarisaAgent::kFullKey) {
    if (!AppendNodeKey(node, &buffer)) return false;
  } else {
    return false;
  }
  agent->set_key(buffer, node);
  return true;
}

bool MarisaImage::node_key_id(MarisaAgent* agent) const {
  const uint32_t node = agent->query_id_;
  if (node >= num_nodes() || !IsTerminal(node)) return false;
  agent->key_id_ = KeyIdOf(node);
  return true;
}

}  // namespace i18n_input::engine::hmm
