#include "trie/bfs_trie_iterator_base.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "tests/trie/trie_test_helpers.h"
#include "trie/trie_interface.h"

namespace i18n_input::engine::hmm {
namespace {

using EdgePath = std::vector<std::pair<uint32_t, uint32_t>>;

struct LatticeEdge {
  uint32_t source;
  uint32_t target;
  std::string text;
  float score;
  uint32_t id;
};

// What the caller learns of one entry at one node.
struct Entry {
  uint32_t level;
  uint32_t start_level;
  EdgePath path;
  std::string key;
  bool has_value;
  float score;
  uint32_t id;

  auto Tie() const { return std::tie(level, start_level, path, key, has_value, score, id); }
  bool operator<(const Entry& other) const { return Tie() < other.Tie(); }
  bool operator==(const Entry& other) const { return Tie() == other.Tie(); }
};

std::ostream& operator<<(std::ostream& out, const Entry& e) {
  out << "{level " << e.level << " from " << e.start_level << " key " << e.key
      << (e.has_value ? " own" : " longer") << " score " << e.score << " id " << e.id << " path";
  for (const auto& [level, id] : e.path) out << " " << level << ":" << id;
  return out << "}";
}

BFSExpandEdge ExpandEdge(const LatticeEdge& edge) {
  BFSExpandEdge e;
  e.source_level = edge.source;
  e.target_level = edge.target;
  e.score = edge.score;
  e.text = TextSpan(edge.text);
  e.input_count = 1;
  e.edge_id = edge.id;
  e.start_at_root = true;
  return e;
}

// Every entry of every level, as the iterator reports them.
std::vector<Entry> IteratorEntries(TrieInterface::BFSIterator* it, uint32_t levels) {
  std::vector<Entry> entries;
  for (uint32_t level = 0; level < levels; ++level) {
    for (it->MoveToLevel(static_cast<int32_t>(level)); !it->Done(); it->Next()) {
      Entry e;
      uint32_t node;
      std::pair<uint32_t, uint32_t> info;
      EXPECT_TRUE(it->GetCurrentNode(&node));
      EXPECT_TRUE(it->GetNodeInfo(node, &info));
      EXPECT_TRUE(it->GetEdgePath(node, &e.path));
      EXPECT_TRUE(it->GetNodeScore(node, &e.score));
      EXPECT_TRUE(it->GetKey(&e.key));
      EXPECT_TRUE(it->GetId(&e.id));
      e.level = info.second;
      e.start_level = info.first;
      e.has_value = it->HasValue();
      EXPECT_EQ(e.level, level);
      entries.push_back(std::move(e));
    }
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// The same found by walking every path of the lattice and comparing texts with the key set.
std::vector<Entry> BruteForceEntries(const std::vector<LatticeEdge>& edges,
                                     const std::map<std::string, uint32_t>& ids, uint32_t type) {
  std::vector<Entry> entries;
  auto is_prefix = [&](const std::string& text) {
    auto it = ids.lower_bound(text);
    return it != ids.end() && it->first.compare(0, text.size(), text) == 0;
  };
  std::function<void(const std::vector<const LatticeEdge*>&, const std::string&, float)> walk =
      [&](const std::vector<const LatticeEdge*>& path, const std::string& text, float score) {
        const LatticeEdge& last = *path.back();
        Entry e{last.target, path.front()->source, {}, {}, false, score, 0};
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
          e.path.emplace_back((*it)->target, (*it)->id);
        }
        for (auto it = ids.lower_bound(text); it != ids.end(); ++it) {
          if (it->first.compare(0, text.size(), text) != 0) break;
          if (type == TrieInterface::kExactMatch && it->first != text) break;
          e.key = it->first;
          e.id = it->second;
          e.has_value = it->first == text;
          entries.push_back(e);
        }
        for (const LatticeEdge& next : edges) {
          if (next.source != last.target || !is_prefix(text + next.text)) continue;
          std::vector<const LatticeEdge*> longer = path;
          longer.push_back(&next);
          walk(longer, text + next.text, score + next.score);
        }
      };
  for (const LatticeEdge& edge : edges) {
    if (is_prefix(edge.text)) walk({&edge}, edge.text, edge.score);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Edges between levels `from` and `to` (targets above `from`), in an order that `Expand`
// accepts: by target level.
std::vector<LatticeEdge> RandomEdges(std::mt19937* random, uint32_t from, uint32_t to,
                                     uint32_t first_id) {
  std::vector<LatticeEdge> edges;
  const std::string letters = "abc";
  for (uint32_t target = from + 1; target <= to; ++target) {
    for (uint32_t source = target >= 2 ? target - 2 : 0; source < target; ++source) {
      for (int k = 0; k < 3; ++k) {
        std::string text(1 + (*random)() % 2, 'a');
        for (char& c : text) c = letters[(*random)() % letters.size()];
        edges.push_back({source, target, text, static_cast<float>((*random)() % 8) / 4.0f,
                         first_id + static_cast<uint32_t>(edges.size())});
      }
    }
  }
  return edges;
}

// A kind under test and how to build it from keys.
struct Kind {
  std::string name;
  std::vector<uint32_t> types;
};

void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name; }

class BFSIterationTest : public ::testing::TestWithParam<Kind> {};

TEST_P(BFSIterationTest, AgreesWithABruteForceWalkAcrossRollback) {
  std::mt19937 random(77);
  std::map<std::string, uint32_t> keys;
  const std::string letters = "abc";
  while (keys.size() < 40) {
    std::string key(1 + random() % 5, 'a');
    for (char& c : key) c = letters[random() % letters.size()];
    keys.emplace(key, static_cast<uint32_t>(keys.size()));
  }
  auto trie = testing::BuildTrie(GetParam().name, keys);
  ASSERT_NE(trie, nullptr);
  std::map<std::string, uint32_t> ids;
  for (const auto& [key, value] : keys) {
    ASSERT_TRUE(trie->Lookup(key.data(), key.size(), &ids[key]));
  }

  constexpr uint32_t kLevels = 6;
  for (uint32_t type : GetParam().types) {
    SCOPED_TRACE(type);
    auto it = trie->NewBFSIterator({0, type});
    ASSERT_NE(it, nullptr);
    std::vector<LatticeEdge> edges = RandomEdges(&random, 0, kLevels - 1, 0);
    for (const LatticeEdge& edge : edges) it->Expand(ExpandEdge(edge));
    const std::vector<Entry> expected = BruteForceEntries(edges, ids, type);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(IteratorEntries(it.get(), kLevels), expected);

    // Forget levels 3 and up and feed other edges into them.
    it->Rollback(3);
    EXPECT_FALSE(it->MoveToLevel(3));
    std::vector<LatticeEdge> kept;
    for (const LatticeEdge& edge : edges) {
      if (edge.target < 3) kept.push_back(edge);
    }
    for (const LatticeEdge& edge : RandomEdges(&random, 2, kLevels - 1, 1000)) {
      if (edge.target < 3) continue;
      kept.push_back(edge);
      it->Expand(ExpandEdge(edge));
    }
    EXPECT_EQ(IteratorEntries(it.get(), kLevels), BruteForceEntries(kept, ids, type));

    it->Rollback(0);
    for (uint32_t level = 0; level < kLevels; ++level) {
      EXPECT_FALSE(it->MoveToLevel(static_cast<int32_t>(level)));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, BFSIterationTest,
                         ::testing::Values(Kind{"DATrie", {0, 1}}, Kind{"MarisaTrie", {0, 1}},
                                           Kind{"VariableValueLengthTrie", {0, 1}}),
                         [](const auto& info) { return info.param.name; });

// Records what the iterators ask of their hooks.
class CountingArbiter : public BFSPrefixArbiterInterface {
 public:
  bool IsAccepted(int32_t, int32_t, uint32_t, uint32_t count) override {
    ++calls;
    return count >= 2;
  }
  uint32_t Accumulate(uint32_t count, const BFSExpandEdge&) override {
    ++calls;
    return count + 1;
  }
  uint32_t GetInitialCount(const BFSExpandEdge&) override {
    ++calls;
    return 1;
  }
  int calls = 0;
};

class RefusingPruner : public BFSPrunerInterface {
 public:
  bool ShouldPrune(int32_t, int32_t, float) override { return true; }
};

class BFSIteratorEdgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    trie_ = testing::BuildTrie("DATrie", {{"a", 1}, {"ab", 2}, {"abc", 3}, {"b", 4}});
    ASSERT_NE(trie_, nullptr);
  }

  static BFSExpandEdge Edge(uint32_t source, uint32_t target, const char* text, bool root = true) {
    BFSExpandEdge e;
    e.source_level = source;
    e.target_level = target;
    e.text = TextSpan(text);
    e.input_count = 1;
    e.edge_id = source * 100 + target;
    e.start_at_root = root;
    return e;
  }

  static std::vector<std::string> KeysAt(TrieInterface::BFSIterator* it, int32_t level) {
    std::vector<std::string> keys;
    for (it->MoveToLevel(level); !it->Done(); it->Next()) {
      std::string key;
      EXPECT_TRUE(it->GetKey(&key));
      keys.push_back(key);
    }
    return keys;
  }

  std::unique_ptr<TrieInterface> trie_;
};

TEST_F(BFSIteratorEdgeTest, RootStartNeedsText) {
  auto it = trie_->NewBFSIterator({0, TrieInterface::kExactMatch});
  it->Expand(Edge(0, 1, ""));
  EXPECT_FALSE(it->MoveToLevel(1));
  EXPECT_TRUE(it->Done());
  uint32_t node;
  EXPECT_FALSE(it->GetCurrentNode(&node));
  EXPECT_FALSE(it->GetNodeInfo(1, nullptr));
}

TEST_F(BFSIteratorEdgeTest, MarkedLevelOnlyStartsAtTheRoot) {
  auto it = trie_->NewBFSIterator({0, TrieInterface::kExactMatch});
  it->Expand(Edge(0, 1, "a"));
  it->MarkLevel(1);
  it->Expand(Edge(1, 2, "b"));
  EXPECT_EQ(KeysAt(it.get(), 2), std::vector<std::string>{"b"});
}

TEST_F(BFSIteratorEdgeTest, CarriesFlaggedNodesOverEmptyText) {
  auto it = trie_->NewBFSIterator({0, TrieInterface::kExactMatch});
  BFSExpandEdge flagged = Edge(0, 1, "a");
  flagged.carry_flag = true;
  it->Expand(flagged);
  it->Expand(Edge(0, 1, "b"));
  BFSExpandEdge carry = Edge(1, 2, "");
  carry.carry_over_empty_text = true;
  it->Expand(carry);
  EXPECT_EQ(KeysAt(it.get(), 2), std::vector<std::string>{"a"});
  it->Expand(Edge(2, 3, "b", false));
  EXPECT_EQ(KeysAt(it.get(), 3), std::vector<std::string>{"ab"});
}

TEST_F(BFSIteratorEdgeTest, NodeInfoAndPathOfARootStart) {
  auto it = trie_->NewBFSIterator({0, TrieInterface::kExactMatch});
  it->Expand(Edge(3, 7, "a"));
  ASSERT_TRUE(it->MoveToLevel(7));
  uint32_t node;
  ASSERT_TRUE(it->GetCurrentNode(&node));
  EXPECT_EQ(node, 7u);
  std::pair<uint32_t, uint32_t> info;
  ASSERT_TRUE(it->GetNodeInfo(node, &info));
  EXPECT_EQ(info, std::make_pair(3u, 7u));
  EdgePath path;
  ASSERT_TRUE(it->GetEdgePath(node, &path));
  EXPECT_EQ(path, (EdgePath{{7, 307}}));
  EXPECT_FALSE(it->GetEdgePath(node + (1 << 16), &path));
  EXPECT_TRUE(path.empty());
}

TEST_F(BFSIteratorEdgeTest, RefusingPrunerLeavesLevelsEmpty) {
  RefusingPruner pruner;
  auto it = trie_->NewBFSIterator({0, TrieInterface::kPrefixMatch});
  it->SetPruner(&pruner);
  it->Expand(Edge(0, 1, "a"));
  it->Expand(Edge(1, 2, "b"));
  EXPECT_FALSE(it->MoveToLevel(1));
  EXPECT_FALSE(it->MoveToLevel(2));
}

TEST_F(BFSIteratorEdgeTest, ArbiterDecidesPrefixCompletionAndIsIdleInExactMode) {
  CountingArbiter arbiter;
  auto exact = trie_->NewBFSIterator({0, TrieInterface::kExactMatch});
  exact->SetPrefixArbiter(&arbiter);
  exact->Expand(Edge(0, 1, "a"));
  exact->Expand(Edge(1, 2, "b", false));
  EXPECT_EQ(KeysAt(exact.get(), 2), std::vector<std::string>{"ab"});
  EXPECT_EQ(arbiter.calls, 0);

  auto prefix = trie_->NewBFSIterator({0, TrieInterface::kPrefixMatch});
  prefix->SetPrefixArbiter(&arbiter);
  prefix->Expand(Edge(0, 1, "a"));
  prefix->Expand(Edge(1, 2, "b", false));
  // Count 1 at level 1 is refused: only the node's own key. Count 2 at level 2 completes.
  EXPECT_EQ(KeysAt(prefix.get(), 1), std::vector<std::string>{"a"});
  EXPECT_EQ(KeysAt(prefix.get(), 2), (std::vector<std::string>{"ab", "abc"}));
  EXPECT_GT(arbiter.calls, 0);

  // A minimum input count above the node's also keeps it to its own key.
  auto strict = trie_->NewBFSIterator({2, TrieInterface::kPrefixMatch});
  strict->Expand(Edge(0, 1, "a"));
  EXPECT_EQ(KeysAt(strict.get(), 1), std::vector<std::string>{"a"});
  strict->Expand(Edge(1, 2, "b", false));
  ASSERT_TRUE(strict->MoveToLevel(2));
  EXPECT_TRUE(strict->HasValue());
  strict->Next();
  EXPECT_FALSE(strict->HasValue());
}

TEST_F(BFSIteratorEdgeTest, LevelHoldsAtMost32768Nodes) {
  auto trie = testing::BuildTrie("DATrie", {{"a", 1}});
  auto it = trie->NewBFSIterator({0, TrieInterface::kExactMatch});
  for (int i = 0; i < 32770; ++i) {
    BFSExpandEdge e = Edge(0, 1, "a");
    e.edge_id = static_cast<uint32_t>(i);
    it->Expand(e);
  }
  int nodes = 0;
  uint32_t last = 0;
  for (it->MoveToLevel(1); !it->Done(); it->Next()) {
    ++nodes;
    ASSERT_TRUE(it->GetCurrentNode(&last));
  }
  EXPECT_EQ(nodes, 32768);
  EdgePath path;
  ASSERT_TRUE(it->GetEdgePath(last, &path));
  EXPECT_EQ(path, (EdgePath{{1, 32767}}));
}

TEST_F(BFSIteratorEdgeTest, RefusesEdgesThatDoNotGoUp) {
  auto it = trie_->NewBFSIterator({0, TrieInterface::kExactMatch});
  it->Expand(Edge(0, 1, "a"));
  it->Expand(Edge(1, 1, "b"));
  it->Expand(Edge(2, 1, "b"));
  it->Expand(Edge(0, 40000, "a"));
  EXPECT_EQ(KeysAt(it.get(), 1), std::vector<std::string>{"a"});
}

}  // namespace
}  // namespace i18n_input::engine::hmm
