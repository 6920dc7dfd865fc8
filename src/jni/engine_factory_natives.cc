// The natives of EngineFactory: the factory's life, the managers it lends and the engines and
// dictionary accessors it creates.
#include <memory>
#include <new>
#include <string>

#include "engine/hmm_engine_factory.h"
#include "engine/hmm_engine_interface.h"
#include "jni/conversion.h"
#include "jni/java_classes.h"
#include "jni/natives.h"
#include "user/accessor_interface.h"

namespace i18n_input::engine::hmm {
namespace {

HmmEngineFactory* Factory(jlong handle) { return FromHandle<HmmEngineFactory>(handle); }

// The Java side owns the new factory through the returned handle and gives it back with
// nativeDeleteEngineFactory.
jlong CreateEngineFactory(JNIEnv* /*env*/, jobject /*self*/) {
  return Guarded(jlong{0}, [] { return ToHandle(new HmmEngineFactory()); });
}

void DeleteEngineFactory(JNIEnv* /*env*/, jobject /*self*/, jlong handle) {
  // Needs no test for 0, since deleting a null pointer does nothing. The handle must not be used
  // again afterwards.
  Guarded([handle] { delete Factory(handle); });
}

jlong GetDataManager(JNIEnv* /*env*/, jobject /*self*/, jlong handle) {
  if (handle == 0) return 0;
  // The manager's address is lent: no ownership passes to Java, and this table has no native that
  // deletes a manager.
  return Guarded(jlong{0}, [handle] { return ToHandle(Factory(handle)->GetDataManager()); });
}

jlong GetSettingManager(JNIEnv* /*env*/, jobject /*self*/, jlong handle) {
  if (handle == 0) return 0;
  return Guarded(jlong{0}, [handle] { return ToHandle(Factory(handle)->GetSettingManager()); });
}

jlong CreateEngine(JNIEnv* env, jobject /*self*/, jlong handle, jstring owner_id, jstring user_id) {
  if (handle == 0) return 0;
  return Guarded(jlong{0}, [&] {
    std::string owner;
    std::string user;
    // A null owner or user id is accepted here and arrives as the empty string.
    if (!FromJavaString(env, owner_id, &owner) || !FromJavaString(env, user_id, &user))
      return jlong{0};
    // release() hands the engine over to Java; nativeClose deletes it later. A null result from
    // the factory becomes handle 0.
    return ToHandle(Factory(handle)->CreateEngine(owner, user).release());
  });
}

jlong CreateMutableDictionaryAccessor(JNIEnv* env, jobject /*self*/, jlong handle, jstring owner_id,
                                      jstring user_id, jstring data_id) {
  // Null ids are refused before any conversion, because FromJavaString would quietly make them
  // empty strings.
  if (handle == 0 || owner_id == nullptr || user_id == nullptr || data_id == nullptr) return 0;
  return Guarded(jlong{0}, [&] {
    std::string owner;
    std::string user;
    std::string data;
    if (!FromJavaString(env, owner_id, &owner) || !FromJavaString(env, user_id, &user) ||
        !FromJavaString(env, data_id, &data)) {
      // Written as a jlong because the lambda's return type is deduced: a plain 0 would be an int
      // and clash with the jlong of ToHandle below.
      return jlong{0};
    }
    // As with an engine, the accessor is no longer owned on this side once released.
    return ToHandle(Factory(handle)->CreateDictionaryAccessor(owner, user, data).release());
  });
}

// J stands for a handle in both directions, so a factory, manager, engine or accessor handle looks
// the same to the signature; passing the right kind is up to the Java caller.
const JNINativeMethod kMethods[] = {
    Native("nativeCreateEngineFactory", "()J", CreateEngineFactory),
    Native("nativeDeleteEngineFactory", "(J)V", DeleteEngineFactory),
    Native("nativeGetDataManager", "(J)J", GetDataManager),
    Native("nativeGetSettingManager", "(J)J", GetSettingManager),
    Native("nativeCreateEngine", "(J" KEYLATTICE_JAVA_STRING KEYLATTICE_JAVA_STRING ")J",
           CreateEngine),
    Native("nativeCreateMutableDictionaryAccessor",
           "(J" KEYLATTICE_JAVA_STRING KEYLATTICE_JAVA_STRING KEYLATTICE_JAVA_STRING ")J",
           CreateMutableDictionaryAccessor),
};

}  // namespace

PeerNatives EngineFactoryNatives() { return {KEYLATTICE_JAVA_PACKAGE "EngineFactory", kMethods}; }

}  // namespace i18n_input::engine::hmm
