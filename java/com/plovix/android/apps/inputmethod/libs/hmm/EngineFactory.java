package com.plovix.android.apps.inputmethod.libs.hmm;

/**
 * The entry point of a client: it owns the data manager and the setting manager, and creates
 * engines and dictionary accessors bound to them. Close every engine and accessor before the
 * factory; closing twice is harmless.
 *
 * <p>The application loads the native library first ({@code System.loadLibrary("keylattice")});
 * loading it registers the natives of every peer class. The peers do not load it themselves: the
 * library's load hook looks this class up, which initialises it while the library is loading.
 */
public final class EngineFactory implements AutoCloseable {
  private final NativeHandle handle;
  private final DataManagerImpl dataManager;
  private final SettingManagerImpl settingManager;

  public EngineFactory() {
    long factory = nativeCreateEngineFactory();
    handle = new NativeHandle(factory, EngineFactory::nativeDeleteEngineFactory);
    dataManager = new DataManagerImpl(this, nativeGetDataManager(factory));
    settingManager = new SettingManagerImpl(this, nativeGetSettingManager(factory));
  }

  boolean isOpen() {
    return handle() != 0;
  }

  /** The native handle; 0 once closed. */
  public long handle() {
    return handle.get();
  }

  public DataManagerImpl getDataManager() {
    return dataManager;
  }

  public SettingManagerImpl getSettingManager() {
    return settingManager;
  }

  /** A new engine; it refuses input until a complete decoder setting is enrolled and refreshed. */
  public HmmEngineInterfaceImpl createEngine(String ownerId, String userId) {
    return new HmmEngineInterfaceImpl(nativeCreateEngine(handle(), ownerId, userId));
  }

  /** A new accessor of the user dictionary enrolled as {@code dataId}; null when any id is null. */
  public MutableDictionaryAccessorInterfaceImpl createMutableDictionaryAccessor(
      String ownerId, String userId, String dataId) {
    long accessor = nativeCreateMutableDictionaryAccessor(handle(), ownerId, userId, dataId);
    return accessor == 0 ? null : new MutableDictionaryAccessorInterfaceImpl(accessor);
  }

  @Override
  public void close() {
    handle.close();
  }

  static native long nativeCreateEngineFactory();

  static native void nativeDeleteEngineFactory(long handle);

  static native long nativeGetDataManager(long handle);

  static native long nativeGetSettingManager(long handle);

  static native long nativeCreateEngine(long handle, String ownerId, String userId);

  static native long nativeCreateMutableDictionaryAccessor(
      long handle, String ownerId, String userId, String dataId);
}
