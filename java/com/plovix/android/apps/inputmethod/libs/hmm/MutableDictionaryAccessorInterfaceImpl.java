package com.plovix.android.apps.inputmethod.libs.hmm;

/**
 * The native dictionary accessor, created by {@link EngineFactory}. Close it before its factory;
 * after {@link #close} every operation answers its failure value.
 */
public final class MutableDictionaryAccessorInterfaceImpl
    implements MutableDictionaryAccessorInterface {
  private final NativeHandle handle;

  MutableDictionaryAccessorInterfaceImpl(long handle) {
    this.handle = new NativeHandle(handle, MutableDictionaryAccessorInterfaceImpl::nativeClose);
  }

  /** The native handle; 0 once closed. */
  public long handle() {
    return handle.get();
  }

  @Override
  public void close() {
    handle.close();
  }

  @Override
  public void refreshData() {
    nativeRefreshData(handle());
  }

  @Override
  public Entry[] exportAllEntries() {
    return nativeExportAllEntries(handle());
  }

  @Override
  public Entry[] exportAllModifiedEntries() {
    return nativeExportAllModifiedEntries(handle());
  }

  @Override
  public boolean persist(String path) {
    return nativePersist(handle(), path);
  }

  @Override
  public boolean compact(int maxEntries) {
    return nativeCompact(handle(), maxEntries);
  }

  @Override
  public int getDictionarySize() {
    return nativeGetDictionarySize(handle());
  }

  @Override
  public int getDictionaryCount() {
    return nativeGetDictionaryCount(handle());
  }

  @Override
  public long getLastSyncTime() {
    return nativeGetLastSyncTime(handle());
  }

  @Override
  public void setLastSyncTime(long time) {
    nativeSetLastSyncTime(handle(), time);
  }

  @Override
  public boolean insertOrUpdate(
      String[] tokens,
      int[] languageIds,
      String value,
      int count,
      boolean modified,
      boolean isFullyMatch) {
    return nativeInsertOrUpdate(
        handle(), tokens, languageIds, value, count, modified, isFullyMatch);
  }

  @Override
  public boolean insertOrUpdate(String[] tokens, String value, int count, boolean modified) {
    return nativeInsertOrUpdate(handle(), tokens, value, count, modified);
  }

  @Override
  public boolean insertOrUpdate(String value, int count, boolean modified) {
    return nativeInsertOrUpdate(handle(), value, count, modified);
  }

  @Override
  public boolean addCount(
      String[] tokens, int[] languageIds, String value, int count, boolean isFullyMatch) {
    return nativeAddCount(handle(), tokens, languageIds, value, count, isFullyMatch);
  }

  @Override
  public boolean addCount(String[] tokens, String value, int count) {
    return nativeAddCount(handle(), tokens, value, count);
  }

  @Override
  public boolean decreaseCount(String[] tokens, int[] languageIds, String value, int count) {
    return nativeDecreaseCount(handle(), tokens, languageIds, value, count);
  }

  @Override
  public boolean decreaseCount(String[] tokens, String value, int count) {
    return nativeDecreaseCount(handle(), tokens, value, count);
  }

  @Override
  public boolean markAsUnmodified(String[] tokens, int[] languageIds, String value) {
    return nativeMarkAsUnmodified(handle(), tokens, languageIds, value);
  }

  @Override
  public boolean markAsUnmodified(String[] tokens, String value) {
    return nativeMarkAsUnmodified(handle(), tokens, value);
  }

  @Override
  public boolean removeByTokenAndValue(String[] tokens, int[] languageIds, String value) {
    return nativeRemoveByTokenAndValue(handle(), tokens, languageIds, value);
  }

  @Override
  public boolean removeByTokenAndValue(String[] tokens, String value) {
    return nativeRemoveByTokenAndValue(handle(), tokens, value);
  }

  @Override
  public boolean removeByValue(String value) {
    return nativeRemoveByValue(handle(), value);
  }

  @Override
  public boolean clear() {
    return nativeClear(handle());
  }

  @Override
  public boolean duplicateDictionary() {
    return nativeDuplicateDictionary(handle());
  }

  @Override
  public boolean newEmptyDictionary() {
    return nativeNewEmptyDictionary(handle());
  }

  static native void nativeRefreshData(long handle);

  static native Entry[] nativeExportAllEntries(long handle);

  static native Entry[] nativeExportAllModifiedEntries(long handle);

  static native boolean nativePersist(long handle, String path);

  static native boolean nativeCompact(long handle, int maxEntries);

  static native int nativeGetDictionarySize(long handle);

  static native int nativeGetDictionaryCount(long handle);

  static native long nativeGetLastSyncTime(long handle);

  static native void nativeSetLastSyncTime(long handle, long time);

  static native boolean nativeInsertOrUpdate(
      long handle,
      String[] tokens,
      int[] languageIds,
      String value,
      int count,
      boolean modified,
      boolean isFullyMatch);

  static native boolean nativeInsertOrUpdate(
      long handle, String[] tokens, String value, int count, boolean modified);

  static native boolean nativeInsertOrUpdate(
      long handle, String value, int count, boolean modified);

  static native boolean nativeAddCount(
      long handle,
      String[] tokens,
      int[] languageIds,
      String value,
      int count,
      boolean isFullyMatch);

  static native boolean nativeAddCount(long handle, String[] tokens, String value, int count);

  static native boolean nativeDecreaseCount(
      long handle, String[] tokens, int[] languageIds, String value, int count);

  static native boolean nativeDecreaseCount(long handle, String[] tokens, String value, int count);

  static native boolean nativeMarkAsUnmodified(
      long handle, String[] tokens, int[] languageIds, String value);

  static native boolean nativeMarkAsUnmodified(long handle, String[] tokens, String value);

  static native boolean nativeRemoveByTokenAndValue(
      long handle, String[] tokens, int[] languageIds, String value);

  static native boolean nativeRemoveByTokenAndValue(long handle, String[] tokens, String value);

  static native boolean nativeRemoveByValue(long handle, String value);

  static native boolean nativeClear(long handle);

  static native boolean nativeDuplicateDictionary(long handle);

  static native boolean nativeNewEmptyDictionary(long handle);

  static native void nativeClose(long handle);
}
