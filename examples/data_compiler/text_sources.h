// Reading the plain-text sources of the data compiler: word lists, character databases and
// corpora, one line at a time.
#ifndef KEYLATTICE_EXAMPLES_DATA_COMPILER_TEXT_SOURCES_H_
#define KEYLATTICE_EXAMPLES_DATA_COMPILER_TEXT_SOURCES_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace i18n_input::engine::hmm::examples {

// The sources of one language, by name (given to the compiler as name=path).
using Sources = std::map<std::string, std::string>;

// Calls `line` for each line of the file, without its line end. False, after a message on
// standard error, when the file can't be read.
bool ForEachLine(const std::string& path, const std::function<void(std::string_view)>& line);

// The path of the named source; empty, after a message on standard error, when it is missing.
std::string SourcePath(const Sources& sources, const std::string& name);

// The code points of UTF-8 text; invalid bytes are skipped.
std::vector<uint32_t> CodePoints(std::string_view text);

// The UTF-8 text of code points.
std::string TextOf(const std::vector<uint32_t>& code_points);

// Splits at `separator`, keeping empty fields.
std::vector<std::string_view> Split(std::string_view text, char separator);

}  // namespace i18n_input::engine::hmm::examples

#endif  // KEYLATTICE_EXAMPLES_DATA_COMPILER_TEXT_SOURCES_H_
