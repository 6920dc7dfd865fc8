// Registries of factories: one per interface, mapping a class name to the callback that creates
// a new object of that class, and short aliases to class names. Classes register while the
// library's static initialisers run; any thread may then look them up without a lock.
//
//   using DictionaryRegisterer = Registerer<DictionaryInterface>;
//   const DictionaryRegisterer::Registration kStaticDictionary = DictionaryRegisterer::Register(
//       "StaticDictionary", __FILE__, NewPermanentCallback(&NewStaticDictionary));
//   const DictionaryRegisterer::AliasRegistration kStaticDictionaryAlias =
//       DictionaryRegisterer::RegisterAlias("StaticDictionary", __FILE__, "Static");
//
//   std::unique_ptr<DictionaryInterface> dictionary = DictionaryRegisterer::CreateByName("Static");
//
// An interface whose classes are built from arguments names their types after the interface:
// `Registerer<CorrectionModelInterface, const CorrectionModelSetting&>`.
//
// A registration lasts as long as the object `Register` returns. A name or alias registered again
// keeps its first registration; a repeat from another file, or an alias for another class, writes
// a failed check.
#ifndef KEYLATTICE_BASE_REGISTERER_H_
#define KEYLATTICE_BASE_REGISTERER_H_

#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "base/callback.h"
#include "base/hash.h"
#include "base/lock_free_hash_map.h"
#include "base/once.h"

namespace i18n_input::engine {
namespace internal_registry {

struct ClassNameHash {
  uint64_t operator()(std::string_view name) const {
    return Fingerprint64(name.data(), name.size());
  }
};

struct AliasHash {
  uint64_t operator()(std::string_view alias) const {
    return HashString32(alias.data(), alias.size(), kStringHashSeed);
  }
};

// The failed checks of the registries, written from one place.
void LogClassConflict(std::string_view name, const std::string& registered_file,
                      std::string_view file);
void LogAliasConflict(std::string_view alias, const std::string& registered_name,
                      const std::string& registered_file, std::string_view name,
                      std::string_view file);
void LogMissingClass(std::string_view name);
void LogMissingAlias(std::string_view alias);
void LogOutOfMemory(std::string_view what, std::string_view name);

}  // namespace internal_registry

template <typename Interface, typename... Args>
class Registerer {
 public:
  using Factory = Callback<Interface*(Args...)>;

  struct ObjectEntry {
    std::unique_ptr<Factory> factory;
    // The file that registered the class.
    std::string file;
  };

  struct AliasEntry {
    std::string name;
    std::string file;
  };

  // Withdraws the class's registration when destroyed. A moved-from object withdraws nothing.
  class Registration {
   public:
    explicit Registration(std::string_view name) : name_(name) {}
    Registration(Registration&& other) noexcept
        : name_(std::move(other.name_)), active_(std::exchange(other.active_, false)) {}
    Registration& operator=(Registration&&) = delete;
    ~Registration() {
      if (active_) Unregister(*this);
    }

    const std::string& name() const { return name_; }

   private:
    std::string name_;
    bool active_ = true;
  };

  // Withdraws the alias when destroyed. A moved-from object withdraws nothing.
  class AliasRegistration {
   public:
    AliasRegistration(std::string_view name, std::string_view alias) : name_(name), alias_(alias) {}
    AliasRegistration(AliasRegistration&& other) noexcept
        : name_(std::move(other.name_)),
          alias_(std::move(other.alias_)),
          active_(std::exchange(other.active_, false)) {}
    AliasRegistration& operator=(AliasRegistration&&) = delete;
    ~AliasRegistration() {
      if (active_) UnregisterAlias(*this);
    }

    const std::string& name() const { return name_; }
    const std::string& alias() const { return alias_; }

   private:
    std::string name_;
    std::string alias_;
    bool active_ = true;
  };

  // Registers `factory` under `name` from `file`. When the name is taken the first registration
  // stays and `factory` is deleted at once.
  static Registration Register(std::string_view name, std::string_view file,
                               std::unique_ptr<Factory> factory) {
    InitRegistry();
    try {
      auto [found, inserted] =
          objects_->Insert(std::string(name), ObjectEntry{std::move(factory), std::string(file)});
      if (!inserted && found->second.file != file) {
        internal_registry::LogClassConflict(name, found->second.file, file);
      }
    } catch (const std::bad_alloc&) {
      internal_registry::LogOutOfMemory("registering", name);
    }
    return Registration(name);
  }

  // Lets `alias` stand for the class `name`. An empty alias registers nothing.
  static AliasRegistration RegisterAlias(std::string_view name, std::string_view file,
                                         std::string_view alias) {
    InitAliasRegistry();
    if (!alias.empty()) {
      try {
        auto [found, inserted] =
            aliases_->Insert(std::string(alias), AliasEntry{std::string(name), std::string(file)});
        if (!inserted) {
          const AliasEntry& entry = found->second;
          internal_registry::LogAliasConflict(alias, entry.name, entry.file, name, file);
        }
      } catch (const std::bad_alloc&) {
        internal_registry::LogOutOfMemory("registering", alias);
      }
    }
    return AliasRegistration(name, alias);
  }

  // Removes the class name, whoever registered it, and deletes its factory.
  static void Unregister(const Registration& registration) {
    InitRegistry();
    auto found = objects_->Find(registration.name());
    if (found == objects_->end()) return;
    found->second.factory.reset();
    objects_->Erase(registration.name());
  }

  static void UnregisterAlias(const AliasRegistration& registration) {
    InitAliasRegistry();
    if (!registration.alias().empty()) aliases_->Erase(registration.alias());
  }

  // The entry of a class name; null after a failed check when it is not registered.
  static const ObjectEntry* Find(std::string_view name) {
    InitRegistry();
    auto found = objects_->Find(name);
    if (found == objects_->end()) {
      internal_registry::LogMissingClass(name);
      return nullptr;
    }
    return &found->second;
  }

  // The class name that an alias stands for; null after a failed check when there is none.
  static const std::string* FindAlias(std::string_view alias) {
    const std::string* name = FindAliasSilently(alias);
    if (name == nullptr) internal_registry::LogMissingAlias(alias);
    return name;
  }

  // The class name that an alias stands for, or null; writes nothing.
  static const std::string* FindAliasSilently(std::string_view alias) {
    InitAliasRegistry();
    auto found = aliases_->Find(alias);
    return found == aliases_->end() ? nullptr : &found->second.name;
  }

  // The entry of the class that `name` stands for as an alias, or else of the class named so;
  // null after a failed check when neither is registered.
  static const ObjectEntry* FindByNameOrAlias(std::string_view name) {
    const std::string* class_name = FindAliasSilently(name);
    return Find(class_name != nullptr ? std::string_view(*class_name) : name);
  }

  // A new object of the class registered under `name`, or null.
  static std::unique_ptr<Interface> Create(std::string_view name, Args... args) {
    return RunFactory(Find(name), name, std::forward<Args>(args)...);
  }

  // A new object of the class that `alias` stands for, or null.
  static std::unique_ptr<Interface> CreateByName(std::string_view alias, Args... args) {
    const std::string* name = FindAlias(alias);
    if (name == nullptr) return nullptr;
    return Create(*name, std::forward<Args>(args)...);
  }

  // A new object of the class found by `FindByNameOrAlias`, or null.
  static std::unique_ptr<Interface> CreateByNameOrAlias(std::string_view name, Args... args) {
    return RunFactory(FindByNameOrAlias(name), name, std::forward<Args>(args)...);
  }

 private:
  using ObjectMap = LockFreeHashMap<std::string, ObjectEntry, internal_registry::ClassNameHash>;
  using AliasMap = LockFreeHashMap<std::string, AliasEntry, internal_registry::AliasHash>;

  static constexpr int32_t kInitialBuckets = 4;

  // The tables are made on first use and never destroyed: registrations are withdrawn by static
  // destructors that run in no fixed order.
  static void InitRegistry() {
    OnceInit(&objects_once_, [] { objects_ = new ObjectMap(kInitialBuckets); });
  }
  static void InitAliasRegistry() {
    OnceInit(&aliases_once_, [] { aliases_ = new AliasMap(kInitialBuckets); });
  }

  static std::unique_ptr<Interface> RunFactory(const ObjectEntry* entry, std::string_view name,
                                               Args... args) {
    if (entry == nullptr || entry->factory == nullptr) return nullptr;
    try {
      return std::unique_ptr<Interface>(entry->factory->Run(std::forward<Args>(args)...));
    } catch (const std::bad_alloc&) {
      internal_registry::LogOutOfMemory("creating", name);
      return nullptr;
    }
  }

  static constinit inline OnceState objects_once_{kOnceInit};
  static constinit inline OnceState aliases_once_{kOnceInit};
  static constinit inline ObjectMap* objects_ = nullptr;
  static constinit inline AliasMap* aliases_ = nullptr;
};

}  // namespace i18n_input::engine

#endif  // KEYLATTICE_BASE_REGISTERER_H_
