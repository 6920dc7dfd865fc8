package com.plovix.android.apps.inputmethod.libs.hmm;

/**
 * The setting manager of one {@link EngineFactory}, lent for the factory's lifetime. Settings are
 * serialized messages stored per owner and user; engines and accessors read them when they are
 * created, refreshed or switched to another user.
 */
public final class SettingManagerImpl {
  private final EngineFactory factory;
  private final long handle;

  SettingManagerImpl(EngineFactory factory, long handle) {
    this.factory = factory;
    this.handle = handle;
  }

  /** The native handle; 0 once the factory is closed. */
  public long handle() {
    return factory.isOpen() ? handle : 0;
  }

  public boolean enrollSetting(String ownerId, String userId, int settingType, String value) {
    return nativeEnrollSetting(handle(), ownerId, userId, settingType, value);
  }

  /** A copy of a setting scheme linked into {@code bundleLibrary}; null when it is missing. */
  public byte[] loadBuiltInSettingScheme(String blobName, String bundleLibrary) {
    return nativeLoadBuiltInSettingScheme(handle(), blobName, bundleLibrary);
  }

  /** Stores every setting of a serialized setting scheme for the owner and user. */
  public boolean enrollSettingScheme(String ownerId, String userId, byte[] scheme) {
    return nativeEnrollSettingScheme(handle(), ownerId, userId, scheme);
  }

  static native boolean nativeEnrollSetting(
      long handle, String ownerId, String userId, int settingType, String value);

  static native byte[] nativeLoadBuiltInSettingScheme(
      long handle, String blobName, String bundleLibrary);

  static native boolean nativeEnrollSettingScheme(
      long handle, String ownerId, String userId, byte[] scheme);
}
