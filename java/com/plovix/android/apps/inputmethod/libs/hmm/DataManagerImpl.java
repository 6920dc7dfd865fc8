package com.plovix.android.apps.inputmethod.libs.hmm;

import java.io.FileDescriptor;

/**
 * The data manager of one {@link EngineFactory}, lent for the factory's lifetime. Enrolling only
 * records where an item lives; it is read when an engine or accessor first needs it. A file
 * descriptor is duplicated on enrolment, so the caller keeps its own.
 */
public final class DataManagerImpl {
  private final EngineFactory factory;
  private final long handle;

  DataManagerImpl(EngineFactory factory, long handle) {
    this.factory = factory;
    this.handle = handle;
  }

  /** The native handle; 0 once the factory is closed. */
  public long handle() {
    return factory.isOpen() ? handle : 0;
  }

  public boolean enrollDataFile(String dataId, int dataType, String path) {
    return nativeEnrollDataFile(handle(), dataId, dataType, path);
  }

  /** The {@code length} bytes from {@code offset} of an open file. */
  public boolean enrollDataFd(
      String dataId, int dataType, FileDescriptor descriptor, int offset, int length) {
    return nativeEnrollDataFd(handle(), dataId, dataType, descriptor, offset, length);
  }

  /** A blob linked into {@code bundleLibrary}, or found among the loaded symbols when empty. */
  public boolean enrollBuiltInData(
      String dataId, int dataType, String blobName, String bundleLibrary) {
    return nativeEnrollBuiltInData(handle(), dataId, dataType, blobName, bundleLibrary);
  }

  public boolean enrollEmptyData(String dataId, int dataType) {
    return nativeEnrollEmptyData(handle(), dataId, dataType);
  }

  public boolean withdrawData(String dataId) {
    return nativeWithdrawData(handle(), dataId);
  }

  /** Withdraws every item of a serialized data scheme. */
  public boolean withdrawDataScheme(byte[] scheme) {
    return nativeWithdrawDataScheme(handle(), scheme);
  }

  /** Enrols every item of a serialized data scheme. */
  public boolean enrollDataScheme(byte[] scheme) {
    return nativeEnrollDataScheme(handle(), scheme);
  }

  public boolean enrollBuiltInDataScheme(String blobName, String bundleLibrary) {
    return nativeEnrollBuiltInDataScheme(handle(), blobName, bundleLibrary);
  }

  /** A user dictionary in a window of an open file, with the token category it starts with. */
  public boolean enrollMutableDictFd(
      String dataId,
      int dataType,
      FileDescriptor descriptor,
      int offset,
      int length,
      int tokenCategory) {
    return nativeEnrollMutableDictFd(
        handle(), dataId, dataType, descriptor, offset, length, tokenCategory);
  }

  public boolean enrollEmptyMutableDict(String dataId, int dataType, int tokenCategory) {
    return nativeEnrollEmptyMutableDict(handle(), dataId, dataType, tokenCategory);
  }

  /** The token category of the item's dictionary; -2 when it has none. */
  public int getTokenCategoryFromDataId(String dataId) {
    return nativeGetTokenCategoryFromDataId(handle(), dataId);
  }

  static native boolean nativeEnrollDataFile(long handle, String dataId, int dataType, String path);

  static native boolean nativeEnrollDataFd(
      long handle, String dataId, int dataType, FileDescriptor descriptor, int offset, int length);

  static native boolean nativeEnrollBuiltInData(
      long handle, String dataId, int dataType, String blobName, String bundleLibrary);

  static native boolean nativeEnrollEmptyData(long handle, String dataId, int dataType);

  static native boolean nativeWithdrawData(long handle, String dataId);

  static native boolean nativeWithdrawDataScheme(long handle, byte[] scheme);

  static native boolean nativeEnrollDataScheme(long handle, byte[] scheme);

  static native boolean nativeEnrollBuiltInDataScheme(
      long handle, String blobName, String bundleLibrary);

  static native boolean nativeEnrollMutableDictFd(
      long handle,
      String dataId,
      int dataType,
      FileDescriptor descriptor,
      int offset,
      int length,
      int tokenCategory);

  static native boolean nativeEnrollEmptyMutableDict(
      long handle, String dataId, int dataType, int tokenCategory);

  static native int nativeGetTokenCategoryFromDataId(long handle, String dataId);
}
