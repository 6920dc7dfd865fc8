/*
 * Checks how typed alternatives, explicit edges and bulk token sequences become vertices and edges
 * of an input lattice, and when such input is refused. Tests drive an InputDecoder and read the
 * outcome back through its lattice, the returned vertex, the updated range or the captured log.
 * Vertex numbers depend on the order of calls: a key takes the next free vertex, and a bulk input
 * builds on the last one. A bulk input stays replaceable until other input or a reset closes it,
 * so several tests make two calls on the same range. The last test covers the separator flags kept
 * by vertex.
 */
#include "decoder/input/input_decoder.h"

#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "base/log_sink.h"
#include "decoder/input/separator_manager.h"

namespace i18n_input::engine::hmm {
namespace {

// `trim` decides what happens when a pending bulk input is replaced: false keeps its old nodes and
// adds after them, true first drops nodes at the tail that the new input can rebuild.
proto::DecoderSetting Setting(int max_vertices, int edges_per_vertex, bool trim) {
  proto::DecoderSetting setting;
  setting.set_max_input_vertices(max_vertices);
  setting.set_max_input_edges_per_vertex(edges_per_vertex);
  setting.set_input_decoder_flag(trim);
  return setting;
}

// (start, end, text, input type) of the visible edges ending at v.
using EdgeSummary = std::tuple<int, int, std::string, uint32_t>;
std::vector<EdgeSummary> EdgesAt(const InputLattice& lattice, int v) {
  std::vector<EdgeSummary> edges;
  for (const InputEdge& edge : lattice.GetEdges(v)) {
    edges.emplace_back(edge.start, edge.end, edge.text, edge.input_type);
  }
  return edges;
}

// Gives the tokens language 3 and sets the second score one below the first, so a test can tell
// which value reached which edge field: -2 becomes the pair -2 and -3.
SourceTokenSequence Sequence(std::vector<std::string> texts, float score = -1.0f) {
  SourceTokenSequence sequence;
  for (std::string& text : texts) sequence.tokens.push_back({std::move(text), 3});
  sequence.score = score;
  sequence.second_score = score - 1.0f;
  return sequence;
}

class InputDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override { decoder_.ApplyDecoderSetting(Setting(64, 8, false)); }

  // On an empty lattice `count` keys leave the last vertex at `count` and the vertex count at
  // `count` + 1, since vertex 0 exists before any input.
  void AppendKeys(int count) {
    for (int i = 0; i < count; ++i) {
      const std::vector<ScoredInput> inputs{{"k", 0.0f}};
      decoder_.Append(inputs, kKeyedInput);
    }
  }

  InputDecoder decoder_;
};

TEST_F(InputDecoderTest, AppendMarksEveryBestAlternativeConfident) {
  // a and b tie at 0.5, so both are confident and keep their own text. c is not, and takes its
  // confident text from the first of the best, a.
  const std::vector<ScoredInput> inputs{{"a", 0.5f}, {"b", 0.5f}, {"c", 0.1f}};
  EXPECT_EQ(decoder_.Append(inputs, kKeyedInput), 1);
  const auto edges = decoder_.lattice().GetEdges(1);
  ASSERT_EQ(edges.size(), 3u);
  EXPECT_TRUE(edges[0].confident);
  EXPECT_EQ(edges[0].confident_text, "a");
  EXPECT_TRUE(edges[1].confident);
  EXPECT_EQ(edges[1].confident_text, "b");
  EXPECT_FALSE(edges[2].confident);
  EXPECT_EQ(edges[2].confident_text, "a");
  for (const InputEdge& edge : edges) {
    EXPECT_EQ(edge.second_score, edge.score);
    EXPECT_EQ(edge.category, kAnyCategory);
    EXPECT_EQ(edge.language, static_cast<uint32_t>(kAnyLanguage));
  }

  // Empty input adds no vertex and returns the current last one.
  EXPECT_EQ(decoder_.Append({}, kKeyedInput), 1);
  EXPECT_EQ(decoder_.lattice().vertex_count(), 2);

  // Being the best alternative is not enough: at scores this low even x is not confident, and with
  // no confident edge the confident text stays empty.
  const std::vector<ScoredInput> hopeless{{"x", -20000.0f}, {"y", -30000.0f}};
  EXPECT_EQ(decoder_.Append(hopeless, 7), 2);
  for (const InputEdge& edge : decoder_.lattice().GetEdges(2)) {
    EXPECT_FALSE(edge.confident);
    EXPECT_EQ(edge.confident_text, "");
    EXPECT_EQ(edge.input_type, 7u);
  }
}

TEST_F(InputDecoderTest, ExplicitEdgesEndAtTheLastVertexOrTheNext) {
  AppendKeys(1);
  ScopedLogCapture log;
  // The last vertex is 1, so an edge may end at 1 or 2 and must start at 0 or later, before its
  // end. These three break one condition each, and the vertex count below shows that nothing was
  // added.
  EXPECT_EQ(decoder_.AddInputEdge(0, 3, {"abc", -1.0f}, kKeyedInput), -1);
  EXPECT_EQ(decoder_.AddInputEdge(1, 1, {"abc", -1.0f}, kKeyedInput), -1);
  EXPECT_EQ(decoder_.AddInputEdge(-1, 1, {"abc", -1.0f}, kKeyedInput), -1);
  EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                "Invalid input edge start_vertex: 0 end_vertex: 3 largest: 1",
                                "Invalid input edge start_vertex: 1 end_vertex: 1 largest: 1",
                                "Invalid input edge start_vertex: -1 end_vertex: 1 largest: 1"}));
  EXPECT_EQ(decoder_.lattice().vertex_count(), 2);

  // Ending at 1 puts the edge beside the typed key; ending at 2 opens a new vertex, with an edge
  // that spans both steps.
  EXPECT_EQ(decoder_.AddInputEdge(0, 1, {"ab", -2.0f}, kKeyedInput), 1);
  EXPECT_EQ(decoder_.AddInputEdge(0, 2, {"abc", -3.0f}, kKeyedInput), 2);
  const InputEdge* edge = decoder_.lattice().GetEdge(2, 0);
  ASSERT_NE(edge, nullptr);
  EXPECT_TRUE(edge->confident);
  EXPECT_EQ(edge->confident_text, "abc");
  EXPECT_EQ(edge->second_score, -3.0f);
  EXPECT_EQ(decoder_.lattice().GetEdgeCount(1), 2u);
}

TEST_F(InputDecoderTest, BulkInputSharesPrefixesAndEndsInOneVertex) {
  AppendKeys(4);
  Range range{4, 4};
  int32_t first_changed = -1;
  // The shared x becomes vertex 5, y 6 and z 7, and both hypotheses meet in vertex 8. Token edges
  // score 0; the sequence scores sit on the textless edges into vertex 8.
  const std::vector<SourceTokenSequence> sequences{Sequence({"x", "y"}, -1.0f),
                                                   Sequence({"x", "z"}, -2.0f)};
  ASSERT_TRUE(decoder_.BulkInput(sequences, &range, &first_changed));
  EXPECT_EQ(range, (Range{4, 8}));
  EXPECT_EQ(first_changed, 5);
  // This refers to the decoder's own lattice, so the checks after the second BulkInput see the
  // updated edges through it.
  const InputLattice& lattice = decoder_.lattice();
  EXPECT_EQ(EdgesAt(lattice, 5), (std::vector<EdgeSummary>{{4, 5, "x", kBulkTokenInput}}));
  EXPECT_EQ(EdgesAt(lattice, 6), (std::vector<EdgeSummary>{{5, 6, "y", kBulkTokenInput}}));
  EXPECT_EQ(EdgesAt(lattice, 7), (std::vector<EdgeSummary>{{5, 7, "z", kBulkTokenInput}}));
  EXPECT_EQ(EdgesAt(lattice, 8),
            (std::vector<EdgeSummary>{{6, 8, "", kKeyedInput}, {7, 8, "", kKeyedInput}}));
  const InputEdge& token = lattice.GetEdges(5)[0];
  EXPECT_EQ(token.language, 3u);
  EXPECT_EQ(token.score, 0.0f);
  EXPECT_EQ(token.second_score, 0.0f);
  // Index 1 is the edge from z. It is confident although the other hypothesis scores higher, -1
  // against -2.
  const InputEdge& final_edge = lattice.GetEdges(8)[1];
  EXPECT_TRUE(final_edge.confident);
  EXPECT_EQ(final_edge.score, -2.0f);
  EXPECT_EQ(final_edge.second_score, -3.0f);

  // The pending bulk input is replaced: its trie stays, only the new hypotheses end.
  range = Range{4, 8};
  // x is found again at vertex 5, w takes over vertex 8, the former end, and the new end is 9.
  // Hence the first changed vertex is 8, not 5.
  ASSERT_TRUE(decoder_.BulkInput(std::vector{Sequence({"x", "w"})}, &range, &first_changed));
  EXPECT_EQ(range, (Range{4, 9}));
  EXPECT_EQ(first_changed, 8);
  EXPECT_EQ(EdgesAt(lattice, 8), (std::vector<EdgeSummary>{{5, 8, "w", kBulkTokenInput}}));
  EXPECT_EQ(EdgesAt(lattice, 9), (std::vector<EdgeSummary>{{8, 9, "", kKeyedInput}}));

  // Anything else closes it: the same range no longer fits.
  AppendKeys(1);
  // The range does end at the last vertex, 10, so the refusal comes from the closed bulk input and
  // not from a wrong end.
  range = Range{4, 10};
  EXPECT_FALSE(decoder_.BulkInput(std::vector{Sequence({"x"})}, &range));
  EXPECT_EQ(range, (Range{4, 10}));
}

TEST_F(InputDecoderTest, TrimmingRebuildsOnlyTheTailOfThePendingBulkInput) {
  decoder_.ApplyDecoderSetting(Setting(64, 8, true));
  Range range{0, 0};
  // Nodes: a = 1, b = 2 (ends), c = 3 (ends).
  ASSERT_TRUE(decoder_.BulkInput(std::vector{Sequence({"a", "b"}), Sequence({"c"})}, &range));
  EXPECT_EQ(range, (Range{0, 4}));
  // Node 3 and node 2 ended hypotheses; node 1 has children and stops the walk.
  int32_t first_changed = -1;
  // d reuses vertex 2 and the end moves back from 4 to 3, so a replacement can shorten the
  // lattice. Without trimming d would follow the old nodes at vertex 4 and the end would be 5.
  ASSERT_TRUE(decoder_.BulkInput(std::vector{Sequence({"a", "d"})}, &range, &first_changed));
  EXPECT_EQ(first_changed, 2);
  EXPECT_EQ(range, (Range{0, 3}));
  const InputLattice& lattice = decoder_.lattice();
  EXPECT_EQ(EdgesAt(lattice, 1), (std::vector<EdgeSummary>{{0, 1, "a", kBulkTokenInput}}));
  EXPECT_EQ(EdgesAt(lattice, 2), (std::vector<EdgeSummary>{{1, 2, "d", kBulkTokenInput}}));
  EXPECT_EQ(EdgesAt(lattice, 3), (std::vector<EdgeSummary>{{2, 3, "", kKeyedInput}}));
}

TEST_F(InputDecoderTest, BulkInputBeyondTheCapacityChangesNothing) {
  decoder_.ApplyDecoderSetting(Setting(5, 8, false));
  AppendKeys(1);  // capacity 5 - 1 - 1 = 3
  Range range{1, 1};
  ScopedLogCapture log;
  // Capacity is checked against the tokens before prefixes are shared: these are four, over the
  // limit of 3, though the trie would need three nodes. The later input with three tokens needs as
  // many nodes and fits.
  const std::vector<SourceTokenSequence> four{Sequence({"x", "y"}), Sequence({"x", "z"})};
  EXPECT_FALSE(decoder_.BulkInput(four, &range));
  EXPECT_EQ(log.messages(), std::vector<std::string>{
                                "Failed to append bulk input due to lattice capacity limitation."});
  EXPECT_EQ(range, (Range{1, 1}));
  EXPECT_EQ(decoder_.lattice().vertex_count(), 2);

  // Not acceptable ranges are refused silently.
  log.Clear();
  // The last vertex is 1. The first range covers a typed key instead of a pending bulk input, the
  // second is reversed, and the third starts past the end.
  for (Range bad : {Range{0, 1}, Range{1, 0}, Range{2, 2}}) {
    EXPECT_FALSE(decoder_.BulkInput(std::vector{Sequence({"x"})}, &bad));
  }
  EXPECT_TRUE(log.messages().empty());
  const std::vector<SourceTokenSequence> three{Sequence({"x", "y"}), Sequence({"z"})};
  EXPECT_TRUE(decoder_.BulkInput(three, &range));
  EXPECT_EQ(range, (Range{1, 5}));
}

TEST_F(InputDecoderTest, PruneRangeAndTruncate) {
  AppendKeys(1);
  Range range{1, 1};
  ASSERT_TRUE(decoder_.BulkInput(std::vector{Sequence({"x", "y"}), Sequence({"z"})}, &range));
  decoder_.ResetBulkInput();
  // Nothing leads nowhere in a fresh bulk input; a range not ending at the last vertex is refused.
  EXPECT_FALSE(decoder_.PruneRange({1, 4}));
  // Success does not mean that something was removed: y and z both lead to vertex 5, so its two
  // edges remain.
  EXPECT_TRUE(decoder_.PruneRange({1, 5}));
  EXPECT_EQ(decoder_.lattice().GetEdgeCount(5), 2u);
  // Vertex 2 itself goes too, leaving vertices 0 and 1.
  decoder_.Truncate(2);
  EXPECT_EQ(decoder_.lattice().vertex_count(), 2);
  decoder_.Truncate(9);  // past the end: nothing
  EXPECT_EQ(decoder_.lattice().vertex_count(), 2);
}

TEST_F(InputDecoderTest, SettingLimitsStayWithinTheLattice) {
  // Both limits are clamped, not refused: the vertex count to 32766, the negative edge limit to 0.
  decoder_.ApplyDecoderSetting(Setting(1 << 20, -5, false));
  EXPECT_EQ(decoder_.max_vertex_count(), 32766);
  EXPECT_EQ(decoder_.lattice().edge_limit(), 0u);
  const std::vector<ScoredInput> inputs{{"a", 0.0f}};
  // The vertex is still created and returned, so positions advance even when its edges are hidden.
  EXPECT_EQ(decoder_.Append(inputs, kKeyedInput), 1);
  EXPECT_EQ(decoder_.lattice().GetEdgeCount(1), 0u);  // a limit of 0 shows nothing
}

TEST_F(InputDecoderTest, FindsTheFirstConfidentKeyedEdge) {
  const std::vector<ScoredInput> inputs{{"a", 0.1f}, {"b", 0.5f}, {"c", 0.5f}};
  decoder_.Append(inputs, kKeyedInput);
  decoder_.Append(inputs, kBulkTokenInput);
  uint32_t index = 99;
  EXPECT_FALSE(FindConfidentInputEdge(decoder_.lattice(), 0, &index));
  // a is not confident, and b and c tie, so the first of them, index 1, is found. Vertex 2 has the
  // same scores but bulk input, vertex 0 has no incoming edge and vertex 3 does not exist.
  EXPECT_TRUE(FindConfidentInputEdge(decoder_.lattice(), 1, &index));
  EXPECT_EQ(index, 1u);
  EXPECT_FALSE(FindConfidentInputEdge(decoder_.lattice(), 2, &index));
  EXPECT_FALSE(FindConfidentInputEdge(decoder_.lattice(), 3, &index));
}

TEST(SeparatorManagerTest, StartsWithAHardBoundaryAndReadsZeroBeyond) {
  SeparatorManager separators;
  EXPECT_EQ(separators.Get(0), SeparatorManager::kHardBoundary);
  EXPECT_TRUE(separators.IsHardBoundary(0));
  EXPECT_EQ(separators.Get(5), 0);
  EXPECT_EQ(separators.Get(-1), 0);
  // Setting vertex 3 grows the store to four entries, and the skipped vertices read as no
  // separator.
  EXPECT_TRUE(separators.Set(3, SeparatorManager::kSeparator));
  EXPECT_EQ(separators.size(), 4u);
  EXPECT_TRUE(separators.IsSeparator(3));
  EXPECT_FALSE(separators.IsSeparator(2));
  EXPECT_FALSE(separators.Set(-1, 1));
  EXPECT_FALSE(separators.Set(32767, 1));
  // Shortening to 0 still keeps the entry of vertex 0, so the hard boundary at the start survives.
  separators.Shorten(0);
  EXPECT_EQ(separators.size(), 1u);
  EXPECT_EQ(separators.Get(0), SeparatorManager::kHardBoundary);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
