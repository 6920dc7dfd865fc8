package com.plovix.android.apps.inputmethod.libs.hmm;

import static com.plovix.android.apps.inputmethod.libs.hmm.Check.equal;
import static com.plovix.android.apps.inputmethod.libs.hmm.Check.isFalse;
import static com.plovix.android.apps.inputmethod.libs.hmm.Check.isNull;
import static com.plovix.android.apps.inputmethod.libs.hmm.Check.isTrue;

import java.io.FileDescriptor;

/** Every native with handle 0 answers its failure value at once and converts nothing. */
final class NullHandleTests {
  private NullHandleTests() {}

  private static final Range RANGE = new Range(0, 1);
  private static final ScoredInput[] INPUTS = {new ScoredInput("a", 0.0f)};
  private static final String[] TOKENS = {"ni"};
  private static final int[] LANGUAGES = {10};

  static void factoryAndManagers() {
    EngineFactory.nativeDeleteEngineFactory(0);
    equal(0L, EngineFactory.nativeGetDataManager(0), "data manager");
    equal(0L, EngineFactory.nativeGetSettingManager(0), "setting manager");
    equal(0L, EngineFactory.nativeCreateEngine(0, "o", "u"), "engine");
    equal(0L, EngineFactory.nativeCreateMutableDictionaryAccessor(0, "o", "u", "d"), "accessor");

    isFalse(DataManagerImpl.nativeEnrollDataFile(0, "d", 1, "/p"), "file");
    isFalse(DataManagerImpl.nativeEnrollDataFd(0, "d", 1, FileDescriptor.in, 0, 1), "fd");
    isFalse(DataManagerImpl.nativeEnrollBuiltInData(0, "d", 1, "lm_bin", World.bundle), "blob");
    isFalse(DataManagerImpl.nativeEnrollEmptyData(0, "d", 1), "empty");
    isFalse(DataManagerImpl.nativeWithdrawData(0, "d"), "withdraw");
    isFalse(DataManagerImpl.nativeWithdrawDataScheme(0, new byte[] {1}), "withdraw scheme");
    isFalse(DataManagerImpl.nativeEnrollDataScheme(0, new byte[] {1}), "scheme");
    isFalse(
        DataManagerImpl.nativeEnrollBuiltInDataScheme(0, "lm_bin", World.bundle), "blob scheme");
    isFalse(DataManagerImpl.nativeEnrollMutableDictFd(0, "d", 2, FileDescriptor.in, 0, 1, 0), "fd");
    isFalse(DataManagerImpl.nativeEnrollEmptyMutableDict(0, "d", 2, 0), "empty dictionary");
    equal(0, DataManagerImpl.nativeGetTokenCategoryFromDataId(0, "d"), "token category");

    isFalse(SettingManagerImpl.nativeEnrollSetting(0, "o", "u", 28, "v"), "setting");
    isFalse(SettingManagerImpl.nativeEnrollSettingScheme(0, "o", "u", new byte[] {1}), "scheme");
    // Reading a built-in scheme does not use the handle.
    isTrue(
        SettingManagerImpl.nativeLoadBuiltInSettingScheme(0, "settings_bin", World.bundle) != null,
        "built-in setting scheme without a handle");
  }

  static void engine() {
    HmmEngineInterfaceImpl.nativeClose(0);
    HmmEngineInterfaceImpl.nativeRefreshData(0);
    HmmEngineInterfaceImpl.nativeResetUserId(0, "u");
    equal(-1, HmmEngineInterfaceImpl.nativeAppend(0, INPUTS, 0), "append");
    equal(-1, HmmEngineInterfaceImpl.nativeAddInputEdge(0, 0, 1, INPUTS[0], 0), "edge");
    isNull(HmmEngineInterfaceImpl.nativeBulkInputWithNativePointer(0, 0, RANGE), "bulk");
    isNull(
        HmmEngineInterfaceImpl.nativeBulkInputWithHandwritingLatticeNativePointer(
            0, 1, RANGE, new int[1]),
        "handwriting");
    isFalse(HmmEngineInterfaceImpl.nativeSetSeparator(0, 0, 1), "set separator");
    equal(0, HmmEngineInterfaceImpl.nativeGetSeparator(0, 0), "separator");
    isFalse(HmmEngineInterfaceImpl.nativeDelete(0, RANGE), "delete");
    isFalse(HmmEngineInterfaceImpl.nativeSelectRange(0, RANGE), "select range");
    HmmEngineInterfaceImpl.nativeReset(0);
    isNull(HmmEngineInterfaceImpl.nativeGetDecodingRange(0), "decoding range");
    isNull(HmmEngineInterfaceImpl.nativeGetConvertedSegmentsRange(0), "converted range");
    equal(0, HmmEngineInterfaceImpl.nativeGetSegmentCount(0), "segments");
    equal(0L, HmmEngineInterfaceImpl.nativeGetSegment(0, 0), "segment");
    isFalse(HmmEngineInterfaceImpl.nativeIsSegmentConverted(0, 1), "converted");
    isFalse(HmmEngineInterfaceImpl.nativeIsSegmentConvertible(0, 1), "convertible");
    isFalse(HmmEngineInterfaceImpl.nativeIsSegmentTargeted(0, 1), "targeted");
    isFalse(HmmEngineInterfaceImpl.nativeIsSegmentTokenFullyMatched(0, 1), "fully matched");
    isNull(HmmEngineInterfaceImpl.nativeGetSegmentRange(0, 1), "segment range");
    isNull(HmmEngineInterfaceImpl.nativeGetSegmentConvertedString(0, 1), "segment string");
    equal(0, HmmEngineInterfaceImpl.nativeGetSegmentTokenCount(0, 1), "segment tokens");
    equal(0L, HmmEngineInterfaceImpl.nativeGetSegmentToken(0, 1, 0), "segment token");
    isFalse(HmmEngineInterfaceImpl.nativeIsTokenSelected(0, 1), "selected");
    isNull(HmmEngineInterfaceImpl.nativeGetTokenRange(0, 1), "token range");
    isNull(HmmEngineInterfaceImpl.nativeGetTokenString(0, 1), "token string");
    equal(0, HmmEngineInterfaceImpl.nativeGetTokenInputType(0, 1), "input type");
    isNull(HmmEngineInterfaceImpl.nativeGetTokenConfidentString(0, 1), "confident string");
    isFalse(HmmEngineInterfaceImpl.nativeIsTokenConfident(0, 1), "confident");
    isNull(HmmEngineInterfaceImpl.nativeGetTokenNormalizedString(0, 1), "normalized");
    equal(0, HmmEngineInterfaceImpl.nativeGetTokenLanguage(0, 1), "language");
    equal(0, HmmEngineInterfaceImpl.nativeGetTokenCategory(0, 1), "category");
    equal(0, HmmEngineInterfaceImpl.nativeGetTokenInputUnitCount(0, 1), "units");
    equal(0L, HmmEngineInterfaceImpl.nativeGetTokenInputUnit(0, 1, 0), "unit");
    isNull(HmmEngineInterfaceImpl.nativeGetInputUnitRange(0, 1), "unit range");
    isNull(HmmEngineInterfaceImpl.nativeGetInputUnitString(0, 1), "unit string");
    isNull(HmmEngineInterfaceImpl.nativeGetInputUnitConfidentString(0, 1), "unit confident");
    isFalse(HmmEngineInterfaceImpl.nativeIsInputUnitConfident(0, 1), "unit is confident");
    isTrue(HmmEngineInterfaceImpl.nativeIsInputUnitEmpty(0, 1), "unit empty");
    isFalse(HmmEngineInterfaceImpl.nativeFillTokenCandidateList(0, RANGE), "fill tokens");
    equal(0, HmmEngineInterfaceImpl.nativeGetTokenCandidateCount(0), "token candidates");
    isNull(HmmEngineInterfaceImpl.nativeGetTokenCandidateString(0, 0), "token candidate");
    isNull(HmmEngineInterfaceImpl.nativeGetTokenCandidateRange(0, 0), "token candidate range");
    isFalse(HmmEngineInterfaceImpl.nativeSelectTokenCandidate(0, 0), "select token candidate");
    equal(0, HmmEngineInterfaceImpl.nativeSelectTokens(0, new long[] {1}), "select tokens");
    isFalse(HmmEngineInterfaceImpl.nativeFillCandidateList(0, RANGE), "fill");
    equal(0, HmmEngineInterfaceImpl.nativeGetCandidateCount(0), "candidates");
    isFalse(HmmEngineInterfaceImpl.nativeSelectCandidate(0, 0), "select");
    isFalse(HmmEngineInterfaceImpl.nativeDeleteCandidate(0, 0), "delete candidate");
    isFalse(HmmEngineInterfaceImpl.nativeHighlightCandidate(0, 0), "highlight");
    equal(-1, HmmEngineInterfaceImpl.nativeGetHighlightedCandidate(0), "highlighted");
    isNull(HmmEngineInterfaceImpl.nativeGetCandidateString(0, 0), "candidate");
    isNull(HmmEngineInterfaceImpl.nativeGetCandidateRange(0, 0), "candidate range");
    equal(0, HmmEngineInterfaceImpl.nativeGetCandidateType(0, 0), "type");
    isFalse(HmmEngineInterfaceImpl.nativeIsCandidateDuplicated(0, 0), "duplicated");
    equal(0, HmmEngineInterfaceImpl.nativeGetCandidateTokenCount(0, 0), "candidate tokens");
    equal(0L, HmmEngineInterfaceImpl.nativeGetCandidateToken(0, 0, 0), "candidate token");
    equal(-1, HmmEngineInterfaceImpl.nativeGetCandidatePrimaryDataSource(0, 0), "source");
    isFalse(HmmEngineInterfaceImpl.nativeIsCandidateFromSingleDataSource(0, 0), "single source");
    equal(-1, HmmEngineInterfaceImpl.nativeGetDataSourceIndex(0, "d"), "source index");
    isFalse(HmmEngineInterfaceImpl.nativeFillPredictionCandidateList(0), "fill predictions");
    equal(0, HmmEngineInterfaceImpl.nativeGetPredictionCandidateCount(0), "predictions");
    isNull(HmmEngineInterfaceImpl.nativeGetPredictionCandidateString(0, 0), "prediction");
    isFalse(HmmEngineInterfaceImpl.nativeUnconvertSegments(0, RANGE), "unconvert");
    isFalse(HmmEngineInterfaceImpl.nativeUnselectTokens(0, RANGE), "unselect");
    isNull(HmmEngineInterfaceImpl.nativeDumpSourceTokenSequenceVectorPointer(0, 0), "dump");
  }

  static void accessor() {
    MutableDictionaryAccessorInterfaceImpl.nativeRefreshData(0);
    isNull(MutableDictionaryAccessorInterfaceImpl.nativeExportAllEntries(0), "export");
    isNull(MutableDictionaryAccessorInterfaceImpl.nativeExportAllModifiedEntries(0), "modified");
    isFalse(MutableDictionaryAccessorInterfaceImpl.nativePersist(0, "/tmp/x"), "persist");
    isFalse(MutableDictionaryAccessorInterfaceImpl.nativeCompact(0, 10), "compact");
    equal(0, MutableDictionaryAccessorInterfaceImpl.nativeGetDictionarySize(0), "size");
    equal(0, MutableDictionaryAccessorInterfaceImpl.nativeGetDictionaryCount(0), "count");
    equal(0L, MutableDictionaryAccessorInterfaceImpl.nativeGetLastSyncTime(0), "sync time");
    MutableDictionaryAccessorInterfaceImpl.nativeSetLastSyncTime(0, 5);
    isFalse(
        MutableDictionaryAccessorInterfaceImpl.nativeInsertOrUpdate(
            0, TOKENS, LANGUAGES, "你", 1, true, true),
        "insert with languages");
    isFalse(
        MutableDictionaryAccessorInterfaceImpl.nativeInsertOrUpdate(0, TOKENS, "你", 1, true),
        "insert with tokens");
    isFalse(MutableDictionaryAccessorInterfaceImpl.nativeInsertOrUpdate(0, "你", 1, true), "insert");
    isFalse(
        MutableDictionaryAccessorInterfaceImpl.nativeAddCount(0, TOKENS, LANGUAGES, "你", 1, true),
        "add with languages");
    isFalse(MutableDictionaryAccessorInterfaceImpl.nativeAddCount(0, TOKENS, "你", 1), "add");
    isFalse(
        MutableDictionaryAccessorInterfaceImpl.nativeDecreaseCount(0, TOKENS, LANGUAGES, "你", 1),
        "decrease with languages");
    isFalse(MutableDictionaryAccessorInterfaceImpl.nativeDecreaseCount(0, TOKENS, "你", 1), "dec");
    isFalse(
        MutableDictionaryAccessorInterfaceImpl.nativeMarkAsUnmodified(0, TOKENS, LANGUAGES, "你"),
        "mark with languages");
    isFalse(MutableDictionaryAccessorInterfaceImpl.nativeMarkAsUnmodified(0, TOKENS, "你"), "mark");
    isFalse(
        MutableDictionaryAccessorInterfaceImpl.nativeRemoveByTokenAndValue(
            0, TOKENS, LANGUAGES, "你"),
        "remove with languages");
    isFalse(
        MutableDictionaryAccessorInterfaceImpl.nativeRemoveByTokenAndValue(0, TOKENS, "你"),
        "remove");
    isFalse(MutableDictionaryAccessorInterfaceImpl.nativeRemoveByValue(0, "你"), "remove value");
    isFalse(MutableDictionaryAccessorInterfaceImpl.nativeClear(0), "clear");
    isFalse(MutableDictionaryAccessorInterfaceImpl.nativeDuplicateDictionary(0), "duplicate");
    isFalse(MutableDictionaryAccessorInterfaceImpl.nativeNewEmptyDictionary(0), "new empty");
    MutableDictionaryAccessorInterfaceImpl.nativeClose(0);
  }
}
