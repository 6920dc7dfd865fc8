// Drives engines and a dictionary accessor of one client through a sequence of calls chosen by
// the input, over the data of one script of the test fixtures and settings that the input gives
// (serialized messages of the setting types, mutated). Layout in engine_fuzzer_input.h.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/log_sink.h"
#include "config/data_enrollment.h"
#include "config/setting_manager_interface.h"
#include "config/setting_type.h"
#include "decoder/input/input_edge.h"
#include "decoder/input/range.h"
#include "engine/hmm_engine_interface.h"
#include "fuzz/engine_fuzzer_input.h"
#include "fuzz/fuzz_input.h"
#include "proto/data.pb.h"
#include "storage/memory_chunk.h"
#include "storage/persister.h"
#include "tests/support/engine_fixtures.h"
#include "user/accessor_interface.h"

namespace i18n_input::engine::fuzz {
namespace {

using hmm::HmmEngineInterface;
using hmm::MutableDictionaryAccessorInterface;
using hmm::Range;
using hmm::testing::EngineWorld;

// Calls after which an input ends, whatever is left of it.
constexpr int kMaxCalls = 256;
// Candidates read after each fill.
constexpr int32_t kCandidatesRead = 16;
// The dictionary of this user is added by RunEngineFuzzer before the engine exists, so switching
// to it can find data.
constexpr char kSecondUser[] = "second_user";

// The caller reduces the script number modulo kScriptCount; whatever is not Pinyin or Latin gets
// the Korean world.
EngineWorld MakeWorld(int script) {
  switch (script) {
    case kPinyinScript:
      return hmm::testing::PinyinEngineWorld();
    case kLatinScript:
      return hmm::testing::LatinEngineWorld();
    default:
      return hmm::testing::KoreanEngineWorld();
  }
}

// Folds any byte onto the known users, so a mutated byte still names one of them.
std::string UserOf(uint8_t index) {
  switch (index % kUserCount) {
    case 0:
      return hmm::kDefaultUserId;
    case 1:
      return EngineWorld::kUser;
    default:
      return kSecondUser;
  }
}

// Interprets the rest of the input as calls on one engine and one accessor. EnrollSetting may be
// called before Run, since it needs only the world; the other operations need the engine or
// accessor that Run creates. The input and the world are held by reference and must outlive this
// object.
class EngineRun {
 public:
  EngineRun(FuzzInput* in, int script, EngineWorld* world)
      : in_(*in), script_(script), world_(*world) {}

  // Enrols one setting record of the input.
  void EnrollSetting() {
    // Both ends of the range can be reached because of the + 1: if the types ran from 10 to 14,
    // the byte modulo 5 would give offsets 0 to 4.
    const hmm::SettingType type =
        hmm::kFirstSchemeSettingType +
        in_.Byte() % (hmm::kLastSchemeSettingType - hmm::kFirstSchemeSettingType + 1);
    const std::string user = UserOf(in_.Byte());
    // Two bytes, so up to 65535. A length greater than what is left does no harm, as the loop
    // below also stops at the end of the input.
    const uint32_t length = in_.Byte() | uint32_t{in_.Byte()} << 8;
    std::string value;
    while (value.size() < length && !in_.empty()) value.push_back(static_cast<char>(in_.Byte()));
    // The bytes are enrolled as they are, whether or not they parse as a message of that type.
    world_.setting_manager().EnrollSetting(EngineWorld::kOwner, user, type, value);
  }

  void Run() {
    // Created after the leading setting records have been enrolled, so those settings are there
    // from the start.
    engine_ = world_.CreateEngine();
    accessor_ = world_.CreateAccessor();
    // Without both objects there is nothing to drive, so the run ends before any call.
    if (engine_ == nullptr || accessor_ == nullptr) return;
    // Every round uses up at least the byte that selects the call, so a short input ends the loop
    // before the limit does.
    for (int calls = 0; calls < kMaxCalls && !in_.empty(); ++calls) {
      Call(static_cast<EngineCall>(in_.Byte() % static_cast<uint8_t>(EngineCall::kCallCount)));
    }
    // What a client does last: read everything once more, close the engine, persist.
    ReadComposition();
    // The engine goes first while the accessor lives on, so persisting has to work without it.
    engine_.reset();
    MemoryChunk file;
    MemoryChunkStoragePersister persister(&file);
    accessor_->Persist(&persister);
  }

 private:
  // Each case takes its operands from the input in the order written. Changing that order or the
  // number of bytes read changes the meaning of stored inputs and of everything after them.
  void Call(EngineCall call) {
    HmmEngineInterface& engine = *engine_;
    switch (call) {
      case EngineCall::kAppend: {
        // One to three inputs, never an empty list.
        std::vector<hmm::ScoredInput> inputs(1 + in_.Byte() % 3);
        // The braces fix the order of evaluation: the key is read from the input before its score.
        for (hmm::ScoredInput& input : inputs) input = {Key(), in_.Score()};
        engine.Append(inputs, in_.Byte() % 4);
        break;
      }
      case EngineCall::kAddInputEdge: {
        // Read in two statements so that the first byte is surely the start. Nothing keeps the
        // start below the end.
        const int32_t start = Vertex();
        const int32_t end = Vertex();
        const hmm::ScoredInput input{Key(), in_.Score()};
        engine.AddInputEdge(start, end, input, in_.Byte() % 4);
        break;
      }
      case EngineCall::kBulkInput: {
        // One or two sequences with one to three tokens each; the tokens of a sequence come before
        // its two scores, and the range comes last.
        std::vector<hmm::SourceTokenSequence> sequences(1 + in_.Byte() % 2);
        for (hmm::SourceTokenSequence& sequence : sequences) {
          sequence.tokens.resize(1 + in_.Byte() % 3);
          for (hmm::SourceToken& token : sequence.tokens) {
            token.text = Key();
            token.language = in_.Byte();
          }
          sequence.score = in_.Score();
          sequence.second_score = in_.Score();
        }
        engine.BulkInput(sequences, ReadRange());
        break;
      }
      case EngineCall::kSeparator: {
        // The operation and the position are read for all five kinds; only SetSeparator takes a
        // further byte, its value.
        const uint8_t operation = in_.Byte();
        const int32_t position = Vertex();
        switch (operation % 5) {
          case 0:
            engine.AddSeparator(position);
            break;
          case 1:
            engine.RemoveSeparator(position);
            break;
          case 2:
            engine.HasSeparator(position);
            break;
          case 3:
            engine.SetSeparator(position, in_.Byte());
            break;
          default:
            engine.GetSeparator(position);
        }
        break;
      }
      case EngineCall::kDelete:
        engine.Delete(ReadRange());
        break;
      case EngineCall::kSelectRange:
        engine.SelectRange(ReadRange());
        break;
      case EngineCall::kReset:
        engine.Reset();
        break;
      case EngineCall::kSuspendDecoding:
        // Suspending and resuming are separate calls, so the input may repeat them, leave them
        // unpaired or resume first.
        engine.SuspendDecoding();
        break;
      case EngineCall::kResumeDecoding:
        engine.ResumeDecoding();
        break;
      case EngineCall::kReadComposition:
        ReadComposition();
        break;
      case EngineCall::kConversion:
        Conversion();
        break;
      case EngineCall::kTokenCandidates:
        TokenCandidates();
        break;
      case EngineCall::kSelectTokens: {
        // Bit i of the mask picks token i of the composition: 5, binary 101, picks the first and
        // the third. Bits beyond the last token are ignored, and 0 passes an empty selection.
        const uint8_t mask = in_.Byte();
        std::vector<const hmm::Token*> chosen;
        // The tokens are fetched anew for this call and not kept from an earlier one, because the
        // calls in between may have changed the composition.
        const std::vector<const hmm::Token*> tokens = ReadComposition();
        for (size_t i = 0; i < tokens.size() && i < 8; ++i) {
          if ((mask >> i) & 1) chosen.push_back(tokens[i]);
        }
        engine.SelectTokens(chosen);
        break;
      }
      case EngineCall::kPredictions:
        // The count and the strings are read only after a successful fill, and no more than
        // kCandidatesRead of them.
        if (engine.FillPredictionCandidateList()) {
          const int32_t count = engine.GetPredictionCandidateCount();
          for (int32_t i = 0; i < count && i < kCandidatesRead; ++i) {
            engine.GetPredictionCandidateString(i);
          }
        }
        break;
      case EngineCall::kUnconvert:
        engine.UnconvertSegments(ReadRange());
        break;
      case EngineCall::kUnselectTokens:
        engine.UnselectTokens(ReadRange());
        break;
      case EngineCall::kRefreshEngine:
        engine.RefreshData();
        break;
      case EngineCall::kSwitchEngineUser:
        // Moves the engine alone; the accessor keeps its user until its own operation 14.
        engine.ResetUserId(UserOf(in_.Byte()));
        break;
      case EngineCall::kEnrollSetting:
        // Settings can thus change under a running engine. RefreshData is a call of its own, so
        // the input decides whether one follows.
        EnrollSetting();
        break;
      case EngineCall::kWithdrawData:
        WithdrawData();
        break;
      case EngineCall::kAccessor:
        Accessor();
        break;
      // Not reached from Run, whose modulo stays below this value.
      case EngineCall::kCallCount:
        break;
    }
  }

  // Yields either a key that the script knows or raw bytes. Low bytes index the script's list,
  // wrapping round its size, so that many inputs get past the first lookup.
  std::string Key() {
    const uint8_t byte = in_.Byte();
    if (byte < kRawKey) {
      const std::vector<std::string>& keys = ScriptKeys(script_);
      return keys[byte % keys.size()];
    }
    std::string key;
    // Zero to seven raw bytes: kRawKey itself gives an empty key and kRawKey + 3 gives three
    // bytes, fewer if the input ends.
    for (int n = (byte - kRawKey) % 8; n > 0 && !in_.empty(); --n) {
      key.push_back(static_cast<char>(in_.Byte()));
    }
    return key;
  }

  // Splits one byte into three bands: ordinary vertices 0 to 23, negative ones, and the default
  // vertex. Positions past the end of the composition come from the ordinary band.
  int32_t Vertex() {
    const uint8_t byte = in_.Byte();
    // Tested before the negative band, whose condition has no upper bound of its own.
    if (byte >= kDefaultVertices) return HmmEngineInterface::kDefaultVertex;
    // The first byte of the band gives -1, the next one -2, and so on downwards.
    if (byte >= kNegativeVertices) return kNegativeVertices - 1 - byte;
    return byte % 24;
  }

  Range ReadRange() {
    // A statement of its own keeps the start as the first byte read. The ends are not sorted, so
    // reversed and empty ranges reach the engine as well.
    const int32_t start = Vertex();
    return Range{start, Vertex()};
  }

  // Calls the getters for one token and then for each of its input units. The null check is here
  // so that callers can pass on what the engine returned.
  void ReadToken(const hmm::Token* token) {
    HmmEngineInterface& engine = *engine_;
    if (token == nullptr) return;
    engine.IsTokenSelected(token);
    engine.GetTokenRange(token);
    engine.GetTokenString(token);
    engine.GetTokenInputType(token);
    engine.GetTokenConfidentString(token);
    engine.IsTokenConfident(token);
    engine.GetTokenNormalizedString(token);
    engine.GetTokenCategory(token);
    engine.GetTokenLanguage(token);
    const int32_t units = engine.GetTokenInputUnitCount(token);
    for (int32_t i = 0; i < units; ++i) {
      hmm::InputUnit unit = engine.GetTokenInputUnit(token, i);
      // A missing unit is skipped and the remaining ones are still read.
      if (unit == nullptr) continue;
      engine.GetInputUnitRange(unit);
      engine.GetInputUnitString(unit);
      engine.GetInputUnitConfidentString(unit);
      engine.IsInputUnitConfident(unit);
      engine.IsInputUnitEmpty(unit);
    }
  }

  // Reads the segment and its tokens, appending the tokens to `tokens`.
  void ReadSegment(const hmm::Segment* segment, std::vector<const hmm::Token*>* tokens) {
    HmmEngineInterface& engine = *engine_;
    if (segment == nullptr) return;
    engine.IsSegmentConverted(segment);
    engine.IsSegmentConvertible(segment);
    engine.IsSegmentTargeted(segment);
    engine.IsSegmentTokenFullyMatched(segment);
    engine.GetSegmentRange(segment);
    engine.GetSegmentConvertedString(segment);
    // Asked once before the loop; the getters inside it are expected to leave the number of tokens
    // alone.
    const int32_t count = engine.GetSegmentTokenCount(segment);
    for (int32_t i = 0; i < count; ++i) {
      const hmm::Token* token = engine.GetSegmentToken(segment, i);
      ReadToken(token);
      // Null tokens are left out, so the list that SelectTokens chooses from contains none.
      if (token != nullptr) tokens->push_back(token);
    }
  }

  // Every token of the composition, in order.
  std::vector<const hmm::Token*> ReadComposition() {
    // Used in two ways: as a read of the whole composition, with the result dropped, and by the
    // kSelectTokens case as the source of its tokens.
    HmmEngineInterface& engine = *engine_;
    engine.GetDecodingRange();
    engine.GetConvertedSegmentsRange();
    std::vector<const hmm::Token*> tokens;
    const int32_t count = engine.GetSegmentCount();
    for (int32_t i = 0; i < count; ++i) ReadSegment(engine.GetSegment(i), &tokens);
    return tokens;
  }

  void Conversion() {
    HmmEngineInterface& engine = *engine_;
    // All operands are read before the fill. A fill that fails therefore uses up the same four
    // bytes as one that succeeds, and the calls after it keep their meaning.
    const Range range = ReadRange();
    const uint8_t then = in_.Byte();
    const int32_t index = in_.Byte();
    if (!engine.FillCandidateList(range)) return;
    const int32_t count = engine.GetCandidateCount();
    engine.GetCandidateListBaseScore();
    engine.GetHighlightedCandidate();
    // The cap limits only this reading. The index used further down is any byte, so it can lie
    // beyond the candidates read or beyond the list.
    for (int32_t i = 0; i < count && i < kCandidatesRead; ++i) {
      engine.GetCandidateString(i);
      engine.GetCandidateRange(i);
      engine.GetCandidateType(i);
      engine.IsCandidateDuplicated(i);
      engine.GetCandidatePrimaryDataSource(i);
      engine.IsCandidateFromSingleDataSource(i);
      engine.GetCandidateRankingScore(i);
      engine.GetCandidateEdgeScore(i);
      engine.GetCandidateChannelScore(i);
      // ReadSegment needs a place to put the tokens; here they are not used afterwards.
      std::vector<const hmm::Token*> tokens;
      const int32_t segments = engine.GetCandidateSegmentCount(i);
      for (int32_t s = 0; s < segments; ++s) ReadSegment(engine.GetCandidateSegment(i, s), &tokens);
      // Reaches the candidate's tokens a second way, directly and not through its segments.
      const int32_t token_count = engine.GetCandidateTokenCount(i);
      for (int32_t t = 0; t < token_count; ++t) ReadToken(engine.GetCandidateToken(i, t));
    }
    engine.GetDataSourceIndex(world_.fixture().dictionary_id());
    // Comes last, after the candidates have been read, because these actions may change the list.
    // A remainder of 0 leaves the list open for the next call.
    switch (then % 4) {
      case 1:
        engine.SelectCandidate(index);
        break;
      case 2:
        engine.DeleteCandidate(index);
        break;
      case 3:
        engine.HighlightCandidate(index);
        break;
      default:
        break;
    }
  }

  void TokenCandidates() {
    HmmEngineInterface& engine = *engine_;
    const Range range = ReadRange();
    // Read before the fill for the same reason as in Conversion, even if nothing is selected in
    // the end.
    const bool select = in_.Bool();
    const int32_t index = in_.Byte();
    if (!engine.FillTokenCandidateList(range)) return;
    const int32_t count = engine.GetTokenCandidateCount();
    for (int32_t i = 0; i < count && i < kCandidatesRead; ++i) {
      engine.GetTokenCandidateString(i);
      engine.GetTokenCandidateRange(i);
    }
    if (select) engine.SelectTokenCandidate(index);
  }

  // The default user is given the dictionary of the first named user; other users get the one
  // under their own name.
  std::string UserDictionaryId(const std::string& user) const {
    return world_.user_dictionary_id(user == hmm::kDefaultUserId ? EngineWorld::kUser : user);
  }

  // Removes one data item while the engine and the accessor are in use, and may enrol it again.
  void WithdrawData() {
    std::vector<std::string> ids = world_.data_ids();
    // The user dictionaries are added by hand to the world's own ids. They also ensure that the
    // list is not empty, which the modulo below needs.
    ids.push_back(world_.user_dictionary_id(EngineWorld::kUser));
    ids.push_back(world_.user_dictionary_id(kSecondUser));
    const std::string& id = ids[in_.Byte() % ids.size()];
    const bool enrol_again = in_.Bool();
    world_.data_manager().RemoveData(id);
    if (!enrol_again) return;
    // A user dictionary comes back through AddUser for its own user. For other items EnrollData is
    // called, which takes no id and so is not limited to the one removed.
    if (id == world_.user_dictionary_id(EngineWorld::kUser)) {
      world_.AddUser(EngineWorld::kUser);
    } else if (id == world_.user_dictionary_id(kSecondUser)) {
      world_.AddUser(kSecondUser);
    } else {
      world_.EnrollData();
    }
  }

  void Accessor() {
    MutableDictionaryAccessorInterface& accessor = *accessor_;
    // All operands are read before the switch, whichever operation is chosen, so the operations
    // share one layout in the input.
    const uint8_t operation = in_.Byte();
    // Zero to three tokens, so an empty key is tried too.
    std::vector<std::string> tokens(in_.Byte() % 4);
    for (std::string& token : tokens) token = Key();
    // As many languages as tokens, all set to that of the fixture.
    const std::vector<int32_t> languages(tokens.size(), world_.fixture().language);
    const std::string value = in_.String(8);
    const int32_t count = in_.Byte();
    // The count serves twice: as a number from 0 to 255 and as a source of flags. Bit 0 is this
    // flag and bit 1 is the second flag of operation 0, so 6 means false and true.
    const bool flag = (count & 1) != 0;
    switch (operation % 16) {
      case 0:
        accessor.InsertOrUpdate(tokens, languages, value, count, flag, (count & 2) != 0);
        break;
      case 1:
        accessor.InsertOrUpdate(tokens, value, count, flag);
        break;
      case 2:
        accessor.InsertOrUpdate(value, count, flag);
        break;
      case 3:
        accessor.AddCount(tokens, languages, value, count, flag);
        break;
      case 4:
        accessor.AddCount(tokens, value, count);
        break;
      case 5:
        accessor.DecreaseCount(tokens, languages, value, count);
        break;
      case 6:
        accessor.MarkAsUnmodified(tokens, value);
        break;
      case 7:
        accessor.MarkAsUnmodifiedIfCount(tokens, languages, value, count);
        break;
      case 8:
        accessor.RemoveByTokenAndValue(tokens, value);
        break;
      case 9:
        accessor.RemoveByValue(value);
        break;
      case 10: {
        std::vector<MutableDictionaryAccessorInterface::Entry> entries;
        accessor.ExportEntries(count % 8, &entries);
        break;
      }
      case 11:
        PersistAndReload(flag);
        break;
      case 12:
        accessor.Compact(count);
        break;
      case 13:
        // The remainder picks exactly one of the three: 6 clears, 7 duplicates and 8 starts an
        // empty dictionary.
        if (count % 3 == 0) accessor.Clear();
        if (count % 3 == 1) accessor.DuplicateDictionary();
        if (count % 3 == 2) accessor.NewEmptyDictionary();
        break;
      case 14:
        if (flag) {
          // The lowest bit has already chosen this branch, so it is shifted out before the user is
          // picked: 5 gives UserOf(2).
          const std::string user = UserOf(count >> 1);
          accessor.ResetUserId(user, UserDictionaryId(user));
        } else {
          accessor.RefreshData();
        }
        break;
      default:
        // Written just before it is read back; the two values are not compared.
        accessor.SetLastSyncTime(count);
        accessor.GetLastSyncTime();
        accessor.GetDictionarySize();
        accessor.GetDictionaryCount();
    }
  }

  // Persists the dictionary and, when asked, enrols the file in place of the first user's
  // dictionary, as a client does after a restart.
  void PersistAndReload(bool reload) {
    MemoryChunk file;
    MemoryChunkStoragePersister persister(&file);
    // Persist stands first in the condition, so the dictionary is written even when no reload is
    // asked for.
    if (!accessor_->Persist(&persister) || !reload) return;
    // Closed before the chunk is enrolled, so that the file is complete.
    persister.Close();
    // The id is always that of the first user, even if operation 14 has moved the accessor to
    // another one, whose dictionary is then enrolled here.
    world_.data_manager().AddData(
        world_.user_dictionary_id(EngineWorld::kUser),
        hmm::DataEnrollment(hmm::proto::DataInfo::DOUBLE_TRIE_USER_DICTIONARY, file));
  }

  // Shared with RunEngineFuzzer, which has already taken the script and the number of records from
  // it.
  FuzzInput& in_;
  const int script_;
  EngineWorld& world_;
  // Both objects are destroyed before the world they came from, because the caller declares the
  // world ahead of this object.
  std::unique_ptr<HmmEngineInterface> engine_;
  std::unique_ptr<MutableDictionaryAccessorInterface> accessor_;
};

}  // namespace

// Reads the input in a fixed order: script, number of setting records, the records, then the calls
// until the input or the limit ends.
int RunEngineFuzzer(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  // Declared ahead of the world, so it also covers building the world and taking it down.
  const ScopedLogCapture quiet;
  const int script = in.Byte() % kScriptCount;
  EngineWorld world = MakeWorld(script);
  world.AddUser(kSecondUser);
  EngineRun run(&in, script, &world);
  // Zero to fifteen records; further settings can come later through the kEnrollSetting call.
  for (int records = in.Byte() % 16; records > 0; --records) run.EnrollSetting();
  run.Run();
  return 0;
}

}  // namespace i18n_input::engine::fuzz

// C linkage, because libFuzzer finds this function by its plain name. The bytes are read during
// the call and not kept after it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return i18n_input::engine::fuzz::RunEngineFuzzer(data, size);
}
