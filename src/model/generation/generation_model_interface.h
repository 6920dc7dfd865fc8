// One source of words and tokens over several dictionaries. Every entry of every member
// dictionary has one 64-bit id, (the member's own entry id << 8) | the member's index, and the
// iterators walk all members at once, merging the entries of one word into one `EntryData`.
//
// Iterators borrow the model and its members' dictionaries: release them before the model takes
// a new list of dictionaries.
#ifndef KEYLATTICE_MODEL_GENERATION_GENERATION_MODEL_INTERFACE_H_
#define KEYLATTICE_MODEL_GENERATION_GENERATION_MODEL_INTERFACE_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/generation/entry_data.h"
#include "trie/trie_interface.h"

namespace i18n_input::engine::hmm {

class GenerationModelInterface {
 public:
  // What `GetDictionaryIndex` answers for a data id that is not a member.
  static constexpr uint32_t kNoDictionaryIndex = 0xffffffffu;
  // A category that matches every member; a member of this category matches every category.
  static constexpr uint32_t kAnyCategory = 0xffffffffu;
  // Bits of the member index in an id; a model has at most 2^8 members.
  static constexpr uint32_t kMemberIndexBits = 8;
  static constexpr uint32_t kMaxMembers = 1u << kMemberIndexBits;

  static constexpr uint64_t MakeId(uint64_t inner_id, uint64_t member) {
    return inner_id << kMemberIndexBits | (member & (kMaxMembers - 1));
  }
  static constexpr uint8_t MemberOf(uint64_t id) { return static_cast<uint8_t>(id); }
  static constexpr uint64_t InnerIdOf(uint64_t id) { return id >> kMemberIndexBits; }

  // A depth-first walk: after each `Extend` the iterator stands on the merged records of every
  // entry that matches the text so far, in the order their words first appeared.
  class DepthFirstIterator {
   public:
    // Undoes one extension; nothing is reported until the next `Extend`.
    virtual bool Pop() = 0;
    // The current record's key as token ids.
    virtual bool GetTokens(std::vector<uint32_t>* token_ids) = 0;
    // The current record's word; a null `word` only asks whether there is one.
    virtual bool GetWord(std::string* word) = 0;
    // Copies the current record; a null `entry` only asks whether there is one.
    virtual bool GetCurrent(EntryData* entry) = 0;
    virtual bool Done() = 0;
    virtual void Next() = 0;
    // Back to no text, nothing reported.
    virtual void Reset() = 0;
    virtual void Release() { delete this; }
    virtual ~DepthFirstIterator() = default;
  };

  // Along keys.
  class TokenIterator : public DepthFirstIterator {
   public:
    // Extends the members of the category (`kAnyCategory` for all); false when none extended,
    // which keeps the previous records.
    virtual bool Extend(uint32_t category, const char* bytes, uint64_t length) = 0;
    // The bytes that an `Extend` of any category may begin with: one whose bytes begin with any
    // other fails. False when the iterator can't tell, and then any byte may do.
    virtual bool GetNextBytes(ByteSet* /*bytes*/) { return false; }
    // The current record in place, valid until the iterator moves; null when there is none.
    // For callers that read every record of an extension, which `GetCurrent` would copy.
    virtual const EntryData* CurrentRecord() = 0;
  };

  // Along value strings, in every category; `GetTokens` is always false.
  class WordIterator : public DepthFirstIterator {
   public:
    virtual bool Extend(const char* bytes, uint64_t length) = 0;
  };

  // Tells a breadth-first iterator which of a level's nodes are worth completing as prefixes. A
  // caller that drops every record a node's completions could give says so, and the iterator
  // then reads only the whole keys that end at the node instead of the node's whole subtree.
  class BFSCompletionFilter {
   public:
    virtual ~BFSCompletionFilter() = default;
    // `node` is a merged node id of a path from `start_level` to `level`; `read_only` tells
    // whether its member dictionary is read-only.
    virtual bool MayComplete(uint64_t node, bool read_only, int32_t start_level, int32_t level) = 0;
  };

  // A breadth-first walk of the members against the caller's lattice. A merged node id is
  // (the member's node << 8) | the member's position among the iterator's members.
  class BFSIterator {
   public:
    // Passes the edge to every member of the category.
    virtual void Expand(uint32_t category, const BFSExpandEdge& edge) = 0;
    // Moves every member to the level and merges the level's entries; the iterator then stands
    // on the first merged record.
    virtual void MoveToLevel(uint32_t level) = 0;
    virtual void Rollback(int32_t level) = 0;
    // The (level, edge id) pairs of the node's path, from the node back to the path's first.
    virtual bool GetChildren(uint64_t node, std::vector<std::pair<uint32_t, uint32_t>>* path) = 0;
    virtual bool GetNodeScore(uint64_t node, float* score) = 0;
    virtual bool GetWord(std::string* word) = 0;
    virtual bool GetCurrent(EntryData* entry) = 0;
    virtual bool Done() = 0;
    virtual void Next() = 0;
    // Hooks owned by the caller, handed to every member.
    virtual void SetPruner(BFSPrunerInterface* pruner) = 0;
    virtual void SetPrefixArbiter(BFSPrefixArbiterInterface* arbiter) = 0;
    // Owned by the caller; null completes every node that the arbiter accepts.
    virtual void SetCompletionFilter(BFSCompletionFilter* filter) = 0;
    virtual void Release() { delete this; }
    virtual ~BFSIterator() = default;
  };

  using TokenIteratorPtr = ReleasedPtr<TokenIterator>;
  using WordIteratorPtr = ReleasedPtr<WordIterator>;
  using BFSIteratorPtr = ReleasedPtr<BFSIterator>;

  virtual ~GenerationModelInterface() = default;

  // Over every member's key iterator of the match type (exact or prefix). Null only when out of
  // memory.
  virtual TokenIteratorPtr NewTokenIterator(uint32_t match_type) const = 0;
  // Over every member's value iterator: prefix matches, or the exact word.
  virtual WordIteratorPtr NewWordIterator(bool prefix) const = 0;
  // Over every member's breadth-first key iterator, or value iterator.
  virtual BFSIteratorPtr NewBFSIterator(const TrieInterface::BFSIteratorOptions& options) const = 0;
  virtual BFSIteratorPtr NewBFSValueIterator(
      const TrieInterface::BFSIteratorOptions& options) const = 0;

  // Look-ups by id, answered by the member that owns the id; false when there is none.
  virtual bool GetTokenIdsById(uint64_t id, std::vector<uint32_t>* token_ids) const = 0;
  virtual bool GetValueById(uint64_t id, std::string* value) const = 0;
  virtual bool GetFingerprintById(uint64_t id, uint16_t* fingerprint) const = 0;
  // The id under which the owning member keeps the value string: two ids of one member give
  // equal strings exactly when they give equal value ids. False where the member keeps none.
  virtual bool GetValueIdById(uint64_t /*id*/, uint32_t* /*value_id*/) const { return false; }

  virtual uint32_t GetNumDictionaries() const = 0;
  // False for an index that is not a member's.
  virtual bool GetDictionaryDataId(int32_t index, std::string* data_id) const = 0;
  // The member index of the data id (the last, when it is a member twice); `kNoDictionaryIndex`
  // when it is none.
  virtual uint32_t GetDictionaryIndex(const std::string& data_id) const = 0;
  virtual uint8_t GetDictionaryIndexOfId(uint64_t id) const { return MemberOf(id); }
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_MODEL_GENERATION_GENERATION_MODEL_INTERFACE_H_
