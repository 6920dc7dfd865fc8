// The shared holder of one loaded data item, and the counted reference through which its
// consumers keep it. The data manager keeps one reference to each holder it loaded and lends one
// more to every consumer that asks; the object dies with the last reference, so a consumer keeps
// a working object after the item was withdrawn or replaced, and notices that at its next refresh.
//
//   DataRef<LanguageModelReaderBase> model = manager->GetLanguageModel(id);
//   ...
//   if (model.withdrawn()) model = manager->GetLanguageModel(id);   // the old one goes here
//
// References may be dropped on any thread. Only their owner adds them: the data manager under its
// lock, or whoever made the holder and has not yet shared it.
#ifndef KEYLATTICE_CONFIG_DATA_HOLDER_H_
#define KEYLATTICE_CONFIG_DATA_HOLDER_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

namespace i18n_input::engine::hmm {

template <typename T>
class DataRef;

template <typename T>
class DataHolder {
 public:
  DataHolder(const DataHolder&) = delete;
  DataHolder& operator=(const DataHolder&) = delete;

  T* object() const { return object_.get(); }
  int32_t ref_count() const { return ref_count_.load(std::memory_order_acquire); }

  // Set once the item was removed or enrolled again; never cleared.
  bool withdrawn() const { return withdrawn_.load(std::memory_order_acquire); }
  void Withdraw() { withdrawn_.store(true, std::memory_order_release); }

  // Adds a reference for a new borrower and returns the object. The caller must hold a reference
  // already, or be the only one who can reach the holder.
  T* Ref() {
    ref_count_.fetch_add(1, std::memory_order_relaxed);
    return object_.get();
  }

  // Drops one reference. The last one deletes the object and the holder, and gives true.
  bool Unref() {
    if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) != 1) return false;
    Destroy(this);
    return true;
  }

 private:
  template <typename U>
  friend class DataRef;
  using Deleter = void (*)(T*);

  // The deleter is chosen where the object's class is complete, so that holders can be released
  // in code that only declares T.
  DataHolder(T* object, Deleter deleter) : object_(object, deleter) {}
  ~DataHolder() = default;

  // Out of line: a compiler that follows the deletion into a caller holding a second reference
  // takes that reference for a use after free.
  [[gnu::noinline]] static void Destroy(DataHolder* holder) { delete holder; }

  std::unique_ptr<T, Deleter> object_;
  std::atomic<int32_t> ref_count_{1};
  std::atomic<bool> withdrawn_{false};
};

// One counted reference to a holder, released on destruction. Empty when it holds none.
template <typename T>
class DataRef {
 public:
  DataRef() = default;

  // A new holder of `object` (null gives an empty reference), with this as its one reference.
  template <typename U>
  static DataRef Make(std::unique_ptr<U> object) {
    if (object == nullptr) return DataRef();
    return DataRef(new DataHolder<T>(object.release(), [](T* loaded) { delete loaded; }));
  }

  DataRef(DataRef&& other) noexcept : holder_(std::exchange(other.holder_, nullptr)) {}
  DataRef& operator=(DataRef&& other) noexcept {
    if (this != &other) {
      Reset();
      holder_ = std::exchange(other.holder_, nullptr);
    }
    return *this;
  }
  DataRef(const DataRef&) = delete;
  DataRef& operator=(const DataRef&) = delete;
  ~DataRef() { Reset(); }

  // Another reference to the same holder; empty when this one is.
  DataRef Share() const {
    if (holder_ != nullptr) holder_->Ref();
    return DataRef(holder_);
  }

  T* get() const { return holder_ == nullptr ? nullptr : holder_->object(); }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return holder_ != nullptr; }

  DataHolder<T>* holder() const { return holder_; }
  bool withdrawn() const { return holder_ != nullptr && holder_->withdrawn(); }

  // Drops the reference; the object dies here when it was the last one.
  void Reset() {
    if (holder_ != nullptr) std::exchange(holder_, nullptr)->Unref();
  }

 private:
  explicit DataRef(DataHolder<T>* holder) : holder_(holder) {}

  DataHolder<T>* holder_ = nullptr;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_CONFIG_DATA_HOLDER_H_
