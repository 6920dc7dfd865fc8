/*
 * Fills one static cache from tables whose rows pair a class or member name with the address of
 * the cache field to set. A run over a table stops at its first failure, so the fields set before
 * it keep their values. Other code reads the result through a const reference, and release empties
 * the cache in place, which leaves the addresses in the tables valid.
 */
#include "jni/java_classes.h"

namespace i18n_input::engine::hmm {
namespace {

JavaClasses cache;

enum class MemberKind { kField, kMethod };

// One member to look up and where its id goes.
struct Member {
  const char* class_name;
  const char* name;
  const char* signature;
  MemberKind kind;
  // Points to a jfieldID for kField and to a jmethodID for kMethod. LookUpMember casts by the
  // kind, so the two must agree.
  void* destination;
};

// One global class reference to make.
struct GlobalClass {
  const char* class_name;
  jclass* destination;
};

// The local reference from FindClass ends with the native call that made it; the global one keeps
// the class usable in later calls and on other threads.
bool MakeGlobalClass(JNIEnv* env, const GlobalClass& entry) {
  jclass local = env->FindClass(entry.class_name);
  if (local == nullptr) return false;
  *entry.destination = static_cast<jclass>(env->NewGlobalRef(local));
  env->DeleteLocalRef(local);
  return *entry.destination != nullptr;
}

// Looks the member up through a fresh local reference to its class.
bool LookUpMember(JNIEnv* env, const Member& member) {
  jclass owner = env->FindClass(member.class_name);
  if (owner == nullptr) return false;
  bool found;
  if (member.kind == MemberKind::kField) {
    jfieldID id = env->GetFieldID(owner, member.name, member.signature);
    *static_cast<jfieldID*>(member.destination) = id;
    found = id != nullptr;
  } else {
    jmethodID id = env->GetMethodID(owner, member.name, member.signature);
    *static_cast<jmethodID*>(member.destination) = id;
    found = id != nullptr;
  }
  env->DeleteLocalRef(owner);
  return found;
}

template <typename Entry, size_t N, typename Step>
bool RunAll(JNIEnv* env, const Entry (&entries)[N], Step step) {
  for (const Entry& entry : entries) {
    if (!step(env, entry)) return false;
  }
  return true;
}

// The descriptor field is "descriptor" on Android and "fd" on desktop VMs.
bool CacheFileDescriptorField(JNIEnv* env) {
  const Member android{"java/io/FileDescriptor", "descriptor", "I", MemberKind::kField,
                       &cache.file_descriptor};
  if (LookUpMember(env, android)) return true;
  // The failed lookup leaves an exception pending, which must be cleared before FindClass is
  // called again.
  env->ExceptionClear();
  const Member desktop{"java/io/FileDescriptor", "fd", "I", MemberKind::kField,
                       &cache.file_descriptor};
  return LookUpMember(env, desktop);
}

// Skips null, so release also works on a cache that was only partly filled.
void DropGlobal(JNIEnv* env, jclass* reference) {
  if (*reference != nullptr) env->DeleteGlobalRef(*reference);
  *reference = nullptr;
}

}  // namespace

const JavaClasses& Java() { return cache; }

bool CacheStringClass(JNIEnv* env) {
  static const GlobalClass kClasses[] = {{"java/lang/String", &cache.string_class}};
  static const Member kMembers[] = {
      {"java/lang/String", "<init>", "([B)V", MemberKind::kMethod, &cache.string_from_bytes},
      {"java/lang/String", "getBytes", "()[B", MemberKind::kMethod, &cache.string_get_bytes},
  };
  return RunAll(env, kClasses, MakeGlobalClass) && RunAll(env, kMembers, LookUpMember);
}

// String gets a second global reference in its own field, so this step doesn't depend on
// CacheStringClass, whose failure the load hook tolerates.
bool CacheValueClasses(JNIEnv* env) {
  static const GlobalClass kClasses[] = {
      {kRangeClassName, &cache.range_class},
      {kScoredInputClassName, &cache.scored_input_class},
      {kEntryClassName, &cache.entry_class},
      {"java/lang/String", &cache.string_element_class},
  };
  // Signatures must match the Java declarations exactly or the lookup fails. The entry constructor
  // takes a string array, an int array, a string, an int, two booleans and an int.
  static const Member kMembers[] = {
      {kRangeClassName, "startVertexIndex", "I", MemberKind::kField, &cache.range_start},
      {kRangeClassName, "endVertexIndex", "I", MemberKind::kField, &cache.range_end},
      {kScoredInputClassName, "inputString", "Ljava/lang/String;", MemberKind::kField,
       &cache.scored_input_string},
      {kScoredInputClassName, "score", "F", MemberKind::kField, &cache.scored_input_score},
      {kRangeClassName, "<init>", "(II)V", MemberKind::kMethod, &cache.range_constructor},
      {kEntryClassName, "<init>", "([Ljava/lang/String;[ILjava/lang/String;IZZI)V",
       MemberKind::kMethod, &cache.entry_constructor},
  };
  return CacheFileDescriptorField(env) && RunAll(env, kClasses, MakeGlobalClass) &&
         RunAll(env, kMembers, LookUpMember);
}

void ReleaseJavaClasses(JNIEnv* env) {
  DropGlobal(env, &cache.range_class);
  DropGlobal(env, &cache.scored_input_class);
  DropGlobal(env, &cache.entry_class);
  DropGlobal(env, &cache.string_element_class);
  DropGlobal(env, &cache.string_class);
  // Comes last because it wipes the references that the drops read; the ids need no release.
  cache = JavaClasses();
}

}  // namespace i18n_input::engine::hmm
