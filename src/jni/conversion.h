// Moving values between the Java VM and the engine's records. Strings always cross as bytes
// (`String.getBytes()` and the `String(byte[])` constructor), never through the VM's modified
// UTF-8, so text beyond the Basic Multilingual Plane arrives as its 4-byte UTF-8 form.
//
// A conversion that fails because the VM raised an exception (out of memory, a failing
// `getBytes`) returns false or null and leaves the exception pending: the caller makes no further
// JNI call and returns its failure value, and the VM throws when the native returns. Every local
// reference made per element is released inside the loop.
#ifndef KEYLATTICE_JNI_CONVERSION_H_
#define KEYLATTICE_JNI_CONVERSION_H_

#include <jni.h>

#include <cstdint>
#include <string>
#include <vector>

#include "decoder/input/input_edge.h"
#include "decoder/input/range.h"
#include "storage/memory_chunk.h"
#include "user/accessor_interface.h"

namespace i18n_input::engine::hmm {

// Handles: the address of an engine-side object as a Java long; 0 is the null handle.
template <typename T>
T* FromHandle(jlong handle) {
  return reinterpret_cast<T*>(static_cast<intptr_t>(handle));
}
inline jlong ToHandle(const void* object) {
  return static_cast<jlong>(reinterpret_cast<intptr_t>(object));
}

// A null string gives the empty string and true. False, with `out` empty, when the VM raised.
// Without the string class in the cache (the load hook could not find it) every string converts
// to the empty string, and no Java string is made.
bool FromJavaString(JNIEnv* env, jstring string, std::string* out);
// A new Java string of the bytes; null when the VM raised.
jstring ToJavaString(JNIEnv* env, const std::string& bytes);

// False for a null range.
bool ReadJavaRange(JNIEnv* env, jobject range, Range* out);
// A new Range; null for a null pointer or when the VM raised.
jobject NewJavaRange(JNIEnv* env, const Range* range);

// One ScoredInput: a null `inputString` gives (empty string, 0.0). False for a null object or
// when the VM raised.
bool ReadScoredInput(JNIEnv* env, jobject input, ScoredInput* out);
// The elements in order, up to the first whose `inputString` is null; that one and all later
// ones stay (empty string, 0.0). False for a null array, a null element or when the VM raised.
bool ToScoredInputs(JNIEnv* env, jobjectArray inputs, std::vector<ScoredInput>* out);

// A null array gives an empty vector and true; a null element or a raise gives false.
bool ToStringVector(JNIEnv* env, jobjectArray strings, std::vector<std::string>* out);
// A null array gives an empty vector and true.
bool ToIntVector(JNIEnv* env, jintArray ints, std::vector<int32_t>* out);
// The handles of a long[]; a null array gives an empty vector.
bool ToHandleVector(JNIEnv* env, jlongArray handles, std::vector<const void*>* out);
// The bytes of a serialized message; false for a null or empty array or when the VM raised.
bool ToByteString(JNIEnv* env, jbyteArray bytes, std::string* out);
// A new byte[] holding a copy of the bytes; null when the VM raised.
jbyteArray NewJavaBytes(JNIEnv* env, const char* bytes, uint64_t size);

// The descriptor number of a java.io.FileDescriptor; -1 for a null object.
int32_t ReadFileDescriptor(JNIEnv* env, jobject descriptor);

// An Entry[] of the records, in order; null when the VM raised.
jobjectArray NewEntryArray(JNIEnv* env,
                           const std::vector<MutableDictionaryAccessorInterface::Entry>& entries);

// The built-in blob `name` of the bundle library `library` (or of the process when the name is
// empty), viewed in place; the library stays loaded while the chunk lives. False when the blob is
// missing or empty.
bool FindBuiltInData(const std::string& library, const std::string& name, MemoryChunk* blob);

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_JNI_CONVERSION_H_
