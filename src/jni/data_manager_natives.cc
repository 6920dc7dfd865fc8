// The natives of DataManagerImpl: enrolling and withdrawing data items and data schemes with the
// data manager that a factory lends.
#include <string>

#include "config/data_enrollment.h"
#include "config/data_manager_interface.h"
#include "jni/conversion.h"
#include "jni/java_classes.h"
#include "jni/natives.h"
#include "storage/memory_chunk.h"

namespace i18n_input::engine::hmm {
namespace {

// Only a cast: the natives below test the handle for 0 before they come here.
DataManagerInterface* Manager(jlong handle) { return FromHandle<DataManagerInterface>(handle); }

// Enrols `record` under the converted data id.
bool Enroll(JNIEnv* env, jlong handle, jstring data_id, const DataEnrollment& record) {
  std::string id;
  // A null data id converts to the empty string and is still passed to AddData; a failed
  // conversion stops before the manager is touched.
  if (!FromJavaString(env, data_id, &id)) return false;
  return Manager(handle)->AddData(id, record);
}

// The bytes of the built-in blob named by the two Java strings.
bool FindBlob(JNIEnv* env, jstring blob_name, jstring library_name, MemoryChunk* blob) {
  std::string name;
  std::string library;
  // The && order matters: after a failed first conversion no second JNI call is made, and the
  // lookup runs only with both names converted. A null library name arrives empty, which selects
  // the process itself.
  return FromJavaString(env, blob_name, &name) && FromJavaString(env, library_name, &library) &&
         FindBuiltInData(library, name, blob);
}

jboolean EnrollDataFile(JNIEnv* env, jobject /*self*/, jlong handle, jstring data_id,
                        jint data_type, jstring path) {
  if (handle == 0) return JNI_FALSE;
  // The handle is tested first, so a 0 handle costs no conversion. JNI_FALSE is the value Guarded
  // is given to fall back on.
  return Guarded(JNI_FALSE, [&]() -> jboolean {
    std::string file;
    // The path is converted before the id, and a failure returns before Enroll makes further JNI
    // calls. A null path becomes the empty string.
    if (!FromJavaString(env, path, &file)) return JNI_FALSE;
    return Enroll(env, handle, data_id, DataEnrollment(data_type, file));
  });
}

// A window of an open descriptor, with the token category of a user dictionary.
jboolean EnrollWindow(JNIEnv* env, jlong handle, jstring data_id, jint data_type,
                      jobject descriptor, jint offset, jint length, jint token_category) {
  if (descriptor == nullptr) return JNI_FALSE;
  // The record carries the descriptor's number, not the Java object. Offset and length go in as
  // they came from Java, with no range check here.
  DataEnrollment record(data_type, ReadFileDescriptor(env, descriptor), offset, length);
  // Set before Enroll, which hands the finished record to the manager by const reference.
  record.token_category = token_category;
  return Enroll(env, handle, data_id, record);
}

jboolean EnrollDataFd(JNIEnv* env, jobject /*self*/, jlong handle, jstring data_id, jint data_type,
                      jobject descriptor, jint offset, jint length) {
  if (handle == 0) return JNI_FALSE;
  return Guarded(JNI_FALSE, [&]() -> jboolean {
    // Plain data uses the same path as a user dictionary, with 0 as its token category.
    return EnrollWindow(env, handle, data_id, data_type, descriptor, offset, length, 0);
  });
}

jboolean EnrollMutableDictFd(JNIEnv* env, jobject /*self*/, jlong handle, jstring data_id,
                             jint data_type, jobject descriptor, jint offset, jint length,
                             jint token_category) {
  if (handle == 0) return JNI_FALSE;
  return Guarded(JNI_FALSE, [&]() -> jboolean {
    return EnrollWindow(env, handle, data_id, data_type, descriptor, offset, length,
                        token_category);
  });
}

jboolean EnrollBuiltInData(JNIEnv* env, jobject /*self*/, jlong handle, jstring data_id,
                           jint data_type, jstring blob_name, jstring library_name) {
  if (handle == 0) return JNI_FALSE;
  return Guarded(JNI_FALSE, [&]() -> jboolean {
    MemoryChunk blob;
    // A missing or empty blob ends here, before the data id is converted, so nothing is enrolled
    // for it.
    if (!FindBlob(env, blob_name, library_name, &blob)) return JNI_FALSE;
    // The chunk moves into the record, so `blob` must not be used after this line. The chunk keeps
    // its library loaded, which is why the record has to carry it and not just an address.
    return Enroll(env, handle, data_id, DataEnrollment(data_type, std::move(blob)));
  });
}

// Enrols the id with a default-constructed chunk. This skips FindBlob, which would turn an empty
// blob down.
jboolean EnrollEmptyData(JNIEnv* env, jobject /*self*/, jlong handle, jstring data_id,
                         jint data_type) {
  if (handle == 0) return JNI_FALSE;
  return Guarded(JNI_FALSE, [&]() -> jboolean {
    return Enroll(env, handle, data_id, DataEnrollment(data_type, MemoryChunk()));
  });
}

jboolean EnrollEmptyMutableDict(JNIEnv* env, jobject /*self*/, jlong handle, jstring data_id,
                                jint data_type, jint token_category) {
  if (handle == 0) return JNI_FALSE;
  return Guarded(JNI_FALSE, [&]() -> jboolean {
    DataEnrollment record(data_type, MemoryChunk());
    // The constructor takes just the type and the source, so the category is filled in separately
    // before the record is handed on.
    record.token_category = token_category;
    return Enroll(env, handle, data_id, record);
  });
}

jboolean WithdrawData(JNIEnv* env, jobject /*self*/, jlong handle, jstring data_id) {
  if (handle == 0) return JNI_FALSE;
  return Guarded(JNI_FALSE, [&]() -> jboolean {
    std::string id;
    // RemoveData runs only after the id has converted. A null id is looked up as the empty string.
    return FromJavaString(env, data_id, &id) && Manager(handle)->RemoveData(id);
  });
}

jboolean EnrollDataScheme(JNIEnv* env, jobject /*self*/, jlong handle, jbyteArray scheme) {
  if (handle == 0) return JNI_FALSE;
  return Guarded(JNI_FALSE, [&]() -> jboolean {
    std::string bytes;
    // ToByteString turns down a null or empty array, so the manager is not called without scheme
    // bytes.
    return ToByteString(env, scheme, &bytes) && Manager(handle)->LoadDataScheme(bytes);
  });
}

jboolean WithdrawDataScheme(JNIEnv* env, jobject /*self*/, jlong handle, jbyteArray scheme) {
  if (handle == 0) return JNI_FALSE;
  return Guarded(JNI_FALSE, [&]() -> jboolean {
    std::string bytes;
    // Withdrawing takes the serialized scheme itself, as enrolling does, not an id: the Java side
    // has to supply the bytes again.
    return ToByteString(env, scheme, &bytes) && Manager(handle)->UnloadDataScheme(bytes);
  });
}

jboolean EnrollBuiltInDataScheme(JNIEnv* env, jobject /*self*/, jlong handle, jstring blob_name,
                                 jstring library_name) {
  if (handle == 0) return JNI_FALSE;
  return Guarded(JNI_FALSE, [&]() -> jboolean {
    MemoryChunk blob;
    if (!FindBlob(env, blob_name, library_name, &blob)) return JNI_FALSE;
    // LoadDataScheme is given a string, so the blob's bytes are copied out. The length is passed
    // explicitly because a serialized message may contain zero bytes.
    return Manager(handle)->LoadDataScheme(std::string(blob.data(), blob.size()));
  });
}

jint GetTokenCategoryFromDataId(JNIEnv* env, jobject /*self*/, jlong handle, jstring data_id) {
  if (handle == 0) return 0;
  return Guarded(jint{DataManagerInterface::kNoTokenCategory}, [&]() -> jint {
    std::string id;
    // A failed conversion gives the same value as the fallback handed to Guarded, so the caller
    // cannot tell the two apart.
    if (!FromJavaString(env, data_id, &id)) return DataManagerInterface::kNoTokenCategory;
    return Manager(handle)->GetTokenCategory(id);
  });
}

const JNINativeMethod kMethods[] = {
    Native("nativeEnrollDataFile", "(J" KEYLATTICE_JAVA_STRING "I" KEYLATTICE_JAVA_STRING ")Z",
           EnrollDataFile),
    Native("nativeEnrollDataFd",
           "(J" KEYLATTICE_JAVA_STRING "I" KEYLATTICE_JAVA_FILE_DESCRIPTOR "II)Z", EnrollDataFd),
    Native("nativeEnrollBuiltInData",
           "(J" KEYLATTICE_JAVA_STRING "I" KEYLATTICE_JAVA_STRING KEYLATTICE_JAVA_STRING ")Z",
           EnrollBuiltInData),
    Native("nativeEnrollEmptyData", "(J" KEYLATTICE_JAVA_STRING "I)Z", EnrollEmptyData),
    Native("nativeWithdrawData", "(J" KEYLATTICE_JAVA_STRING ")Z", WithdrawData),
    Native("nativeWithdrawDataScheme", "(J[B)Z", WithdrawDataScheme),
    Native("nativeEnrollDataScheme", "(J[B)Z", EnrollDataScheme),
    Native("nativeEnrollBuiltInDataScheme", "(J" KEYLATTICE_JAVA_STRING KEYLATTICE_JAVA_STRING ")Z",
           EnrollBuiltInDataScheme),
    Native("nativeEnrollMutableDictFd",
           "(J" KEYLATTICE_JAVA_STRING "I" KEYLATTICE_JAVA_FILE_DESCRIPTOR "III)Z",
           EnrollMutableDictFd),
    Native("nativeEnrollEmptyMutableDict", "(J" KEYLATTICE_JAVA_STRING "II)Z",
           EnrollEmptyMutableDict),
    Native("nativeGetTokenCategoryFromDataId", "(J" KEYLATTICE_JAVA_STRING ")I",
           GetTokenCategoryFromDataId),
};

}  // namespace

// The package prefix and class name are joined at compile time and must match the Java class that
// declares these methods.
PeerNatives DataManagerNatives() { return {KEYLATTICE_JAVA_PACKAGE "DataManagerImpl", kMethods}; }

}  // namespace i18n_input::engine::hmm
