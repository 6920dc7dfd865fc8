// The token candidate list over a small token lattice whose edge texts a test chooses, and over
// the pinyin and Latin decoders.
#include "engine/candidates/token_candidate_list.h"

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "base/log_sink.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/engine/lists_pipeline.h"

namespace i18n_input::engine::hmm::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Keeps the list's order, so that ElementsAre on the result also checks the ranking.
std::vector<std::string> Texts(const TokenCandidateList& list) {
  std::vector<std::string> texts;
  for (int i = 0; i < list.GetCount(); ++i) texts.push_back(list.GetString(i));
  return texts;
}

// Returns no ids when the index has no entry. The null range tells GetEntry that only the sources
// are wanted.
std::vector<uint32_t> SourceIds(const TokenCandidateList& list, int index) {
  std::vector<const TokenValue*> sources;
  std::vector<uint32_t> ids;
  if (!list.GetEntry(index, nullptr, &sources)) return ids;
  for (const TokenValue* source : sources) ids.push_back(source->id);
  return ids;
}

// Texts by the edge's start, end and source id.
class ChosenTexts : public TokenStringProviderInterface {
 public:
  std::string GetTokenString(const TokenEdge& edge) override {
    ++asked;
    // Looking up an edge that was never registered inserts an empty text for it, so a missing
    // Add() shows up as an empty string and not as a failure.
    return texts[{edge.start, edge.end, edge.source.id}];
  }
  std::map<std::tuple<int, int, uint32_t>, std::string> texts;
  int asked = 0;
};

// A bonus for one token id.
class FavouredToken : public TokenCandidateStrategyScoreProvider {
 public:
  explicit FavouredToken(uint32_t id) : id_(id) {}
  // Judges by the output id alone; start, end and source play no part.
  float GetScore(const TokenEdge& edge) const override { return edge.output.id == id_ ? 1 : 0; }

 private:
  uint32_t id_;
};

// Feeds the list from a lattice filled edge by edge. list_ is declared last, so it is destroyed
// before the lattice, recorder and texts it points to.
class HandTokens : public ::testing::Test {
 protected:
  HandTokens() {
    // Set before any edge is added. The largest test adds ten edges, within the limit of 16.
    lattice_.set_edge_limit(16);
    recorder_.Reset(16);
  }
  // The source is a copy of the output, so the id under which the text is filed here is the one
  // GetTokenString later looks up. Adding the same start, end and id again overwrites the text.
  void Add(int start, int end, uint32_t id, const std::string& text, bool flag = false) {
    TokenEdge edge;
    edge.start = static_cast<int16_t>(start);
    edge.end = static_cast<int16_t>(end);
    edge.output.id = id;
    edge.output.flag = flag;
    edge.source = edge.output;
    lattice_.AddEdge(edge);
    texts_.texts[{start, end, id}] = text;
  }
  // Each call replaces the previous list, so a reference from an earlier call must not be used
  // afterwards. The bonus is passed by pointer and has to be alive whenever Fill runs.
  TokenCandidateList& List(const TokenCandidateStrategyScoreProvider* bonus = nullptr) {
    list_ = std::make_unique<TokenCandidateList>(&lattice_, nullptr, &texts_, &recorder_, bonus);
    return *list_;
  }

  TokenLattice lattice_;
  lib::lattice::LatticeBestPathToEndRecorder recorder_;
  ChosenTexts texts_;
  std::unique_ptr<TokenCandidateList> list_;
};

TEST_F(HandTokens, EntriesGroupByTextLongestFirst) {
  Add(0, 1, 1, "a");
  Add(0, 2, 2, "ab");
  Add(0, 2, 3, "ab");
  Add(0, 2, 2, "ab");  // repeats the first ab: offered once
  Add(0, 2, 5, "ac");
  Add(0, 3, 4, "abc");
  Add(0, 4, 6, "abcd");  // ends after the range
  Add(1, 2, 7, "b");     // starts elsewhere
  Add(2, 3, 8, "c");
  Add(3, 4, 9, "d");
  TokenCandidateList& list = List();
  // Takes edges that start at 0 and end no later than 3: "abcd" ends at 4 and "b" starts at 1, so
  // both stay out.
  ASSERT_TRUE(list.Fill({0, 3}));
  EXPECT_THAT(Texts(list), ElementsAre("abc", "ab", "ac", "a"));
  // Two tokens with the text "ab" share one entry, which keeps both sources; the repeated edge
  // with id 2 adds no third.
  EXPECT_THAT(SourceIds(list, 1), ElementsAre(2, 3));
  Range range;
  ASSERT_TRUE(list.GetEntry(1, &range, nullptr));
  EXPECT_EQ(range, (Range{0, 2}));
  // Each edge's text is asked once per fill.
  EXPECT_EQ(texts_.asked, 5);

  EXPECT_EQ(list.GetString(4), "");
  EXPECT_EQ(list.GetString(-1), "");
  EXPECT_FALSE(list.GetEntry(4, &range, nullptr));
  EXPECT_FALSE(list.GetEntry(-1, nullptr, nullptr));

  // A range past the lattice leaves the entries alone.
  EXPECT_FALSE(list.Fill({0, 5}));
  // A false result does not say whether the entries survive. The range ending at 5 is refused with
  // the four old entries kept, while the empty range at vertex 4 below is also false but leaves
  // the list empty.
  EXPECT_EQ(list.GetCount(), 4);
  // The whole lattice.
  ASSERT_TRUE(list.Fill({0, 4}));
  EXPECT_EQ(list.GetString(0), "abcd");
  // Nothing from vertex 4.
  EXPECT_FALSE(list.Fill({4, 4}));
  EXPECT_THAT(Texts(list), IsEmpty());
}

// By length "ab" would lead, as in the test above. The bonus of 1 for token 1 against 0 for token
// 2 puts the shorter "a" in front.
TEST_F(HandTokens, TheBonusComesFirst) {
  Add(0, 1, 1, "a");
  Add(0, 2, 2, "ab");
  Add(1, 2, 3, "b");
  const FavouredToken favoured(1);
  TokenCandidateList& list = List(&favoured);
  ASSERT_TRUE(list.Fill({0, 2}));
  EXPECT_THAT(Texts(list), ElementsAre("a", "ab"));
}

// Both edges from 0 read "a", but one ends at 1 and the other at 2, while an entry has a single
// range. Token 2 comes first by length and by bonus, so its range stands; token 1 is logged and
// left out of the sources.
TEST_F(HandTokens, OneTextOverTwoRangesKeepsTheFirst) {
  Add(0, 1, 1, "a");
  Add(0, 2, 2, "a");
  Add(1, 2, 3, "b");
  const FavouredToken favoured(2);
  TokenCandidateList& list = List(&favoured);
  const ScopedLogCapture log;
  ASSERT_TRUE(list.Fill({0, 2}));
  EXPECT_THAT(log.messages(), ElementsAre("Different range is not expected"));
  EXPECT_THAT(Texts(list), ElementsAre("a"));
  EXPECT_THAT(SourceIds(list, 0), ElementsAre(2));
}

class DecodedTokens : public ::testing::Test {
 protected:
  // The old pipeline goes first, because it was built over the fixture and world that the next
  // lines replace. The new one is built last, once the world holds the new data.
  void Build(LanguageFixture fixture, const std::string& token_decoder) {
    pipeline_.reset();
    fixture_ = std::move(fixture);
    world_ = std::make_unique<DecoderWorld>();
    world_->Enroll(fixture_);
    pipeline_ =
        std::make_unique<ListsPipeline>(fixture_, world_.get(), PinyinListSetting(), token_decoder);
  }

  LanguageFixture fixture_;
  std::unique_ptr<DecoderWorld> world_;
  std::unique_ptr<ListsPipeline> pipeline_;
};

TEST_F(DecodedTokens, SyllablesFromEachStartOutliveTheLattice) {
  Build(PinyinFixture(), "TokenDecoder");
  pipeline_->TypeEach("nihao");
  TokenCandidateList& list = pipeline_->token_candidates();
  // Vertex 2 lies after "ni", so the range 2 to 5 offers "hao". From 0 only "ni" is offered,
  // because "hao" does not start there.
  ASSERT_TRUE(list.Fill({2, 5}));
  EXPECT_THAT(Texts(list), ElementsAre("hao"));
  ASSERT_TRUE(list.Fill({0, 5}));
  ASSERT_THAT(Texts(list), ElementsAre("ni"));
  EXPECT_THAT(SourceIds(list, 0), ElementsAre(fixture_.TokenId("ni")));

  // The entries keep what they offered while the lattices are cut back and decoded anew.
  pipeline_->ResetToVertex(0);
  pipeline_->TypeEach("zhongguo");
  Range range;
  // No Fill has run since the reset, so range, sources and text must come from what the list
  // itself kept; pointers into the old lattice would now show the tokens of "zhongguo" or nothing
  // valid.
  EXPECT_TRUE(list.GetEntry(0, &range, nullptr));
  EXPECT_EQ(range, (Range{0, 2}));
  EXPECT_THAT(SourceIds(list, 0), ElementsAre(fixture_.TokenId("ni")));
  EXPECT_EQ(list.GetString(0), "ni");
}

// The same text is entered twice, as a bulk edge from 0 to 1 and as a typed key from 1 to 2, so
// that the input type is what sets the two apart.
TEST_F(DecodedTokens, ExcludedLanguagesDropOnlyBulkTokens) {
  Build(LatinFixture(), "BFSTokenDecoder");
  pipeline_->AddEdge("t", kBulkTokenInput);
  pipeline_->Type({"t"});
  TokenCandidateList& list = pipeline_->token_candidates();
  ASSERT_TRUE(list.Fill({0, 1}));
  const int offered = list.GetCount();
  // Shows that the bulk edge is offered while no language is excluded; otherwise the failing Fill
  // below would prove nothing.
  ASSERT_GE(offered, 1);
  EXPECT_TRUE(list.IsFromBulkTokenInput(list.entries()[0].edges[0]));
  list.SetLanguages({kLatinLanguage});
  // The exclusion applies from this Fill on: the bulk token was the only input from 0 to 1, so
  // nothing is left, while the typed "t" is still offered.
  EXPECT_FALSE(list.Fill({0, 1}));
  ASSERT_TRUE(list.Fill({1, 2}));
  EXPECT_THAT(Texts(list), ElementsAre("t"));
  EXPECT_FALSE(list.IsFromBulkTokenInput(list.entries()[0].edges[0]));
}

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
