package com.plovix.android.apps.inputmethod.libs.hmm;

/**
 * One decoding engine, created by {@link EngineFactory}: input goes in (scored keys, explicit
 * edges, bulk input by native pointer, separators, deletions) and the engine answers with the
 * composition, conversion candidates, token candidates and predictions.
 *
 * <p>Segments, tokens and input units are native handles (0 is none) into records that the
 * engine owns; they stay valid only until the composition, a candidate list or the input next
 * changes. Close the engine before its factory; after {@link #close} every operation answers its
 * failure value.
 */
public final class HmmEngineInterfaceImpl implements AutoCloseable {
  private final NativeHandle handle;

  HmmEngineInterfaceImpl(long handle) {
    this.handle = new NativeHandle(handle, HmmEngineInterfaceImpl::nativeClose);
  }

  /** The native handle; 0 once closed. */
  public long handle() {
    return handle.get();
  }

  @Override
  public void close() {
    handle.close();
  }

  public void refreshData() {
    nativeRefreshData(handle());
  }

  public void resetUserId(String userId) {
    nativeResetUserId(handle(), userId);
  }

  public int append(ScoredInput[] inputs, int inputType) {
    return nativeAppend(handle(), inputs, inputType);
  }

  public int addInputEdge(int start, int end, ScoredInput input, int inputType) {
    return nativeAddInputEdge(handle(), start, end, input, inputType);
  }

  /**
   * Lays out a bulk-input vector made by a native producer over {@code range}. The engine takes
   * the vector and frees it, whatever the result.
   */
  public Range bulkInputWithNativePointer(long sequencesPointer, Range range) {
    return nativeBulkInputWithNativePointer(handle(), sequencesPointer, range);
  }

  /**
   * Replaces the input from the first changed column of a recognizer's lattice on, placing the
   * lattice's first vertex at {@code range}'s start. The lattice stays the caller's. When given,
   * {@code segmentation} receives one exclusive stroke end per decoded input unit.
   */
  public Range bulkInputWithHandwritingLatticeNativePointer(
      long latticePointer, Range range, int[] segmentation) {
    return nativeBulkInputWithHandwritingLatticeNativePointer(
        handle(), latticePointer, range, segmentation);
  }

  public boolean setSeparator(int position, int value) {
    return nativeSetSeparator(handle(), position, value);
  }

  public int getSeparator(int position) {
    return nativeGetSeparator(handle(), position);
  }

  public boolean delete(Range range) {
    return nativeDelete(handle(), range);
  }

  public boolean selectRange(Range range) {
    return nativeSelectRange(handle(), range);
  }

  public void reset() {
    nativeReset(handle());
  }

  public Range getDecodingRange() {
    return nativeGetDecodingRange(handle());
  }

  public Range getConvertedSegmentsRange() {
    return nativeGetConvertedSegmentsRange(handle());
  }

  public int getSegmentCount() {
    return nativeGetSegmentCount(handle());
  }

  public long getSegment(int index) {
    return nativeGetSegment(handle(), index);
  }

  public boolean isSegmentConverted(long segment) {
    return nativeIsSegmentConverted(handle(), segment);
  }

  public boolean isSegmentConvertible(long segment) {
    return nativeIsSegmentConvertible(handle(), segment);
  }

  public boolean isSegmentTargeted(long segment) {
    return nativeIsSegmentTargeted(handle(), segment);
  }

  public boolean isSegmentTokenFullyMatched(long segment) {
    return nativeIsSegmentTokenFullyMatched(handle(), segment);
  }

  public Range getSegmentRange(long segment) {
    return nativeGetSegmentRange(handle(), segment);
  }

  public String getSegmentConvertedString(long segment) {
    return nativeGetSegmentConvertedString(handle(), segment);
  }

  public int getSegmentTokenCount(long segment) {
    return nativeGetSegmentTokenCount(handle(), segment);
  }

  public long getSegmentToken(long segment, int index) {
    return nativeGetSegmentToken(handle(), segment, index);
  }

  public boolean isTokenSelected(long token) {
    return nativeIsTokenSelected(handle(), token);
  }

  public Range getTokenRange(long token) {
    return nativeGetTokenRange(handle(), token);
  }

  public String getTokenString(long token) {
    return nativeGetTokenString(handle(), token);
  }

  public int getTokenInputType(long token) {
    return nativeGetTokenInputType(handle(), token);
  }

  public String getTokenConfidentString(long token) {
    return nativeGetTokenConfidentString(handle(), token);
  }

  public boolean isTokenConfident(long token) {
    return nativeIsTokenConfident(handle(), token);
  }

  public String getTokenNormalizedString(long token) {
    return nativeGetTokenNormalizedString(handle(), token);
  }

  public int getTokenLanguage(long token) {
    return nativeGetTokenLanguage(handle(), token);
  }

  public int getTokenCategory(long token) {
    return nativeGetTokenCategory(handle(), token);
  }

  public int getTokenInputUnitCount(long token) {
    return nativeGetTokenInputUnitCount(handle(), token);
  }

  public long getTokenInputUnit(long token, int index) {
    return nativeGetTokenInputUnit(handle(), token, index);
  }

  public Range getInputUnitRange(long inputUnit) {
    return nativeGetInputUnitRange(handle(), inputUnit);
  }

  public String getInputUnitString(long inputUnit) {
    return nativeGetInputUnitString(handle(), inputUnit);
  }

  public String getInputUnitConfidentString(long inputUnit) {
    return nativeGetInputUnitConfidentString(handle(), inputUnit);
  }

  public boolean isInputUnitConfident(long inputUnit) {
    return nativeIsInputUnitConfident(handle(), inputUnit);
  }

  public boolean isInputUnitEmpty(long inputUnit) {
    return nativeIsInputUnitEmpty(handle(), inputUnit);
  }

  public boolean fillTokenCandidateList(Range range) {
    return nativeFillTokenCandidateList(handle(), range);
  }

  public int getTokenCandidateCount() {
    return nativeGetTokenCandidateCount(handle());
  }

  public String getTokenCandidateString(int index) {
    return nativeGetTokenCandidateString(handle(), index);
  }

  public Range getTokenCandidateRange(int index) {
    return nativeGetTokenCandidateRange(handle(), index);
  }

  public boolean selectTokenCandidate(int index) {
    return nativeSelectTokenCandidate(handle(), index);
  }

  public int selectTokens(long[] tokens) {
    return nativeSelectTokens(handle(), tokens);
  }

  public boolean fillCandidateList(Range range) {
    return nativeFillCandidateList(handle(), range);
  }

  public int getCandidateCount() {
    return nativeGetCandidateCount(handle());
  }

  public boolean selectCandidate(int index) {
    return nativeSelectCandidate(handle(), index);
  }

  public boolean deleteCandidate(int index) {
    return nativeDeleteCandidate(handle(), index);
  }

  public boolean highlightCandidate(int index) {
    return nativeHighlightCandidate(handle(), index);
  }

  public int getHighlightedCandidate() {
    return nativeGetHighlightedCandidate(handle());
  }

  public String getCandidateString(int index) {
    return nativeGetCandidateString(handle(), index);
  }

  public Range getCandidateRange(int index) {
    return nativeGetCandidateRange(handle(), index);
  }

  public int getCandidateType(int index) {
    return nativeGetCandidateType(handle(), index);
  }

  public boolean isCandidateDuplicated(int index) {
    return nativeIsCandidateDuplicated(handle(), index);
  }

  public int getCandidateTokenCount(int index) {
    return nativeGetCandidateTokenCount(handle(), index);
  }

  public long getCandidateToken(int index, int tokenIndex) {
    return nativeGetCandidateToken(handle(), index, tokenIndex);
  }

  public int getCandidatePrimaryDataSource(int index) {
    return nativeGetCandidatePrimaryDataSource(handle(), index);
  }

  public boolean isCandidateFromSingleDataSource(int index) {
    return nativeIsCandidateFromSingleDataSource(handle(), index);
  }

  public int getDataSourceIndex(String dataId) {
    return nativeGetDataSourceIndex(handle(), dataId);
  }

  public boolean fillPredictionCandidateList() {
    return nativeFillPredictionCandidateList(handle());
  }

  public int getPredictionCandidateCount() {
    return nativeGetPredictionCandidateCount(handle());
  }

  public String getPredictionCandidateString(int index) {
    return nativeGetPredictionCandidateString(handle(), index);
  }

  public boolean unconvertSegments(Range range) {
    return nativeUnconvertSegments(handle(), range);
  }

  public boolean unselectTokens(Range range) {
    return nativeUnselectTokens(handle(), range);
  }

  /** A text dump of a bulk-input vector, which stays the caller's. */
  public String dumpSourceTokenSequenceVectorPointer(long sequencesPointer) {
    return nativeDumpSourceTokenSequenceVectorPointer(handle(), sequencesPointer);
  }

  static native void nativeClose(long handle);

  static native void nativeRefreshData(long handle);

  static native void nativeResetUserId(long handle, String userId);

  static native int nativeAppend(long handle, ScoredInput[] inputs, int inputType);

  static native int nativeAddInputEdge(
      long handle, int start, int end, ScoredInput input, int inputType);

  static native Range nativeBulkInputWithNativePointer(
      long handle, long sequencesPointer, Range range);

  static native Range nativeBulkInputWithHandwritingLatticeNativePointer(
      long handle, long latticePointer, Range range, int[] segmentation);

  static native boolean nativeSetSeparator(long handle, int position, int value);

  static native int nativeGetSeparator(long handle, int position);

  static native boolean nativeDelete(long handle, Range range);

  static native boolean nativeSelectRange(long handle, Range range);

  static native void nativeReset(long handle);

  static native Range nativeGetDecodingRange(long handle);

  static native Range nativeGetConvertedSegmentsRange(long handle);

  static native int nativeGetSegmentCount(long handle);

  static native long nativeGetSegment(long handle, int index);

  static native boolean nativeIsSegmentConverted(long handle, long segment);

  static native boolean nativeIsSegmentConvertible(long handle, long segment);

  static native boolean nativeIsSegmentTargeted(long handle, long segment);

  static native boolean nativeIsSegmentTokenFullyMatched(long handle, long segment);

  static native Range nativeGetSegmentRange(long handle, long segment);

  static native String nativeGetSegmentConvertedString(long handle, long segment);

  static native int nativeGetSegmentTokenCount(long handle, long segment);

  static native long nativeGetSegmentToken(long handle, long segment, int index);

  static native boolean nativeIsTokenSelected(long handle, long token);

  static native Range nativeGetTokenRange(long handle, long token);

  static native String nativeGetTokenString(long handle, long token);

  static native int nativeGetTokenInputType(long handle, long token);

  static native String nativeGetTokenConfidentString(long handle, long token);

  static native boolean nativeIsTokenConfident(long handle, long token);

  static native String nativeGetTokenNormalizedString(long handle, long token);

  static native int nativeGetTokenLanguage(long handle, long token);

  static native int nativeGetTokenCategory(long handle, long token);

  static native int nativeGetTokenInputUnitCount(long handle, long token);

  static native long nativeGetTokenInputUnit(long handle, long token, int index);

  static native Range nativeGetInputUnitRange(long handle, long inputUnit);

  static native String nativeGetInputUnitString(long handle, long inputUnit);

  static native String nativeGetInputUnitConfidentString(long handle, long inputUnit);

  static native boolean nativeIsInputUnitConfident(long handle, long inputUnit);

  static native boolean nativeIsInputUnitEmpty(long handle, long inputUnit);

  static native boolean nativeFillTokenCandidateList(long handle, Range range);

  static native int nativeGetTokenCandidateCount(long handle);

  static native String nativeGetTokenCandidateString(long handle, int index);

  static native Range nativeGetTokenCandidateRange(long handle, int index);

  static native boolean nativeSelectTokenCandidate(long handle, int index);

  static native int nativeSelectTokens(long handle, long[] tokens);

  static native boolean nativeFillCandidateList(long handle, Range range);

  static native int nativeGetCandidateCount(long handle);

  static native boolean nativeSelectCandidate(long handle, int index);

  static native boolean nativeDeleteCandidate(long handle, int index);

  static native boolean nativeHighlightCandidate(long handle, int index);

  static native int nativeGetHighlightedCandidate(long handle);

  static native String nativeGetCandidateString(long handle, int index);

  static native Range nativeGetCandidateRange(long handle, int index);

  static native int nativeGetCandidateType(long handle, int index);

  static native boolean nativeIsCandidateDuplicated(long handle, int index);

  static native int nativeGetCandidateTokenCount(long handle, int index);

  static native long nativeGetCandidateToken(long handle, int index, int tokenIndex);

  static native int nativeGetCandidatePrimaryDataSource(long handle, int index);

  static native boolean nativeIsCandidateFromSingleDataSource(long handle, int index);

  static native int nativeGetDataSourceIndex(long handle, String dataId);

  static native boolean nativeFillPredictionCandidateList(long handle);

  static native int nativeGetPredictionCandidateCount(long handle);

  static native String nativeGetPredictionCandidateString(long handle, int index);

  static native boolean nativeUnconvertSegments(long handle, Range range);

  static native boolean nativeUnselectTokens(long handle, Range range);

  static native String nativeDumpSourceTokenSequenceVectorPointer(
      long handle, long sequencesPointer);
}
