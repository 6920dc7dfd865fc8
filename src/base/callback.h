// The callback family: factories kept in the registries and per-item callbacks handed to
// editors. Every callback here is permanent: `Run` may be called any number of times and never
// deletes the callback; whoever holds one deletes it.
//
//   std::unique_ptr<ResultCallback<DictionaryInterface*>> factory =
//       NewPermanentCallback(&NewStaticDictionary);
//   std::unique_ptr<Callback2<uint32_t, uint32_t>> moved =
//       NewPermanentCallback(this, &Owner::OnKeyMoved);
#ifndef KEYLATTICE_BASE_CALLBACK_H_
#define KEYLATTICE_BASE_CALLBACK_H_

#include <memory>
#include <utility>

namespace i18n_input::engine {

template <typename Signature>
class Callback;

// A callback returning R from the arguments Args.
template <typename R, typename... Args>
class Callback<R(Args...)> {
 public:
  virtual ~Callback() = default;
  virtual bool IsPermanent() const = 0;
  virtual void CheckPermanent() const = 0;
  virtual R Run(Args... args) = 0;
};

// The family's names, by number of arguments.
template <typename R>
using ResultCallback = Callback<R()>;
template <typename R, typename A1>
using ResultCallback1 = Callback<R(A1)>;
template <typename R, typename A1, typename A2, typename A3, typename A4, typename A5>
using ResultCallback5 = Callback<R(A1, A2, A3, A4, A5)>;
template <typename A1, typename A2>
using Callback2 = Callback<void(A1, A2)>;

// The implementations take, first, whether `Run` deletes the callback. The engine keeps only
// permanent callbacks, so it must be false.
template <bool kDeletesAfterRun, typename Signature>
class PermanentCallback : public Callback<Signature> {
  static_assert(!kDeletesAfterRun, "only permanent callbacks are offered");

 public:
  bool IsPermanent() const final { return true; }
  void CheckPermanent() const final {}
};

// Calls a plain function.
template <bool kDeletesAfterRun, typename R, typename... Args>
class FunctionResultCallback final : public PermanentCallback<kDeletesAfterRun, R(Args...)> {
 public:
  using Function = R (*)(Args...);
  explicit FunctionResultCallback(Function function) : function_(function) {}
  R Run(Args... args) override { return function_(std::forward<Args>(args)...); }

 private:
  Function function_;
};

// Calls a member function on an object that it borrows.
template <bool kDeletesAfterRun, typename R, typename T, typename... Args>
class MemberResultCallback final : public PermanentCallback<kDeletesAfterRun, R(Args...)> {
 public:
  using Method = R (T::*)(Args...);
  MemberResultCallback(T* object, Method method) : object_(object), method_(method) {}
  R Run(Args... args) override { return (object_->*method_)(std::forward<Args>(args)...); }

 private:
  T* object_;
  Method method_;
};

template <bool kDeletesAfterRun, typename R>
using _FunctionResultCallback_0_0 = FunctionResultCallback<kDeletesAfterRun, R>;
template <bool kDeletesAfterRun, typename R, typename A1>
using _FunctionResultCallback_0_1 = FunctionResultCallback<kDeletesAfterRun, R, A1>;
template <bool kDeletesAfterRun, typename R, typename A1, typename A2, typename A3, typename A4,
          typename A5>
using _FunctionResultCallback_0_5 = FunctionResultCallback<kDeletesAfterRun, R, A1, A2, A3, A4, A5>;
template <bool kDeletesAfterRun, typename R, typename T, typename A1, typename A2>
using _MemberResultCallback_0_2 = MemberResultCallback<kDeletesAfterRun, R, T, A1, A2>;

template <typename R, typename... Args>
std::unique_ptr<Callback<R(Args...)>> NewPermanentCallback(R (*function)(Args...)) {
  return std::make_unique<FunctionResultCallback<false, R, Args...>>(function);
}

template <typename R, typename T, typename... Args>
std::unique_ptr<Callback<R(Args...)>> NewPermanentCallback(T* object, R (T::*method)(Args...)) {
  return std::make_unique<MemberResultCallback<false, R, T, Args...>>(object, method);
}

}  // namespace i18n_input::engine

#endif  // KEYLATTICE_BASE_CALLBACK_H_
