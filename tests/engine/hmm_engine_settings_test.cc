// The engine's binding to settings and data: what an engine without a complete decoder setting
// does, how each setting is parsed, and refreshes with data missing, withdrawn or replaced.
#include <memory>
#include <string>
#include <vector>

#include "base/log_sink.h"
#include "config/setting_type.h"
#include "decoder/input/input_edge.h"
#include "decoder/input/range.h"
#include "engine/hmm_engine.h"
#include "engine/hmm_engine_factory.h"
#include "gtest/gtest.h"
#include "proto/decoder_setting.pb.h"
#include "tests/support/engine_fixtures.h"

namespace i18n_input::engine::hmm {
namespace {

using testing::Composition;
using testing::EngineWorld;
using testing::PinyinEngineWorld;
using testing::Snapshot;
using testing::ToEnd;
using testing::TypeKeys;

constexpr char kNotInitialized[] =
    "Engine not initialized. Check whether decoder settings are specified completely.";

int CountMessages(const ScopedLogCapture& log, const std::string& text) {
  int count = 0;
  for (const std::string& message : log.messages()) count += message == text ? 1 : 0;
  return count;
}

// Every operation that needs a decoding component answers its failure value.
void ExpectRefusesInput(HmmEngineInterface& engine) {
  const ScoredInput key{"n", 0.0f};
  const SourceTokenSequence sequence{{{"ni", kAnyLanguage}}, 0.0f, 0.0f};
  EXPECT_EQ(engine.Append({&key, 1}, 0), -1);
  EXPECT_EQ(engine.AddInputEdge(0, 1, key, 0), -1);
  EXPECT_EQ(engine.BulkInput({&sequence, 1}, ToEnd(0)), kFailedRange);
  EXPECT_FALSE(engine.AddSeparator(0));
  EXPECT_FALSE(engine.Delete(ToEnd(0)));
  EXPECT_FALSE(engine.SelectRange(ToEnd(0)));
  EXPECT_FALSE(engine.FillCandidateList(ToEnd(0)));
  EXPECT_FALSE(engine.FillTokenCandidateList(ToEnd(0)));
  EXPECT_FALSE(engine.FillPredictionCandidateList());
  EXPECT_FALSE(engine.UnconvertSegments(ToEnd(0)));
  EXPECT_FALSE(engine.UnselectTokens(ToEnd(0)));
  EXPECT_EQ(engine.GetSegmentCount(), 0);
  EXPECT_EQ(engine.GetCandidateCount(), 0);
  EXPECT_EQ(engine.GetConvertedSegmentsRange(), kFailedRange);
  engine.ResumeDecoding();
  engine.Reset();
  // The separator table and the decoding range answer as usual.
  EXPECT_EQ(engine.GetSeparator(0), 2);
  EXPECT_FALSE(engine.HasSeparator(0));
  EXPECT_EQ(engine.GetDecodingRange(), (Range{0, 0}));
  EXPECT_EQ(engine.GetCandidateListBaseScore(), 0.0f);
}

TEST(HmmEngineSettingsTest, WithoutDecoderSettingTheEngineLogsOnceAndRefusesInput) {
  HmmEngineFactory factory;
  ScopedLogCapture log;
  std::unique_ptr<HmmEngineInterface> engine = factory.CreateEngine("owner", "user");
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(CountMessages(log, kNotInitialized), 1);
  EXPECT_EQ(engine->GetHmmEngine(), engine.get());
  EXPECT_FALSE(engine->GetHmmEngine()->initialized());
  ExpectRefusesInput(*engine);
  EXPECT_LT(engine->GetDataSourceIndex("anything"), 0);
}

TEST(HmmEngineSettingsTest, AnIncompleteSettingBuildsDecodersAndACompleteOneInitialises) {
  EngineWorld world = PinyinEngineWorld();
  proto::DecoderSetting incomplete = world.decoder_setting();
  incomplete.set_apply_to_decoders(false);
  world.SetDecoderSetting(incomplete);
  auto engine = world.CreateEngine();
  ExpectRefusesInput(*engine);

  proto::DecoderSetting complete = incomplete;
  complete.set_apply_to_decoders(true);
  world.SetDecoderSetting(complete);
  engine->RefreshData();
  EXPECT_TRUE(engine->GetHmmEngine()->initialized());
  EXPECT_EQ(TypeKeys(*engine, "nihao"), 5);
  EXPECT_EQ(Composition(*engine), "你好");
}

TEST(HmmEngineSettingsTest, AnUnknownTokenDecoderLeavesTheEngineNotInitialised) {
  EngineWorld world = PinyinEngineWorld();
  proto::DecoderSetting setting = world.decoder_setting();
  setting.mutable_token_decoder()->set_decoder_name("NoSuchTokenDecoder");
  world.SetDecoderSetting(setting);
  ScopedLogCapture log;
  auto engine = world.CreateEngine();
  EXPECT_TRUE(log.Contains("NoSuchTokenDecoder"));
  EXPECT_EQ(CountMessages(log, kNotInitialized), 1);
  ExpectRefusesInput(*engine);

  // The alias of a registered decoder works once the setting names it.
  setting.mutable_token_decoder()->set_decoder_name("TokenDecoder");
  world.SetDecoderSetting(setting);
  engine->RefreshData();
  EXPECT_EQ(TypeKeys(*engine, "nihao"), 5);
  EXPECT_EQ(Composition(*engine), "你好");
}

TEST(HmmEngineSettingsTest, UnparsableSettingsAreLoggedAndLeaveWhatWasApplied) {
  EngineWorld world = PinyinEngineWorld();
  auto engine = world.CreateEngine();
  ASSERT_EQ(TypeKeys(*engine, "ni"), 2);
  const std::string garbage = "\xff\xff\xff";
  world.SetSetting(kDecoderSettingType, garbage);
  world.SetSetting(kLanguageModelIdsSettingType, garbage);
  world.SetSetting(kPredictionLanguageModelIdsSettingType, garbage);
  world.SetSetting(kTwiddlerIdsSettingType, garbage);
  ScopedLogCapture log;
  engine->RefreshData();
  for (const char* message :
       {"Parse decoder setting failed.", "Parsing language model setting failed.",
        "Parsing prediction language model setting failed.", "Parsing twiddler setting failed."}) {
    EXPECT_TRUE(log.Contains(message)) << message;
  }
  // The previous decoder setting still holds; the language model is gone, so the words come
  // from the dictionary alone.
  EXPECT_EQ(engine->GetHmmEngine()->decoder_setting().max_input_vertices(), 128);
  EXPECT_EQ(TypeKeys(*engine, "nihao"), 5);
  EXPECT_EQ(Composition(*engine), "你好");
}

TEST(HmmEngineSettingsTest, ATwiddlerSettingWithoutDecoderSettingIsKeptForLater) {
  EngineWorld world = PinyinEngineWorld();
  world.SetDataIds(kTwiddlerIdsSettingType, {"no_such_twiddler"});
  world.setting_manager().RemoveSetting(EngineWorld::kOwner, kDefaultUserId, kDecoderSettingType);
  auto engine = world.CreateEngine();
  ExpectRefusesInput(*engine);
  world.SetDecoderSetting(world.decoder_setting());
  engine->RefreshData();
  EXPECT_EQ(TypeKeys(*engine, "nihao"), 5);
  ASSERT_TRUE(engine->FillCandidateList(ToEnd(0)));
  EXPECT_GT(engine->GetCandidateCount(), 0);
}

// Every data item may be replaced (enrolled again under its id) or withdrawn at a refresh: a
// replaced item is fetched again and the engine shows exactly what it showed before; without an
// item the engine goes on with what it still has.
TEST(HmmEngineSettingsTest, DataItemsMayBeReplacedOrWithdrawnAtARefresh) {
  EngineWorld world = PinyinEngineWorld();
  auto engine = world.CreateEngine();
  auto type = [&] {
    engine->Reset();
    TypeKeys(*engine, "nihaozhongguo");
    engine->FillCandidateList(ToEnd(0));
    engine->FillTokenCandidateList(ToEnd(0));
    return Snapshot(*engine);
  };
  const std::string before = type();
  ASSERT_EQ(Composition(*engine), "你好中国");
  // Replaced while the engine holds input and candidates.
  world.EnrollData();
  world.AddUser(EngineWorld::kUser);
  engine->RefreshData();
  EXPECT_EQ(engine->GetDecodingRange(), (Range{0, 0}));
  EXPECT_EQ(type(), before);

  std::vector<std::string> ids = world.data_ids();
  ids.push_back(world.user_dictionary_id());
  for (const std::string& id : ids) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(world.data_manager().RemoveData(id));
    engine->RefreshData();
    type();
  }
  // With nothing left, the input stays as typed.
  EXPECT_EQ(engine->GetSegmentCount(), 1);
  EXPECT_FALSE(engine->IsSegmentConvertible(engine->GetSegment(0)));
}

// Settings of each kind may go missing at a refresh; the engine keeps working without them.
TEST(HmmEngineSettingsTest, SettingsMayGoMissingAtARefresh) {
  EngineWorld world = PinyinEngineWorld();
  auto engine = world.CreateEngine();
  auto remove = [&](SettingType type) {
    world.setting_manager().RemoveSetting(EngineWorld::kOwner, kDefaultUserId, type);
    world.setting_manager().RemoveSetting(EngineWorld::kOwner, EngineWorld::kUser, type);
    engine->RefreshData();
  };
  for (const SettingType type :
       {kTokenDictionaryIdsSettingType, kCorrectorTokenDictionaryIdsSettingType,
        kTokenExpanderIdsSettingType, kLanguageModelIdsSettingType,
        kPredictionLanguageModelIdsSettingType, kDictionaryDataSettingType,
        kCompletionDictionaryDataSettingType}) {
    SCOPED_TRACE(type);
    remove(type);
    EXPECT_EQ(TypeKeys(*engine, "nihao"), 5);
    engine->FillCandidateList(ToEnd(0));
    engine->FillPredictionCandidateList();
    Snapshot(*engine);
  }
  // Without token dictionaries no token forms: the composition is the bare input.
  ASSERT_EQ(engine->GetSegmentCount(), 1);
  EXPECT_FALSE(engine->IsSegmentConvertible(engine->GetSegment(0)));
  EXPECT_EQ(engine->GetSegmentRange(engine->GetSegment(0)), (Range{0, 5}));

  // A missing decoder setting reads as an empty one: no vertex may be added any more.
  remove(kDecoderSettingType);
  EXPECT_EQ(TypeKeys(*engine, "n"), -1);
}

TEST(HmmEngineSettingsTest, WithoutViterbiSearchNoLanguageModelIsFetched) {
  EngineWorld world = PinyinEngineWorld();
  proto::DecoderSetting setting = world.decoder_setting();
  setting.set_viterbi_nodes_per_vertex(0);
  world.SetDecoderSetting(setting);
  world.SetDataIds(kLanguageModelIdsSettingType, {"no_such_model"});
  ScopedLogCapture log;
  auto engine = world.CreateEngine();
  EXPECT_FALSE(log.Contains("no_such_model"));
  EXPECT_EQ(TypeKeys(*engine, "nihao"), 5);
  EXPECT_EQ(Composition(*engine), "你好");

  // With a search, the refresh asks the data manager for the model it names.
  setting.set_viterbi_nodes_per_vertex(5);
  world.SetDecoderSetting(setting);
  engine->RefreshData();
  EXPECT_TRUE(log.Contains("no_such_model"));
}

TEST(HmmEngineSettingsTest, AUserChangeReadsTheOtherUsersSettings) {
  EngineWorld world = PinyinEngineWorld();
  world.AddUser("other");
  proto::DecoderSetting small = world.decoder_setting();
  small.set_max_input_vertices(2);
  world.SetSetting(kDecoderSettingType, small.SerializeAsString(), "other");
  auto engine = world.CreateEngine();
  EXPECT_EQ(TypeKeys(*engine, "nihao"), 5);
  engine->ResetUserId("other");
  EXPECT_EQ(engine->GetDecodingRange(), (Range{0, 0}));
  EXPECT_EQ(TypeKeys(*engine, "nihao"), -1);
  EXPECT_EQ(engine->GetDecodingRange(), (Range{0, 2}));
  engine->ResetUserId(EngineWorld::kUser);
  EXPECT_EQ(TypeKeys(*engine, "nihao"), 5);
  EXPECT_EQ(Composition(*engine), "你好");
}

}  // namespace
}  // namespace i18n_input::engine::hmm
