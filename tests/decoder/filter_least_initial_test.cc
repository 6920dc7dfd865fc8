#include "decoder/token/least_initial_filter.h"

#include <vector>

#include <gtest/gtest.h>

namespace i18n_input::engine::hmm {
namespace {

constexpr uint32_t kPinyin = 10;

TokenEdge Edge(int start, int end, bool marked, bool confident, uint8_t length,
               int16_t language = kPinyin) {
  TokenEdge edge;
  edge.start = static_cast<int16_t>(start);
  edge.end = static_cast<int16_t>(end);
  edge.source.id = marked ? kTokenDecoderBit21 | 5 : 6;
  edge.output = edge.source;
  edge.output.language = language;
  edge.confident = confident;
  edge.path_length = length;
  return edge;
}

TEST(LeastInitialFilterTest, KeepsTheEdgesWithFewestMarkedTokensInEitherOrder) {
  const TokenEdge marked = Edge(2, 4, true, true, 2);
  const TokenEdge plain = Edge(2, 4, false, true, 2);
  for (const bool marked_first : {true, false}) {
    LeastInitialFilter filter(kPinyin);
    std::vector<TokenEdge> edges = {marked, plain};
    if (!marked_first) std::swap(edges[0], edges[1]);
    std::vector<bool> keep;
    filter.Filter(edges, &keep);
    EXPECT_EQ(keep, (std::vector<bool>{!marked_first, marked_first})) << marked_first;
  }
}

TEST(LeastInitialFilterTest, OtherLanguagesAndUnconfidentEdges) {
  LeastInitialFilter filter(kPinyin);
  // The confident plain edge sets the count; an equal unconfident edge is still kept by the
  // second pass, a worse one is not; another language is kept uncounted.
  const std::vector<TokenEdge> edges = {Edge(0, 2, false, true, 2), Edge(0, 2, false, false, 2),
                                        Edge(0, 2, true, false, 2),
                                        Edge(0, 2, true, true, 2, /*language=*/1)};
  std::vector<bool> keep;
  filter.Filter(edges, &keep);
  EXPECT_EQ(keep, (std::vector<bool>{true, true, false, true}));

  // An unconfident edge alone is chosen by the second pass.
  LeastInitialFilter fresh(kPinyin);
  const std::vector<TokenEdge> unsure = {Edge(0, 1, true, false, 1)};
  fresh.Filter(unsure, &keep);
  EXPECT_EQ(keep, (std::vector<bool>{true}));
}

TEST(LeastInitialTokenizeAdvisorTest, CountsGrowAndTruncate) {
  LeastInitialTokenizeAdvisor advisor;
  // Unknown vertices count one more than the vertex.
  EXPECT_EQ(advisor.CountAt(4), 5);
  EXPECT_EQ(advisor.CountAt(-3), -2);
  EXPECT_EQ(advisor.GetCost(kTokenDecoderBit21, 2, 4, 2), 0);
  EXPECT_TRUE(advisor.Update(0, 2, 4, 2));
  EXPECT_EQ(advisor.CountAt(4), 3);
  EXPECT_EQ(advisor.CountAt(3), 4);
  EXPECT_EQ(advisor.GetCost(kTokenDecoderBit21, 2, 4, 2), -2);
  // A worse way keeps the count.
  EXPECT_TRUE(advisor.Update(kTokenDecoderBit21, 2, 4, 2));
  EXPECT_EQ(advisor.CountAt(4), 3);
  advisor.Truncate(0);
  EXPECT_EQ(advisor.CountAt(0), 0);
  EXPECT_EQ(advisor.CountAt(4), 5);

  // The filter cuts both of its advisors.
  LeastInitialFilter filter(kPinyin);
  std::vector<bool> keep;
  const std::vector<TokenEdge> plain = {Edge(2, 4, false, true, 2)};
  filter.Filter(plain, &keep);
  filter.Truncate(0);
  const std::vector<TokenEdge> marked = {Edge(2, 4, true, true, 2)};
  filter.Filter(marked, &keep);
  EXPECT_EQ(keep, (std::vector<bool>{true}));
}

}  // namespace
}  // namespace i18n_input::engine::hmm
