// The engine's input operations and selections with arguments they must refuse, and the
// bookkeeping of outstanding state passes and of what points into the lattices.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "decoder/input/input_edge.h"
#include "decoder/input/range.h"
#include "engine/hmm_engine.h"
#include "engine/hmm_engine_interface.h"
#include "gtest/gtest.h"
#include "proto/decoder_setting.pb.h"
#include "tests/support/engine_fixtures.h"

namespace i18n_input::engine::hmm {
namespace {

using testing::CandidateStrings;
using testing::Composition;
using testing::EngineWorld;
using testing::PinyinEngineWorld;
using testing::Snapshot;
using testing::ToEnd;
using testing::TypeKeys;

constexpr int32_t kLast = HmmEngineInterface::kDefaultVertex;

EngineWorld PinyinWorldWith(const std::function<void(proto::DecoderSetting*)>& change) {
  EngineWorld world = PinyinEngineWorld();
  proto::DecoderSetting setting = world.decoder_setting();
  change(&setting);
  world.SetDecoderSetting(setting);
  return world;
}

TEST(HmmEngineInputTest, InputStopsAtTheMaximumVertex) {
  EngineWorld world =
      PinyinWorldWith([](proto::DecoderSetting* setting) { setting->set_max_input_vertices(3); });
  auto engine = world.CreateEngine();
  const ScoredInput key{"o", 0.0f};
  EXPECT_EQ(engine->Append({}, 0), -1);
  EXPECT_EQ(engine->GetDecodingRange(), (Range{0, 0}));
  EXPECT_EQ(engine->Append({&key, 1}, 0), 1);
  EXPECT_EQ(TypeKeys(*engine, "ih"), 3);
  EXPECT_EQ(engine->Append({&key, 1}, 0), -1);
  // An explicit edge may not pass the maximum either, but may end at the last vertex.
  EXPECT_EQ(engine->AddInputEdge(3, 4, key, 0), -1);
  EXPECT_EQ(engine->AddInputEdge(2, 3, key, 0), 3);
  const SourceTokenSequence sequence{{{"a", kAnyLanguage}}, 0.0f, 0.0f};
  EXPECT_EQ(engine->BulkInput({&sequence, 1}, ToEnd(kLast)), kFailedRange);
  EXPECT_EQ(engine->GetDecodingRange(), (Range{0, 3}));
}

TEST(HmmEngineInputTest, InvalidInputEdgesAreRefused) {
  EngineWorld world = PinyinEngineWorld();
  auto engine = world.CreateEngine();
  ASSERT_EQ(TypeKeys(*engine, "ni"), 2);
  const std::string before = Snapshot(*engine);
  const ScoredInput key{"h", 0.0f};
  for (const auto& [start, end] :
       std::vector<std::pair<int32_t, int32_t>>{{-1, 2}, {2, 2}, {2, 1}, {0, 4}, {3, 4}}) {
    EXPECT_EQ(engine->AddInputEdge(start, end, key, 0), -1) << start << "-" << end;
  }
  EXPECT_EQ(Snapshot(*engine), before);
  EXPECT_EQ(engine->AddInputEdge(2, 3, key, 0), 3);
}

TEST(HmmEngineInputTest, SeparatorPositions) {
  EngineWorld world = PinyinEngineWorld();
  auto engine = world.CreateEngine();
  EXPECT_EQ(engine->GetSeparator(0), 2);
  EXPECT_FALSE(engine->HasSeparator(0));
  ASSERT_EQ(TypeKeys(*engine, "nihao"), 5);
  EXPECT_TRUE(engine->AddSeparator(kLast));
  EXPECT_TRUE(engine->HasSeparator(5));
  EXPECT_EQ(engine->GetSeparator(kLast), 1);
  const std::string before = Snapshot(*engine);
  EXPECT_TRUE(engine->AddSeparator(5));
  EXPECT_EQ(Snapshot(*engine), before);
  // Positions outside the input: nothing is stored, and reading gives 0.
  for (const int32_t position : {-1, 6, 32766, -32768}) {
    EXPECT_FALSE(engine->SetSeparator(position, 1)) << position;
    EXPECT_FALSE(engine->HasSeparator(position)) << position;
    EXPECT_EQ(engine->GetSeparator(position), 0) << position;
  }
  EXPECT_TRUE(engine->RemoveSeparator(5));
  EXPECT_FALSE(engine->HasSeparator(5));
  // A stored value is the low byte, read back signed.
  EXPECT_TRUE(engine->SetSeparator(2, 0x1ff));
  EXPECT_EQ(engine->GetSeparator(2), -1);
}

// A separator set while decoding waits (suspended, or tokens only) is decoded once decoding
// runs: the result equals that of an engine that decoded at once.
TEST(HmmEngineInputTest, ASeparatorChangeWhileDecodingWaitsIsNotSkipped) {
  EngineWorld world = PinyinEngineWorld();
  auto reference = world.CreateEngine();
  TypeKeys(*reference, "nihaozhongguo");
  const std::string without_separator = Composition(*reference);
  ASSERT_TRUE(reference->AddSeparator(1));
  ASSERT_NE(Composition(*reference), without_separator);
  const std::string expected = Snapshot(*reference);

  auto suspended = world.CreateEngine();
  TypeKeys(*suspended, "nihaozhongguo");
  suspended->SuspendDecoding();
  ASSERT_TRUE(suspended->AddSeparator(1));
  EXPECT_EQ(suspended->GetSegmentCount(), 0);
  suspended->ResumeDecoding();
  EXPECT_EQ(Snapshot(*suspended), expected);

  EngineWorld token_only_world = PinyinWorldWith(
      [](proto::DecoderSetting* setting) { setting->set_token_decoding_only(true); });
  auto token_only = token_only_world.CreateEngine();
  TypeKeys(*token_only, "nihaozhongguo");
  ASSERT_TRUE(token_only->FillCandidateList(ToEnd(0)));
  ASSERT_EQ(Composition(*token_only), without_separator);
  ASSERT_TRUE(token_only->AddSeparator(1));
  EXPECT_EQ(token_only->GetSegmentCount(), 0);
  // The refused fill still runs the outstanding state pass.
  EXPECT_FALSE(token_only->FillCandidateList(ToEnd(0)));
  EXPECT_EQ(Snapshot(*token_only), expected);
}

TEST(HmmEngineInputTest, DeleteOnlyAtTheEnd) {
  EngineWorld world = PinyinEngineWorld();
  auto engine = world.CreateEngine();
  ASSERT_EQ(TypeKeys(*engine, "nihao"), 5);
  const std::string before = Snapshot(*engine);
  for (const Range range : {Range{0, 4}, Range{3, 2}, Range{-1, 5}, Range{0, 6}}) {
    EXPECT_FALSE(engine->Delete(range)) << range.start << "-" << range.end;
  }
  EXPECT_EQ(Snapshot(*engine), before);
  EXPECT_TRUE(engine->Delete(ToEnd(2)));
  EXPECT_EQ(engine->GetDecodingRange(), (Range{0, 2}));
  EXPECT_EQ(Composition(*engine), "你");
  EXPECT_TRUE(engine->Delete(Range{2, kLast}));
  EXPECT_EQ(engine->GetDecodingRange(), (Range{0, 2}));
}

// Every selection with an index or range it must refuse answers its failure value and leaves the
// engine as it was.
TEST(HmmEngineInputTest, SelectionsRefuseBadArguments) {
  EngineWorld world = PinyinEngineWorld();
  auto engine = world.CreateEngine();
  ASSERT_EQ(TypeKeys(*engine, "nihao"), 5);
  ASSERT_TRUE(engine->FillCandidateList(ToEnd(0)));
  ASSERT_TRUE(engine->FillTokenCandidateList(ToEnd(0)));
  const int32_t candidates = engine->GetCandidateCount();
  const int32_t tokens = engine->GetTokenCandidateCount();
  ASSERT_GT(candidates, 0);
  ASSERT_GT(tokens, 0);
  const std::string before = Snapshot(*engine);
  for (const int32_t index : {-1, candidates, 1 << 30}) {
    EXPECT_FALSE(engine->SelectCandidate(index)) << index;
    EXPECT_FALSE(engine->DeleteCandidate(index)) << index;
    EXPECT_FALSE(engine->HighlightCandidate(index)) << index;
  }
  for (const int32_t index : {-1, tokens}) EXPECT_FALSE(engine->SelectTokenCandidate(index));
  EXPECT_EQ(engine->SelectTokens({}), 0);
  const Token* none = nullptr;
  EXPECT_EQ(engine->SelectTokens({&none, 1}), 0);
  for (const Range range : {Range{-1, 5}, Range{4, 2}, Range{0, 9}}) {
    EXPECT_FALSE(engine->UnselectTokens(range));
    EXPECT_FALSE(engine->UnconvertSegments(range));
  }
  // Nothing is converted, so there is nothing to unconvert.
  EXPECT_FALSE(engine->UnconvertSegments(ToEnd(0)));
  EXPECT_FALSE(engine->UnselectTokens(ToEnd(0)));
  // An empty range is no change.
  EXPECT_TRUE(engine->UnconvertSegments(Range{2, 2}));
  EXPECT_TRUE(engine->UnselectTokens(Range{2, 2}));
  EXPECT_EQ(Snapshot(*engine), before);

  // A range must end at the last state vertex, and a candidate range start at the converted
  // end; both refusals may run the outstanding state pass and clear the candidate list.
  EXPECT_FALSE(engine->SelectRange(Range{0, 3}));
  EXPECT_FALSE(engine->FillCandidateList(Range{2, kLast}));
  EXPECT_EQ(engine->GetCandidateCount(), 0);
  EXPECT_FALSE(engine->FillCandidateList(Range{3, 3}));
  EXPECT_FALSE(engine->FillTokenCandidateList(Range{3, 3}));
  EXPECT_FALSE(engine->FillTokenCandidateList(Range{-1, kLast}));
  EXPECT_EQ(Composition(*engine), "你好");
}

// Once the state lattice is cut back behind what was selected or listed, nothing keeps pointing
// at the states that went: the candidates are gone and the converted range ends before the cut.
TEST(HmmEngineInputTest, ReDecodingDropsWhatPointedAtTheStatesItReplaced) {
  EngineWorld world = PinyinEngineWorld();
  auto engine = world.CreateEngine();
  ASSERT_EQ(TypeKeys(*engine, "nihaozhongguo"), 13);
  ASSERT_TRUE(engine->FillCandidateList(ToEnd(0)));
  const int32_t nihao = testing::FindCandidate(*engine, "你好");
  ASSERT_GE(nihao, 0);
  ASSERT_TRUE(engine->SelectCandidate(nihao));
  ASSERT_EQ(engine->GetConvertedSegmentsRange(), (Range{0, 5}));
  ASSERT_TRUE(engine->FillCandidateList(ToEnd(5)));
  ASSERT_GT(engine->GetCandidateCount(), 0);

  // The separator inside the converted word re-decodes the states from vertex 4 on.
  ASSERT_TRUE(engine->AddSeparator(3));
  EXPECT_EQ(engine->GetCandidateCount(), 0);
  EXPECT_LE(engine->GetConvertedSegmentsRange().end, 4);
  Snapshot(*engine);
}

TEST(HmmEngineInputTest, SuspendedInputIsDecodedOnceOnResume) {
  EngineWorld world = PinyinEngineWorld();
  auto reference = world.CreateEngine();
  TypeKeys(*reference, "nihaozhongguo");
  auto engine = world.CreateEngine();
  TypeKeys(*engine, "niha");
  engine->SuspendDecoding();
  EXPECT_TRUE(engine->GetHmmEngine()->suspended());
  TypeKeys(*engine, "ozhongguo");
  EXPECT_EQ(engine->GetSegmentCount(), 0);
  engine->ResumeDecoding();
  EXPECT_EQ(Snapshot(*engine), Snapshot(*reference));
  // A reset ends the suspension.
  engine->SuspendDecoding();
  engine->Reset();
  EXPECT_FALSE(engine->GetHmmEngine()->suspended());
}

TEST(HmmEngineInputTest, BulkInputOnlyAtTheEndOrOverTheOpenBulkInput) {
  EngineWorld world = PinyinEngineWorld();
  auto engine = world.CreateEngine();
  ASSERT_EQ(TypeKeys(*engine, "ni"), 2);
  const std::vector<SourceTokenSequence> hao = {{{{"hao", kAnyLanguage}}, 0.0f, 0.0f}};
  EXPECT_EQ(engine->BulkInput({}, ToEnd(kLast)), kFailedRange);
  const std::string before = Snapshot(*engine);
  for (const Range range : {Range{0, 0}, Range{0, 2}, Range{1, kLast}, Range{3, 3}}) {
    EXPECT_EQ(engine->BulkInput(hao, range), kFailedRange) << range.start << "-" << range.end;
  }
  EXPECT_EQ(Snapshot(*engine), before);
  const Range laid_out = engine->BulkInput(hao, ToEnd(kLast));
  ASSERT_NE(laid_out, kFailedRange);
  EXPECT_EQ(laid_out.start, 2);
  EXPECT_EQ(laid_out.end, engine->GetDecodingRange().end);
  // A second bulk input over the open one replaces it.
  const std::vector<SourceTokenSequence> men = {{{{"men", kAnyLanguage}}, 0.0f, 0.0f}};
  const Range replaced = engine->BulkInput(men, laid_out);
  EXPECT_EQ(replaced.start, 2);
  EXPECT_EQ(replaced.end, engine->GetDecodingRange().end);
}

// A list filled while decoding is suspended decodes the input held back (tokens too), so that
// nothing of it is lost when decoding resumes.
TEST(HmmEngineInputTest, AListFilledWhileSuspendedDecodesTheHeldBackInput) {
  EngineWorld world = PinyinEngineWorld();
  auto reference = world.CreateEngine();
  TypeKeys(*reference, "nihaozhongguo");
  ASSERT_TRUE(reference->FillCandidateList(ToEnd(0)));
  const std::string expected = Snapshot(*reference);

  auto engine = world.CreateEngine();
  TypeKeys(*engine, "nihao");
  engine->SuspendDecoding();
  TypeKeys(*engine, "zhongguo");
  ASSERT_TRUE(engine->FillCandidateList(ToEnd(0)));
  EXPECT_EQ(Snapshot(*engine), expected);
  engine->ResumeDecoding();
  EXPECT_EQ(Snapshot(*engine), expected);
}

TEST(HmmEngineInputTest, ADeleteWhileSuspendedKeepsTheHeldBackChangesForTheResume) {
  EngineWorld world = PinyinEngineWorld();
  auto reference = world.CreateEngine();
  TypeKeys(*reference, "nihaozhong");
  ASSERT_TRUE(reference->AddSeparator(3));
  auto engine = world.CreateEngine();
  TypeKeys(*engine, "nihaozhongguo");
  engine->SuspendDecoding();
  ASSERT_TRUE(engine->AddSeparator(3));
  ASSERT_TRUE(engine->Delete(ToEnd(10)));
  EXPECT_EQ(engine->GetSegmentCount(), 0);
  engine->ResumeDecoding();
  EXPECT_EQ(Snapshot(*engine), Snapshot(*reference));
}

// A selection made while a state pass is outstanding (tokens only) runs that pass first, so that
// the input held back is not marked decoded without its states.
TEST(HmmEngineInputTest, ASelectionWithTokensOnlyKeepsTheOutstandingStatePass) {
  auto select_nihao_then_list = [](HmmEngineInterface& engine) {
    EXPECT_TRUE(engine.SelectCandidate(testing::FindCandidate(engine, "你好")));
    EXPECT_TRUE(engine.FillCandidateList(ToEnd(5)));
    return CandidateStrings(engine);
  };
  EngineWorld world = PinyinEngineWorld();
  auto reference = world.CreateEngine();
  TypeKeys(*reference, "nihao");
  ASSERT_TRUE(reference->FillCandidateList(ToEnd(0)));
  TypeKeys(*reference, "zhongguo");
  const std::vector<std::string> expected = select_nihao_then_list(*reference);
  ASSERT_FALSE(expected.empty());

  EngineWorld token_only_world = PinyinWorldWith(
      [](proto::DecoderSetting* setting) { setting->set_token_decoding_only(true); });
  auto engine = token_only_world.CreateEngine();
  TypeKeys(*engine, "nihao");
  ASSERT_TRUE(engine->FillCandidateList(ToEnd(0)));
  TypeKeys(*engine, "zhongguo");
  EXPECT_EQ(select_nihao_then_list(*engine), expected);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
