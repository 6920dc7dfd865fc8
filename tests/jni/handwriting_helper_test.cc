#include "jni/handwriting_helper.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/log_sink.h"
#include "tests/jni/native/foreign_builders.h"
#include "tests/support/engine_fixtures.h"

namespace i18n_input::engine::hmm {
namespace {

using testing::FakeHandwritingLattice;
using testing::LatticeColumn;

constexpr int32_t kEnd = HmmEngineInterface::kDefaultVertex;

// Column 0 is the lattice's first vertex; 你 was written with strokes 0-2, 好 with 3-4, and 尔
// is the recognizer's second guess for the first character.
std::vector<LatticeColumn> NiHao(bool first_unchanged = false, bool second_unchanged = false) {
  return {{{}, first_unchanged},
          {{{"你", 0, {0, 1, 2}}, {"尔", 0, {0, 1}, -1.0f}}, second_unchanged},
          {{{"好", 1, {3, 4}}}, false}};
}

// The input texts of the composition's tokens, in order: what the segments were decoded from.
std::string ComposedInput(HmmEngineInterface& engine) {
  std::string input;
  for (int32_t s = 0; s < engine.GetSegmentCount(); ++s) {
    const Segment* segment = engine.GetSegment(s);
    for (int32_t t = 0; t < engine.GetSegmentTokenCount(segment); ++t) {
      input += engine.GetTokenString(engine.GetSegmentToken(segment, t));
    }
  }
  return input;
}

class HandwritingHelperTest : public ::testing::Test {
 protected:
  HandwritingHelperTest() : world_(testing::PinyinEngineWorld()), engine_(world_.CreateEngine()) {}

  Range Feed(const std::vector<LatticeColumn>& columns, Range range,
             std::vector<int32_t>* segmentation) {
    const FakeHandwritingLattice lattice(columns);
    return BulkInputHandwritingLattice(engine_.get(), lattice, range, segmentation);
  }

  testing::EngineWorld world_;
  std::unique_ptr<HmmEngineInterface> engine_;
};

TEST_F(HandwritingHelperTest, AddsTheColumnsAndMapsUnitsToStrokes) {
  std::vector<int32_t> segmentation;
  EXPECT_EQ(Feed(NiHao(), Range{0, kEnd}, &segmentation), (Range{0, 2}));
  EXPECT_EQ(ComposedInput(*engine_), "你好");
  EXPECT_EQ(segmentation, (std::vector<int32_t>{3, 5}));

  // Without a segmentation vector nothing is mapped.
  EXPECT_EQ(Feed(NiHao(), Range{0, kEnd}, nullptr), (Range{0, 2}));
}

TEST_F(HandwritingHelperTest, KeepsTheUnchangedColumnsAndReplacesTheRest) {
  ASSERT_EQ(Feed(NiHao(), Range{0, kEnd}, nullptr), (Range{0, 2}));
  // Column 1 unchanged: vertex 1 stays and column 2 is added again, now as 们.
  std::vector<LatticeColumn> rewritten = NiHao(true, true);
  rewritten[2].cells = {{"们", 1, {3}}};
  std::vector<int32_t> segmentation;
  EXPECT_EQ(Feed(rewritten, Range{0, kEnd}, &segmentation), (Range{0, 2}));
  EXPECT_EQ(ComposedInput(*engine_), "你们");
  EXPECT_EQ(segmentation, (std::vector<int32_t>{3, 4}));

  // A changed cell in column 1 with column 0 unchanged keeps nothing: the engine starts over.
  ASSERT_EQ(testing::TypeKeys(*engine_, "n"), 3);
  segmentation.clear();
  EXPECT_EQ(Feed(NiHao(true, false), Range{0, kEnd}, &segmentation), (Range{0, 2}));
  EXPECT_EQ(ComposedInput(*engine_), "你好");
  EXPECT_EQ(segmentation, (std::vector<int32_t>{3, 5}));
}

TEST_F(HandwritingHelperTest, AnUnchangedLatticeCutsTheInputBackToItsEnd) {
  ASSERT_EQ(testing::TypeKeys(*engine_, "ni"), 2);
  ASSERT_EQ(Feed(NiHao(), Range{kEnd, kEnd}, nullptr), (Range{2, 4}));
  ASSERT_EQ(testing::TypeKeys(*engine_, "hao"), 7);

  std::vector<LatticeColumn> same = NiHao(true, true);
  same[2].unchanged = true;
  std::vector<int32_t> segmentation;
  EXPECT_EQ(Feed(same, Range{2, kEnd}, &segmentation), (Range{2, 4}));
  EXPECT_EQ(engine_->GetDecodingRange(), (Range{0, 4}));
  EXPECT_TRUE(segmentation.empty());
}

TEST_F(HandwritingHelperTest, UnitsWithoutMatchingStrokesGiveNoSegmentation) {
  std::vector<LatticeColumn> broken = NiHao();
  broken[2].cells[0].strokes = {7, 8};  // does not continue after stroke 2
  std::vector<int32_t> segmentation;
  {
    ScopedLogCapture log;
    EXPECT_EQ(Feed(broken, Range{0, kEnd}, &segmentation), (Range{0, 2}));
    EXPECT_TRUE(log.Contains("Can't found meaningful stroke segmentation"));
  }
  EXPECT_TRUE(segmentation.empty());

  broken[2].cells[0].strokes = {};
  ScopedLogCapture log;
  EXPECT_EQ(Feed(broken, Range{0, kEnd}, &segmentation), (Range{0, 2}));
  EXPECT_TRUE(log.Contains("Can't found meaningful stroke segmentation"));
  EXPECT_TRUE(segmentation.empty());
}

TEST_F(HandwritingHelperTest, RefusesStartsAndCellsOutsideTheInput) {
  ASSERT_EQ(testing::TypeKeys(*engine_, "ni"), 2);
  std::vector<int32_t> segmentation;
  for (int32_t start : {-1, 3, kEnd - 1}) {
    ScopedLogCapture log;
    EXPECT_EQ(Feed(NiHao(), Range{start, kEnd}, &segmentation), kFailedRange) << start;
    EXPECT_EQ(log.messages().size(), 1u);
  }
  EXPECT_EQ(engine_->GetDecodingRange(), (Range{0, 2}));

  // A cell that starts after its column cannot be an input edge: decoding resumes over what
  // was added.
  std::vector<LatticeColumn> far = NiHao();
  far[2].cells[0].start = 5;
  EXPECT_EQ(Feed(far, Range{0, kEnd}, &segmentation), kFailedRange);
  EXPECT_EQ(engine_->GetDecodingRange(), (Range{0, 1}));
  EXPECT_EQ(ComposedInput(*engine_), "你");
  EXPECT_TRUE(segmentation.empty());
}

}  // namespace
}  // namespace i18n_input::engine::hmm
