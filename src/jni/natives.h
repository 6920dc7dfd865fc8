// The registration tables of the five Java peer classes, and the boundary that every native body
// runs inside.
#ifndef KEYLATTICE_JNI_NATIVES_H_
#define KEYLATTICE_JNI_NATIVES_H_

#include <jni.h>

#include <exception>
#include <span>

#include "base/logging.h"

namespace i18n_input::engine::hmm {

// The natives of one peer class, registered by name and signature.
struct PeerNatives {
  const char* class_name;
  std::span<const JNINativeMethod> methods;
};

PeerNatives EngineFactoryNatives();
PeerNatives DataManagerNatives();
PeerNatives SettingManagerNatives();
PeerNatives EngineNatives();
PeerNatives DictionaryAccessorNatives();

// One row of a registration table. The JNI structure takes non-const strings that it never
// writes.
template <typename Function>
JNINativeMethod Native(const char* name, const char* signature, Function* function) {
  return {const_cast<char*>(name), const_cast<char*>(signature), reinterpret_cast<void*>(function)};
}

// Runs a native's body; no C++ exception crosses into the VM. A body that throws gives `failure`.
template <typename Result, typename Body>
Result Guarded(Result failure, Body body) noexcept {
  try {
    return body();
  } catch (const std::exception& error) {
    LOG(ERROR) << "Native call failed: " << error.what();
  } catch (...) {
    LOG(ERROR) << "Native call failed.";
  }
  return failure;
}

template <typename Body>
void Guarded(Body body) noexcept {
  try {
    body();
  } catch (const std::exception& error) {
    LOG(ERROR) << "Native call failed: " << error.what();
  } catch (...) {
    LOG(ERROR) << "Native call failed.";
  }
}

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_JNI_NATIVES_H_
