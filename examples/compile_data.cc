// Compiles the example data of one language into a folder: the data images and the data scheme
// that enrols them.
//
//   keylattice_data_compiler LANGUAGE OUTPUT_FOLDER NAME=PATH...
#include <chrono>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "examples/data_compiler/languages.h"

namespace {

using i18n_input::engine::hmm::examples::DataItem;
using i18n_input::engine::hmm::examples::Sources;

int Usage() {
  std::cerr << "usage: keylattice_data_compiler pinyin|english|korean OUTPUT_FOLDER NAME=PATH...\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  namespace ex = i18n_input::engine::hmm::examples;
  const std::map<std::string, std::function<bool(const Sources&, std::vector<DataItem>*)>>
      languages = {{"pinyin", ex::CompilePinyin},
                   {"english", ex::CompileEnglish},
                   {"korean", ex::CompileKorean}};
  // Three arguments, counting the program name, are enough to pass: a language and a folder
  // without sources. Which source names are required is left to the compile function of the
  // language.
  if (argc < 3) return Usage();
  const auto language = languages.find(argv[1]);
  if (language == languages.end()) return Usage();
  Sources sources;
  for (int i = 3; i < argc; ++i) {
    const std::string argument = argv[i];
    const size_t equals = argument.find('=');
    if (equals == std::string::npos) return Usage();
    // The split is at the first equals sign, so a path may hold more of them: words=a=b.txt gives
    // the name words and the path a=b.txt.
    sources[argument.substr(0, equals)] = argument.substr(equals + 1);
  }
  const auto start = std::chrono::steady_clock::now();
  std::vector<DataItem> items;
  // The short circuit keeps a failed compilation from writing into the folder. Failure here exits
  // with 1, a wrong command line with 2.
  if (!language->second(sources, &items) || !ex::WriteCompiledData(argv[2], items)) return 1;
  size_t bytes = 0;
  for (const DataItem& item : items) bytes += item.bytes.size();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::cerr << language->first << ": " << items.size() << " items, " << bytes / 1024 << " KiB in "
            << seconds << " s\n";
  return 0;
}
