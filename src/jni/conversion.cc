/*
 * Carries strings, arrays, ranges and records between Java objects and engine values, using the
 * class, method and field ids held by Java(). FromJavaString and ToJavaString do the text work for
 * the scored inputs, string arrays and entries built on top of them. Readers fill an out parameter
 * and makers return a new local reference. LocalRef owns the temporary references, so an early
 * return releases them as well. A failed step stops the conversion at once, because few JNI calls
 * are allowed while an exception is pending.
 */
#include "jni/conversion.h"

#include <limits>

#include "data/bundle_blob.h"
#include "jni/java_classes.h"

namespace i18n_input::engine::hmm {
namespace {

// Deletes a local reference when it goes out of scope.
class LocalRef {
 public:
  // Takes ownership of the reference; null is accepted and means there is nothing to delete.
  LocalRef(JNIEnv* env, jobject object) : env_(env), object_(object) {}
  ~LocalRef() {
    if (object_ != nullptr) env_->DeleteLocalRef(object_);
  }
  // A copy would delete the same local reference a second time.
  LocalRef(const LocalRef&) = delete;
  LocalRef& operator=(const LocalRef&) = delete;

  jobject get() const { return object_; }
  // Gives the reference up to the caller.
  jobject release() {
    // Once object_ is null the destructor does nothing, so the caller can return the reference to
    // Java.
    jobject object = object_;
    object_ = nullptr;
    return object;
  }

 private:
  JNIEnv* env_;
  jobject object_;
};

// jsize is a signed 32-bit integer: 2147483647 elements fit, while 2147483648 would turn negative
// in the casts that follow this check.
bool FitsJavaArray(uint64_t size) {
  return size <= static_cast<uint64_t>(std::numeric_limits<jsize>::max());
}

// A String[] of the texts; null when the VM raised.
jobjectArray NewStringArray(JNIEnv* env, const std::vector<std::string>& texts) {
  if (!FitsJavaArray(texts.size())) return nullptr;
  LocalRef array(env, env->NewObjectArray(static_cast<jsize>(texts.size()),
                                          Java().string_element_class, nullptr));
  if (array.get() == nullptr) return nullptr;
  for (size_t i = 0; i < texts.size(); ++i) {
    // Released at the end of each pass, so a long list does not fill the local reference table.
    LocalRef text(env, ToJavaString(env, texts[i]));
    if (text.get() == nullptr) return nullptr;
    env->SetObjectArrayElement(static_cast<jobjectArray>(array.get()), static_cast<jsize>(i),
                               text.get());
  }
  return static_cast<jobjectArray>(array.release());
}

jintArray NewIntArray(JNIEnv* env, const std::vector<int32_t>& ints) {
  if (!FitsJavaArray(ints.size())) return nullptr;
  const auto size = static_cast<jsize>(ints.size());
  jintArray array = env->NewIntArray(size);
  // An empty vector still gives a zero-length array, not null; just the copy is skipped.
  if (array != nullptr && size > 0) env->SetIntArrayRegion(array, 0, size, ints.data());
  return array;
}

}  // namespace

// The local references that one string conversion holds at once: the string and its bytes.
constexpr jint kStringConversionLocals = 2;

bool FromJavaString(JNIEnv* env, jstring string, std::string* out) {
  // Cleared before anything can fail, so the caller does not see text from an earlier use.
  out->clear();
  if (string == nullptr || Java().string_get_bytes == nullptr) return true;
  if (env->EnsureLocalCapacity(kStringConversionLocals) != JNI_OK) return false;
  LocalRef bytes(env, env->CallObjectMethod(string, Java().string_get_bytes));
  // A throwing getBytes leaves the exception pending; nothing may be asked of the array then.
  if (env->ExceptionCheck() || bytes.get() == nullptr) return false;
  auto array = static_cast<jbyteArray>(bytes.get());
  const jsize size = env->GetArrayLength(array);
  out->resize(static_cast<size_t>(size));
  // Copies straight into the string's buffer, which the resize above has made exactly long enough.
  if (size > 0) env->GetByteArrayRegion(array, 0, size, reinterpret_cast<jbyte*>(out->data()));
  return true;
}

jstring ToJavaString(JNIEnv* env, const std::string& bytes) {
  // The size is checked before any Java object is made. An oversized string gives null without
  // raising.
  if (Java().string_from_bytes == nullptr || !FitsJavaArray(bytes.size()) ||
      env->EnsureLocalCapacity(kStringConversionLocals) != JNI_OK) {
    return nullptr;
  }
  LocalRef array(env, NewJavaBytes(env, bytes.data(), bytes.size()));
  if (array.get() == nullptr) return nullptr;
  auto string = static_cast<jstring>(
      env->NewObject(Java().string_class, Java().string_from_bytes, array.get()));
  // The byte array is released here by its LocalRef; the new string's reference passes to the
  // caller.
  return env->ExceptionCheck() ? nullptr : string;
}

// For a null range `out` keeps its former values, so callers must test the result before using it.
bool ReadJavaRange(JNIEnv* env, jobject range, Range* out) {
  if (range == nullptr) return false;
  out->start = env->GetIntField(range, Java().range_start);
  out->end = env->GetIntField(range, Java().range_end);
  return true;
}

jobject NewJavaRange(JNIEnv* env, const Range* range) {
  if (range == nullptr) return nullptr;
  jobject object =
      env->NewObject(Java().range_class, Java().range_constructor, range->start, range->end);
  return env->ExceptionCheck() ? nullptr : object;
}

bool ReadScoredInput(JNIEnv* env, jobject input, ScoredInput* out) {
  *out = ScoredInput();
  if (input == nullptr) return false;
  LocalRef text(env, env->GetObjectField(input, Java().scored_input_string));
  // A null text ends the read with success before the score is fetched, so a score set in the Java
  // object is dropped.
  if (text.get() == nullptr) return true;
  if (!FromJavaString(env, static_cast<jstring>(text.get()), &out->input_string)) return false;
  out->score = env->GetFloatField(input, Java().scored_input_score);
  return true;
}

bool ToScoredInputs(JNIEnv* env, jobjectArray inputs, std::vector<ScoredInput>* out) {
  out->clear();
  if (inputs == nullptr) return false;
  const jsize size = env->GetArrayLength(inputs);
  // Sized for the whole array up front; elements the loop does not reach keep their default
  // values.
  out->resize(static_cast<size_t>(size));
  for (jsize i = 0; i < size; ++i) {
    LocalRef element(env, env->GetObjectArrayElement(inputs, i));
    if (element.get() == nullptr) return false;
    ScoredInput& input = (*out)[static_cast<size_t>(i)];
    LocalRef text(env, env->GetObjectField(element.get(), Java().scored_input_string));
    // Ends the loop, not the conversion. With three inputs whose second text is null, the result
    // has size 3: the first is filled, the other two stay at their defaults, and the call returns
    // true.
    if (text.get() == nullptr) break;
    if (!FromJavaString(env, static_cast<jstring>(text.get()), &input.input_string)) return false;
    input.score = env->GetFloatField(element.get(), Java().scored_input_score);
  }
  return true;
}

bool ToStringVector(JNIEnv* env, jobjectArray strings, std::vector<std::string>* out) {
  out->clear();
  if (strings == nullptr) return true;
  const jsize size = env->GetArrayLength(strings);
  out->resize(static_cast<size_t>(size));
  for (jsize i = 0; i < size; ++i) {
    LocalRef element(env, env->GetObjectArrayElement(strings, i));
    // Tested here because FromJavaString would accept a null element as an empty string.
    if (element.get() == nullptr) return false;
    if (!FromJavaString(env, static_cast<jstring>(element.get()), &(*out)[i])) return false;
  }
  return true;
}

bool ToIntVector(JNIEnv* env, jintArray ints, std::vector<int32_t>* out) {
  out->clear();
  if (ints == nullptr) return true;
  const jsize size = env->GetArrayLength(ints);
  out->resize(static_cast<size_t>(size));
  if (size > 0) env->GetIntArrayRegion(ints, 0, size, out->data());
  return !env->ExceptionCheck();
}

bool ToHandleVector(JNIEnv* env, jlongArray handles, std::vector<const void*>* out) {
  out->clear();
  if (handles == nullptr) return true;
  const jsize size = env->GetArrayLength(handles);
  // Read as 64-bit values first, since a pointer may be narrower than a jlong; FromHandle then
  // narrows each one.
  std::vector<jlong> values(static_cast<size_t>(size));
  if (size > 0) env->GetLongArrayRegion(handles, 0, size, values.data());
  if (env->ExceptionCheck()) return false;
  out->reserve(values.size());
  // A 0 in the array becomes a null pointer in the result; rejecting it is left to the caller.
  for (jlong value : values) out->push_back(FromHandle<const void>(value));
  return true;
}

bool ToByteString(JNIEnv* env, jbyteArray bytes, std::string* out) {
  out->clear();
  if (bytes == nullptr) return false;
  const jsize size = env->GetArrayLength(bytes);
  if (size <= 0) return false;
  out->resize(static_cast<size_t>(size));
  env->GetByteArrayRegion(bytes, 0, size, reinterpret_cast<jbyte*>(out->data()));
  if (env->ExceptionCheck()) {
    // Drops the zero-filled buffer, so a failed copy cannot pass for a message.
    out->clear();
    return false;
  }
  return true;
}

jbyteArray NewJavaBytes(JNIEnv* env, const char* bytes, uint64_t size) {
  if (!FitsJavaArray(size)) return nullptr;
  const auto length = static_cast<jsize>(size);
  jbyteArray array = env->NewByteArray(length);
  if (array != nullptr && length > 0) {
    env->SetByteArrayRegion(array, 0, length, reinterpret_cast<const jbyte*>(bytes));
  }
  return array;
}

int32_t ReadFileDescriptor(JNIEnv* env, jobject descriptor) {
  // Also gives -1 when the field id is not in the cache, since GetIntField needs a valid id.
  if (descriptor == nullptr || Java().file_descriptor == nullptr) return -1;
  return env->GetIntField(descriptor, Java().file_descriptor);
}

jobjectArray NewEntryArray(JNIEnv* env,
                           const std::vector<MutableDictionaryAccessorInterface::Entry>& entries) {
  if (!FitsJavaArray(entries.size())) return nullptr;
  LocalRef array(
      env, env->NewObjectArray(static_cast<jsize>(entries.size()), Java().entry_class, nullptr));
  if (array.get() == nullptr) return nullptr;
  for (size_t i = 0; i < entries.size(); ++i) {
    const MutableDictionaryAccessorInterface::Entry& entry = entries[i];
    // The four references made for an entry live until the end of its pass, so their number does
    // not grow with the list.
    LocalRef tokens(env, NewStringArray(env, entry.tokens));
    if (tokens.get() == nullptr) return nullptr;
    LocalRef language_ids(env, NewIntArray(env, entry.language_ids));
    if (language_ids.get() == nullptr) return nullptr;
    LocalRef value(env, ToJavaString(env, entry.value));
    if (value.get() == nullptr) return nullptr;
    // NewObject takes variable arguments, which are not converted to the constructor's parameter
    // types; the casts give each value the exact JNI type.
    LocalRef object(
        env, env->NewObject(Java().entry_class, Java().entry_constructor, tokens.get(),
                            language_ids.get(), value.get(), static_cast<jint>(entry.count),
                            static_cast<jboolean>(entry.modified),
                            static_cast<jboolean>(entry.canonical), static_cast<jint>(entry.kind)));
    // Must come before the array store, which may not run with an exception pending.
    if (env->ExceptionCheck()) return nullptr;
    env->SetObjectArrayElement(static_cast<jobjectArray>(array.get()), static_cast<jsize>(i),
                               object.get());
  }
  return static_cast<jobjectArray>(array.release());
}

bool FindBuiltInData(const std::string& library, const std::string& name, MemoryChunk* blob) {
  // Looked up into a local chunk, so `blob` keeps its old content when the lookup fails or finds
  // nothing.
  MemoryChunk found;
  if (!LookUpBundleBlob(library, name, &found) || found.size() == 0) return false;
  *blob = std::move(found);
  return true;
}

}  // namespace i18n_input::engine::hmm
