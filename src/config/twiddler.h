// A twiddler reworks a filled candidate list. It is supplied from outside the engine: an
// application that has one registers its class in `Registerer<Twiddler>` under the alias "rail",
// and enrols its data file as a twiddler item; the data manager creates it by that alias and loads
// it from the item's path.
#ifndef KEYLATTICE_CONFIG_TWIDDLER_H_
#define KEYLATTICE_CONFIG_TWIDDLER_H_

#include <string>

namespace i18n_input::engine::hmm {

class Twiddler {
 public:
  // The registry alias under which the data manager looks for the twiddler class.
  static constexpr char kRegistryAlias[] = "rail";

  virtual ~Twiddler() = default;

  // Reads the twiddler's data from the file at `path`; true when it is ready for use.
  virtual bool Load(const std::string& path) = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_CONFIG_TWIDDLER_H_
