// What the natives know of the Java side: the package of the peer classes, and the classes, field
// ids and method ids that the load hook caches for the value conversions. The cache is written
// only by the load and unload hooks, which the VM runs while no native can run, and read without
// a lock everywhere else.
#ifndef KEYLATTICE_JNI_JAVA_CLASSES_H_
#define KEYLATTICE_JNI_JAVA_CLASSES_H_

#include <jni.h>

namespace i18n_input::engine::hmm {

// The package of every Java class of the bridge, as the JNI functions write it.
#define KEYLATTICE_JAVA_PACKAGE "com/plovix/android/apps/inputmethod/libs/hmm/"

// Pieces of the JNI signatures of the natives.
#define KEYLATTICE_JAVA_STRING "Ljava/lang/String;"
#define KEYLATTICE_JAVA_FILE_DESCRIPTOR "Ljava/io/FileDescriptor;"
#define KEYLATTICE_JAVA_RANGE "L" KEYLATTICE_JAVA_PACKAGE "Range;"
#define KEYLATTICE_JAVA_SCORED_INPUT "L" KEYLATTICE_JAVA_PACKAGE "ScoredInput;"
#define KEYLATTICE_JAVA_ENTRY \
  "L" KEYLATTICE_JAVA_PACKAGE "MutableDictionaryAccessorInterface$Entry;"

inline constexpr char kRangeClassName[] = KEYLATTICE_JAVA_PACKAGE "Range";
inline constexpr char kScoredInputClassName[] = KEYLATTICE_JAVA_PACKAGE "ScoredInput";
inline constexpr char kEntryClassName[] =
    KEYLATTICE_JAVA_PACKAGE "MutableDictionaryAccessorInterface$Entry";

struct JavaClasses {
  // Constructs the strings that natives return.
  jclass string_class = nullptr;
  jmethodID string_from_bytes = nullptr;
  jmethodID string_get_bytes = nullptr;
  // The descriptor number of java.io.FileDescriptor.
  jfieldID file_descriptor = nullptr;
  jclass range_class = nullptr;
  jclass scored_input_class = nullptr;
  jclass entry_class = nullptr;
  // The element class of the string arrays that natives create.
  jclass string_element_class = nullptr;
  jfieldID range_start = nullptr;
  jfieldID range_end = nullptr;
  jfieldID scored_input_string = nullptr;
  jfieldID scored_input_score = nullptr;
  jmethodID range_constructor = nullptr;
  jmethodID entry_constructor = nullptr;
};

// The cache as the load hook left it.
const JavaClasses& Java();

// The steps of the load hook that fill the cache. Each returns false, with the VM's exception
// pending, at the first class or member that is missing; what it cached before stays.
bool CacheStringClass(JNIEnv* env);
bool CacheValueClasses(JNIEnv* env);
// Drops the global references that were made, and forgets the ids.
void ReleaseJavaClasses(JNIEnv* env);

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_JNI_JAVA_CLASSES_H_
