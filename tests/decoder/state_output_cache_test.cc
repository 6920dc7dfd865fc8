// The cache of state texts and keys against the provider asked directly.
#include <cstdint>
#include <map>
#include <string>

#include "decoder/state/state_output_cache.h"
#include "gtest/gtest.h"

namespace i18n_input::engine::hmm::testing {
namespace {

// Spells a state as its word id's current text, keyed by the text's length; counts the
// questions. An id without text has neither.
class CountingProvider : public StateInfoProviderInterface {
 public:
  bool GetOutputString(const DecodingState& state, std::string* out) override {
    ++texts_asked;
    const auto it = texts.find(state.id);
    if (it == texts.end()) return false;
    *out = it->second;
    return true;
  }
  bool GetOutputKey(const DecodingState& state, uint16_t* out) override {
    ++keys_asked;
    const auto it = texts.find(state.id);
    if (it == texts.end()) return false;
    *out = static_cast<uint16_t>(it->second.size());
    return true;
  }
  int GetDataSourceIndex(const DecodingState&) override { return -1; }
  int GetStateType(const DecodingState&) override { return kDictionaryStateType; }

  std::map<uint64_t, std::string> texts;
  int texts_asked = 0;
  int keys_asked = 0;
};

DecodingState StateOf(CountingProvider* provider, uint64_t id, int start, int end) {
  DecodingState state;
  state.provider = provider;
  state.id = id;
  state.start = static_cast<int16_t>(start);
  state.end = static_cast<int16_t>(end);
  return state;
}

class StateOutputCacheTest : public ::testing::Test {
 protected:
  StateOutputCacheTest() : cache_(&lattice_) {
    provider_.texts = {{1, "ab"}, {2, "abc"}, {3, "x"}};
    lattice_.set_edge_limit(8);
    lattice_.AddEdge(StateOf(&provider_, 1, 0, 2));
    lattice_.AddEdge(StateOf(&provider_, 2, 0, 2));
    lattice_.AddEdge(StateOf(&provider_, 4, 1, 2));  // no text
    lattice_.AddEdge(StateOf(&provider_, 3, 2, 3));
  }

  // The cached answers for every state of the lattice, as "text/key" ("-" for none).
  std::string Answers() {
    std::string answers;
    for (int v = 0; v < lattice_.vertex_count(); ++v) {
      for (const DecodingState& state : lattice_.GetEdges(v)) {
        const std::string* text = cache_.GetOutputString(state);
        uint16_t key = 0;
        const bool keyed = cache_.GetOutputKey(state, &key);
        answers += (text != nullptr ? *text : "-") + "/" + (keyed ? std::to_string(key) : "-");
        answers += " ";
      }
    }
    return answers;
  }

  CountingProvider provider_;
  StateLattice lattice_;
  StateOutputCache cache_;
};

TEST_F(StateOutputCacheTest, AsksEachStateOnceUntilReset) {
  const std::string first = Answers();
  EXPECT_EQ(provider_.texts_asked, 4);
  EXPECT_EQ(provider_.keys_asked, 4);
  EXPECT_EQ(Answers(), first);  // a missing text is remembered too
  EXPECT_EQ(provider_.texts_asked, 4);
  EXPECT_EQ(provider_.keys_asked, 4);

  // Data bound anew: the owner resets, and the states are spelt from the new data.
  provider_.texts[1] = "pq";
  provider_.texts[4] = "z";
  cache_.Reset();
  const std::string after = Answers();
  EXPECT_NE(after, first);
  EXPECT_NE(after.find("pq/2"), std::string::npos);
  EXPECT_NE(after.find("z/1"), std::string::npos);
  EXPECT_EQ(provider_.texts_asked, 8);
}

TEST_F(StateOutputCacheTest, AStateInAnotherStatesPlaceIsAskedAnew) {
  Answers();
  // The lattice is cut back and other states take the places of those at vertex 2.
  lattice_.Truncate(2);
  provider_.texts[5] = "other";
  lattice_.AddEdge(StateOf(&provider_, 5, 0, 2));
  lattice_.AddEdge(StateOf(&provider_, 3, 1, 2));  // a known word over another span
  const int asked = provider_.texts_asked;
  const DecodingState& replaced = *lattice_.GetEdge(2, 0);
  ASSERT_EQ(replaced.id, 5u);
  ASSERT_NE(cache_.GetOutputString(replaced), nullptr);
  EXPECT_EQ(*cache_.GetOutputString(replaced), "other");
  const DecodingState& moved = *lattice_.GetEdge(2, 1);
  ASSERT_NE(cache_.GetOutputString(moved), nullptr);
  EXPECT_EQ(*cache_.GetOutputString(moved), "x");
  EXPECT_EQ(provider_.texts_asked, asked + 2);
}

TEST_F(StateOutputCacheTest, PlacesReadSparselyAndOutOfOrderKeepTheirOwnEntries) {
  // Vertex 4 holds eight states; a list reads a few of them, the later places first.
  for (uint64_t id = 10; id < 18; ++id) {
    provider_.texts[id] = std::string(id - 9, 'w');
    lattice_.AddEdge(StateOf(&provider_, id, 3, 4));
  }
  for (const int place : {6, 2, 7}) {
    const DecodingState& state = *lattice_.GetEdge(4, place);
    ASSERT_NE(cache_.GetOutputString(state), nullptr);
    EXPECT_EQ(*cache_.GetOutputString(state), provider_.texts[state.id]) << place;
  }
  EXPECT_EQ(provider_.texts_asked, 3);
  // Every state is then read: those read before are not asked again, the others once.
  for (const DecodingState& state : lattice_.GetEdges(4)) {
    uint16_t key = 0;
    ASSERT_TRUE(cache_.GetOutputKey(state, &key));
    EXPECT_EQ(key, provider_.texts[state.id].size());
    EXPECT_EQ(*cache_.GetOutputString(state), provider_.texts[state.id]);
  }
  EXPECT_EQ(provider_.texts_asked, 8);
  EXPECT_EQ(provider_.keys_asked, 8);
}

TEST_F(StateOutputCacheTest, StatesOutsideTheLatticeAreAskedEveryTime) {
  const DecodingState loose = StateOf(&provider_, 2, 0, 2);  // a copy, not the lattice's record
  ASSERT_NE(cache_.GetOutputString(loose), nullptr);
  EXPECT_EQ(*cache_.GetOutputString(loose), "abc");
  const DecodingState beyond = StateOf(&provider_, 3, 3, 9);
  const std::string* beyond_text = cache_.GetOutputString(beyond);
  ASSERT_NE(beyond_text, nullptr);
  EXPECT_EQ(*beyond_text, "x");
  EXPECT_EQ(provider_.texts_asked, 3);

  StateOutputCache without_lattice(nullptr);
  uint16_t key = 0;
  EXPECT_TRUE(without_lattice.GetOutputKey(*lattice_.GetEdge(2, 0), &key));
  EXPECT_TRUE(without_lattice.GetOutputKey(*lattice_.GetEdge(2, 0), &key));
  EXPECT_EQ(provider_.keys_asked, 2);
}

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
