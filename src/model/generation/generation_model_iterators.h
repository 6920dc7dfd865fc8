// The iterators of `GenerationModel`. Each walks one iterator per member dictionary in step and
// merges the members' entries for the same word into one `EntryData`:
//
//   TokenIteratorImpl, WordIteratorImpl<DFSManagerIterator>   depth first, every match of the
//                                                             text so far (keys, or values)
//   WordIteratorImpl<ExactMatchValueIterator>                 one word, at most two records
//   BFSIteratorImpl                                           breadth first, level by level
//
// The member sets (`DFSMergerIterator`, `BFSMergerIterator`) move the members together; the
// managers read the member entries and merge them.
#ifndef KEYLATTICE_MODEL_GENERATION_GENERATION_MODEL_ITERATORS_H_
#define KEYLATTICE_MODEL_GENERATION_GENERATION_MODEL_ITERATORS_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dictionary/dictionary_interface.h"
#include "model/generation/contribution.h"
#include "model/generation/entry_data.h"
#include "model/generation/generation_model.h"
#include "model/generation/merged_word_list.h"
#include "model/generation/word_score_interpolator.h"
#include "storage/memory_chunk.h"

namespace i18n_input::engine::hmm {
namespace generation_model_internal {

// One member dictionary inside an iterator of the model.
template <typename Iterator>
struct Member {
  // The dictionary's index in the model; entry ids carry it.
  uint64_t index = 0;
  uint32_t kind = GenerationModel::kPlain;
  uint32_t category = 0;
  ReleasedPtr<Iterator> iterator;
  const DictionaryInterface* dictionary = nullptr;
  // The depth-first iterator's depth, read back after each move that can change it; a failed
  // `Extend` leaves it as it was. The search tries most texts against members that refuse them
  // at once, so the set compares this copy rather than asking the iterator.
  uint64_t depth = 0;
};

inline bool CategoryMatches(uint32_t member_category, uint32_t category) {
  return category == GenerationModelInterface::kAnyCategory ||
         member_category == GenerationModelInterface::kAnyCategory || member_category == category;
}

// The iterators the model hands out; each may throw std::bad_alloc.
GenerationModelInterface::TokenIteratorPtr NewTokenIterator(const GenerationModel& model,
                                                            uint32_t match_type);
GenerationModelInterface::WordIteratorPtr NewWordIterator(const GenerationModel& model,
                                                          bool prefix);
GenerationModelInterface::BFSIteratorPtr NewBFSIterator(
    const GenerationModel& model, const TrieInterface::BFSIteratorOptions& options, bool key_mode);

}  // namespace generation_model_internal

// The members' depth-first iterators, extended together. A member that fails to extend keeps its
// depth and sits out until the set's depth comes back to it.
class GenerationModel::DFSMergerIterator {
 public:
  using Member = generation_model_internal::Member<DictionaryInterface::Iterator>;

  DFSMergerIterator(std::vector<Member> members, uint32_t match_type)
      : members_(std::move(members)), match_type_(match_type) {
    for (Member& member : members_) member.depth = member.iterator->GetDepth();
  }

  // Extends every member at the set's depth whose category matches; true when one did.
  bool Extend(uint32_t category, const char* bytes, uint64_t length);
  // The bytes that some member at the set's depth may extend with, whatever its category.
  bool GetNextBytes(ByteSet* bytes);
  bool Pop();
  void Reset();
  // Steps the current member, and past it once it is done.
  void Next();
  // Goes past the current member once it is done; for callers that stepped it themselves.
  void Settle();
  // The member standing on an entry at the set's depth; null when there is none.
  Member* current() { return current_ < members_.size() ? &members_[current_] : nullptr; }
  uint32_t match_type() const { return match_type_; }

 private:
  void SkipForward();

  uint64_t depth_ = 0;
  uint64_t current_ = 0;
  std::vector<Member> members_;
  uint32_t match_type_;
};

// Inline: the token iterator's every extension comes through here, and most are refused by every
// member at once.
inline bool GenerationModel::DFSMergerIterator::Extend(uint32_t category, const char* bytes,
                                                       uint64_t length) {
  bool extended = false;
  for (Member& member : members_) {
    if (member.depth == depth_ &&
        generation_model_internal::CategoryMatches(member.category, category) &&
        member.iterator->Extend(bytes, length)) {
      member.depth = member.iterator->GetDepth();
      extended = true;
    }
  }
  // The position is read only after an extension: one that failed leaves it as it was.
  if (!extended) return false;
  ++depth_;
  current_ = 0;
  SkipForward();
  return true;
}

// The members' breadth-first iterators, fed and moved together.
class GenerationModel::BFSMergerIterator {
 public:
  using Member = generation_model_internal::Member<DictionaryInterface::BFSIterator>;

  explicit BFSMergerIterator(std::vector<Member> members)
      : current_(members.size()), members_(std::move(members)) {}

  void Expand(uint32_t category, const BFSExpandEdge& edge);
  void MoveToLevel(uint32_t level);
  void Rollback(int32_t level);
  void Next();
  Member* current() { return at(current_); }
  // The current member's position among the members.
  uint64_t position() const { return current_; }
  Member* at(uint64_t position) {
    return position < members_.size() ? &members_[position] : nullptr;
  }
  uint64_t size() const { return members_.size(); }
  void SetPruner(BFSPrunerInterface* pruner);

 private:
  void SkipDoneFrom(uint64_t position);

  int32_t level_ = 0;
  uint64_t current_;
  std::vector<Member> members_;
};

// What every merging iterator has: the model, the member set and the reading of contributions.
template <typename MemberSet>
class GenerationModel::ManagerIteratorBase {
 protected:
  ManagerIteratorBase(const GenerationModel* model, bool key_mode, MemberSet members)
      : model_(model), key_mode_(key_mode), members_(std::move(members)) {}

  // The contribution of the entry the member stands on; without the entry score unless asked.
  template <typename Member>
  Contribution ReadContribution(Member& member, bool with_entry_score) {
    uint8_t payload_byte = 0;
    const bool has_payload =
        with_entry_score && member.iterator->GetPayloadByte(&payload_, &payload_byte);
    uint64_t value_word = 0;
    if (!member.iterator->GetValueWord(&value_data_, &value_word)) value_word = 0;
    return Reader().Read(member.kind, has_payload ? &payload_byte : nullptr, value_word);
  }
  ContributionReader Reader() const {
    return {&model_->quantizer(), key_mode_, model_->user_word_attribute()};
  }

  void Score(EntryData* record) {
    model_->GetInterpolator(record->user_dictionary_index).Interpolate(*record, &log_add_memo_);
  }

  const GenerationModel* model_;
  const bool key_mode_;
  MemoryChunk payload_;
  MemoryChunk value_data_;
  LogAdd3Memo log_add_memo_;
  MemberSet members_;
};

// The depth-first merge behind the token iterator and the prefix word iterator: after each
// successful `Extend`, one record per distinct (word, read-only) pair among the matches.
class GenerationModel::DFSManagerIterator : public ManagerIteratorBase<DFSMergerIterator> {
 public:
  DFSManagerIterator(const GenerationModel* model, bool key_mode, DFSMergerIterator members)
      : ManagerIteratorBase(model, key_mode, std::move(members)) {}

  bool Extend(uint32_t category, const char* bytes, uint64_t length);
  bool GetNextBytes(ByteSet* bytes) { return members_.GetNextBytes(bytes); }
  bool Pop();
  void Reset();
  bool Done() const { return current_ >= list_.size(); }
  void Next() {
    if (current_ < list_.size()) ++current_;
  }
  bool GetCurrent(EntryData* entry);
  const EntryData* CurrentRecord() { return Done() ? nullptr : &list_[current_].entry; }
  bool GetWord(std::string* word);
  bool GetTokens(std::vector<uint32_t>* token_ids);

 private:
  void Merge();
  // Folds one entry of `member` into the list; `complete` and `read_only` are the member's.
  void MergeEntry(const DFSMergerIterator::Member& member, const ContributionReader& reader,
                  const DictionaryEntryFields& fields, uint8_t complete, uint8_t read_only);

  // The entries of the key that the merge is reading; kept for their memory.
  std::vector<DictionaryEntryFields> entries_;
  MergedWordList list_;
  uint32_t current_ = 0;
};

// The exact look-up of one word in every member: a record of the read-only members' entries and
// one of the others', the read-only one first.
class GenerationModel::ExactMatchValueIterator : public ManagerIteratorBase<DFSMergerIterator> {
 public:
  ExactMatchValueIterator(const GenerationModel* model, DFSMergerIterator members)
      : ManagerIteratorBase(model, /*key_mode=*/false, std::move(members)) {}

  // Every member is extended, whatever its category.
  bool Extend(uint32_t category, const char* bytes, uint64_t length);
  bool Pop();
  void Reset();
  bool Done() const { return !present_[kReadOnly] && !present_[kWritable]; }
  void Next();
  bool GetCurrent(EntryData* entry);
  bool GetWord(std::string* word);
  bool GetTokens(std::vector<uint32_t>* /*token_ids*/) { return false; }

 private:
  static constexpr int kReadOnly = 0;
  static constexpr int kWritable = 1;

  EntryData results_[2];
  bool present_[2] = {false, false};
  // The member of each result's first entry.
  uint8_t first_members_[2] = {0, 0};
  std::string word_;
};

namespace generation_model_internal {

// The slots that the depth-first iterators hand straight to their merging object.
template <typename Interface, typename Inner>
class ForwardingIterator : public Interface {
 public:
  explicit ForwardingIterator(Inner inner) : inner_(std::move(inner)) {}

  bool Pop() override { return inner_.Pop(); }
  bool GetWord(std::string* word) override { return inner_.GetWord(word); }
  bool GetCurrent(EntryData* entry) override { return inner_.GetCurrent(entry); }
  bool Done() override { return inner_.Done(); }
  void Next() override { inner_.Next(); }
  void Reset() override { inner_.Reset(); }

 protected:
  Inner inner_;
};

}  // namespace generation_model_internal

class GenerationModel::TokenIteratorImpl final
    : public generation_model_internal::ForwardingIterator<TokenIterator, DFSManagerIterator> {
 public:
  using ForwardingIterator::ForwardingIterator;

  bool Extend(uint32_t category, const char* bytes, uint64_t length) override {
    return inner_.Extend(category, bytes, length);
  }
  bool GetNextBytes(ByteSet* bytes) override { return inner_.GetNextBytes(bytes); }
  const EntryData* CurrentRecord() override { return inner_.CurrentRecord(); }
  bool GetTokens(std::vector<uint32_t>* token_ids) override { return inner_.GetTokens(token_ids); }
};

template <typename Inner>
class GenerationModel::WordIteratorImpl final
    : public generation_model_internal::ForwardingIterator<WordIterator, Inner> {
 public:
  using generation_model_internal::ForwardingIterator<WordIterator, Inner>::ForwardingIterator;

  bool Extend(const char* bytes, uint64_t length) override {
    return this->inner_.Extend(kAnyCategory, bytes, length);
  }
  bool GetTokens(std::vector<uint32_t>* /*token_ids*/) override { return false; }
};

// The breadth-first merge: after each `MoveToLevel`, one record per distinct (word, read-only,
// start level) among the entries that the members reach at the level, each with the lattice node
// that gave its best entry.
class GenerationModel::BFSIteratorImpl final : public GenerationModelInterface::BFSIterator,
                                               public ManagerIteratorBase<BFSMergerIterator> {
 public:
  BFSIteratorImpl(const GenerationModel* model, bool key_mode, BFSMergerIterator members)
      : ManagerIteratorBase(model, key_mode, std::move(members)) {}

  void Expand(uint32_t category, const BFSExpandEdge& edge) override {
    members_.Expand(category, edge);
  }
  void MoveToLevel(uint32_t level) override;
  void Rollback(int32_t level) override { members_.Rollback(level); }
  bool GetChildren(uint64_t node, std::vector<std::pair<uint32_t, uint32_t>>* path) override;
  bool GetNodeScore(uint64_t node, float* score) override;
  bool GetWord(std::string* word) override;
  bool GetCurrent(EntryData* entry) override;
  bool Done() override { return current_ >= list_.size(); }
  void Next() override {
    if (current_ < list_.size()) ++current_;
  }
  void SetPruner(BFSPrunerInterface* pruner) override { members_.SetPruner(pruner); }
  void SetPrefixArbiter(BFSPrefixArbiterInterface* arbiter) override;
  void SetCompletionFilter(BFSCompletionFilter* filter) override;

 private:
  // Stands between one member and the caller's arbiter, and refuses the nodes whose
  // completions the caller's filter has no use for. Counts are the caller's arbiter's, or 0.
  class MemberArbiter final : public BFSPrefixArbiterInterface {
   public:
    MemberArbiter(const BFSIteratorImpl* owner, uint64_t position, bool read_only)
        : owner_(owner), position_(position), read_only_(read_only) {}

    bool IsAccepted(int32_t start_level, int32_t level, uint32_t node, uint32_t count) override;
    uint32_t Accumulate(uint32_t count, const BFSExpandEdge& edge) override;
    uint32_t GetInitialCount(const BFSExpandEdge& edge) override;

   private:
    const BFSIteratorImpl* owner_;
    uint64_t position_;
    bool read_only_;
  };

  // Where the walk over a level's entries stands.
  struct NodeState {
    uint64_t node = 0;
    uint64_t previous_node = 0;
    uint32_t group = 0xffffffffu;
    float node_score = 0.0f;
  };

  // Folds the member's current entry into the list; `read_only` is the member's dictionary's.
  void MergeEntry(BFSMergerIterator::Member& member, uint8_t read_only, NodeState* state);
  void UpdateNode(BFSMergerIterator::Member& member, NodeState* state);
  // The record of the entry's word; kNone when it could be neither found nor added.
  uint32_t FindOrAdd(uint64_t id, uint8_t read_only, const DictionaryEntryFields& fields,
                     uint32_t group);
  // The member and node that a merged node id names; null when it names none.
  BFSMergerIterator::Member* OwnerOf(uint64_t node, uint32_t* member_node);

  // Hands every member the caller's arbiter, or its own stand-in while a filter is set.
  void InstallArbiters();

  MergedWordList list_;
  uint32_t current_ = 0;
  BFSPrefixArbiterInterface* arbiter_ = nullptr;
  BFSCompletionFilter* completion_filter_ = nullptr;
  // One a member, made with the first filter; the members keep pointers to them.
  std::vector<MemberArbiter> member_arbiters_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_MODEL_GENERATION_GENERATION_MODEL_ITERATORS_H_
