/*
 * Opens the model's iterators and merges what its dictionaries find into one record per word. The
 * factories open one iterator per dictionary and hand them to a member set, which moves them
 * together by depth or by level. After a successful move, a manager reads the entries the members
 * stand on, folds those of the same word into shared records, and scores the records once all
 * entries are in. Depth-first managers do this inside Extend and the breadth-first one inside
 * MoveToLevel, so records appear only after those calls. Running out of memory during a merge
 * shortens the result instead of reaching the caller.
 */
#include "model/generation/generation_model_iterators.h"

#include <algorithm>
#include <limits>
#include <new>

namespace i18n_input::engine::hmm {
namespace generation_model_internal {
namespace {

// One member per dictionary of the model that opens an iterator, in member order.
template <typename Iterator, typename Open>
std::vector<Member<Iterator>> OpenMembers(const GenerationModel& model, Open open) {
  std::vector<Member<Iterator>> members;
  for (uint32_t index = 0; index < model.GetNumDictionaries(); ++index) {
    const DictionaryInterface* dictionary = model.GetDictionary(index);
    // A dictionary that is absent or opens no iterator gets no member, so later members move up.
    // If dictionary 1 of 0, 1 and 2 is skipped, positions 0 and 1 hold indexes 0 and 2. Entry ids
    // are built from the index, breadth-first node ids from the position; the two must not be
    // mixed.
    if (dictionary == nullptr) continue;
    ReleasedPtr<Iterator> iterator = open(index, *dictionary);
    if (iterator == nullptr) continue;
    Member<Iterator>& member = members.emplace_back();
    member.index = index;
    member.kind = model.GetKind(index);
    member.category = dictionary->GetTokenCategory();
    member.iterator = std::move(iterator);
    member.dictionary = dictionary;
  }
  return members;
}

// The match type goes both to the dictionaries, which search by it, and to the member set, from
// which the merge later tells whole matches from prefix matches.
GenerationModel::DFSMergerIterator OpenDepthFirst(const GenerationModel& model, bool key_mode,
                                                  uint32_t match_type) {
  return GenerationModel::DFSMergerIterator(
      OpenMembers<DictionaryInterface::Iterator>(
          model,
          [&](uint32_t, const DictionaryInterface& dictionary) {
            return key_mode ? dictionary.NewKeyIterator(match_type)
                            : dictionary.NewValueIterator(match_type);
          }),
      match_type);
}

}  // namespace

GenerationModelInterface::TokenIteratorPtr NewTokenIterator(const GenerationModel& model,
                                                            uint32_t match_type) {
  // Key mode is given twice, to the manager for reading contributions and to OpenDepthFirst for
  // choosing key iterators. The two must agree. The word iterators below pass false in both places
  // for the same reason.
  return GenerationModelInterface::TokenIteratorPtr(
      new GenerationModel::TokenIteratorImpl(GenerationModel::DFSManagerIterator(
          &model, /*key_mode=*/true, OpenDepthFirst(model, true, match_type))));
}

GenerationModelInterface::WordIteratorPtr NewWordIterator(const GenerationModel& model,
                                                          bool prefix) {
  if (prefix) {
    return GenerationModelInterface::WordIteratorPtr(
        new GenerationModel::WordIteratorImpl<GenerationModel::DFSManagerIterator>(
            GenerationModel::DFSManagerIterator(
                &model, /*key_mode=*/false,
                OpenDepthFirst(model, false, DictionaryInterface::kPrefixMatch))));
  }
  // An exact look-up yields at most two records, so it uses fixed slots in place of the merged
  // word list.
  return GenerationModelInterface::WordIteratorPtr(
      new GenerationModel::WordIteratorImpl<GenerationModel::ExactMatchValueIterator>(
          GenerationModel::ExactMatchValueIterator(
              &model, OpenDepthFirst(model, false, DictionaryInterface::kExactMatch))));
}

GenerationModelInterface::BFSIteratorPtr NewBFSIterator(
    const GenerationModel& model, const TrieInterface::BFSIteratorOptions& options, bool key_mode) {
  auto open = [&](uint32_t index, const DictionaryInterface& dictionary) {
    // The options are copied for each member because a dictionary's own setting may raise the
    // minimum count, and that must not carry over to the next dictionary.
    TrieInterface::BFSIteratorOptions member_options = options;
    if (const auto* setting = model.GetDictionarySetting(index)) {
      // The larger minimum wins, so a setting can tighten the caller's limit but not loosen it:
      // with 2 in the options, a setting of 3 gives 3 and a setting of 1 gives 2. The comparison
      // is signed, so a negative setting also leaves 2.
      member_options.min_input_count = static_cast<uint32_t>(
          std::max(static_cast<int32_t>(options.min_input_count), setting->min_bfs_option()));
    }
    return key_mode ? dictionary.NewBFSKeyIterator(member_options)
                    : dictionary.NewBFSValueIterator(member_options);
  };
  return GenerationModelInterface::BFSIteratorPtr(new GenerationModel::BFSIteratorImpl(
      &model, key_mode,
      GenerationModel::BFSMergerIterator(
          OpenMembers<DictionaryInterface::BFSIterator>(model, open))));
}

}  // namespace generation_model_internal

using generation_model_internal::CategoryMatches;

// Depth-first member set.

bool GenerationModel::DFSMergerIterator::Pop() {
  if (depth_ == 0) return false;
  --depth_;
  for (Member& member : members_) {
    // Only members that took part in the last extension are deeper than the new depth. With the
    // set at 2, member A at 2 and member B, which refused the second step, at 1, Pop brings the
    // set and A back to 1 and leaves B alone; both can then be extended again. The current member
    // is not chosen anew, so entries are to be read only after the next successful Extend.
    if (member.depth > depth_) {
      member.iterator->Pop();
      member.depth = member.iterator->GetDepth();
    }
  }
  return true;
}

bool GenerationModel::DFSMergerIterator::GetNextBytes(ByteSet* bytes) {
  bytes->reset();
  ByteSet member_bytes;
  for (Member& member : members_) {
    if (member.depth != depth_) continue;
    // One member that cannot tell its next bytes fails the whole call, and the set then holds only
    // what the earlier members gave.
    if (!member.iterator->GetNextBytes(&member_bytes)) return false;
    *bytes |= member_bytes;
  }
  return true;
}

void GenerationModel::DFSMergerIterator::Reset() {
  for (Member& member : members_) {
    member.iterator->Reset();
    member.depth = member.iterator->GetDepth();
  }
  depth_ = 0;
  current_ = 0;
}

void GenerationModel::DFSMergerIterator::Next() {
  if (current_ >= members_.size()) return;
  members_[current_].iterator->Next();
  Settle();
}

void GenerationModel::DFSMergerIterator::Settle() {
  // The set stays on a member while it has entries left, so a member with several matches is read
  // to its end before the next one gets its turn.
  if (current_ < members_.size() && members_[current_].iterator->Done()) SkipForward();
}

void GenerationModel::DFSMergerIterator::SkipForward() {
  while (current_ < members_.size()) {
    const Member& member = members_[current_];
    // A member at another depth still stands on an earlier, shorter text. Its entries do not
    // belong to the current text, so it is passed over even when it is not done.
    if (member.depth == depth_ && !member.iterator->Done()) return;
    ++current_;
  }
}

// Breadth-first member set.

void GenerationModel::BFSMergerIterator::Expand(uint32_t category, const BFSExpandEdge& edge) {
  for (Member& member : members_) {
    if (CategoryMatches(member.category, category)) member.iterator->Expand(edge);
  }
  // An edge into the current level or an earlier one can change what that level holds, so the walk
  // over its entries ends until the next MoveToLevel. At level 3, an edge to level 2 or 3 ends it
  // and an edge to level 4 does not. This holds even if no member's category matched the edge.
  if (int64_t{edge.target_level} <= level_) current_ = members_.size();
}

void GenerationModel::BFSMergerIterator::MoveToLevel(uint32_t level) {
  for (Member& member : members_) member.iterator->MoveToLevel(static_cast<int32_t>(level));
  level_ = static_cast<int32_t>(level);
  // Each member must be on the new level before the first one with entries is sought, since Done
  // is asked about that level.
  SkipDoneFrom(0);
}

void GenerationModel::BFSMergerIterator::Rollback(int32_t level) {
  for (Member& member : members_) member.iterator->Rollback(level);
  // Rolling back to the current level or below ends the walk over its entries. The stored level
  // stays as it is until the next MoveToLevel.
  if (level <= level_) current_ = members_.size();
}

void GenerationModel::BFSMergerIterator::Next() {
  if (current_ >= members_.size()) return;
  DictionaryInterface::BFSIterator& iterator = *members_[current_].iterator;
  iterator.Next();
  if (iterator.Done()) SkipDoneFrom(current_ + 1);
}

void GenerationModel::BFSMergerIterator::SkipDoneFrom(uint64_t position) {
  // No depth is compared here, unlike in the depth-first set: the members all change level
  // together, so being done is the only reason to skip one.
  current_ = position;
  while (current_ < members_.size() && members_[current_].iterator->Done()) ++current_;
}

void GenerationModel::BFSMergerIterator::SetPruner(BFSPrunerInterface* pruner) {
  for (Member& member : members_) member.iterator->SetPruner(pruner);
}

// Depth-first merge.

bool GenerationModel::DFSManagerIterator::Extend(uint32_t category, const char* bytes,
                                                 uint64_t length) {
  const bool extended = members_.Extend(category, bytes, length);
  // The list is rebuilt only after a successful extension. A refused one leaves the records and
  // the reading position of the text so far untouched.
  if (extended) Merge();
  return extended;
}

bool GenerationModel::DFSManagerIterator::Pop() {
  // The records belong to the longer text, so the list is marked as read to its end. The shorter
  // text's matches are not merged again; they would have to come from another Extend.
  current_ = list_.size();
  return members_.Pop();
}

void GenerationModel::DFSManagerIterator::Reset() {
  members_.Reset();
  list_.Clear();
  current_ = 0;
}

void GenerationModel::DFSManagerIterator::Merge() {
  list_.Clear();
  current_ = 0;
  try {
    const ContributionReader reader = Reader();
    // In an exact search each match is the whole key or value, so its entries count as complete;
    // in any other match type they are marked as incomplete.
    const uint8_t complete = members_.match_type() == DictionaryInterface::kExactMatch ? 1 : 0;
    while (DFSMergerIterator::Member* member = members_.current()) {
      entries_.clear();
      member->iterator->ReadKeyEntries(&payload_, &entries_);
      const uint8_t read_only = member->dictionary->IsReadOnly() ? 1 : 0;
      for (const DictionaryEntryFields& fields : entries_) {
        MergeEntry(*member, reader, fields, complete, read_only);
      }
      // ReadKeyEntries has already stepped the member past the key it read, so the set only has to
      // leave the member when it is done. Calling Next here would skip a key.
      members_.Settle();
    }
  } catch (const std::bad_alloc&) {
    // Out of memory: the records merged so far stand.
  }
  // Scoring waits until the end because a record's score depends on everything merged into it, and
  // a later member may still add to an earlier record. It also runs on the records kept after an
  // allocation failure.
  for (uint32_t i = 0; i < list_.size(); ++i) Score(&list_[i].entry);
}

void GenerationModel::DFSManagerIterator::MergeEntry(const DFSMergerIterator::Member& member,
                                                     const ContributionReader& reader,
                                                     const DictionaryEntryFields& fields,
                                                     uint8_t complete, uint8_t read_only) {
  // The entry is first laid out in the list's spare record, which is then either appended as a new
  // record or serves just as the search key for an existing one.
  MergedWordList::Record& spare = list_.PrepareSpare();
  EntryData& entry = spare.entry;
  const uint64_t id = MakeId(fields.id, member.index);
  entry.id = id;
  entry.complete = complete;
  // Writable and read-only entries of a word get separate records, so this flag has to be in the
  // spare before the search.
  entry.read_only = read_only;

  uint16_t fingerprint = fields.fingerprint;
  // Without a fingerprint from the dictionary, the word itself must be fetched to compute one. If
  // that fails, the entry cannot be placed and is dropped.
  if (!fields.has_fingerprint) {
    if (!list_.FetchWord(*model_, &spare)) return;
    fingerprint = WordFingerprint(list_.WordOf(spare));
  }
  uint32_t target = MergedWordList::kNone;
  // An empty bucket proves the word is new, which saves fetching its text. Only when the bucket
  // holds something must the words be compared.
  if (!list_.IsBucketEmpty(fingerprint)) {
    if (!list_.FetchWord(*model_, &spare)) return;
    target = list_.FindSpareWord(*model_, fingerprint);
  }
  if (target == MergedWordList::kNone) {
    target = list_.AppendSpare(fingerprint);
  } else if (list_[target].entry.single_source != 0 &&
             MemberOf(list_[target].entry.id) != MemberOf(id)) {
    // The flag says whether a record rests on one member alone. Two entries from member 1 leave it
    // set; a further one from member 2 clears it, and it is not set again for that record.
    list_[target].entry.single_source = 0;
  }
  const Contribution contribution = reader.Read(member.kind, fields);
  // A record that was just appended holds only its id and flags, so the first entry's scores
  // arrive by the same merge as those of later entries.
  MergeContribution(member.kind, key_mode_, id, contribution, complete, read_only,
                    &list_[target].entry);
}

bool GenerationModel::DFSManagerIterator::GetCurrent(EntryData* entry) {
  if (Done()) return false;
  if (entry != nullptr) *entry = list_[current_].entry;
  return true;
}

bool GenerationModel::DFSManagerIterator::GetWord(std::string* word) {
  return !Done() && list_.CopyWord(*model_, current_, word);
}

bool GenerationModel::DFSManagerIterator::GetTokens(std::vector<uint32_t>* token_ids) {
  if (Done()) return false;
  return model_->GetTokenIdsById(list_[current_].entry.id, token_ids);
}

// Exact match.

bool GenerationModel::ExactMatchValueIterator::Extend(uint32_t /*category*/, const char* bytes,
                                                      uint64_t length) {
  // Both slots are emptied before the extension is tried, so after a refused Extend the iterator
  // is done, unlike the depth-first merge, which keeps its earlier records.
  present_[kReadOnly] = present_[kWritable] = false;
  if (!members_.Extend(kAnyCategory, bytes, length)) return false;
  DFSMergerIterator::Member* member = members_.current();
  // The text was accepted but no entry ends here, as for the beginning of a longer word. Returning
  // true lets the caller go on extending.
  if (member == nullptr) return true;
  results_[kReadOnly] = EntryData();
  results_[kWritable] = EntryData();
  // The members stand on value strings: the word is the value, not a key.
  try {
    // The members with entries stand on the same text, so reading the value from the first one is
    // enough. If it cannot be read, the word is left empty and the records are still built.
    if (!member->iterator->GetValue(&word_)) word_.clear();
  } catch (const std::bad_alloc&) {
    word_.clear();
  }
  for (; member != nullptr; members_.Next(), member = members_.current()) {
    uint64_t inner_id;
    if (!member->iterator->GetId(&inner_id)) continue;
    const bool read_only = member->dictionary->IsReadOnly();
    const int slot = read_only ? kReadOnly : kWritable;
    const uint64_t id = MakeId(inner_id, member->index);
    EntryData& result = results_[slot];
    // As in the other merges, a record of two members' entries is no single source.
    if (!present_[slot]) {
      // The first entry's member is kept apart from the record, so the test below does not depend
      // on which id the merge leaves in it. With entries from members 0 and 2 in one slot, 0 is
      // stored here and 2 then clears single_source.
      first_members_[slot] = MemberOf(id);
    } else if (first_members_[slot] != MemberOf(id)) {
      result.single_source = 0;
    }
    present_[slot] = true;
    // The payload byte is not read here, so the contribution carries no entry score from the
    // dictionary.
    const Contribution contribution = ReadContribution(*member, /*with_entry_score=*/false);
    MergeContribution(member->kind, key_mode_, id, contribution, /*complete=*/1, read_only ? 1 : 0,
                      &result);
  }
  for (int slot : {kReadOnly, kWritable}) {
    if (present_[slot]) Score(&results_[slot]);
  }
  return true;
}

bool GenerationModel::ExactMatchValueIterator::Pop() {
  present_[kReadOnly] = present_[kWritable] = false;
  return members_.Pop();
}

void GenerationModel::ExactMatchValueIterator::Reset() {
  members_.Reset();
  present_[kReadOnly] = present_[kWritable] = false;
}

void GenerationModel::ExactMatchValueIterator::Next() {
  // The slots are given up in the order GetCurrent shows them: with both present, the first call
  // uncovers the writable record and the second makes the iterator done.
  if (present_[kReadOnly]) {
    present_[kReadOnly] = false;
  } else {
    present_[kWritable] = false;
  }
}

bool GenerationModel::ExactMatchValueIterator::GetCurrent(EntryData* entry) {
  if (Done()) return false;
  if (entry != nullptr) *entry = results_[present_[kReadOnly] ? kReadOnly : kWritable];
  return true;
}

bool GenerationModel::ExactMatchValueIterator::GetWord(std::string* word) {
  if (Done()) return false;
  // A null pointer only asks whether there is a current record.
  if (word == nullptr) return true;
  try {
    *word = word_;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Breadth-first merge.

void GenerationModel::BFSIteratorImpl::MoveToLevel(uint32_t level) {
  members_.MoveToLevel(level);
  list_.Clear();
  current_ = 0;
  NodeState state;
  try {
    // The members' entries come one member after the other.
    const BFSMergerIterator::Member* last_member = nullptr;
    uint8_t read_only = 0;
    while (BFSMergerIterator::Member* member = members_.current()) {
      // The dictionary is asked for its read-only state once per member rather than once per
      // entry, which works because a member's entries are not interleaved with another's.
      if (member != last_member) {
        read_only = member->dictionary->IsReadOnly() ? 1 : 0;
        last_member = member;
      }
      MergeEntry(*member, read_only, &state);
      members_.Next();
    }
  } catch (const std::bad_alloc&) {
    // Out of memory: the records merged so far stand.
  }
  for (uint32_t i = 0; i < list_.size(); ++i) Score(&list_[i].entry);
}

void GenerationModel::BFSIteratorImpl::MergeEntry(BFSMergerIterator::Member& member,
                                                  uint8_t read_only, NodeState* state) {
  DictionaryEntryFields fields;
  if (!member.iterator->ReadEntry(&payload_, &fields)) return;
  const uint64_t id = MakeId(fields.id, member.index);
  // The node must be known before the record is sought, because the node's group is part of what
  // tells records apart.
  UpdateNode(member, state);
  const uint32_t index = FindOrAdd(id, read_only, fields, state->group);
  if (index == MergedWordList::kNone) return;
  EntryData& record = list_[index].entry;
  const Contribution contribution = Reader().Read(member.kind, fields);
  const float e = contribution.entry_score;
  const float v = contribution.value_score;
  const uint8_t complete = member.iterator->HasValue() ? 1 : 0;
  // This is taken before the record changes: the code below may set the value score, and would
  // then hide that this is the first main entry.
  const bool had_main = record.value_score != EntryData::kNoScore;
  const float node_score = state->node_score;

  if (member.kind == kMain) {
    // The best value score and the best path are chosen separately, so id and attributes may come
    // from one main entry while node and entry score come from another.
    if (v > record.value_score) {
      record.id = id;
      record.value_score = v;
      record.attribute = contribution.attribute;
      record.second_attribute = contribution.second_attribute;
      record.read_only = read_only;
    }
    // A whole key beats a prefix; between equals the better node and entry scores win.
    if (!had_main || (complete != 0 && record.complete == 0) ||
        (complete == record.complete && node_score + e > record.node_score + record.entry_score)) {
      // For equal completeness the sums decide: a record with node score -5 and entry score -3 has
      // -8, and a new entry with -4 and -2 has -6 and replaces it. A prefix does not replace a
      // main entry's whole key, however well it scores.
      record.entry_score = e;
      // The user and secondary scores are kept relative to the entry score, so they must follow
      // when it changes: a user entry score of -1.5 against a new entry score of -2 gives 0.5.
      if (record.user_entry_score != EntryData::kNoScore) {
        record.user_score = record.user_entry_score - e;
      }
      if (record.secondary_entry_score != EntryData::kNoScore) {
        record.secondary_score = record.secondary_entry_score - e;
      }
      record.node_id = state->node;
      record.node_score = node_score;
      record.complete = complete;
    }
  } else {
    // User, secondary and plain words take their node only while no main entry gave one; a
    // plain word needs it as much as the others to be found in the lattice.
    MergeContribution(member.kind, key_mode_, id, contribution, complete, read_only, &record);
    // Here node scores are compared without entry scores. The first main entry later takes the
    // node over whatever its score, since had_main is still false for it.
    if (!had_main && (record.node_id == 0 || (complete != 0 && record.complete == 0) ||
                      (complete == record.complete && node_score > record.node_score))) {
      record.node_id = state->node;
      record.node_score = node_score;
      record.complete = complete;
    }
  }
  // Flags are gathered from every entry that reaches the record, including those that lost on
  // score.
  record.flags |= contribution.flags;
  state->previous_node = state->node;
}

void GenerationModel::BFSIteratorImpl::UpdateNode(BFSMergerIterator::Member& member,
                                                  NodeState* state) {
  uint32_t member_node;
  if (member.iterator->GetCurrentNode(&member_node)) {
    // A merged node id holds the member's node in the high bits and its position in the low ones:
    // node 5 of the member at position 2 becomes 5 shifted left by kMemberIndexBits, plus 2.
    // Widening first keeps the node's top bits from being shifted out.
    state->node = uint64_t{member_node} << kMemberIndexBits | members_.position();
  }
  // Entries on the same node share its group and score, so a run of them needs just one look-up.
  if (state->node == state->previous_node) return;
  uint32_t owner_node = 0;
  // The node's own member is asked, not the one passed in: when GetCurrentNode fails, the state
  // still names the node of an earlier entry.
  BFSMergerIterator::Member* owner = OwnerOf(state->node, &owner_node);
  std::pair<uint32_t, uint32_t> info;
  state->group =
      owner != nullptr && owner->iterator->GetNodeInfo(owner_node, &info) ? info.first : 0;
  float score = 0.0f;
  state->node_score =
      owner != nullptr && owner->iterator->GetNodeScore(owner_node, &score) ? score : 0.0f;
}

uint32_t GenerationModel::BFSIteratorImpl::FindOrAdd(uint64_t id, uint8_t read_only,
                                                     const DictionaryEntryFields& fields,
                                                     uint32_t group) {
  MergedWordList::Record& spare = list_.PrepareSpare();
  // The group takes part in the comparison, so one word reached from two start levels gives two
  // records.
  spare.group = group;
  // A new record is known by the entry that made it, whatever the member's kind.
  spare.entry.id = id;
  spare.entry.read_only = read_only;
  uint16_t fingerprint = fields.fingerprint;
  if (!fields.has_fingerprint && list_.FetchWord(*model_, &spare)) {
    fingerprint = WordFingerprint(list_.WordOf(spare));
  }
  // When the entry brings a value id, the search gets it along with the fingerprint; null says
  // there is none.
  const uint32_t* value_id = fields.has_value_id ? &fields.value_id : nullptr;
  if (!list_.IsBucketEmpty(fingerprint)) {
    const uint32_t found = list_.FindSpareWord(*model_, fingerprint, value_id);
    if (found != MergedWordList::kNone) {
      EntryData& record = list_[found].entry;
      if (record.single_source != 0 && MemberOf(record.id) != MemberOf(id)) {
        record.single_source = 0;
      }
      return found;
    }
  }
  // A new record keeps the value id its entry came with, so that the entries compared with it
  // later need not ask the model for it.
  if (value_id != nullptr) list_.FetchValueId(*model_, &spare, value_id);
  return list_.AppendSpare(fingerprint);
}

GenerationModel::BFSMergerIterator::Member* GenerationModel::BFSIteratorImpl::OwnerOf(
    uint64_t node, uint32_t* member_node) {
  const uint64_t inner = node >> kMemberIndexBits;
  // Ids also come from callers, so one whose node part exceeds 32 bits names no member. Cut to 32
  // bits, 2^32 + 5 would pass for node 5.
  if (inner > std::numeric_limits<uint32_t>::max()) return nullptr;
  *member_node = static_cast<uint32_t>(inner);
  // The mask undoes the packing in UpdateNode and works only while kMaxMembers is the power of two
  // that kMemberIndexBits can count. A position past the last member gives null.
  return members_.at(node & (kMaxMembers - 1));
}

bool GenerationModel::BFSIteratorImpl::GetChildren(
    uint64_t node, std::vector<std::pair<uint32_t, uint32_t>>* path) {
  uint32_t member_node = 0;
  BFSMergerIterator::Member* owner = OwnerOf(node, &member_node);
  return owner != nullptr && owner->iterator->GetEdgePath(member_node, path);
}

bool GenerationModel::BFSIteratorImpl::GetNodeScore(uint64_t node, float* score) {
  uint32_t member_node = 0;
  BFSMergerIterator::Member* owner = OwnerOf(node, &member_node);
  return owner != nullptr && owner->iterator->GetNodeScore(member_node, score);
}

void GenerationModel::BFSIteratorImpl::SetPrefixArbiter(BFSPrefixArbiterInterface* arbiter) {
  arbiter_ = arbiter;
  InstallArbiters();
}

void GenerationModel::BFSIteratorImpl::SetCompletionFilter(BFSCompletionFilter* filter) {
  completion_filter_ = filter;
  // Either setter may change whom the members must ask, so both install the arbiters anew, in
  // whichever order they are called.
  InstallArbiters();
}

void GenerationModel::BFSIteratorImpl::InstallArbiters() {
  if (completion_filter_ != nullptr && member_arbiters_.size() != members_.size()) {
    try {
      member_arbiters_.reserve(members_.size());
      for (uint64_t position = 0; position < members_.size(); ++position) {
        member_arbiters_.emplace_back(this, position,
                                      members_.at(position)->dictionary->IsReadOnly());
      }
    } catch (const std::bad_alloc&) {
      // Without the stand-ins every node is completed, as without a filter.
      member_arbiters_.clear();
    }
  }
  const bool filtered = completion_filter_ != nullptr && !member_arbiters_.empty();
  for (uint64_t position = 0; position < members_.size(); ++position) {
    members_.at(position)->iterator->SetPrefixArbiter(filtered ? &member_arbiters_[position]
                                                               : arbiter_);
  }
}

bool GenerationModel::BFSIteratorImpl::MemberArbiter::IsAccepted(int32_t start_level, int32_t level,
                                                                 uint32_t node, uint32_t count) {
  // The filter gets the same packed id that records carry in node_id, while the arbiter below gets
  // the member's own node number.
  const uint64_t merged = uint64_t{node} << kMemberIndexBits | position_;
  if (owner_->completion_filter_ != nullptr &&
      !owner_->completion_filter_->MayComplete(merged, read_only_, start_level, level)) {
    return false;
  }
  // The arbiter is asked only about nodes the filter let through, and without an arbiter those are
  // accepted.
  return owner_->arbiter_ == nullptr ||
         owner_->arbiter_->IsAccepted(start_level, level, node, count);
}

uint32_t GenerationModel::BFSIteratorImpl::MemberArbiter::Accumulate(uint32_t count,
                                                                     const BFSExpandEdge& edge) {
  return owner_->arbiter_ != nullptr ? owner_->arbiter_->Accumulate(count, edge) : 0;
}

uint32_t GenerationModel::BFSIteratorImpl::MemberArbiter::GetInitialCount(
    const BFSExpandEdge& edge) {
  return owner_->arbiter_ != nullptr ? owner_->arbiter_->GetInitialCount(edge) : 0;
}

bool GenerationModel::BFSIteratorImpl::GetWord(std::string* word) {
  return !Done() && list_.CopyWord(*model_, current_, word);
}

bool GenerationModel::BFSIteratorImpl::GetCurrent(EntryData* entry) {
  if (Done()) return false;
  // The record is copied out, so the caller's copy outlives the next MoveToLevel, which clears the
  // list.
  if (entry != nullptr) *entry = list_[current_].entry;
  return true;
}

}  // namespace i18n_input::engine::hmm
