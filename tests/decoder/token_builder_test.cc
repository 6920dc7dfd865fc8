/*
 * Checks how tokens are built from a token edge, from the path of a decoding state, and straight
 * from a range of input edges. The fixture types six Korean keys through the harness, whose
 * decoder fills the token lattice; a small path factory then packs chosen token edges into states
 * that the builder reads back. Builder, path factory and tracker share that one lattice, so edges
 * are looked up only after the last key is typed. The tests of input ranges use the input lattice
 * alone.
 */
#include "decoder/token/token_builder.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decoder/token/edge_path_store.h"
#include "tests/decoder/token_decoder_harness.h"
#include "tests/support/decoder_fixtures.h"

namespace i18n_input::engine::hmm::testing {
namespace {

// States over the harness's token lattice, their paths kept in a store of their own.
class StatePaths : public LatticePathIteratorFactory<DecodingState, TokenEdge> {
 public:
  explicit StatePaths(const TokenLattice* lattice) : lattice_(lattice) {}

  // A state over the token edges given in reading order.
  DecodingState Over(const std::vector<const TokenEdge*>& edges) {
    // The run holds positions, last edge first, because a path is read backward from the state's
    // end. Each position is the pointer's distance from the first edge at its end vertex, so the
    // pointers must come from this lattice and not be copies.
    std::vector<int16_t> run;
    for (auto edge = edges.rbegin(); edge != edges.rend(); ++edge) {
      const auto visible = lattice_->GetEdges((*edge)->end);
      run.push_back(static_cast<int16_t>(*edge - visible.data()));
    }
    DecodingState state;
    // The edges must not be empty, and each should start where the one before it ends; the state
    // takes its span from the first and the last.
    state.start = edges.front()->start;
    state.end = edges.back()->end;
    // Paths are filed in rows by end vertex, so the offset has meaning only together with
    // state.end, and GetPathIterator has to pass both.
    state.path_offset = *store_.Append(state.end, run);
    state.path_length = static_cast<uint32_t>(run.size());
    return state;
  }

  LatticePathIterator<TokenEdge> GetPathIterator(const DecodingState& state) const override {
    return LatticePathIterator<TokenEdge>(
        state.end, store_.GetPath(state.end, state.path_offset, state.path_length), lattice_);
  }

 private:
  const TokenLattice* lattice_;
  EdgePathStore store_;
};

std::vector<std::string> TextsOf(const Token& token) {
  std::vector<std::string> texts;
  // A null unit turns into readable text, so a failed comparison prints it instead of crashing.
  for (const InputEdge* unit : token.input_units) texts.push_back(unit ? unit->text : "(null)");
  return texts;
}

class TokenBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(harness_.created());
    harness_.decoder().SetTokenDictionary(korean_.token_dictionary.get());
    harness_.decoder().SetConfidentPathTracker(&harness_.tracker());
    // Each syllable takes two keys, so the three token edges cover (0, 2), (2, 4) and (4, 6).
    harness_.TypeEach({"ㅎ", "ㅏ", "ㄴ", "ㅏ", "ㅅ", "ㅏ"});
    ha_ = harness_.Find(0, 2, korean_.TokenId("ㅎㅏ"));
    na_ = harness_.Find(2, 4, korean_.TokenId("ㄴㅏ"));
    sa_ = harness_.Find(4, 6, korean_.TokenId("ㅅㅏ"));
    ASSERT_NE(ha_, nullptr);
    ASSERT_NE(na_, nullptr);
    ASSERT_NE(sa_, nullptr);
  }

  LanguageFixture korean_ = KoreanFixture(false);
  TokenDecoderHarness harness_{"BFSTokenDecoder"};
  // Declared after the harness because members are initialized in order and this one, like the
  // builder below, keeps pointers into it.
  StatePaths states_{&harness_.decoder().token_lattice()};
  TokenBuilder builder_{&harness_.input().lattice(), &harness_.decoder().token_lattice(),
                        &harness_.decoder(),         &states_,
                        &harness_.tracker(),         korean_.token_dictionary.get()};
  const TokenEdge* ha_ = nullptr;
  const TokenEdge* na_ = nullptr;
  const TokenEdge* sa_ = nullptr;
};

TEST_F(TokenBuilderTest, ATokenEdgeListsItsInputEdgesInOrder) {
  // The selection is made with the edge's source, the token that was matched, and not with its
  // output.
  ASSERT_TRUE(harness_.tracker().SelectTokens({2, 4}, na_->source));
  Token token;
  builder_.BuildToken(*na_, &token);
  EXPECT_EQ(token.start, 2);
  EXPECT_EQ(token.end, 4);
  EXPECT_EQ(TextsOf(token), (std::vector<std::string>{"ㄴ", "ㅏ"}));
  // The units are the input lattice's own edges, compared by address. The third key ends at vertex
  // 3, hence edge 0 there.
  EXPECT_EQ(token.input_units[0], harness_.input().lattice().GetEdge(3, 0));
  EXPECT_TRUE(token.has_token);
  EXPECT_TRUE(token.selected);
  EXPECT_TRUE(token.confident);
  EXPECT_EQ(token.output, na_->output);
  EXPECT_EQ(token.GetInputString(false), "ㄴㅏ");
  // The same token is filled again: the selected flag has to be cleared and the old units
  // replaced, not added to.
  builder_.BuildToken(*ha_, &token);
  EXPECT_FALSE(token.selected);
  EXPECT_EQ(TextsOf(token), (std::vector<std::string>{"ㅎ", "ㅏ"}));
}

TEST_F(TokenBuilderTest, AStateGivesOneTokenPerTokenEdgeAfterThoseThere) {
  const DecodingState state = states_.Over({ha_, na_, sa_});
  // One default token is already there, so the test can tell appending from overwriting: 1 + 3
  // token edges give 4.
  std::vector<Token> tokens(1);
  builder_.BuildStateTokens(state, &tokens);
  ASSERT_EQ(tokens.size(), 4u);
  EXPECT_FALSE(tokens[0].has_token);
  EXPECT_EQ((std::vector<int>{tokens[1].start, tokens[2].start, tokens[3].start}),
            (std::vector<int>{0, 2, 4}));
  EXPECT_EQ(tokens[3].output, sa_->output);
  EXPECT_EQ(TextsOf(tokens[2]), (std::vector<std::string>{"ㄴ", "ㅏ"}));
  builder_.BuildStateTokens(DecodingState{}, &tokens);  // no path: nothing
  EXPECT_EQ(tokens.size(), 4u);
}

TEST_F(TokenBuilderTest, TokenStartsAreThoseOfTheLastTokenEdge) {
  // The path is na over (2, 4), then sa over (4, 6). Position 4 starts sa; position 2 starts both
  // na and the state, yet does not count.
  const DecodingState state = states_.Over({na_, sa_});
  EXPECT_TRUE(builder_.IsTokenStart(4, state));
  EXPECT_FALSE(builder_.IsTokenStart(2, state));  // only the last token edge counts
  EXPECT_FALSE(builder_.IsTokenStart(4, DecodingState{}));
  const DecodingState single = states_.Over({sa_});
  // Both states end with sa, so 4 is a token start in either, while 3 falls inside na.
  const std::vector<const DecodingState*> path{&state, &single};
  EXPECT_TRUE(builder_.IsTokenStartOnPath(4, path));
  EXPECT_FALSE(builder_.IsTokenStartOnPath(6, path));  // past the last state
  EXPECT_FALSE(builder_.IsTokenStartOnPath(3, path));
  EXPECT_FALSE(builder_.IsTokenStartOnPath(4, {}));
}

TEST(TokenInputPathTest, TheFirstPathThroughTheLowestPositionsIsTaken) {
  InputDecoder input;
  input.ApplyDecoderSetting(TokenDecoderHarness::Setting());
  input.Append(std::vector<ScoredInput>{{"a", -1.0f}, {"b", -0.5f}}, kKeyedInput);
  input.Append(std::vector<ScoredInput>{{"c", 0.0f}}, kKeyedInput);
  // A second way to vertex 2 that spans both positions; the path through c and a must win over it.
  input.AddInputEdge(0, 2, {"ac", -2.0f}, kKeyedInput);
  // Building from a range reads only the input lattice, so the other collaborators can be null.
  TokenBuilder builder(&input.lattice(), nullptr, nullptr, nullptr, nullptr, nullptr);

  const Token token(builder, {0, 2});
  // a is taken although b scores higher (-0.5 against -1.0): the choice goes by position, not by
  // score. Asking for the best string below gives b in its place.
  EXPECT_EQ(TextsOf(token), (std::vector<std::string>{"a", "c"}));
  EXPECT_FALSE(token.has_token);
  EXPECT_FALSE(token.confident);  // a was not the best at its position
  EXPECT_EQ(token.GetInputString(false), "ac");
  EXPECT_EQ(token.GetInputString(true), "bc");
  EXPECT_EQ(token.GetInputType(), kKeyedInput);

  const Token tail(builder, {1, 2});
  EXPECT_EQ(TextsOf(tail), (std::vector<std::string>{"c"}));
  EXPECT_TRUE(tail.confident);
  // An empty range, one past the last vertex 2, and a reversed one. Each leaves the token without
  // units, still confident and with input type 0.
  for (const Range range : {Range{1, 1}, Range{0, 3}, Range{2, 1}}) {
    const Token none(builder, range);
    EXPECT_TRUE(none.input_units.empty());
    EXPECT_TRUE(none.confident);
    EXPECT_EQ(none.GetInputType(), 0u);
  }
}

// Vertex 2 is reached only by an edge from 1, so no path starts at 2; behind it every vertex has
// two alternatives. A walk that tried every combination of them before giving up would not end
// in any reasonable time.
TEST(TokenInputPathTest, ARangeWithoutPathIsRefusedWithoutTryingEveryAlternative) {
  InputDecoder input;
  proto::DecoderSetting setting = TokenDecoderHarness::Setting();
  // Raised above the harness's 64 so that the run up to vertex 63 stays clear of the limit.
  setting.set_max_input_vertices(100);
  input.ApplyDecoderSetting(setting);
  input.Append(std::vector<ScoredInput>{{"a", 0.0f}}, kKeyedInput);
  input.Append(std::vector<ScoredInput>{{"b", 0.0f}}, kKeyedInput);
  input.AddInputEdge(1, 3, {"cd", 0.0f}, kKeyedInput);
  // Appending goes on from vertex 3, where the cd edge ends. Two alternatives at each of 60
  // positions make 2^60 combinations.
  for (int i = 0; i < 60; ++i) {
    input.Append(std::vector<ScoredInput>{{"x", 0.0f}, {"y", -1.0f}}, kKeyedInput);
  }
  ASSERT_EQ(input.lattice().GetLastVertex(), 63);
  TokenBuilder builder(&input.lattice(), nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(Token(builder, {2, 63}).input_units.empty());
  // From vertex 1 there is a path: the cd edge to 3, then one edge for each of the 60 positions,
  // 61 in all.
  EXPECT_EQ(Token(builder, {1, 63}).input_units.size(), 61u);
}

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
