// The natives of SettingManagerImpl: enrolling settings and setting schemes with the setting
// manager that a factory lends, and reading built-in setting schemes.
#include <string>

#include "config/setting_manager_interface.h"
#include "jni/conversion.h"
#include "jni/java_classes.h"
#include "jni/natives.h"
#include "storage/memory_chunk.h"

namespace i18n_input::engine::hmm {
namespace {

SettingManagerInterface* Manager(jlong handle) {
  return FromHandle<SettingManagerInterface>(handle);
}

jboolean EnrollSetting(JNIEnv* env, jobject /*self*/, jlong handle, jstring owner_id,
                       jstring user_id, jint type, jstring value) {
  if (handle == 0) return JNI_FALSE;
  return Guarded(JNI_FALSE, [&]() -> jboolean {
    std::string owner;
    std::string user;
    std::string bytes;
    return FromJavaString(env, owner_id, &owner) && FromJavaString(env, user_id, &user) &&
           FromJavaString(env, value, &bytes) &&
           Manager(handle)->EnrollSetting(owner, user, type, bytes);
  });
}

// Reads a blob; the handle is not used.
jbyteArray LoadBuiltInSettingScheme(JNIEnv* env, jobject /*self*/, jlong /*handle*/,
                                    jstring blob_name, jstring library_name) {
  return Guarded(jbyteArray{nullptr}, [&]() -> jbyteArray {
    std::string name;
    std::string library;
    MemoryChunk blob;
    if (!FromJavaString(env, blob_name, &name) || !FromJavaString(env, library_name, &library) ||
        !FindBuiltInData(library, name, &blob)) {
      return nullptr;
    }
    return NewJavaBytes(env, blob.data(), blob.size());
  });
}

jboolean EnrollSettingScheme(JNIEnv* env, jobject /*self*/, jlong handle, jstring owner_id,
                             jstring user_id, jbyteArray scheme) {
  if (handle == 0) return JNI_FALSE;
  return Guarded(JNI_FALSE, [&]() -> jboolean {
    std::string owner;
    std::string user;
    std::string bytes;
    return FromJavaString(env, owner_id, &owner) && FromJavaString(env, user_id, &user) &&
           ToByteString(env, scheme, &bytes) &&
           Manager(handle)->EnrollSettingScheme(owner, user, bytes);
  });
}

const JNINativeMethod kMethods[] = {
    Native("nativeEnrollSetting",
           "(J" KEYLATTICE_JAVA_STRING KEYLATTICE_JAVA_STRING "I" KEYLATTICE_JAVA_STRING ")Z",
           EnrollSetting),
    Native("nativeLoadBuiltInSettingScheme",
           "(J" KEYLATTICE_JAVA_STRING KEYLATTICE_JAVA_STRING ")[B", LoadBuiltInSettingScheme),
    Native("nativeEnrollSettingScheme", "(J" KEYLATTICE_JAVA_STRING KEYLATTICE_JAVA_STRING "[B)Z",
           EnrollSettingScheme),
};

}  // namespace

PeerNatives SettingManagerNatives() {
  return {KEYLATTICE_JAVA_PACKAGE "SettingManagerImpl", kMethods};
}

}  // namespace i18n_input::engine::hmm
