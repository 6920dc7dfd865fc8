// A twiddler reworks a conversion candidate list while it is filled. It is supplied from outside
// the engine: an application that has one registers its class in `Registerer<Twiddler>` under the
// alias "rail", and enrols its data file as a twiddler item; the data manager creates it by that
// alias and loads it from the item's path.
#ifndef KEYLATTICE_CONFIG_TWIDDLER_H_
#define KEYLATTICE_CONFIG_TWIDDLER_H_

#include <string>

namespace i18n_input::engine::hmm {

class CandidateList;

class Twiddler {
 public:
  // The registry alias under which the data manager looks for the twiddler class.
  static constexpr char kRegistryAlias[] = "rail";

  virtual ~Twiddler() = default;

  // Reads the twiddler's data from the file at `path`; true when it is ready for use.
  virtual bool Load(const std::string& path) = 0;

  // Called once per fill of a conversion candidate list, after the candidates of the Viterbi
  // search are in and before those of the state lattice: `input` is the input text of the first
  // candidate. The twiddler may reorder or edit the list. The default leaves it alone.
  virtual void Twiddle(const std::string& input, CandidateList* candidates) {
    (void)input;
    (void)candidates;
  }
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_CONFIG_TWIDDLER_H_
