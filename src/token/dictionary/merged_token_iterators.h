// The walks of a token dictionary manager: one depth-first and one breadth-first iterator that
// run the iterators of all member dictionaries together. Each member iterator is kept with its
// dictionary's (category, language), so that pushes and edges reach only the members whose
// filters accept them.
#ifndef KEYLATTICE_TOKEN_DICTIONARY_MERGED_TOKEN_ITERATORS_H_
#define KEYLATTICE_TOKEN_DICTIONARY_MERGED_TOKEN_ITERATORS_H_

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "token/dictionary/token_dictionary_interface.h"

namespace i18n_input::engine::hmm {

// A member dictionary's iterator and the filters of its dictionary.
template <typename Iterator>
struct MemberIterator {
  ReleasedPtr<Iterator> iterator;
  int32_t category = kNoCategory;
  int32_t language = kAnyLanguage;

  bool Accepts(int32_t pushed_category, int32_t pushed_language) const {
    return CategoryAccepts(category, pushed_category) && LanguageAccepts(language, pushed_language);
  }
};

// Depth-first over all members. Level 0 lists every member iterator; each push adds a level of
// the iterators that accepted it. The tokens of the top level are gathered once, on the first
// read after a change; a target push keeps one token per (category, key).
class ManagerIterator : public TokenDictionaryIterator {
 public:
  explicit ManagerIterator(std::vector<MemberIterator<TokenDictionaryIterator>> members);
  ~ManagerIterator() override = default;

  bool Push(int32_t category, int32_t language, TextSpan text) override;
  bool PushTargetToken(int32_t category, int32_t language, TextSpan text) override;
  bool Flush() override;
  bool Pop() override;
  int32_t GetDepth() override;
  bool GetTokenValue(TokenValue* value) override;
  float GetScore() override;
  bool Done() override;
  void Next() override;
  void Reset() override;

 private:
  using Level = std::vector<size_t>;  // positions in `members_`

  bool PushToTopLevel(bool target, int32_t category, int32_t language, TextSpan text);
  // The first position at or after `from` of the top level whose iterator is not done.
  size_t FirstLive(size_t from);
  TokenDictionaryIterator* Member(size_t position) { return members_[position].iterator.get(); }
  void DropResults();
  void Collect();
  void CollectTopLevel();

  std::vector<MemberIterator<TokenDictionaryIterator>> members_;
  std::vector<Level> levels_;
  size_t current_ = 0;  // in the top level
  bool keep_duplicates_ = true;
  bool collected_ = false;
  size_t result_position_ = 0;
  std::vector<std::pair<TokenValue, float>> results_;
  std::set<std::pair<int32_t, std::string>> seen_;
};

// Breadth-first over the members that have a breadth-first walk. A node handle keeps the
// member's position in bits 48-63 and the member's own handle in bits 0-47. Target tokens are
// kept once per (category, start vertex, key).
class BFSMergedIterator : public TokenDictionaryBFSIterator {
 public:
  static constexpr int kMemberShift = 48;
  static constexpr uint64_t kMemberHandleMask = (uint64_t{1} << kMemberShift) - 1;

  explicit BFSMergedIterator(std::vector<MemberIterator<TokenDictionaryBFSIterator>> members);
  ~BFSMergedIterator() override = default;

  void Expand(const BFSExpandEdge& edge) override;
  void MoveToLevel(uint32_t level) override;
  // The current level when it stays, else -1.
  int32_t Rollback(int32_t level) override;
  bool GetCurrentNode(uint64_t* handle) override;
  bool GetEdgePath(uint64_t handle, std::vector<std::pair<uint32_t, uint32_t>>* path) override;
  bool GetNodeInfo(uint64_t handle, std::pair<uint32_t, uint32_t>* info) override;
  bool GetNodeScore(uint64_t handle, float* score) override;
  bool GetTokenValue(TokenValue* value) override;
  float GetScore() override;
  void Next() override;
  bool Done() override { return current_ >= members_.size(); }
  void SetPruner(BFSPrunerInterface* pruner) override;

 private:
  // Moves to the first member at or after `from` that stands on an acceptable token.
  void FindAcceptable(size_t from);
  void FindAcceptableFromCurrent();
  // The member that a handle names, or null.
  TokenDictionaryBFSIterator* MemberOf(uint64_t handle) const;

  std::vector<MemberIterator<TokenDictionaryBFSIterator>> members_;
  int64_t current_level_ = 0;
  size_t current_ = 0;
  TokenValue token_;
  std::set<std::pair<uint64_t, std::string>> seen_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOKEN_DICTIONARY_MERGED_TOKEN_ITERATORS_H_
