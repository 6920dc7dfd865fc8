// The predictive search: every key that starts with the query, in stored order, one a call.
#include <algorithm>
#include <limits>
#include <memory>
#include <new>

#include "trie/marisa/marisa_image.h"

namespace i18n_input::engine::hmm {

bool MarisaImage::resumable_predictive_search(MarisaAgent* agent) const {
  if (empty()) return false;
  switch (agent->status_) {
    case MarisaAgent::Status::kPredictiveEnded:
      return false;
    case MarisaAgent::Status::kPredictive:
      return PredictiveNext(agent);
    default:
      return PredictiveStart(agent);
  }
}

// Matches the query down from the root (or from the resumed node), where a link label need only
// agree with the query as far as the query goes, and reports the reached node's first key.
bool MarisaImage::PredictiveStart(MarisaAgent* agent) const {
  const std::string_view query = agent->query_;
  std::string& buffer = agent->key_buffer_;
  buffer.clear();
  agent->history_.clear();
  agent->next_at_depth_.clear();
  if (agent->status_ == MarisaAgent::Status::kResume) {
    if (agent->query_pos_ > query.size()) {
      agent->status_ = MarisaAgent::Status::kPredictiveEnded;
      return false;
    }
    buffer.append(query.substr(0, agent->query_pos_));
  } else {
    agent->node_id_ = 0;
    agent->query_pos_ = 0;
  }
  agent->status_ = MarisaAgent::Status::kPredictiveEnded;
  if (num_keys() == 0 || query.size() > std::numeric_limits<uint32_t>::max() ||
      agent->node_id_ >= num_nodes()) {
    return false;
  }
  uint32_t node = agent->node_id_;
  uint32_t pos = agent->query_pos_;
  uint32_t reached, partial;
  uint32_t partial_match = kNoNode;
  if (Walk(query, &node, &pos, &reached, &partial)) {
    buffer.append(query.substr(agent->query_pos_));
  } else {
    if (partial == kNoNode) return false;
    // The query ends inside the label of `partial`: its whole label joins the key.
    buffer.append(query.substr(agent->query_pos_, pos - agent->query_pos_));
    if (!AppendLabel(partial, &buffer)) return false;
    node = partial;
    partial_match = partial;
  }
  const uint64_t zero = levels_[0].louds.Select0(node);
  if (zero == BitVector::kNotFound || buffer.size() > std::numeric_limits<uint32_t>::max()) {
    return false;
  }
  agent->predictive_steps_left_ = num_nodes();
  agent->history_.push_back(
      {node, static_cast<uint32_t>(zero + 1), static_cast<uint32_t>(buffer.size())});
  agent->status_ = MarisaAgent::Status::kPredictive;
  if (IsTerminal(node)) {
    agent->set_key(buffer, KeyIdOf(node));
    // The query ends inside the label of a partial match: the key goes on beyond it.
    agent->key_is_query_ = partial_match == kNoNode;
    return true;
  }
  return PredictiveNext(agent);
}

// Depth first below the reached node, children in stored order, a node's own key before those
// of its children.
bool MarisaImage::PredictiveNext(MarisaAgent* agent) const {
  const Level& top = levels_[0];
  auto& history = agent->history_;
  while (!history.empty()) {
    MarisaAgent::History& last = history.back();
    if (!top.louds.Get(last.louds_pos)) {
      agent->PassedChildren(history.size() - 1, last.node_id, last.louds_pos);
      history.pop_back();
      continue;
    }
    const uint64_t child = uint64_t{last.louds_pos} - last.node_id - 1;
    ++last.louds_pos;
    if (child >= top.num_nodes || child <= last.node_id || agent->predictive_steps_left_ == 0) {
      break;
    }
    --agent->predictive_steps_left_;
    const auto id = static_cast<uint32_t>(child);
    if (!PredictiveDescend(agent, id)) break;
    if (IsTerminal(id)) {
      agent->set_key(
          agent->predictive_text_ ? std::string_view(agent->key_buffer_) : std::string_view(),
          KeyIdOf(id));
      agent->key_is_query_ = false;
      return true;
    }
  }
  history.clear();
  agent->status_ = MarisaAgent::Status::kPredictiveEnded;
  return false;
}

bool MarisaImage::PredictiveDescend(MarisaAgent* agent, uint32_t child) const {
  std::string& buffer = agent->key_buffer_;
  if (agent->predictive_text_) {
    buffer.resize(agent->history_.back().key_pos);
    if (!AppendLabel(child, &buffer)) return false;
  }
  uint64_t louds_pos;
  const size_t depth = agent->history_.size();
  if (depth < agent->next_at_depth_.size() && agent->next_at_depth_[depth].node_id == child) {
    louds_pos = uint64_t{agent->next_at_depth_[depth].louds_pos} + 1;
  } else if (!ChildStartOf(agent, child, &louds_pos)) {
    return false;
  }
  constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
  if (louds_pos > kMax || buffer.size() > kMax) return false;
  agent->history_.push_back(
      {child, static_cast<uint32_t>(louds_pos), static_cast<uint32_t>(buffer.size())});
  return true;
}

bool MarisaImage::ChildStartOf(MarisaAgent* agent, uint32_t node, uint64_t* louds_pos) const {
  if (agent->child_starts_mapping_ != mapping_ || agent->child_starts_ == nullptr) {
    try {
      if (agent->child_starts_ == nullptr) {
        agent->child_starts_ =
            std::make_unique<MarisaAgent::ChildStart[]>(MarisaAgent::kChildStartSlots);
      } else {
        std::fill_n(agent->child_starts_.get(), MarisaAgent::kChildStartSlots,
                    MarisaAgent::ChildStart{});
      }
      agent->child_starts_mapping_ = mapping_;
    } catch (const std::bad_alloc&) {
      // Without the memory every entry selects.
    }
  }
  MarisaAgent::ChildStart* slot =
      agent->child_starts_ != nullptr && agent->child_starts_mapping_ == mapping_
          ? &agent->child_starts_[node % MarisaAgent::kChildStartSlots]
          : nullptr;
  if (slot != nullptr && slot->node_plus_one == uint64_t{node} + 1) {
    *louds_pos = slot->louds_pos;
    return true;
  }
  const uint64_t zero = levels_[0].louds.Select0(node);
  if (zero == BitVector::kNotFound) return false;
  *louds_pos = zero + 1;
  if (slot != nullptr && *louds_pos <= std::numeric_limits<uint32_t>::max() &&
      node < std::numeric_limits<uint32_t>::max()) {
    *slot = {node + 1, static_cast<uint32_t>(*louds_pos)};
  }
  return true;
}

}  // namespace i18n_input::engine::hmm
