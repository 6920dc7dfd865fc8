// The producers that the Java tests stand in for: a bulk-input vector and a handwriting
// recognizer's lattice, made in the layouts that the engine natives read (jni/foreign_layouts.h),
// and a measure of the heap with which a test sees that the natives free what they take.
#include <jni.h>
#include <malloc.h>

#include <string>
#include <vector>

#include "jni/foreign_layouts.h"
#include "tests/jni/native/foreign_builders.h"

namespace {

using i18n_input::engine::hmm::testing::BulkSequence;
using i18n_input::engine::hmm::testing::FakeHandwritingLattice;
using i18n_input::engine::hmm::testing::LatticeColumn;

std::string Utf8(JNIEnv* env, jstring text) {
  if (text == nullptr) return {};
  const char* chars = env->GetStringUTFChars(text, nullptr);
  std::string bytes = chars == nullptr ? "" : chars;
  if (chars != nullptr) env->ReleaseStringUTFChars(text, chars);
  return bytes;
}

template <typename Element, typename Read>
std::vector<Element> ReadArray(JNIEnv* env, jarray array, Read read) {
  std::vector<Element> values(env->GetArrayLength(array));
  if (!values.empty()) read(env, array, static_cast<jsize>(values.size()), values.data());
  return values;
}

std::vector<jint> Ints(JNIEnv* env, jobject array) {
  return ReadArray<jint>(env, static_cast<jarray>(array),
                         [](JNIEnv* e, jarray a, jsize n, jint* out) {
                           e->GetIntArrayRegion(static_cast<jintArray>(a), 0, n, out);
                         });
}

std::vector<jfloat> Floats(JNIEnv* env, jobject array) {
  return ReadArray<jfloat>(env, static_cast<jarray>(array),
                           [](JNIEnv* e, jarray a, jsize n, jfloat* out) {
                             e->GetFloatArrayRegion(static_cast<jfloatArray>(a), 0, n, out);
                           });
}

}  // namespace

extern "C" {

// One sequence per row of `texts`, with the languages and the two scores of the same index.
JNIEXPORT jlong JNICALL
Java_com_plovix_android_apps_inputmethod_libs_hmm_ForeignInputs_newBulkInput(
    JNIEnv* env, jclass, jobjectArray texts, jobjectArray languages, jfloatArray scores,
    jfloatArray second_scores) {
  const std::vector<jfloat> first = Floats(env, scores);
  const std::vector<jfloat> second = Floats(env, second_scores);
  std::vector<BulkSequence> sequences(first.size());
  for (size_t s = 0; s < sequences.size(); ++s) {
    auto row = static_cast<jobjectArray>(env->GetObjectArrayElement(texts, static_cast<jsize>(s)));
    jobject row_languages = env->GetObjectArrayElement(languages, static_cast<jsize>(s));
    const std::vector<jint> ids = Ints(env, row_languages);
    for (size_t t = 0; t < ids.size(); ++t) {
      auto text = static_cast<jstring>(env->GetObjectArrayElement(row, static_cast<jsize>(t)));
      sequences[s].tokens.push_back({Utf8(env, text), static_cast<uint32_t>(ids[t])});
      env->DeleteLocalRef(text);
    }
    sequences[s].score = first[s];
    sequences[s].second_score = second[s];
    env->DeleteLocalRef(row);
    env->DeleteLocalRef(row_languages);
  }
  return reinterpret_cast<jlong>(NewForeignSequences(sequences));
}

// A lattice of one column per row of `labels`: the cells of column c end at c, start at the
// given vertices and were recognized from the given strokes; every cell of a column carries the
// column's unchanged flag, and cell i of a column scores -i.
JNIEXPORT jlong JNICALL
Java_com_plovix_android_apps_inputmethod_libs_hmm_ForeignInputs_newHandwritingLattice(
    JNIEnv* env, jclass, jobjectArray labels, jobjectArray starts, jbooleanArray unchanged,
    jobjectArray strokes) {
  const jsize count = env->GetArrayLength(labels);
  std::vector<jboolean> flags(count);
  if (count > 0) env->GetBooleanArrayRegion(unchanged, 0, count, flags.data());
  std::vector<LatticeColumn> columns(count);
  for (jsize c = 0; c < count; ++c) {
    auto column_labels = static_cast<jobjectArray>(env->GetObjectArrayElement(labels, c));
    jobject column_starts = env->GetObjectArrayElement(starts, c);
    auto column_strokes = static_cast<jobjectArray>(env->GetObjectArrayElement(strokes, c));
    const std::vector<jint> cell_starts = Ints(env, column_starts);
    columns[c].unchanged = flags[c] != JNI_FALSE;
    for (size_t i = 0; i < cell_starts.size(); ++i) {
      const auto index = static_cast<jsize>(i);
      auto label = static_cast<jstring>(env->GetObjectArrayElement(column_labels, index));
      jobject indexes = env->GetObjectArrayElement(column_strokes, index);
      const std::vector<jint> cell_strokes = Ints(env, indexes);
      columns[c].cells.push_back({Utf8(env, label), cell_starts[i],
                                  std::vector<int32_t>(cell_strokes.begin(), cell_strokes.end()),
                                  -static_cast<float>(i)});
      env->DeleteLocalRef(label);
      env->DeleteLocalRef(indexes);
    }
    env->DeleteLocalRef(column_labels);
    env->DeleteLocalRef(column_starts);
    env->DeleteLocalRef(column_strokes);
  }
  return reinterpret_cast<jlong>(new FakeHandwritingLattice(columns));
}

JNIEXPORT void JNICALL
Java_com_plovix_android_apps_inputmethod_libs_hmm_ForeignInputs_deleteHandwritingLattice(
    JNIEnv*, jclass, jlong lattice) {
  delete reinterpret_cast<i18n_input::engine::hmm::HandwritingLattice*>(lattice);
}

// The bytes that the process's heap holds in use.
JNIEXPORT jlong JNICALL
Java_com_plovix_android_apps_inputmethod_libs_hmm_ForeignInputs_heapInUse(JNIEnv*, jclass) {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<jlong>(info.uordblks + info.hblkhd);
}

}  // extern "C"
