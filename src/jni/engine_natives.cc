// The natives of HmmEngineInterfaceImpl: each converts its Java arguments, calls one operation
// of the engine and converts the result back. Segment, token and input-unit handles pass through
// as the addresses that the engine returned; a null one gives the native's failure value.
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "decoder/input/input_edge.h"
#include "decoder/input/range.h"
#include "engine/hmm_engine_interface.h"
#include "jni/bulk_input.h"
#include "jni/conversion.h"
#include "jni/foreign_layouts.h"
#include "jni/handwriting_helper.h"
#include "jni/java_classes.h"
#include "jni/natives.h"

namespace i18n_input::engine::hmm {
namespace {

using Engine = HmmEngineInterface;

Engine* EngineOf(jlong handle) { return FromHandle<Engine>(handle); }

// The Java form of each kind of result.
jboolean ToJava(JNIEnv* /*env*/, bool value) { return value ? JNI_TRUE : JNI_FALSE; }
// The ToJava overloads are chosen by the operation's C++ result type, and the choice also fixes
// the native's return type.
jint ToJava(JNIEnv* /*env*/, int32_t value) { return value; }
jobject ToJava(JNIEnv* env, const Range& range) { return NewJavaRange(env, &range); }
jstring ToJava(JNIEnv* env, const std::string& text) { return ToJavaString(env, text); }
// Takes pointers to segments, tokens and input units. C++ prefers converting a pointer to const
// void* over converting it to bool, so such a result does not end up in the jboolean overload.
jlong ToJava(JNIEnv* /*env*/, const void* handle) { return ToHandle(handle); }

template <typename Result>
Result FailureOf(int32_t value) {
  // The JNI object types are pointers in C++, and an int cannot be static_cast to a pointer, so
  // that branch must be dropped at compile time. A failure value of 1 becomes JNI_TRUE for a
  // jboolean, while a jstring gets null whatever the number.
  if constexpr (std::is_pointer_v<Result>) {
    return nullptr;
  } else {
    return static_cast<Result>(value);
  }
}

// Runs `call` on the engine and converts its result; `kFailure` (null for objects) when the
// handle is 0 or the call throws.
template <int32_t kFailure, typename Call>
auto OnEngine(JNIEnv* env, jlong handle, Call call) {
  using Result = decltype(ToJava(env, call(std::declval<Engine*>())));
  // Result comes from overload resolution alone; the declval expression is not run. A bool
  // operation gives jboolean, a Range gives jobject and a record pointer gives jlong.
  const Result failure = FailureOf<Result>(kFailure);
  if (handle == 0) return failure;
  // The conversion runs inside Guarded together with the operation, so a throw while the result is
  // being converted is covered too.
  return Guarded(failure, [&] { return ToJava(env, call(EngineOf(handle))); });
}

// Makes a complete native from an engine operation without arguments, so such an operation needs
// only a row in kMethods. If the operation's result type changes, the native's return type changes
// with it, and the row's signature has to follow.
template <auto kOperation, int32_t kFailure = 0>
auto Nullary(JNIEnv* env, jobject /*self*/, jlong handle) {
  return OnEngine<kFailure>(env, handle, [](Engine* engine) { return (engine->*kOperation)(); });
}

// The same for operations that take one index. The index is handed on unchanged, with no bounds
// applied here.
template <auto kOperation, int32_t kFailure = 0>
auto Indexed(JNIEnv* env, jobject /*self*/, jlong handle, jint index) {
  return OnEngine<kFailure>(env, handle,
                            [index](Engine* engine) { return (engine->*kOperation)(index); });
}

// Operations on a segment, token or input unit of the engine, named by its handle.
template <typename Record, auto kOperation, int32_t kFailure = 0>
auto OnRecord(JNIEnv* env, jobject /*self*/, jlong handle, jlong record) {
  // Record may itself be a pointer type: for Unit the handle is the address of a slot that holds
  // an InputEdge pointer, not the address of the edge.
  const auto* target = FromHandle<const Record>(record);
  auto call = [target](Engine* engine) { return (engine->*kOperation)(target); };
  // A null record is treated as a null engine handle, so OnEngine returns the failure value and
  // the operation does not see a null target.
  if (record == 0) return OnEngine<kFailure>(env, 0, call);
  return OnEngine<kFailure>(env, handle, call);
}

template <typename Record, auto kOperation>
jlong RecordElement(JNIEnv* env, jobject /*self*/, jlong handle, jlong record, jint index) {
  const auto* target = FromHandle<const Record>(record);
  // Same rule as in OnRecord, folded into the handle argument: record 0 makes the handle 0, and
  // the lambda is not called.
  return OnEngine<0>(env, record == 0 ? 0 : handle,
                     [=](Engine* engine) { return (engine->*kOperation)(target, index); });
}

template <auto kOperation>
jboolean WithRange(JNIEnv* env, jobject /*self*/, jlong handle, jobject range) {
  if (handle == 0) return JNI_FALSE;
  return Guarded(JNI_FALSE, [&]() -> jboolean {
    Range value;
    // Reading the range is a step that can fail before the engine is involved, so this does not go
    // through OnEngine. A null range gives false and leaves the engine untouched.
    if (!ReadJavaRange(env, range, &value)) return JNI_FALSE;
    return (EngineOf(handle)->*kOperation)(value);
  });
}

using Unit = const InputEdge* const;

void Close(JNIEnv* /*env*/, jobject /*self*/, jlong handle) {
  // Ends the ownership that CreateEngine gave to Java. Deleting null does nothing, so 0 is
  // harmless, but the handle must not be used after this call.
  Guarded([handle] { delete EngineOf(handle); });
}

void RefreshData(JNIEnv* /*env*/, jobject /*self*/, jlong handle) {
  if (handle == 0) return;
  Guarded([handle] { EngineOf(handle)->RefreshData(); });
}

void Reset(JNIEnv* /*env*/, jobject /*self*/, jlong handle) {
  if (handle == 0) return;
  Guarded([handle] { EngineOf(handle)->Reset(); });
}

void ResetUserId(JNIEnv* env, jobject /*self*/, jlong handle, jstring user_id) {
  if (handle == 0) return;
  Guarded([&] {
    std::string user;
    // A null user id reaches the engine as the empty string; after a failed conversion the engine
    // keeps its present id.
    if (FromJavaString(env, user_id, &user)) EngineOf(handle)->ResetUserId(user);
  });
}

jint Append(JNIEnv* env, jobject /*self*/, jlong handle, jobjectArray inputs, jint input_type) {
  if (handle == 0) return -1;
  return Guarded(jint{-1}, [&]() -> jint {
    std::vector<ScoredInput> converted;
    // Refuses the whole call for a null array or a null element met before the first null text.
    // Elements after a null text still count: the engine then receives defaults in their places,
    // not a shorter list.
    if (!ToScoredInputs(env, inputs, &converted)) return -1;
    return EngineOf(handle)->Append(converted, input_type);
  });
}

jint AddInputEdge(JNIEnv* env, jobject /*self*/, jlong handle, jint start, jint end, jobject input,
                  jint input_type) {
  if (handle == 0) return -1;
  return Guarded(jint{-1}, [&]() -> jint {
    ScoredInput converted;
    // A null input object gives -1, whereas an input with a null text goes on to the engine as an
    // empty string with score 0.0.
    if (!ReadScoredInput(env, input, &converted)) return -1;
    return EngineOf(handle)->AddInputEdge(start, end, converted, input_type);
  });
}

// Frees a bulk-input vector on every way out of the native that took it.
struct SequenceVectorDeleter {
  // unique_ptr calls this only for a non-null pointer.
  void operator()(ForeignSequenceVector* vector) const { DeleteSourceTokenSequences(vector); }
};
using OwnedSequenceVector = std::unique_ptr<ForeignSequenceVector, SequenceVectorDeleter>;

jobject BulkInputWithNativePointer(JNIEnv* env, jobject /*self*/, jlong handle, jlong pointer,
                                   jobject range) {
  // Ownership is taken before any check, so the vector is freed even when the engine handle is 0,
  // the range is null or the call throws. The caller must therefore not use or free the pointer
  // after this call, whatever it returns.
  OwnedSequenceVector vector(FromHandle<ForeignSequenceVector>(pointer));
  if (vector == nullptr || handle == 0) return nullptr;
  return Guarded(jobject{nullptr}, [&]() -> jobject {
    Range where;
    if (!ReadJavaRange(env, range, &where)) return nullptr;
    // The sequences are read into the engine's own records first; the vector itself is freed when
    // the native returns.
    const Range covered = EngineOf(handle)->BulkInput(ReadSourceTokenSequences(*vector), where);
    // `covered` is the range the engine reports, which is what Java gets back, not the range it
    // passed in.
    return NewJavaRange(env, &covered);
  });
}

// Copies the segmentation into the Java array, as far as it reaches.
void CopySegmentation(JNIEnv* env, const std::vector<int32_t>& segmentation, jintArray out) {
  // With nothing to copy, or no array given, the Java array is not touched.
  if (segmentation.empty() || out == nullptr) return;
  const jsize length = env->GetArrayLength(out);
  // A short array is logged and then filled as far as it goes. With length 3 and five entries, the
  // message appears and the first three are copied; with length 5 and three entries, all three are
  // copied and the last two elements keep their old values.
  if (static_cast<size_t>(length) < segmentation.size()) {
    LOG(ERROR) << "segmentation size should not be greater than length, "
               << "len = " << length << "segmentation size = " << segmentation.size();
  }
  // The minimum keeps the copy inside both buffers; SetIntArrayRegion would raise if the count ran
  // past the array's end.
  const auto copied =
      static_cast<jsize>(std::min(static_cast<size_t>(length), segmentation.size()));
  if (copied > 0) env->SetIntArrayRegion(out, 0, copied, segmentation.data());
}

jobject BulkInputWithHandwritingLatticeNativePointer(JNIEnv* env, jobject /*self*/, jlong handle,
                                                     jlong pointer, jobject range,
                                                     jintArray segmentation) {
  // The lattice is only read, not taken over: unlike the vector above, it is not freed here and
  // stays with the caller.
  const auto* lattice = FromHandle<const HandwritingLattice>(pointer);
  if (lattice == nullptr || handle == 0) return nullptr;
  return Guarded(jobject{nullptr}, [&]() -> jobject {
    Range where;
    if (!ReadJavaRange(env, range, &where)) return nullptr;
    std::vector<int32_t> strokes;
    // Fills `strokes` as a second result, next to the range that it returns.
    const Range result = BulkInputHandwritingLattice(EngineOf(handle), *lattice, where, &strokes);
    CopySegmentation(env, strokes, segmentation);
    // The array copy may have raised, and NewJavaRange creates an object, which is not allowed
    // with an exception pending.
    if (env->ExceptionCheck()) return nullptr;
    return NewJavaRange(env, &result);
  });
}

jboolean SetSeparator(JNIEnv* /*env*/, jobject /*self*/, jlong handle, jint position, jint value) {
  if (handle == 0) return JNI_FALSE;
  return Guarded(JNI_FALSE,
                 [&]() -> jboolean { return EngineOf(handle)->SetSeparator(position, value); });
}

jint SelectTokens(JNIEnv* env, jobject /*self*/, jlong handle, jlongArray tokens) {
  if (handle == 0) return 0;
  return Guarded(jint{0}, [&]() -> jint {
    std::vector<const void*> handles;
    // A null array is not a failure: it converts to an empty list, and the engine is called with
    // that.
    if (!ToHandleVector(env, tokens, &handles)) return 0;
    std::vector<const Token*> selected;
    selected.reserve(handles.size());
    for (const void* token : handles) {
      // All or nothing: one null token makes the call return 0 before the engine sees any of the
      // others. The handles {a, 0, b} therefore select nothing, not even a.
      if (token == nullptr) return 0;
      selected.push_back(static_cast<const Token*>(token));
    }
    return EngineOf(handle)->SelectTokens(selected);
  });
}

jint GetDataSourceIndex(JNIEnv* env, jobject /*self*/, jlong handle, jstring data_id) {
  if (handle == 0) return -1;
  return Guarded(jint{-1}, [&]() -> jint {
    std::string id;
    // A failed conversion gives -1, the same value as a null handle, since 0 could be read as a
    // data source's index.
    if (!FromJavaString(env, data_id, &id)) return -1;
    return EngineOf(handle)->GetDataSourceIndex(id);
  });
}

jlong GetCandidateToken(JNIEnv* env, jobject /*self*/, jlong handle, jint index, jint token) {
  // Written out because it passes two numbers, a candidate index and a token index within it, and
  // Indexed takes one. The cast selects the handle overload of ToJava.
  return OnEngine<0>(env, handle, [=](Engine* engine) {
    return static_cast<const void*>(engine->GetCandidateToken(index, token));
  });
}

// Formats a bulk-input vector without taking it; the engine handle is not used.
jstring DumpSourceTokenSequenceVectorPointer(JNIEnv* env, jobject /*self*/, jlong /*handle*/,
                                             jlong pointer) {
  // The vector is borrowed as const and stays alive, so it can still be handed to
  // BulkInputWithNativePointer. A dump has to come before that call, which frees the vector.
  const auto* vector = FromHandle<const ForeignSequenceVector>(pointer);
  if (vector == nullptr) return nullptr;
  return Guarded(jstring{nullptr},
                 [&] { return ToJavaString(env, DumpSourceTokenSequences(*vector)); });
}

// Both result macros begin with the closing parenthesis of the parameter list, so a row leaves its
// own open: "(JI" followed by the string macro reads as handle and index in, String out. They are
// undefined again after the table.
#define KEYLATTICE_RANGE_RESULT ")" KEYLATTICE_JAVA_RANGE
#define KEYLATTICE_STRING_RESULT ")" KEYLATTICE_JAVA_STRING

// Most rows rely on the default failure value of 0, false or null. IsInputUnitEmpty passes true,
// so a null unit or engine counts as empty, and GetHighlightedCandidate and
// GetCandidatePrimaryDataSource pass -1. In signatures with JJ the second J is a record handle or
// a native pointer.
const JNINativeMethod kMethods[] = {
    Native("nativeClose", "(J)V", Close),
    Native("nativeRefreshData", "(J)V", RefreshData),
    Native("nativeResetUserId", "(J" KEYLATTICE_JAVA_STRING ")V", ResetUserId),
    Native("nativeAppend", "(J[" KEYLATTICE_JAVA_SCORED_INPUT "I)I", Append),
    Native("nativeAddInputEdge", "(JII" KEYLATTICE_JAVA_SCORED_INPUT "I)I", AddInputEdge),
    Native("nativeBulkInputWithNativePointer", "(JJ" KEYLATTICE_JAVA_RANGE KEYLATTICE_RANGE_RESULT,
           BulkInputWithNativePointer),
    Native("nativeBulkInputWithHandwritingLatticeNativePointer",
           "(JJ" KEYLATTICE_JAVA_RANGE "[I" KEYLATTICE_RANGE_RESULT,
           BulkInputWithHandwritingLatticeNativePointer),
    Native("nativeSetSeparator", "(JII)Z", SetSeparator),
    Native("nativeGetSeparator", "(JI)I", Indexed<&Engine::GetSeparator>),
    Native("nativeDelete", "(J" KEYLATTICE_JAVA_RANGE ")Z", WithRange<&Engine::Delete>),
    Native("nativeSelectRange", "(J" KEYLATTICE_JAVA_RANGE ")Z", WithRange<&Engine::SelectRange>),
    Native("nativeReset", "(J)V", Reset),
    Native("nativeGetDecodingRange", "(J" KEYLATTICE_RANGE_RESULT,
           Nullary<&Engine::GetDecodingRange>),
    Native("nativeGetConvertedSegmentsRange", "(J" KEYLATTICE_RANGE_RESULT,
           Nullary<&Engine::GetConvertedSegmentsRange>),
    Native("nativeGetSegmentCount", "(J)I", Nullary<&Engine::GetSegmentCount>),
    Native("nativeGetSegment", "(JI)J", Indexed<&Engine::GetSegment>),
    Native("nativeIsSegmentConverted", "(JJ)Z", OnRecord<Segment, &Engine::IsSegmentConverted>),
    Native("nativeIsSegmentConvertible", "(JJ)Z", OnRecord<Segment, &Engine::IsSegmentConvertible>),
    Native("nativeIsSegmentTargeted", "(JJ)Z", OnRecord<Segment, &Engine::IsSegmentTargeted>),
    Native("nativeIsSegmentTokenFullyMatched", "(JJ)Z",
           OnRecord<Segment, &Engine::IsSegmentTokenFullyMatched>),
    Native("nativeGetSegmentRange", "(JJ" KEYLATTICE_RANGE_RESULT,
           OnRecord<Segment, &Engine::GetSegmentRange>),
    Native("nativeGetSegmentConvertedString", "(JJ" KEYLATTICE_STRING_RESULT,
           OnRecord<Segment, &Engine::GetSegmentConvertedString>),
    Native("nativeGetSegmentTokenCount", "(JJ)I", OnRecord<Segment, &Engine::GetSegmentTokenCount>),
    Native("nativeGetSegmentToken", "(JJI)J", RecordElement<Segment, &Engine::GetSegmentToken>),
    Native("nativeIsTokenSelected", "(JJ)Z", OnRecord<Token, &Engine::IsTokenSelected>),
    Native("nativeGetTokenRange", "(JJ" KEYLATTICE_RANGE_RESULT,
           OnRecord<Token, &Engine::GetTokenRange>),
    Native("nativeGetTokenString", "(JJ" KEYLATTICE_STRING_RESULT,
           OnRecord<Token, &Engine::GetTokenString>),
    Native("nativeGetTokenInputType", "(JJ)I", OnRecord<Token, &Engine::GetTokenInputType>),
    Native("nativeGetTokenConfidentString", "(JJ" KEYLATTICE_STRING_RESULT,
           OnRecord<Token, &Engine::GetTokenConfidentString>),
    Native("nativeIsTokenConfident", "(JJ)Z", OnRecord<Token, &Engine::IsTokenConfident>),
    Native("nativeGetTokenNormalizedString", "(JJ" KEYLATTICE_STRING_RESULT,
           OnRecord<Token, &Engine::GetTokenNormalizedString>),
    Native("nativeGetTokenLanguage", "(JJ)I", OnRecord<Token, &Engine::GetTokenLanguage>),
    Native("nativeGetTokenCategory", "(JJ)I", OnRecord<Token, &Engine::GetTokenCategory>),
    Native("nativeGetTokenInputUnitCount", "(JJ)I",
           OnRecord<Token, &Engine::GetTokenInputUnitCount>),
    Native("nativeGetTokenInputUnit", "(JJI)J", RecordElement<Token, &Engine::GetTokenInputUnit>),
    Native("nativeGetInputUnitRange", "(JJ" KEYLATTICE_RANGE_RESULT,
           OnRecord<Unit, &Engine::GetInputUnitRange>),
    Native("nativeGetInputUnitString", "(JJ" KEYLATTICE_STRING_RESULT,
           OnRecord<Unit, &Engine::GetInputUnitString>),
    Native("nativeGetInputUnitConfidentString", "(JJ" KEYLATTICE_STRING_RESULT,
           OnRecord<Unit, &Engine::GetInputUnitConfidentString>),
    Native("nativeIsInputUnitConfident", "(JJ)Z", OnRecord<Unit, &Engine::IsInputUnitConfident>),
    Native("nativeIsInputUnitEmpty", "(JJ)Z", OnRecord<Unit, &Engine::IsInputUnitEmpty, true>),
    Native("nativeFillTokenCandidateList", "(J" KEYLATTICE_JAVA_RANGE ")Z",
           WithRange<&Engine::FillTokenCandidateList>),
    Native("nativeGetTokenCandidateCount", "(J)I", Nullary<&Engine::GetTokenCandidateCount>),
    Native("nativeGetTokenCandidateString", "(JI" KEYLATTICE_STRING_RESULT,
           Indexed<&Engine::GetTokenCandidateString>),
    Native("nativeGetTokenCandidateRange", "(JI" KEYLATTICE_RANGE_RESULT,
           Indexed<&Engine::GetTokenCandidateRange>),
    Native("nativeSelectTokenCandidate", "(JI)Z", Indexed<&Engine::SelectTokenCandidate>),
    Native("nativeSelectTokens", "(J[J)I", SelectTokens),
    Native("nativeFillCandidateList", "(J" KEYLATTICE_JAVA_RANGE ")Z",
           WithRange<&Engine::FillCandidateList>),
    Native("nativeGetCandidateCount", "(J)I", Nullary<&Engine::GetCandidateCount>),
    Native("nativeSelectCandidate", "(JI)Z", Indexed<&Engine::SelectCandidate>),
    Native("nativeDeleteCandidate", "(JI)Z", Indexed<&Engine::DeleteCandidate>),
    Native("nativeHighlightCandidate", "(JI)Z", Indexed<&Engine::HighlightCandidate>),
    Native("nativeGetHighlightedCandidate", "(J)I", Nullary<&Engine::GetHighlightedCandidate, -1>),
    Native("nativeGetCandidateString", "(JI" KEYLATTICE_STRING_RESULT,
           Indexed<&Engine::GetCandidateString>),
    Native("nativeGetCandidateRange", "(JI" KEYLATTICE_RANGE_RESULT,
           Indexed<&Engine::GetCandidateRange>),
    Native("nativeGetCandidateType", "(JI)I", Indexed<&Engine::GetCandidateType>),
    Native("nativeIsCandidateDuplicated", "(JI)Z", Indexed<&Engine::IsCandidateDuplicated>),
    Native("nativeGetCandidateTokenCount", "(JI)I", Indexed<&Engine::GetCandidateTokenCount>),
    Native("nativeGetCandidateToken", "(JII)J", GetCandidateToken),
    Native("nativeGetCandidatePrimaryDataSource", "(JI)I",
           Indexed<&Engine::GetCandidatePrimaryDataSource, -1>),
    Native("nativeIsCandidateFromSingleDataSource", "(JI)Z",
           Indexed<&Engine::IsCandidateFromSingleDataSource>),
    Native("nativeGetDataSourceIndex", "(J" KEYLATTICE_JAVA_STRING ")I", GetDataSourceIndex),
    Native("nativeFillPredictionCandidateList", "(J)Z",
           Nullary<&Engine::FillPredictionCandidateList>),
    Native("nativeGetPredictionCandidateCount", "(J)I",
           Nullary<&Engine::GetPredictionCandidateCount>),
    Native("nativeGetPredictionCandidateString", "(JI" KEYLATTICE_STRING_RESULT,
           Indexed<&Engine::GetPredictionCandidateString>),
    Native("nativeUnconvertSegments", "(J" KEYLATTICE_JAVA_RANGE ")Z",
           WithRange<&Engine::UnconvertSegments>),
    Native("nativeUnselectTokens", "(J" KEYLATTICE_JAVA_RANGE ")Z",
           WithRange<&Engine::UnselectTokens>),
    Native("nativeDumpSourceTokenSequenceVectorPointer", "(JJ" KEYLATTICE_STRING_RESULT,
           DumpSourceTokenSequenceVectorPointer),
};

#undef KEYLATTICE_STRING_RESULT
#undef KEYLATTICE_RANGE_RESULT

// Checked at compile time, so adding or dropping a row fails the build until this number is
// changed with it.
static_assert(std::size(kMethods) == 67);

}  // namespace

// The Java class named here must declare each method in the table with the same name and
// signature, or the VM cannot bind it.
PeerNatives EngineNatives() { return {KEYLATTICE_JAVA_PACKAGE "HmmEngineInterfaceImpl", kMethods}; }

}  // namespace i18n_input::engine::hmm
