#include "decoder/input/bulk_input_lattice_builder.h"

#include <algorithm>

#include "base/logging.h"

namespace i18n_input::engine::hmm {

BulkInputLatticeBuilder::BulkInputLatticeBuilder(BulkInputLatticeBuilderDelegate* delegate)
    : delegate_(delegate) {
  Reset();
}

void BulkInputLatticeBuilder::Reset() {
  nodes_.resize(1);
  nodes_[0] = Node{"", kAnyLanguage, {}, kNoNode};
  end_nodes_.clear();
}

bool BulkInputLatticeBuilder::Append(std::span<const SourceTokenSequence> sequences,
                                     int64_t capacity) {
  int64_t tokens = 0;
  for (const SourceTokenSequence& sequence : sequences) {
    tokens += static_cast<int64_t>(sequence.tokens.size());
  }
  if (tokens > capacity) {
    LOG(ERROR) << "Failed to append bulk input due to lattice capacity "
               << "limitation.";
    return false;
  }
  const int32_t kept = trim_tail_ ? TrimTail() : static_cast<int32_t>(nodes_.size());
  delegate_->TruncateNodes(kept);
  column_.clear();
  for (const SourceTokenSequence& sequence : sequences) {
    const int32_t node = InsertPath(sequence.tokens);
    column_.push_back({node, sequence.score, sequence.second_score});
    end_nodes_.push_back(node);
  }
  delegate_->AppendBulkColumn(column_, kept);
  return true;
}

int32_t BulkInputLatticeBuilder::InsertPath(std::span<const SourceToken> tokens) {
  int32_t node = 0;
  for (const SourceToken& token : tokens) node = FindOrAddChild(token, node);
  return node;
}

int32_t BulkInputLatticeBuilder::FindOrAddChild(const SourceToken& token, int32_t parent) {
  for (const int32_t child : nodes_[parent].children) {
    if (nodes_[child].text == token.text && nodes_[child].language == token.language) {
      return child;
    }
  }
  const int32_t child = static_cast<int32_t>(nodes_.size());
  nodes_.push_back(Node{token.text, token.language, {}, parent});
  nodes_[parent].children.push_back(child);
  delegate_->AddBulkEdge(token, parent, child);
  return child;
}

int32_t BulkInputLatticeBuilder::TrimTail() {
  std::sort(end_nodes_.begin(), end_nodes_.end());
  // Children lists are read as they were before the trim: a node whose children were all
  // removed in this walk still stops it.
  auto next_end = end_nodes_.rbegin();
  int32_t kept = static_cast<int32_t>(nodes_.size());
  for (int32_t k = kept - 1; k >= 1; --k) {
    if (next_end != end_nodes_.rend() && *next_end == k) {
      ++next_end;
    } else if (!nodes_[k].children.empty()) {
      break;
    }
    kept = k;
  }
  for (int32_t k = static_cast<int32_t>(nodes_.size()) - 1; k >= kept; --k) {
    nodes_[nodes_[k].parent].children.pop_back();
  }
  nodes_.resize(kept);
  end_nodes_.clear();
  return kept;
}

}  // namespace i18n_input::engine::hmm
