// The library's entry points for the Java VM: the load hook registers the natives of the five
// peer classes and fills the cache of java_classes.h; the unload hook drops the cache.
#include <jni.h>

#include "jni/java_classes.h"
#include "jni/natives.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr char kEngineFactoryClassName[] = KEYLATTICE_JAVA_PACKAGE "EngineFactory";

bool RegisterPeer(JNIEnv* env, const PeerNatives& peer) {
  jclass peer_class = env->FindClass(peer.class_name);
  if (peer_class == nullptr) return false;
  const jint result =
      env->RegisterNatives(peer_class, peer.methods.data(), static_cast<jint>(peer.methods.size()));
  env->DeleteLocalRef(peer_class);
  return result >= 0;
}

jint OnLoad(JavaVM* vm) {
  JNIEnv* env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4) != JNI_OK) return JNI_ERR;
  // The string conversions work with whatever this caches; loading goes on regardless.
  if (!CacheStringClass(env)) env->ExceptionClear();

  // A VM without the peer classes loads the library for its other users.
  jclass factory_class = env->FindClass(kEngineFactoryClassName);
  if (factory_class == nullptr) {
    env->ExceptionClear();
    return JNI_VERSION_1_4;
  }
  env->DeleteLocalRef(factory_class);

  for (const PeerNatives& peer :
       {EngineFactoryNatives(), DataManagerNatives(), SettingManagerNatives(), EngineNatives(),
        DictionaryAccessorNatives()}) {
    if (!RegisterPeer(env, peer)) return JNI_ERR;
  }
  if (!CacheValueClasses(env)) return JNI_ERR;
  return JNI_VERSION_1_4;
}

}  // namespace
}  // namespace i18n_input::engine::hmm

extern "C" {

JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
  return i18n_input::engine::hmm::Guarded(JNI_ERR,
                                          [vm] { return i18n_input::engine::hmm::OnLoad(vm); });
}

JNIEXPORT void JNI_OnUnload(JavaVM* vm, void* /*reserved*/) {
  JNIEnv* env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4) != JNI_OK) return;
  i18n_input::engine::hmm::ReleaseJavaClasses(env);
}

}  // extern "C"
