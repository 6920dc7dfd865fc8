#include "examples/data_compiler/languages.h"
namespace i18n_input::engine::hmm::examples {
bool CompileKorean(const Sources&, std::vector<DataItem>*) { return false; }
}
