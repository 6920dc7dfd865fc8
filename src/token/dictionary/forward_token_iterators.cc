// The depth-first and breadth-first walks of `ForwardTokenDictionary`.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "base/string_util.h"
#include "token/dictionary/forward_token_dictionary.h"
#include "token/dictionary/forward_token_lexicon.h"
#include "token/dictionary/stored_edge_bfs_iterator.h"

namespace i18n_input::engine::hmm {
namespace {

// The scores of a visited token: an exact match, or a token the key only starts.
const float kExactMatchScore = std::log(0.9f);
// log(0.9) is about -0.105 and log(0.1) about -2.303. These two are the only scores the walks
// report for trie tokens; the stored token scores only influence which tokens are kept.
const float kPartialMatchScore = std::log(0.1f);

// Levels of the breadth-first walk, as the trie's walk numbers them.
constexpr uint32_t kMaxLevels = 32768;
// Bit 32 of a handle marks a target edge that the walk passes on without searching.
constexpr uint64_t kTargetNodeBit = uint64_t{1} << 32;

// Both walks drop a push or an edge that fails this test before it reaches the trie.
bool Accepts(const ForwardTokenDictionary& dictionary, int32_t category, int32_t language) {
  return CategoryAccepts(dictionary.GetCategory(), category) &&
         LanguageAccepts(dictionary.GetLanguage(), language);
}

}  // namespace

// Runs the trie iterator to its end, so the caller must move or extend it before collecting again.
// The scratch buffers belong to the caller and are reused from one search to the next.
template <typename TrieIterator>
void ForwardTokenDictionary::CollectEntries(TrieIterator* trie_iterator,
                                            std::vector<Entry>* entries, MemoryChunk* scratch_value,
                                            std::string* scratch_key) const {
  entries->clear();
  for (; !trie_iterator->Done(); trie_iterator->Next()) {
    uint32_t range;
    // A position whose value or key can't be read is skipped, and the rest of the search still
    // counts.
    if (!trie_iterator->GetValue(scratch_value) || !ReadLeadingWord(*scratch_value, &range) ||
        !trie_iterator->GetKey(scratch_key)) {
      continue;
    }
    uint32_t node = 0;
    // The test is made at compile time because `node` has a meaning only for the breadth-first
    // iterator; depth-first entries keep 0.
    if constexpr (std::is_same_v<TrieIterator, TrieInterface::BFSIterator>) {
      trie_iterator->GetCurrentNode(&node);
    }
    // The entry holds the length in 16 bits, so a longer key is capped at 65535 instead of
    // wrapping round to a small length.
    const auto key_length = static_cast<uint16_t>(
        std::min<size_t>(scratch_key->size(), std::numeric_limits<uint16_t>::max()));
    // Indices past the token tables, which a damaged image may name, are no tokens.
    const uint32_t end = std::min(range >> kRangeEndShift, token_ids_.size());
    // A value of 0x00050002 gives the indices 2, 3 and 4. A range whose end is not above its start
    // gives none.
    for (uint32_t t = range & kRangeStartMask; t < end; ++t) {
      entries->push_back(
          Entry{static_cast<uint16_t>(t), key_length, SortScore(t, key_length), node});
    }
  }
  // Sorting happens only when something must be dropped. With 128 entries or fewer, the list keeps
  // the order in which the trie gave them.
  if (entries->size() > kMaxEntriesPerSearch) {
    std::partial_sort(entries->begin(), entries->begin() + kMaxEntriesPerSearch, entries->end(),
                      [](const Entry& a, const Entry& b) { return a.sort_score > b.sort_score; });
    entries->resize(kMaxEntriesPerSearch);
  }
}

// What both walks share: the trie's iterator and the tokens found at the current position.
template <typename TrieIterator>
class ForwardTokenDictionary::IteratorBase {
 public:
  IteratorBase(const ForwardTokenDictionary* dictionary, ReleasedPtr<TrieIterator> trie_iterator)
      : dictionary_(dictionary), trie_iterator_(std::move(trie_iterator)) {}

 protected:
  bool EntriesDone() const { return index_ >= entries_.size(); }
  // The index goes to 128 and not to 0 because the depth-first walk reads an index of 0 in target
  // mode as a result still to be visited.
  void ClearEntries() {
    entries_.clear();
    index_ = kMaxEntriesPerSearch;
  }
  void CollectEntries() {
    dictionary_->CollectEntries(trie_iterator_.get(), &entries_, &trie_value_, &trie_key_);
    index_ = 0;
  }
  // Gives false both at the end of the entries and when the tables hold no id or key for the
  // current one.
  bool GetEntryToken(TokenValue* value) const {
    return !EntriesDone() && dictionary_->FillEntryToken(entries_[index_], value);
  }
  float EntryScore() const {
    if (EntriesDone()) return 0.0f;
    const Entry& entry = entries_[index_];
    return dictionary_->IsExactMatch(entry.token_index, entry.key_length) ? kExactMatchScore
                                                                          : kPartialMatchScore;
  }
  // The text of a push or an edge as the trie is searched for it.
  void AssignSearchText(TextSpan text, std::string* out) const {
    // Copies before lower-casing, so the caller's text is never altered.
    out->assign(text.data(), text.size());
    if (!dictionary_->case_sensitive()) LowerString(out);
  }

  const ForwardTokenDictionary* dictionary_;
  ReleasedPtr<TrieIterator> trie_iterator_;
  std::vector<Entry> entries_;
  // Never past `kMaxEntriesPerSearch`; that value marks "no entries".
  uint32_t index_ = kMaxEntriesPerSearch;

 private:
  MemoryChunk trie_value_;
  std::string trie_key_;
};

// Pushes are only recorded; `Flush` alone touches the trie. `pushes_` is what the caller sees,
// while `applied_` mirrors what the trie iterator holds and may lag behind after a pop or reset.
// In target mode there is a single push, which is itself the only result.
class ForwardTokenDictionary::DFSIterator : public IteratorBase<TrieInterface::Iterator>,
                                            public TokenDictionaryIterator {
 public:
  using IteratorBase::IteratorBase;

  // Refuses more text once flushed, until `Pop` or `Reset`, and refuses anything on top of a
  // target token.
  bool Push(int32_t category, int32_t language, TextSpan text) override {
    if (!Accepts(*dictionary_, category, language) || flushed_ ||
        (target_mode_ && !pushes_.empty())) {
      return false;
    }
    pushes_.emplace_back();
    AssignSearchText(text, &pushes_.back());
    return true;
  }

  // When the dictionary searches target tokens, this is an ordinary push. Otherwise a target token
  // must be the first push, and its text is kept without lower-casing since it becomes the token's
  // text.
  bool PushTargetToken(int32_t category, int32_t language, TextSpan text) override {
    if (dictionary_->searches_target_tokens()) return Push(category, language, text);
    if (!Accepts(*dictionary_, category, language) || !pushes_.empty()) return false;
    pushes_.emplace_back(text.data(), text.size());
    target_mode_ = true;
    target_language_ = language;
    // Makes the one target result available at once; no flush is needed, and `Flush` leaves it
    // alone.
    index_ = 0;
    return true;
  }

  bool Flush() override {
    if (pushes_.empty() || target_mode_) return true;
    flushed_ = true;
    ClearEntries();
    // The trie holds the applied strings bottom up: the newest push first. Keep the part that
    // still matches; the top of it is extended again so that the walk starts afresh.
    size_t common = 0;
    // The newest push is compared with the bottom of `applied_`. After pushes a, b, c the trie
    // holds c, b, a; if c is then replaced by d, nothing matches and all three are popped. If only
    // a new oldest push differed, c and b would stay.
    while (common < applied_.size() && common < pushes_.size() &&
           applied_[common] == pushes_[pushes_.size() - 1 - common]) {
      ++common;
    }
    // When all pushes already match, one is given up so that the loop below extends at least once.
    // With c, b, a applied and the same pushes again, `common` goes from 3 to 2, and a is popped
    // and extended anew.
    if (common == pushes_.size()) --common;
    while (applied_.size() > common) {
      if (!trie_iterator_->Pop()) return false;
      applied_.pop_back();
    }
    // Walks from the newest push not yet applied down to push 0. The index is unsigned, so the
    // step below 0 wraps to a huge value and ends the loop.
    for (size_t i = pushes_.size() - 1 - common; i < pushes_.size(); --i) {
      const std::string& text = pushes_[i];
      if (!trie_iterator_->Extend(text.data(), text.size())) return false;
      // Recorded only after the extension succeeded, so that a later flush pops no more texts than
      // were applied.
      applied_.push_back(text);
    }
    CollectEntries();
    return true;
  }

  // Drops the results and reopens the iterator for pushes, but leaves the trie as it is; the next
  // `Flush` works out what to undo. The results are cleared even when there is nothing to pop.
  bool Pop() override {
    ClearEntries();
    flushed_ = false;
    target_mode_ = false;
    if (pushes_.empty()) return false;
    pushes_.pop_back();
    return true;
  }

  int32_t GetDepth() override { return static_cast<int32_t>(pushes_.size()); }

  bool GetTokenValue(TokenValue* value) override {
    if (value == nullptr) return false;
    if (target_mode_) {
      return index_ == 0 && dictionary_->FillTargetToken(pushes_.front(), target_language_, value);
    }
    return GetEntryToken(value);
  }

  float GetScore() override { return target_mode_ ? 0.0f : EntryScore(); }

  bool Done() override { return target_mode_ ? index_ != 0 : EntriesDone(); }

  // In target mode one step takes the index from 0 to 1, which `Done` reports as the end.
  void Next() override {
    if (target_mode_) {
      index_ = 1;
    } else if (!EntriesDone()) {
      ++index_;
    }
  }

  // `applied_` is kept on purpose: it still describes the trie iterator, and the next `Flush`
  // needs it to pop the right number of texts.
  void Reset() override {
    flushed_ = false;
    target_mode_ = false;
    pushes_.clear();
    ClearEntries();
  }

 private:
  bool target_mode_ = false;
  bool flushed_ = false;
  std::vector<std::string> pushes_;
  int32_t target_language_ = kAnyLanguage;
  // The texts extended into the trie iterator, in order.
  std::vector<std::string> applied_;
};

// Merges two sources of results. Source edges go to the trie's own walk, while target edges that
// the dictionary doesn't search are stored by target level. At each level the stored targets are
// visited first, then the trie tokens, and bit 32 of a handle tells the two kinds apart.
class ForwardTokenDictionary::BFSIterator : public IteratorBase<TrieInterface::BFSIterator>,
                                            public TokenDictionaryBFSIterator {
 public:
  using IteratorBase::IteratorBase;

  void Expand(const BFSExpandEdge& edge) override {
    if (!Accepts(*dictionary_, static_cast<int32_t>(edge.category),
                 static_cast<int32_t>(edge.language))) {
      return;
    }
    if (edge.input_type == BFSExpandEdge::kTargetToken && !dictionary_->searches_target_tokens()) {
      KeepTarget(edge);
      return;
    }
    const proto::ForwardTokenDictionaryMetaData& metadata = dictionary_->metadata();
    // The wildcard is compared before lower-casing, so its case must match the metadata. One edge
    // becomes one trie edge per expansion, with the same levels; an empty list of expansions
    // therefore drops the edge. The expansions go to the trie exactly as stored.
    if (!metadata.wildcard_text().empty() && edge.text.view() == metadata.wildcard_text()) {
      for (const std::string& expansion : metadata.wildcard_expansions()) {
        BFSExpandEdge copy = edge;
        copy.text = expansion;
        trie_iterator_->Expand(copy);
      }
      return;
    }
    AssignSearchText(edge.text, &search_text_);
    // An edge whose text lower-casing left unchanged passes straight through. Otherwise a copy
    // carries the new text, as the caller's edge is const.
    if (search_text_ == edge.text.view()) {
      trie_iterator_->Expand(edge);
      return;
    }
    BFSExpandEdge copy = edge;
    copy.text = search_text_;
    trie_iterator_->Expand(copy);
  }

  // The trie must move before its tokens are collected. Setting `target_index_` to 0 puts the
  // level's stored targets ahead of those tokens.
  void MoveToLevel(uint32_t level) override {
    trie_iterator_->MoveToLevel(static_cast<int32_t>(std::min(level, kMaxLevels)));
    CollectEntries();
    current_level_ = static_cast<int32_t>(std::min(level, kMaxLevels));
    target_index_ = 0;
  }

  // Discards stored targets at `level` and above. From level 5, a rollback to 3 keeps targets of
  // levels 0 to 2 and returns -1, as the current position is gone; a rollback to 6 keeps the
  // position and returns 5. A negative level discards all targets.
  int32_t Rollback(int32_t level) override {
    trie_iterator_->Rollback(level);
    const size_t from = static_cast<size_t>(std::max(level, 0));
    if (current_level_ >= level) {
      ClearEntries();
      current_level_ = -1;
      target_index_ = kNoTarget;
    }
    if (from < targets_.size()) targets_.resize(from);
    return current_level_;
  }

  // Tokens found at the same trie node share a handle, while each stored target has its own, made
  // of its level and its index there.
  bool GetCurrentNode(uint64_t* handle) override {
    if (handle == nullptr || Done()) return false;
    if (const Target* target = PendingTarget()) {
      (void)target;
      *handle = kTargetNodeBit | NodeHandle::OfEdge(static_cast<uint32_t>(current_level_),
                                                    static_cast<uint32_t>(target_index_));
      return true;
    }
    *handle = entries_[index_].node;
    return true;
  }

  bool GetEdgePath(uint64_t handle, std::vector<std::pair<uint32_t, uint32_t>>* path) override {
    if (path == nullptr) return false;
    if ((handle & kTargetNodeBit) == 0) {
      // Trie nodes are numbered in 32 bits, so a larger handle without the target bit is refused
      // before the cast could cut it down to some other node.
      return handle <= UINT32_MAX &&
             trie_iterator_->GetEdgePath(static_cast<uint32_t>(handle), path);
    }
    const Target* target = TargetOf(handle);
    if (target == nullptr) return false;
    // A stored target is never joined to earlier edges here, so its path is just itself: its end
    // level and edge index.
    path->assign(1, {target->end, target->edge_index});
    return true;
  }

  bool GetNodeInfo(uint64_t handle, std::pair<uint32_t, uint32_t>* info) override {
    if (info == nullptr) return false;
    if ((handle & kTargetNodeBit) == 0) {
      return handle <= UINT32_MAX &&
             trie_iterator_->GetNodeInfo(static_cast<uint32_t>(handle), info);
    }
    const Target* target = TargetOf(handle);
    if (target == nullptr) return false;
    *info = {target->start, target->end};
    return true;
  }

  bool GetNodeScore(uint64_t handle, float* score) override {
    if (score == nullptr) return false;
    if ((handle & kTargetNodeBit) == 0) {
      return handle <= UINT32_MAX &&
             trie_iterator_->GetNodeScore(static_cast<uint32_t>(handle), score);
    }
    const Target* target = TargetOf(handle);
    if (target == nullptr) return false;
    *score = target->score;
    return true;
  }

  bool GetTokenValue(TokenValue* value) override {
    if (value == nullptr) return false;
    if (const Target* target = PendingTarget()) {
      return dictionary_->FillTargetToken(target->text, static_cast<int32_t>(target->language),
                                          value);
    }
    return GetEntryToken(value);
  }

  float GetScore() override { return PendingTarget() != nullptr ? 0.0f : EntryScore(); }

  // Steps through the targets first; the entry index moves only once no target is pending.
  void Next() override {
    if (PendingTarget() != nullptr) {
      ++target_index_;
    } else if (!EntriesDone()) {
      ++index_;
    }
  }

  bool Done() override { return PendingTarget() == nullptr && EntriesDone(); }

  // Only the trie's walk sees the pruner; stored targets are kept without asking it.
  void SetPruner(BFSPrunerInterface* pruner) override { trie_iterator_->SetPruner(pruner); }

 private:
  // Target edges, kept with their own copies of their texts.
  using Target = StoredEdge;

  // Larger than any index a level can hold, so `Find` gives null until `MoveToLevel` sets a real
  // position.
  static constexpr int32_t kNoTarget = 0x7fffffff;

  void KeepTarget(const BFSExpandEdge& edge) {
    if (edge.target_level >= kMaxLevels) return;
    try {
      // Grows the outer list to reach the level, leaving the levels between empty: a first target
      // at level 4 makes five lists.
      if (targets_.size() <= edge.target_level) targets_.resize(edge.target_level + 1);
      std::vector<Target>& level = targets_[edge.target_level];
      // A target's handle numbers it in one field.
      if (level.size() >= StoredEdgeBFSIterator::kMaxEdgesPerLevel) return;
      level.push_back(StoredEdge::Of(edge));
    } catch (const std::bad_alloc&) {
      // A target edge that doesn't fit in memory is dropped.
    }
  }

  // Takes signed 64-bit arguments so that both the walk's own position, which may be -1, and the
  // unsigned fields of a handle can be range-checked in one place.
  const Target* Find(int64_t level, int64_t index) const {
    if (level < 0 || static_cast<uint64_t>(level) >= targets_.size() || index < 0 ||
        static_cast<uint64_t>(index) >= targets_[level].size()) {
      return nullptr;
    }
    return &targets_[level][index];
  }
  const Target* PendingTarget() const { return Find(current_level_, target_index_); }
  // The target bit is removed first because the rest of the handle is what `NodeHandle` packed. A
  // handle that names no stored target, such as one discarded by a rollback, gives null.
  const Target* TargetOf(uint64_t handle) const {
    uint32_t level;
    uint32_t index;
    return NodeHandle::EdgeOf(handle & ~kTargetNodeBit, &level, &index) ? Find(level, index)
                                                                        : nullptr;
  }

  std::string search_text_;
  int32_t current_level_ = -1;
  int32_t target_index_ = kNoTarget;
  std::vector<std::vector<Target>> targets_;
};

// The iterator keeps a plain pointer to this dictionary, which must therefore outlive it.
TokenDictionaryIteratorPtr ForwardTokenDictionary::NewIterator() const {
  if (!loaded_ || !LogUnlessTraversable()) return nullptr;
  TrieInterface::IteratorPtr trie_iterator = trie_->NewIterator(TrieInterface::kExactMatch);
  if (trie_iterator == nullptr) return nullptr;
  return TokenDictionaryIteratorPtr(new DFSIterator(this, std::move(trie_iterator)));
}

std::unique_ptr<keyboard::decoder::LexiconInterface> ForwardTokenDictionary::NewTraversableLexicon()
    const {
  // A trie without keys has no root to walk from.
  if (!loaded_ || trie_ == nullptr || !trie_->GetRootNode(nullptr)) return nullptr;
  return std::make_unique<TraversableLexiconImpl>(this);
}

TokenDictionaryBFSIteratorPtr ForwardTokenDictionary::NewBFSIterator() const {
  if (!loaded_ || !LogUnlessTraversable()) return nullptr;
  TrieInterface::BFSIteratorPtr trie_iterator = trie_->NewBFSIterator(ExactMatchBFSOptions());
  if (trie_iterator == nullptr) return nullptr;
  return TokenDictionaryBFSIteratorPtr(new BFSIterator(this, std::move(trie_iterator)));
}

// Finds the id whose key is empty by searching for the special text as one edge from level 0 to 1
// and taking the first token there. It gives 0, meaning none, when there is no special text, no
// match or an encoded trie; testing for the latter here avoids the error that `NewBFSIterator`
// would log.
uint32_t ForwardTokenDictionary::FindEmptyKeyToken() const {
  if (metadata_.special_token_text().empty() || metadata_.encoded_token_trie()) return 0;
  TokenDictionaryBFSIteratorPtr iterator = NewBFSIterator();
  if (iterator == nullptr) return 0;
  BFSExpandEdge edge;
  edge.source_level = 0;
  edge.target_level = 1;
  edge.text = metadata_.special_token_text();
  edge.input_count = 0;
  edge.start_at_root = true;
  edge.input_type = 1;
  // The dictionary's own category and language go on the edge because `Expand` silently drops one
  // that `Accepts` refuses.
  edge.category = static_cast<uint32_t>(GetCategory());
  edge.language = static_cast<uint32_t>(GetLanguage());
  iterator->Expand(edge);
  iterator->MoveToLevel(1);
  TokenValue value;
  if (iterator->Done() || !iterator->GetTokenValue(&value)) return 0;
  return value.id;
}

}  // namespace i18n_input::engine::hmm
