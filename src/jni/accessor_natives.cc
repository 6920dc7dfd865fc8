// The natives of MutableDictionaryAccessorInterfaceImpl: editing, exporting, compacting and
// persisting a user dictionary through the accessor that a factory created.
#include <string>
#include <vector>

#include "base/logging.h"
#include "jni/conversion.h"
#include "jni/java_classes.h"
#include "jni/natives.h"
#include "jni/replacing_file_persister.h"
#include "user/accessor_interface.h"

namespace i18n_input::engine::hmm {
namespace {

using Accessor = MutableDictionaryAccessorInterface;

// Turns the long that Java holds back into the accessor pointer. The natives turn away 0 before
// they use the pointer; Close alone does not, as it only deletes it.
Accessor* FromAccessorHandle(jlong handle) { return FromHandle<Accessor>(handle); }

// The arguments that name a word: its typed tokens, their languages and the word itself.
struct Word {
  std::vector<std::string> tokens;
  std::vector<int32_t> language_ids;
  std::string value;
};

// Converts in order and stops at the first failure, since a failed JNI call may leave an exception
// pending, under which most JNI functions must not be called. The word may then be partly filled,
// and WithWord drops it unused.
bool ReadWord(JNIEnv* env, jobjectArray tokens, jintArray language_ids, jstring value, Word* word) {
  // Some natives pass null for the tokens or the languages, so these two conversions have to
  // accept a null array; if they refused it, those natives would return false without reaching the
  // accessor.
  return ToStringVector(env, tokens, &word->tokens) &&
         ToIntVector(env, language_ids, &word->language_ids) &&
         FromJavaString(env, value, &word->value);
}

// Runs `operation` on the accessor with the converted word; false without a call when the
// handle is 0 or a conversion fails.
template <typename Operation>
jboolean WithWord(JNIEnv* env, jlong handle, jobjectArray tokens, jintArray language_ids,
                  jstring value, Operation operation) {
  if (handle == 0) return JNI_FALSE;
  return Guarded(JNI_FALSE, [&]() -> jboolean {
    // The word lives until the operation returns. The operations capture the native's arguments by
    // reference, which holds because they run before WithWord returns.
    Word word;
    if (!ReadWord(env, tokens, language_ids, value, &word)) return JNI_FALSE;
    return operation(FromAccessorHandle(handle), word);
  });
}

// Shared by both export natives, which differ only in the mode. The entries are first gathered in
// a C++ vector and then turned into a Java array.
jobjectArray Export(JNIEnv* env, jlong handle, int32_t mode) {
  if (handle == 0) return nullptr;
  return Guarded(jobjectArray{nullptr}, [&]() -> jobjectArray {
    std::vector<Accessor::Entry> entries;
    // A failed export gives null and drops whatever entries it had gathered, so Java never gets a
    // partial list as if it were whole.
    if (!FromAccessorHandle(handle)->ExportEntries(mode, &entries)) return nullptr;
    return NewEntryArray(env, entries);
  });
}

void RefreshData(JNIEnv* /*env*/, jobject /*self*/, jlong handle) {
  if (handle == 0) return;
  Guarded([handle] { FromAccessorHandle(handle)->RefreshData(); });
}

jobjectArray ExportAllEntries(JNIEnv* env, jobject /*self*/, jlong handle) {
  return Export(env, handle, Accessor::kExportWithoutDerived);
}

jobjectArray ExportAllModifiedEntries(JNIEnv* env, jobject /*self*/, jlong handle) {
  // The mode is a set of flag bits: the modified-only bit is added to the one ExportAllEntries
  // passes, so both exports ask for the same treatment of derived entries.
  return Export(env, handle, Accessor::kExportWithoutDerived | Accessor::kExportModifiedOnly);
}

// Writes the dictionary to a new file that replaces `path` only once it is complete and synced,
// so that the dictionary that may still map the old file, and the old file itself, stay whole
// whatever happens on the way.
jboolean Persist(JNIEnv* env, jobject /*self*/, jlong handle, jstring path) {
  if (handle == 0) return JNI_FALSE;
  return Guarded(JNI_FALSE, [&]() -> jboolean {
    std::string file;
    if (!FromJavaString(env, path, &file)) return JNI_FALSE;
    ReplacingFilePersister persister;
    if (!persister.Open(file)) {
      LOG(ERROR) << "Unable to open dictionary file for writing: " << file;
      return JNI_FALSE;
    }
    // The order matters: Close is reached only when Persist returned true, so a write that broke
    // off is not finished as if it were complete. The result of Close counts as well, since its
    // steps can still fail after the entries were written.
    if (!FromAccessorHandle(handle)->Persist(&persister) || !persister.Close()) {
      LOG(ERROR) << "Failed to persist dictionary to: " << file;
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

jboolean Compact(JNIEnv* /*env*/, jobject /*self*/, jlong handle, jint max_entries) {
  if (handle == 0) return JNI_FALSE;
  return Guarded(JNI_FALSE,
                 [&]() -> jboolean { return FromAccessorHandle(handle)->Compact(max_entries); });
}

jint GetDictionarySize(JNIEnv* /*env*/, jobject /*self*/, jlong handle) {
  if (handle == 0) return 0;
  return Guarded(
      jint{0}, [&] { return static_cast<jint>(FromAccessorHandle(handle)->GetDictionarySize()); });
}

jint GetDictionaryCount(JNIEnv* /*env*/, jobject /*self*/, jlong handle) {
  if (handle == 0) return 0;
  return Guarded(
      jint{0}, [&] { return static_cast<jint>(FromAccessorHandle(handle)->GetDictionaryCount()); });
}

// The time stays in 64 bits all the way, as the signature (J)J says; 0 is also the answer for
// handle 0.
jlong GetLastSyncTime(JNIEnv* /*env*/, jobject /*self*/, jlong handle) {
  if (handle == 0) return 0;
  return Guarded(jlong{0},
                 [&] { return static_cast<jlong>(FromAccessorHandle(handle)->GetLastSyncTime()); });
}

void SetLastSyncTime(JNIEnv* /*env*/, jobject /*self*/, jlong handle, jlong time) {
  if (handle == 0) return;
  Guarded([&] { FromAccessorHandle(handle)->SetLastSyncTime(time); });
}

// Java overloads one name, nativeInsertOrUpdate, for this and the next two natives. In C++ they
// have names of their own, and the signatures in kMethods pair them up.
jboolean InsertOrUpdateWithLanguages(JNIEnv* env, jobject /*self*/, jlong handle,
                                     jobjectArray tokens, jintArray language_ids, jstring value,
                                     jint count, jboolean modified, jboolean is_fully_match) {
  return WithWord(env, handle, tokens, language_ids, value, [&](Accessor* accessor, Word& word) {
    // A jboolean is an 8-bit number, so the flags are compared with JNI_FALSE: any nonzero value
    // counts as true.
    return accessor->InsertOrUpdate(word.tokens, word.language_ids, word.value, count,
                                    modified != JNI_FALSE, is_fully_match != JNI_FALSE);
  });
}

jboolean InsertOrUpdateWithTokens(JNIEnv* env, jobject /*self*/, jlong handle, jobjectArray tokens,
                                  jstring value, jint count, jboolean modified) {
  // The null languages concern only a field that this operation does not read: the accessor is
  // called without language ids, not with an empty list.
  return WithWord(env, handle, tokens, nullptr, value, [&](Accessor* accessor, Word& word) {
    return accessor->InsertOrUpdate(word.tokens, word.value, count, modified != JNI_FALSE);
  });
}

jboolean InsertOrUpdateValue(JNIEnv* env, jobject /*self*/, jlong handle, jstring value, jint count,
                             jboolean modified) {
  return WithWord(env, handle, nullptr, nullptr, value, [&](Accessor* accessor, Word& word) {
    return accessor->InsertOrUpdate(word.value, count, modified != JNI_FALSE);
  });
}

jboolean AddCountWithLanguages(JNIEnv* env, jobject /*self*/, jlong handle, jobjectArray tokens,
                               jintArray language_ids, jstring value, jint count,
                               jboolean is_fully_match) {
  return WithWord(env, handle, tokens, language_ids, value, [&](Accessor* accessor, Word& word) {
    return accessor->AddCount(word.tokens, word.language_ids, word.value, count,
                              is_fully_match != JNI_FALSE);
  });
}

jboolean AddCountWithTokens(JNIEnv* env, jobject /*self*/, jlong handle, jobjectArray tokens,
                            jstring value, jint count) {
  return WithWord(env, handle, tokens, nullptr, value, [&](Accessor* accessor, Word& word) {
    return accessor->AddCount(word.tokens, word.value, count);
  });
}

jboolean DecreaseCountWithLanguages(JNIEnv* env, jobject /*self*/, jlong handle,
                                    jobjectArray tokens, jintArray language_ids, jstring value,
                                    jint count) {
  return WithWord(env, handle, tokens, language_ids, value, [&](Accessor* accessor, Word& word) {
    // The count is passed with its sign as Java gave it; the choice of accessor method, not a
    // negative number, makes this a decrease.
    return accessor->DecreaseCount(word.tokens, word.language_ids, word.value, count);
  });
}

jboolean DecreaseCountWithTokens(JNIEnv* env, jobject /*self*/, jlong handle, jobjectArray tokens,
                                 jstring value, jint count) {
  return WithWord(env, handle, tokens, nullptr, value, [&](Accessor* accessor, Word& word) {
    return accessor->DecreaseCount(word.tokens, word.value, count);
  });
}

jboolean MarkAsUnmodifiedWithLanguages(JNIEnv* env, jobject /*self*/, jlong handle,
                                       jobjectArray tokens, jintArray language_ids, jstring value) {
  return WithWord(env, handle, tokens, language_ids, value, [&](Accessor* accessor, Word& word) {
    return accessor->MarkAsUnmodified(word.tokens, word.language_ids, word.value);
  });
}

jboolean MarkAsUnmodifiedWithTokens(JNIEnv* env, jobject /*self*/, jlong handle,
                                    jobjectArray tokens, jstring value) {
  return WithWord(env, handle, tokens, nullptr, value, [&](Accessor* accessor, Word& word) {
    return accessor->MarkAsUnmodified(word.tokens, word.value);
  });
}

jboolean RemoveByTokenAndValueWithLanguages(JNIEnv* env, jobject /*self*/, jlong handle,
                                            jobjectArray tokens, jintArray language_ids,
                                            jstring value) {
  return WithWord(env, handle, tokens, language_ids, value, [&](Accessor* accessor, Word& word) {
    // The word is named by tokens, languages and value; RemoveByTokenAndValueWithTokens leaves out
    // the languages and RemoveByValue the tokens too, so each names it less closely.
    return accessor->RemoveByTokenAndValue(word.tokens, word.language_ids, word.value);
  });
}

jboolean RemoveByTokenAndValueWithTokens(JNIEnv* env, jobject /*self*/, jlong handle,
                                         jobjectArray tokens, jstring value) {
  return WithWord(env, handle, tokens, nullptr, value, [&](Accessor* accessor, Word& word) {
    return accessor->RemoveByTokenAndValue(word.tokens, word.value);
  });
}

jboolean RemoveByValue(JNIEnv* env, jobject /*self*/, jlong handle, jstring value) {
  return WithWord(env, handle, nullptr, nullptr, value, [&](Accessor* accessor, Word& word) {
    return accessor->RemoveByValue(word.value);
  });
}

// The operations that take no argument.
template <bool (Accessor::*kOperation)()>
jboolean Call(JNIEnv* /*env*/, jobject /*self*/, jlong handle) {
  // The operation is a template argument, so each one gets a function of its own with the plain
  // JNI parameters, as the table below needs. Only a non-const member that takes nothing and
  // returns bool fits.
  if (handle == 0) return JNI_FALSE;
  return Guarded(JNI_FALSE,
                 [&]() -> jboolean { return (FromAccessorHandle(handle)->*kOperation)(); });
}

// Ends the accessor's life. This call cannot clear the handle that Java holds, and the other
// natives test only for 0, so no call may use the handle afterwards or meanwhile, a second close
// included.
void Close(JNIEnv* /*env*/, jobject /*self*/, jlong handle) {
  Guarded([handle] { delete FromAccessorHandle(handle); });
}

// Short names for this table only, undefined after it. The compiler joins adjacent literals, so a
// signature is put together with no work at run time.
#define KEYLATTICE_TOKENS "[" KEYLATTICE_JAVA_STRING
#define KEYLATTICE_STRING KEYLATTICE_JAVA_STRING

// Names and signatures have to match the native declarations of the Java class exactly, or
// registration fails. The first J is the handle; the environment and self are not listed. The
// ending IZZ)Z, for example, reads as an int, two booleans and a boolean result. A changed
// parameter needs the same change in the C++ function, here and in Java.
const JNINativeMethod kMethods[] = {
    Native("nativeRefreshData", "(J)V", RefreshData),
    Native("nativeExportAllEntries", "(J)[" KEYLATTICE_JAVA_ENTRY, ExportAllEntries),
    Native("nativeExportAllModifiedEntries", "(J)[" KEYLATTICE_JAVA_ENTRY,
           ExportAllModifiedEntries),
    Native("nativePersist", "(J" KEYLATTICE_STRING ")Z", Persist),
    Native("nativeCompact", "(JI)Z", Compact),
    Native("nativeGetDictionarySize", "(J)I", GetDictionarySize),
    Native("nativeGetDictionaryCount", "(J)I", GetDictionaryCount),
    Native("nativeGetLastSyncTime", "(J)J", GetLastSyncTime),
    Native("nativeSetLastSyncTime", "(JJ)V", SetLastSyncTime),
    Native("nativeInsertOrUpdate", "(J" KEYLATTICE_TOKENS "[I" KEYLATTICE_STRING "IZZ)Z",
           InsertOrUpdateWithLanguages),
    Native("nativeInsertOrUpdate", "(J" KEYLATTICE_TOKENS KEYLATTICE_STRING "IZ)Z",
           InsertOrUpdateWithTokens),
    Native("nativeInsertOrUpdate", "(J" KEYLATTICE_STRING "IZ)Z", InsertOrUpdateValue),
    Native("nativeAddCount", "(J" KEYLATTICE_TOKENS "[I" KEYLATTICE_STRING "IZ)Z",
           AddCountWithLanguages),
    Native("nativeAddCount", "(J" KEYLATTICE_TOKENS KEYLATTICE_STRING "I)Z", AddCountWithTokens),
    Native("nativeDecreaseCount", "(J" KEYLATTICE_TOKENS "[I" KEYLATTICE_STRING "I)Z",
           DecreaseCountWithLanguages),
    Native("nativeDecreaseCount", "(J" KEYLATTICE_TOKENS KEYLATTICE_STRING "I)Z",
           DecreaseCountWithTokens),
    Native("nativeMarkAsUnmodified", "(J" KEYLATTICE_TOKENS "[I" KEYLATTICE_STRING ")Z",
           MarkAsUnmodifiedWithLanguages),
    Native("nativeMarkAsUnmodified", "(J" KEYLATTICE_TOKENS KEYLATTICE_STRING ")Z",
           MarkAsUnmodifiedWithTokens),
    Native("nativeRemoveByTokenAndValue", "(J" KEYLATTICE_TOKENS "[I" KEYLATTICE_STRING ")Z",
           RemoveByTokenAndValueWithLanguages),
    Native("nativeRemoveByTokenAndValue", "(J" KEYLATTICE_TOKENS KEYLATTICE_STRING ")Z",
           RemoveByTokenAndValueWithTokens),
    Native("nativeRemoveByValue", "(J" KEYLATTICE_STRING ")Z", RemoveByValue),
    Native("nativeClear", "(J)Z", Call<&Accessor::Clear>),
    Native("nativeDuplicateDictionary", "(J)Z", Call<&Accessor::DuplicateDictionary>),
    Native("nativeNewEmptyDictionary", "(J)Z", Call<&Accessor::NewEmptyDictionary>),
    Native("nativeClose", "(J)V", Close),
};

#undef KEYLATTICE_STRING
#undef KEYLATTICE_TOKENS

}  // namespace

// The class name is joined from two literals with nothing in between, so the package prefix has to
// bring its own closing separator. The method table has static storage and outlives the call.
PeerNatives DictionaryAccessorNatives() {
  return {KEYLATTICE_JAVA_PACKAGE "MutableDictionaryAccessorInterfaceImpl", kMethods};
}

}  // namespace i18n_input::engine::hmm
