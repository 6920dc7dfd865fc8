// Long seeded runs of every engine operation with valid and invalid arguments, mixed with random
// decoder settings, refreshes, user changes, learned words and withdrawals of data and settings.
// The engine must never crash, hang or leak, and after every step what it shows must hold
// together: the segments follow each other up to the last vertex, every index inside a list
// gives a record, and every index outside it gives the operation's default.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/log_sink.h"
#include "base/utf8.h"
#include "config/data_enrollment.h"
#include "decoder/input/input_edge.h"
#include "proto/data.pb.h"
#include "proto/setting.pb.h"
#include "storage/memory_chunk.h"
#include "tests/support/engine_fixtures.h"

namespace i18n_input::engine::hmm::testing {
namespace {

constexpr int32_t kEnd = HmmEngineInterface::kDefaultVertex;
// With a recovery check every 100 steps, each seed goes through 30 of them, and no damage can
// build up unnoticed for longer than that.
constexpr int kSteps = 3000;
constexpr int kStepsBetweenRecoveries = 100;

using Script = EngineScript;

std::vector<Script> Scripts() { return EngineScripts(); }

// Holds one world, one engine and one accessor, and takes every choice from a single generator, so
// a script and a seed repeat a run in the same build. Adding or removing a draw anywhere changes
// all the steps after it for every seed.
class RandomRun {
 public:
  RandomRun(const Script& script, uint32_t seed)
      : script_(script), world_(script.make()), random_(seed) {
    // The guest must exist before the first step, because a step may switch the engine to that
    // user.
    world_.AddUser("guest");
    enrolled_setting_ = world_.decoder_setting().SerializeAsString();
    engine_ = world_.CreateEngine();
    // The engine has just been created under the world's setting, so the enrolled and the applied
    // setting start out equal.
    applied_setting_ = world_.decoder_setting();
    accessor_ = world_.CreateAccessor();
  }

  void Step() {
    // The thresholds are cumulative percentages: 27 fails the first test and passes the second, so
    // Commit gets 26 to 28, or 3 in 100. A new operation must take its share from its neighbours.
    // Results of the calls are ignored here, as Check judges the state they leave.
    const int32_t choice = Uniform(0, 99);
    if (choice < 26) {
      Type();
    } else if (choice < 29) {
      Commit();
    } else if (choice < 32) {
      Predict();
    } else if (choice < 35) {
      Bulk();
    } else if (choice < 38) {
      engine_->AddInputEdge(Vertex(), Vertex(), {Key(), Score()}, Uniform(-1, 3));
    } else if (choice < 43) {
      Separators();
    } else if (choice < 49) {
      engine_->Delete(RandomRange());
    } else if (choice < 52) {
      engine_->SelectRange(RandomRange());
    } else if (choice < 62) {
      Candidates();
    } else if (choice < 69) {
      Tokens();
    } else if (choice < 72) {
      engine_->UnconvertSegments(RandomRange());
    } else if (choice < 76) {
      engine_->Reset();
    } else if (choice < 79) {
      if (Uniform(0, 1) == 0) {
        engine_->SuspendDecoding();
      } else {
        engine_->ResumeDecoding();
      }
    } else if (choice < 82) {
      ChangeSetting();
    } else if (choice < 85) {
      WithdrawOrRestoreData();
    } else if (choice < 88) {
      WithdrawOrRestoreSetting();
    } else if (choice < 91) {
      Refresh();
    } else if (choice < 93) {
      engine_->ResetUserId(Uniform(0, 1) == 0 ? "guest" : EngineWorld::kUser);
      // A change of user makes the engine read its settings again, so the copy held here has to
      // follow.
      FollowDecoderSetting();
    } else {
      Learn();
    }
  }

  // The read-outs of the engine hold together.
  void Check() {
    const Range decoding = engine_->GetDecodingRange();
    ASSERT_EQ(decoding.start, 0);
    ASSERT_GE(decoding.end, 0);
    CheckSegments(decoding.end);
    CheckCandidates(decoding.end);
    CheckTokenCandidates(decoding.end);
    for (int32_t i : {-1, engine_->GetPredictionCandidateCount()}) {
      EXPECT_EQ(engine_->GetPredictionCandidateString(i), "");
    }
    for (int32_t i = 0; i < engine_->GetPredictionCandidateCount(); ++i) {
      EXPECT_NE(engine_->GetPredictionCandidateString(i), "");
    }
    EXPECT_EQ(engine_->GetCandidateListBaseScore(), 0.0f);
    const Range converted = engine_->GetConvertedSegmentsRange();
    EXPECT_EQ(converted.start, 0);
    // The fixed part always begins at 0 and can't reach beyond the input, even after a deletion
    // that cuts into it.
    EXPECT_LE(converted.end, decoding.end);
    // Reads every handle the engine gives out.
    Snapshot(*engine_);
  }

 private:
  // Both bounds are included, and low must not exceed high. Callers that draw from a list which
  // may be empty have to test for that first, as Index and Tokens do.
  int32_t Uniform(int32_t low, int32_t high) {
    return std::uniform_int_distribution<int32_t>(low, high)(random_);
  }
  // Gives 0 to -4.0 in steps of a tenth; a draw of 25 becomes -2.5.
  float Score() { return -static_cast<float>(Uniform(0, 40)) / 10.0f; }
  std::string Key() {
    // About one key in 31 is empty, to see how the engine takes input without text.
    return Uniform(0, 30) == 0 ? "" : script_.keys[Uniform(0, script_.keys.size() - 1)];
  }
  // A vertex near the input, the default vertex, or far outside it.
  int32_t Vertex() {
    const int32_t last = engine_->GetDecodingRange().end;
    switch (Uniform(0, 9)) {
      case 0:
        return -1 - Uniform(0, 3);
      case 1:
        return kEnd;
      case 2:
        return 40000 + Uniform(0, 1000);
      default:
        // Seven draws in ten land here. With a last vertex of 5 they give 0 to 7, so even these
        // can fall one or two past the end.
        return Uniform(0, last + 2);
    }
  }
  // Mostly the ranges a keyboard asks for: from the converted end or a vertex of the input to
  // the default vertex.
  Range RandomRange() {
    switch (Uniform(0, 4)) {
      case 0:
      case 1:
        // A candidate list has to start where the converted part ends. Two draws in five use that
        // start, as otherwise most requests would be refused and little would get tested.
        return {engine_->GetConvertedSegmentsRange().end, kEnd};
      case 2:
        return {Uniform(0, engine_->GetDecodingRange().end), kEnd};
      default:
        // The two ends are drawn independently, so the range may be reversed, empty or outside the
        // input.
        return {Vertex(), Vertex()};
    }
  }
  // Half of the draws are out of range by design. For a count of 4 they give -1, 4, or 5 to 104,
  // and the other half gives 0 to 3. For an empty list the valid case gives 0, which is then out
  // of range as well.
  int32_t Index(int32_t count) {
    switch (Uniform(0, 5)) {
      case 0:
        return -1;
      case 1:
        return count;
      case 2:
        return count + Uniform(1, 100);
      default:
        return count == 0 ? 0 : Uniform(0, count - 1);
    }
  }

  void Type() {
    if (Uniform(0, 1) == 0) {
      // A word typed key by key, now and then over a fresh input.
      if (Uniform(0, 2) == 0) engine_->Delete({0, kEnd});
      TypeKeys(*engine_, script_.typed[Uniform(0, script_.typed.size() - 1)]);
      return;
    }
    // Up to three alternatives for one position, and sometimes none at all. One time in ten the
    // input type is drawn from -1 to 5 instead of being 0.
    std::vector<ScoredInput> alternatives(Uniform(0, 3));
    for (ScoredInput& input : alternatives) input = {Key(), Score()};
    engine_->Append(alternatives, Uniform(0, 9) == 0 ? Uniform(-1, 5) : 0);
  }

  void Commit() {
    const ScoredInput text{script_.words[Uniform(0, script_.words.size() - 1)], 0.0f};
    // The whole word goes in as a single input of the target token kind, so it is treated as
    // committed text and not as keys.
    engine_->Append({&text, 1}, static_cast<int32_t>(kTargetTokenInput));
  }

  // Committed words, a boundary now and then, and the predictions after them.
  void Predict() {
    if (Uniform(0, 1) == 0) engine_->Delete({0, kEnd});
    for (int32_t i = Uniform(1, 2); i > 0; --i) Commit();
    if (Uniform(0, 1) == 0) engine_->SetSeparator(kEnd, 2);
    engine_->FillPredictionCandidateList();
  }

  void Bulk() {
    std::vector<SourceTokenSequence> sequences(Uniform(0, 3));
    for (SourceTokenSequence& sequence : sequences) {
      // A sequence may have no tokens, just as the list itself may have no sequences; both are
      // inputs the engine has to accept or refuse cleanly.
      sequence.tokens.resize(Uniform(0, 3));
      for (SourceToken& token : sequence.tokens) {
        token.text = script_.words[Uniform(0, script_.words.size() - 1)];
        token.language = Uniform(0, 3) == 0 ? kAnyLanguage : world_.fixture().language;
      }
      sequence.score = Score();
      sequence.second_score = Score();
    }
    engine_->BulkInput(sequences, RandomRange());
  }

  void Separators() {
    const int32_t position = Vertex();
    switch (Uniform(0, 4)) {
      case 0:
        engine_->AddSeparator(position);
        break;
      case 1:
        engine_->RemoveSeparator(position);
        break;
      case 2:
        // The values run past what a byte holds, signed or unsigned, so out-of-range separators
        // are tried too.
        engine_->SetSeparator(position, Uniform(-200, 300));
        break;
      case 3:
        engine_->HasSeparator(position);
        break;
      default:
        engine_->GetSeparator(position);
    }
  }

  // A list filled and, once it is checked, acted on.
  void Candidates() {
    engine_->FillCandidateList(RandomRange());
    // One time in three the list is left filled with nothing done to it, so that later steps meet
    // a list made for an earlier state of the input.
    if (Uniform(0, 2) == 0) return;
    // The list is checked before it is acted on, since a selection empties it and the check after
    // the step would then see nothing.
    Check();
    const int32_t index = Index(engine_->GetCandidateCount());
    switch (Uniform(0, 3)) {
      case 0:
      case 1:
        engine_->SelectCandidate(index);
        break;
      case 2:
        engine_->HighlightCandidate(index);
        break;
      default:
        engine_->DeleteCandidate(index);
    }
  }

  void Tokens() {
    switch (Uniform(0, 2)) {
      case 0:
        engine_->FillTokenCandidateList(RandomRange());
        if (Uniform(0, 1) == 0) return;
        Check();
        engine_->SelectTokenCandidate(Index(engine_->GetTokenCandidateCount()));
        break;
      case 1: {
        // Tokens the composition shows, in order, from a random segment on.
        std::vector<const Token*> tokens;
        const int32_t segments = engine_->GetSegmentCount();
        // With three segments and a start of 1, the tokens of segments 1 and 2 are taken. Without
        // segments the loop doesn't run, and SelectTokens gets an empty list. Nothing changes the
        // engine between collecting the handles and using them.
        for (int32_t s = segments == 0 ? 0 : Uniform(0, segments - 1); s < segments; ++s) {
          const Segment* segment = engine_->GetSegment(s);
          for (int32_t t = 0; t < engine_->GetSegmentTokenCount(segment); ++t) {
            tokens.push_back(engine_->GetSegmentToken(segment, t));
          }
        }
        engine_->SelectTokens(tokens);
        break;
      }
      default:
        engine_->UnselectTokens(RandomRange());
    }
  }

  // The engine reads its settings only when it refreshes or changes user.
  void Refresh() {
    engine_->RefreshData();
    FollowDecoderSetting();
  }
  // The engine takes the enrolled decoder setting when it parses; a withdrawn one reads as
  // empty bytes, which parse as the defaults.
  void FollowDecoderSetting() {
    proto::DecoderSetting setting;
    // Bytes that don't parse leave the applied setting alone, as the engine then keeps the one it
    // has.
    if (setting.ParseFromString(enrolled_setting_)) applied_setting_ = setting;
  }
  // Changes the enrolled side only. The applied setting stays behind until the next refresh or
  // change of user.
  void EnrollDecoderSetting(const std::string& bytes) {
    enrolled_setting_ = bytes;
    world_.SetSetting(kDecoderSettingType, bytes);
  }

  void ChangeSetting() {
    if (Uniform(0, 9) == 0) {
      EnrollDecoderSetting("\xff\xff not a setting");
      return;
    }
    // Starts from the world's own setting and not from the last random one, so the repeated fields
    // added below don't pile up from step to step.
    proto::DecoderSetting setting = world_.decoder_setting();
    setting.set_apply_to_decoders(Uniform(0, 9) != 0);
    setting.set_token_decoding_only(Uniform(0, 9) == 0);
    // The small limits include 0, which leaves no room for any input. Otherwise 128 gives typed
    // words enough space to build up.
    setting.set_max_input_vertices(Uniform(0, 9) == 0 ? Uniform(0, 12) : 128);
    setting.set_least_initial_filtering(Uniform(0, 1) == 0);
    setting.set_admit_states_before_range(Uniform(0, 1) == 0);
    // Zero is drawn on purpose here, as it is for the state and candidate limits nearby, and the
    // completion limit even goes down to -1.
    setting.set_viterbi_nodes_per_vertex(Uniform(0, 5) == 0 ? 0 : Uniform(1, 6));
    setting.set_max_viterbi_states_per_vertex(Uniform(0, 20));
    setting.set_predict_without_separator(Uniform(0, 1) == 0);
    setting.set_composition_from_best_state(Uniform(0, 1) == 0);
    setting.set_composition_source(Uniform(0, 1) == 0
                                       ? proto::DecoderSetting::FOLLOW_FIRST_CANDIDATE
                                       : proto::DecoderSetting::FOLLOW_HIGHLIGHTED_CANDIDATE);
    setting.set_clamp_candidate_range(Uniform(0, 1) == 0);
    setting.set_duplicate_end_switch(Uniform(0, 1) == 0);
    setting.set_max_candidates(Uniform(0, 3) == 0 ? Uniform(0, 4) : 1024);
    setting.set_max_completion_candidates(Uniform(-1, 10));
    setting.set_viterbi_prune_margin(Uniform(0, 1) == 0 ? 0.0f : 5.0f);
    setting.set_single_source_ignores_compound_segments(Uniform(0, 1) == 0);
    if (Uniform(0, 3) == 0) {
      setting.mutable_token_decoder()->set_decoder_name(Uniform(0, 1) == 0 ? "BFSTokenDecoder"
                                                                           : "TokenDecoder");
    }
    if (Uniform(0, 3) == 0)
      setting.add_excluded_token_candidate_languages(world_.fixture().language);
    if (Uniform(0, 3) == 0) {
      proto::CandidateLimitByDataSource* limit = setting.add_candidate_limit();
      // A limit may name data that isn't enrolled, and the engine has to cope with a rule that
      // matches nothing.
      limit->set_data_id(Uniform(0, 1) == 0 ? world_.fixture().dictionary_id() : "nothing");
      limit->set_limit(Uniform(0, 3));
    }
    if (Uniform(0, 3) == 0) {
      proto::CandidateSeparatorRule* rule = setting.add_candidate_separator_rule();
      rule->set_input_type(world_.fixture().language);
      rule->set_separator(" ");
    }
    EnrollDecoderSetting(setting.SerializeAsString());
    // Half of the time the engine runs on with its old setting while a newer one is already
    // enrolled, which is a state a real change passes through.
    if (Uniform(0, 1) == 0) Refresh();
  }

  // Data withdrawn, replaced by bytes that don't load, or put back.
  void WithdrawOrRestoreData() {
    // The list is kept in a local variable because data_id refers to one of its elements.
    const std::vector<std::string> ids = world_.data_ids();
    const std::string& data_id = ids[Uniform(0, ids.size() - 1)];
    switch (Uniform(0, 3)) {
      case 0:
        world_.data_manager().RemoveData(data_id);
        break;
      case 1: {
        // Damaged bytes under a data type the item may have.
        static constexpr DataType kTypes[] = {
            proto::DataInfo::TOKEN_DICTIONARY, proto::DataInfo::STATIC_DICTIONARY,
            proto::DataInfo::ARRAY_BIGRAM_MODEL, proto::DataInfo::COMPOSED_NGRAM_MODEL,
            proto::DataInfo::TWIDDLER};
        MemoryChunk bytes;
        // The block is filled only when the resize succeeds. It holds 1 to 64 bytes, all of one
        // value.
        if (bytes.Resize(Uniform(1, 64)))
          std::memset(bytes.mutable_data(), Uniform(0, 255), bytes.size());
        world_.data_manager().AddData(
            data_id, DataEnrollment(kTypes[Uniform(0, std::size(kTypes) - 1)], bytes));
        break;
      }
      default:
        // Two cases in four end up here, so that the engine isn't left without its data for most
        // of the run.
        world_.EnrollData();
    }
    if (Uniform(0, 1) == 0) Refresh();
  }

  void WithdrawOrRestoreSetting() {
    SettingType type = Uniform(kFirstSchemeSettingType, kLastSchemeSettingType);
    // Stays empty when the setting is removed. That is the value enrolled_setting_ has to take for
    // a withdrawn decoder setting.
    std::string bytes;
    switch (Uniform(0, 5)) {
      case 0:
        world_.setting_manager().RemoveSetting(EngineWorld::kOwner, kDefaultUserId, type);
        break;
      case 1:
        bytes = "\x0a\x05garbage";
        world_.SetSetting(type, bytes);
        break;
      case 2: {
        // An id that is not enrolled, or one of another kind of data.
        proto::DataIdList ids;
        ids.add_data_id(Uniform(0, 1) == 0 ? "unknown_id" : world_.fixture().dictionary_id());
        bytes = ids.SerializeAsString();
        world_.SetSetting(type, bytes);
        break;
      }
      default:
        RestoreSettings();
        // RestoreSettings has already set enrolled_setting_. Clearing the type keeps the line
        // after the switch from overwriting it with empty bytes.
        type = kNoSettingType;
    }
    if (type == kDecoderSettingType) enrolled_setting_ = bytes;
    if (Uniform(0, 1) == 0) Refresh();
  }

  // Puts back the settings the world started with.
  void RestoreSettings() {
    // Every type is removed first, because a random step may have enrolled bytes under one that is
    // not set again below, and these would otherwise remain.
    for (SettingType type = kFirstSchemeSettingType; type <= kLastSchemeSettingType; ++type) {
      world_.setting_manager().RemoveSetting(EngineWorld::kOwner, kDefaultUserId, type);
    }
    world_.SetDataIds(kTokenDictionaryIdsSettingType, {world_.fixture().token_dictionary_id()});
    // The pinyin world is set up without a corrector dictionary, so restoring one would give it
    // something it never had.
    if (world_.fixture().name != "pinyin") {
      world_.SetDataIds(kCorrectorTokenDictionaryIdsSettingType, {world_.corrector_tokens_id()});
    }
    world_.SetDataIds(kLanguageModelIdsSettingType, {world_.fixture().language_model_id()});
    world_.SetDataIds(kPredictionLanguageModelIdsSettingType, {world_.next_word_model_id()});
    proto::MutableDictionaryAccessorSetting accessor;
    // The order has to agree with how the fixture keys its words, or learned words would be looked
    // up by their tokens in the wrong direction.
    accessor.set_forward_token_order(world_.fixture().key_order == WordKeyOrder::kLastTokenFirst);
    world_.SetSetting(kMutableDictionaryAccessorSettingType, accessor.SerializeAsString());
    world_.AddUser(EngineWorld::kUser);
    world_.AddUser("guest");
    enrolled_setting_ = world_.decoder_setting().SerializeAsString();
    world_.SetSetting(kDecoderSettingType, enrolled_setting_);
  }

 public:
  // Once the world is put back as it started, the engine reads as a fresh one.
  void ExpectRecovered() {
    world_.EnrollData();
    RestoreSettings();
    engine_->ResetUserId(EngineWorld::kUser);
    FollowDecoderSetting();
    accessor_->RefreshData();
    // Made from the same world, so both engines see the words learned so far. Those are not taken
    // back, and the comparison holds in spite of them.
    const auto fresh = world_.CreateEngine();
    ASSERT_EQ(Snapshot(*engine_), Snapshot(*fresh));
    for (const std::string& typed : script_.typed) {
      // The input isn't cleared between words, so both engines are compared over an ever longer
      // input and not just on single words.
      TypeKeys(*engine_, typed);
      TypeKeys(*fresh, typed);
      ASSERT_EQ(Snapshot(*engine_), Snapshot(*fresh)) << typed;
      // The two results only have to agree. Whether a list can be filled depends on the script.
      EXPECT_EQ(engine_->FillCandidateList({0, kEnd}), fresh->FillCandidateList({0, kEnd}));
      EXPECT_EQ(engine_->FillTokenCandidateList({0, kEnd}),
                fresh->FillTokenCandidateList({0, kEnd}));
      ASSERT_EQ(Snapshot(*engine_), Snapshot(*fresh)) << typed;
    }
    // And it converts what is typed.
    engine_->Reset();
    // Needed because the comparisons above would also pass if both engines converted nothing.
    EXPECT_GT(TypeKeys(*engine_, script_.typed[0]), 0);
    EXPECT_NE(Composition(*engine_), "") << Snapshot(*engine_);
  }

 private:
  void Learn() {
    // One index serves words and word_tokens, so the two lists of a script must run in parallel.
    // The count drawn below can be -1 or 0, besides ordinary ones.
    const size_t word = Uniform(0, script_.words.size() - 1);
    switch (Uniform(0, 2)) {
      case 0:
        accessor_->InsertOrUpdate(script_.word_tokens[word], script_.words[word], Uniform(-1, 50),
                                  true);
        break;
      case 1:
        accessor_->RemoveByValue(script_.words[word]);
        break;
      default:
        accessor_->RefreshData();
    }
  }

  void CheckSegments(int32_t last) {
    const int32_t count = engine_->GetSegmentCount();
    EXPECT_EQ(engine_->GetSegment(-1), nullptr);
    EXPECT_EQ(engine_->GetSegment(count), nullptr);
    // The value -1 means there is no earlier segment. After that each segment must start where the
    // one before ended, as with 0 to 5 followed by 5 to 16.
    int32_t end = -1;
    for (int32_t i = 0; i < count; ++i) {
      const Segment* segment = engine_->GetSegment(i);
      ASSERT_NE(segment, nullptr);
      const Range range = engine_->GetSegmentRange(segment);
      EXPECT_LE(range.start, range.end);
      EXPECT_LE(range.end, last);
      if (end >= 0) {
        EXPECT_EQ(range.start, end) << Snapshot(*engine_);
      }
      end = range.end;
      const int32_t tokens = engine_->GetSegmentTokenCount(segment);
      EXPECT_EQ(engine_->GetSegmentToken(segment, -1), nullptr);
      EXPECT_EQ(engine_->GetSegmentToken(segment, tokens), nullptr);
      for (int32_t t = 0; t < tokens; ++t) {
        const Token* token = engine_->GetSegmentToken(segment, t);
        ASSERT_NE(token, nullptr);
        const int32_t units = engine_->GetTokenInputUnitCount(token);
        EXPECT_EQ(engine_->GetTokenInputUnit(token, -1), nullptr);
        EXPECT_EQ(engine_->GetTokenInputUnit(token, units), nullptr);
        for (int32_t u = 0; u < units; ++u)
          EXPECT_NE(engine_->GetTokenInputUnit(token, u), nullptr);
      }
    }
    // The composition covers the whole input, unless it is the single best state alone.
    const bool best_state_alone = applied_setting_.composition_from_best_state() && count == 1 &&
                                  engine_->IsSegmentConvertible(engine_->GetSegment(0));
    if (count > 0 && !best_state_alone) {
      EXPECT_EQ(engine_->GetSegmentRange(engine_->GetSegment(0)).start, 0) << Snapshot(*engine_);
      EXPECT_EQ(end, last) << Snapshot(*engine_);
    }
  }

  void CheckCandidates(int32_t last) {
    const int32_t count = engine_->GetCandidateCount();
    // Tries the index below the list, the first one past it and one further out. With an empty
    // list, 0 is covered too, as the count.
    for (int32_t i : {-1, count, count + 7}) {
      EXPECT_EQ(engine_->GetCandidateString(i), "");
      EXPECT_EQ(engine_->GetCandidateRange(i), kFailedRange);
      EXPECT_EQ(engine_->GetCandidateType(i), 0);
      EXPECT_FALSE(engine_->IsCandidateDuplicated(i));
      EXPECT_EQ(engine_->GetCandidateSegmentCount(i), 0);
      EXPECT_EQ(engine_->GetCandidateSegment(i, 0), nullptr);
      EXPECT_EQ(engine_->GetCandidateTokenCount(i), 0);
      EXPECT_EQ(engine_->GetCandidateToken(i, 0), nullptr);
      EXPECT_EQ(engine_->GetCandidatePrimaryDataSource(i), -1);
      EXPECT_FALSE(engine_->IsCandidateFromSingleDataSource(i));
      EXPECT_EQ(engine_->GetCandidateRankingScore(i), 0.0f);
      EXPECT_EQ(engine_->GetCandidateEdgeScore(i), 0.0f);
      EXPECT_EQ(engine_->GetCandidateChannelScore(i), 0.0f);
      // Calls that would change the engine are included because a bad index must be refused
      // without effect; otherwise checking would itself alter the run.
      EXPECT_FALSE(engine_->SelectCandidate(i));
      EXPECT_FALSE(engine_->HighlightCandidate(i));
      EXPECT_FALSE(engine_->DeleteCandidate(i));
    }
    if (count > 0) {
      // A filled list always has a highlighted entry, and it must lie inside the list.
      const int32_t highlighted = engine_->GetHighlightedCandidate();
      EXPECT_GE(highlighted, 0);
      EXPECT_LT(highlighted, count);
    }
    for (int32_t i = 0; i < count; ++i) {
      const Range range = engine_->GetCandidateRange(i);
      EXPECT_GE(range.start, 0);
      EXPECT_LE(range.start, range.end);
      EXPECT_LE(range.end, last);
      const int32_t segments = engine_->GetCandidateSegmentCount(i);
      EXPECT_EQ(engine_->GetCandidateSegment(i, -1), nullptr);
      EXPECT_EQ(engine_->GetCandidateSegment(i, segments), nullptr);
      for (int32_t s = 0; s < segments; ++s) EXPECT_NE(engine_->GetCandidateSegment(i, s), nullptr);
      const int32_t tokens = engine_->GetCandidateTokenCount(i);
      EXPECT_EQ(engine_->GetCandidateToken(i, tokens), nullptr);
      for (int32_t t = 0; t < tokens; ++t) EXPECT_NE(engine_->GetCandidateToken(i, t), nullptr);
    }
  }

  void CheckTokenCandidates(int32_t last) {
    const int32_t count = engine_->GetTokenCandidateCount();
    for (int32_t i : {-1, count}) {
      EXPECT_EQ(engine_->GetTokenCandidateString(i), "");
      EXPECT_EQ(engine_->GetTokenCandidateRange(i), kFailedRange);
      EXPECT_FALSE(engine_->SelectTokenCandidate(i));
    }
    for (int32_t i = 0; i < count; ++i) {
      const Range range = engine_->GetTokenCandidateRange(i);
      EXPECT_GE(range.start, 0);
      // Stricter than for candidates above: a token candidate must cover at least one vertex, so
      // an empty range is an error here.
      EXPECT_LT(range.start, range.end);
      EXPECT_LE(range.end, last);
    }
  }

  // Only a reference, so the script passed in has to outlive the run.
  const Script& script_;
  // Declared before the engine and the accessor, which are made from it, so both are destroyed
  // before the world is.
  EngineWorld world_;
  std::mt19937 random_;
  std::unique_ptr<HmmEngineInterface> engine_;
  std::unique_ptr<MutableDictionaryAccessorInterface> accessor_;
  // The decoder setting last enrolled (empty when withdrawn), and the one the engine holds.
  std::string enrolled_setting_;
  proto::DecoderSetting applied_setting_;
};

// The parameter is an index into the list of scripts.
class EngineRandomTest : public ::testing::TestWithParam<size_t> {};

TEST_P(EngineRandomTest, EveryOperationKeepsTheEngineConsistent) {
  const std::vector<Script> scripts = Scripts();
  const Script& script = scripts[GetParam()];
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    const ScopedLogCapture quiet;  // refused arguments are logged
    // Each seed gets a world and an engine of its own, so a failing seed can be run alone with the
    // same outcome.
    RandomRun run(script, seed);
    for (int step = 1; step <= kSteps; ++step) {
      run.Step();
      run.Check();
      if (step % kStepsBetweenRecoveries == 0) run.ExpectRecovered();
      // Stops at the first step that fails, as every later step would probably report the same
      // damage again. FAIL leaves the test body, so the remaining seeds are skipped.
      if (::testing::Test::HasFailure()) {
        FAIL() << script.name << " seed " << seed << " step " << step;
      }
    }
  }
}

// The values must be valid indexes into the list from Scripts, since the lookup isn't checked. A
// script added there is not run until its index is added here.
INSTANTIATE_TEST_SUITE_P(Scripts, EngineRandomTest, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           // GoogleTest makes this part of the test's name, so script names must
                           // be unique and consist of letters, digits and underscores.
                           return Scripts()[info.param].name;
                         });

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
