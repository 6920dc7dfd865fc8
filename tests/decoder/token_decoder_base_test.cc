// What every token decoder shares, shown through the breadth-first one.
#include "decoder/token/token_decoder_base.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log_sink.h"
#include "tests/decoder/token_decoder_harness.h"
#include "tests/support/decoder_fixtures.h"
#include "token/expander/token_expander_manager.h"

namespace i18n_input::engine::hmm::testing {
namespace {

class TokenDecoderBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(dictionary_, nullptr);
    ASSERT_TRUE(harness_.created());
    harness_.decoder().SetTokenDictionary(dictionary_.get());
  }

  // Declared before the harness and so destroyed after it: the decoder holds a plain pointer to
  // the dictionary.
  std::unique_ptr<TokenDictionaryInterface> dictionary_ = ForwardDictionary();
  TokenDecoderHarness harness_{"BFSTokenDecoder"};
};

TEST_F(TokenDecoderBaseTest, MatchedTokensAreReplacedByTheirExpansions) {
  DecoderWorld world;
  world.EnrollTokenExpander("expander", 1,
                            {{2, {{10, -1.0f}, {11 | kNoExpansionTokenBit, -0.5f}, {12, -2.0f}}}});
  TokenExpanderManager expanders(&world.data_manager(), &world.setting_manager(),
                                 DecoderWorld::kOwner, DecoderWorld::kUser);
  expanders.RefreshData();
  // Set before typing, because expansion happens while a vertex is decoded.
  harness_.decoder().SetTokenExpanderManager(&expanders);
  harness_.TypeEach({"a", "b"});

  // Token 2 becomes 10 and 12, never itself nor the token that expansions must not make; the
  // others expand to themselves.
  EXPECT_EQ(harness_.SpansAt(2),
            (std::vector<TokenSpan>{{0, 2, 10}, {0, 2, 12}, {0, 2, 3}, {1, 2, 4}}));
  const TokenEdge* ten = harness_.Find(0, 2, 10);
  const TokenEdge* three = harness_.Find(0, 2, 3);
  ASSERT_NE(ten, nullptr);
  ASSERT_NE(three, nullptr);
  // The source stays the matched token 2 while the output becomes 10, so an expanded edge still
  // tells what was matched.
  EXPECT_EQ(ten->source.id, 2u);
  EXPECT_EQ(harness_.Find(0, 2, 12)->source.id, 2u);
  // Tokens 2 and 3 lie under the same key, so the only difference left is the expansion's own
  // score of -1.0.
  EXPECT_FLOAT_EQ(ten->score, three->score - 1.0f);
  // Edges matched over the same input share one stored path, and the expansion score stays out of
  // the second score.
  EXPECT_EQ(ten->path_offset, three->path_offset);
  EXPECT_EQ(ten->second_score, three->second_score);
  EXPECT_EQ(harness_.Find(0, 2, 2), nullptr);

  // Without expanders a matched token stands for itself.
  harness_.decoder().SetTokenExpanderManager(nullptr);
  // Edges already in the lattice keep their expansions until their vertices are decoded again.
  harness_.decoder().DecodeFrom(1);
  EXPECT_EQ(harness_.SpansAt(2), (std::vector<TokenSpan>{{0, 2, 2}, {0, 2, 3}, {1, 2, 4}}));
}

TEST_F(TokenDecoderBaseTest, TheRecordersGetTheirScores) {
  harness_.TypeEach({"a", "b"});
  // The first recorder keeps the second scores: two keys of -0.5 each.
  EXPECT_FLOAT_EQ(harness_.first().GetBestScore(0), -1.0f);
  // Scores run from a vertex to the end, so only the b key is left after vertex 1.
  EXPECT_FLOAT_EQ(harness_.first().GetBestScore(1), -0.5f);
  // Without a state beam the second recorder gets nothing; the setting below turns it on.
  EXPECT_EQ(harness_.second().lattice().vertex_count(), 0);

  proto::DecoderSetting setting = TokenDecoderHarness::Setting();
  setting.set_state_beam(1.0f);
  harness_.Apply(setting);
  harness_.TypeEach({"a", "b"});
  const TokenEdge* b = harness_.Find(1, 2, 4);
  ASSERT_NE(b, nullptr);
  // b is the only token edge from 1 to the end, so the best score from there is its own.
  EXPECT_FLOAT_EQ(harness_.second().GetBestScore(1), b->score);
  EXPECT_NE(b->score, b->second_score);  // the token score is in one of them only
}

TEST_F(TokenDecoderBaseTest, TruncateAndPruneRange) {
  harness_.TypeEach({"a", "b"});
  EXPECT_FALSE(harness_.decoder().PruneRange({0, 1}));
  // Tokens 2 and 3 span the range in one edge, and a followed by b spans it in two. Each edge at
  // vertex 2 is on such a path, so all three remain.
  EXPECT_TRUE(harness_.decoder().PruneRange({0, 2}));
  EXPECT_EQ(harness_.decoder().token_lattice().GetEdgeCount(2), 3u);

  // Lattice, path store and recorder have to be cut together: edges refer to stored paths by
  // offset, and the recorder would otherwise keep scores of edges that are gone.
  harness_.decoder().Truncate(0);
  EXPECT_EQ(harness_.decoder().token_lattice().vertex_count(), 0);
  EXPECT_EQ(harness_.decoder().path_store().row_count(), 0u);
  EXPECT_EQ(harness_.first().lattice().vertex_count(), 0);
  EXPECT_EQ(harness_.first().GetBestScore(1), lib::lattice::kNoPathScore);
  // The walk starts over: decoding again finds the same tokens.
  harness_.decoder().DecodeFrom(0);
  // No key was typed again: truncating the token decoder leaves the input lattice as it was.
  EXPECT_EQ(harness_.SpansAt(2), (std::vector<TokenSpan>{{0, 2, 2}, {0, 2, 3}, {1, 2, 4}}));
}

TEST(TokenEdgeTest, AnEdgeKeepsItsFlagsWhereverTheLatticeMovesIt) {
  // One visible edge per vertex: each better edge is assigned over the worse one.
  TokenLattice lattice;
  lattice.set_edge_limit(1);
  TokenEdge plain;
  plain.start = 0;
  plain.end = 1;
  plain.score = -2.0f;
  // Scores rise from -2 to -1 to 0, so each edge added pushes out the one before it.
  TokenEdge corrected = plain;
  corrected.score = -1.0f;
  corrected.corrected = true;
  corrected.correction = 1;
  TokenEdge best = plain;
  best.score = 0.0f;
  best.confident = true;
  ASSERT_TRUE(lattice.AddEdge(plain));
  ASSERT_TRUE(lattice.AddEdge(corrected));
  ASSERT_EQ(lattice.GetEdgeCount(1), 1u);
  EXPECT_TRUE(lattice.GetEdge(1, 0)->corrected);
  EXPECT_EQ(lattice.GetEdge(1, 0)->correction, 1);
  ASSERT_TRUE(lattice.AddEdge(best));
  // The flag must also be cleared when a plain edge takes the place of a corrected one.
  EXPECT_FALSE(lattice.GetEdge(1, 0)->corrected);
  EXPECT_TRUE(lattice.GetEdge(1, 0)->confident);
}

TEST(TokenDecoderRegistryTest, DecodersAreCreatedByName) {
  TokenDecoderHarness bfs("BFSTokenDecoder");
  EXPECT_TRUE(bfs.created());
  // The capture has to exist before the harness, whose constructor asks the registry for the
  // decoder.
  ScopedLogCapture log;
  TokenDecoderHarness unknown("NoSuchDecoder");
  // The harness can be built without a decoder, but typing into it needs one.
  EXPECT_FALSE(unknown.created());
  EXPECT_TRUE(log.Contains("NoSuchDecoder"));
}

TEST(EdgePathStoreTest, PathsPastThePackedFieldsAreRefused) {
  EdgePathStore store;
  const std::vector<int16_t> longest(EdgePathStore::kMaxPathLength, 1);
  const std::vector<int16_t> too_long(EdgePathStore::kMaxPathLength + 1, 1);
  EXPECT_EQ(store.Append(3, longest), 0u);
  EXPECT_EQ(store.Append(3, too_long), std::nullopt);
  // The offset equals the length of the first path, which shows that the refused one left nothing
  // in the row.
  EXPECT_EQ(store.Append(3, std::vector<int16_t>{4, 5}), EdgePathStore::kMaxPathLength);
  EXPECT_EQ(store.Append(-1, longest), std::nullopt);
  EXPECT_EQ(store.Append(32767, longest), std::nullopt);
  // Rows 0 to 3 exist, the skipped ones empty; the refused vertices -1 and 32767 added none.
  EXPECT_EQ(store.row_count(), 4u);
  EXPECT_TRUE(store.row(2).empty());
  EXPECT_EQ(store.GetPath(3, EdgePathStore::kMaxPathLength, 2).size(), 2u);
  // The row holds kMaxPathLength + 2 entries, so a length of 3 from this offset runs one past its
  // end.
  EXPECT_TRUE(store.GetPath(3, EdgePathStore::kMaxPathLength, 3).empty());
  // Offset and length add up to 2^32, which is 0 in 32 bits; a bound check on the wrapped sum
  // would let this through.
  EXPECT_TRUE(store.GetPath(3, 1u << 31, 1u << 31).empty());
  store.Truncate(3);
  EXPECT_TRUE(store.row(3).empty());
  // Offsets start from 0 again once the row has been cut.
  EXPECT_EQ(store.Append(3, std::vector<int16_t>{7}), 0u);
}

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
