// Files a token dictionary class, or a builder, in its registry under its class name and an
// alias, from one static object in the class's source:
//
//   const TokenDictionaryClassRegistration<DirectTokenDictionary> kRegistration(
//       "DirectTokenDictionary", "DirectTokenDictionary",
//       "token/dictionary/direct_token_dictionary.h");
//
// The file named is the class's header, so that the same registration made from several sources
// agrees.
#ifndef KEYLATTICE_TOKEN_DICTIONARY_TOKEN_DICTIONARY_REGISTRATION_H_
#define KEYLATTICE_TOKEN_DICTIONARY_TOKEN_DICTIONARY_REGISTRATION_H_

#include "base/callback.h"
#include "base/registerer.h"
#include "token/dictionary/token_dictionary_interface.h"

namespace i18n_input::engine::hmm {

template <typename Interface, typename Class>
class RegisteredClass {
 public:
  RegisteredClass(const char* name, const char* alias, const char* file)
      : registration_(Registerer<Interface>::Register(name, file, NewPermanentCallback(&New))),
        alias_(Registerer<Interface>::RegisterAlias(name, file, alias)) {}

 private:
  // The registry's factories hand out new objects that the caller owns.
  static Interface* New() { return new Class; }

  typename Registerer<Interface>::Registration registration_;
  typename Registerer<Interface>::AliasRegistration alias_;
};

template <typename Dictionary>
using TokenDictionaryClassRegistration = RegisteredClass<TokenDictionaryInterface, Dictionary>;
template <typename Builder>
using TokenDictionaryBuilderRegistration =
    RegisteredClass<TokenDictionaryBuilderInterface, Builder>;

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOKEN_DICTIONARY_TOKEN_DICTIONARY_REGISTRATION_H_
