/*
 * Helpers that read text files line by line, look up source paths, convert between UTF-8 and code
 * points, and split fields. Failures to open a file or find a source are reported on standard
 * error and through the return value.
 */
#include "examples/data_compiler/text_sources.h"

#include <fstream>
#include <iostream>

#include "base/utf8.h"

namespace i18n_input::engine::hmm::examples {

bool ForEachLine(const std::string& path, const std::function<void(std::string_view)>& line) {
  // Binary mode leaves line ends untranslated on every platform, so the '\r' of a CRLF file is
  // removed by hand below.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "Unable to read " << path << "\n";
    return false;
  }
  std::string text;
  while (std::getline(in, text)) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    // The view is good only during the call, since the next line overwrites `text`.
    line(text);
  }
  return true;
}

std::string SourcePath(const Sources& sources, const std::string& name) {
  const auto found = sources.find(name);
  if (found == sources.end() || found->second.empty()) {
    std::cerr << "Missing source " << name << "=PATH\n";
    return "";
  }
  return found->second;
}

std::vector<uint32_t> CodePoints(std::string_view text) {
  std::vector<uint32_t> out;
  const char* p = text.data();
  int32_t left = static_cast<int32_t>(text.size());
  while (left > 0) {
    uint32_t code_point = 0;
    int32_t consumed = 0;
    if (IsValidUTF8Char(p, left, &code_point, &consumed) && consumed > 0) {
      out.push_back(code_point);
    } else {
      // Skipping a single byte lets decoding resume at the next valid character and guarantees
      // that the loop advances.
      consumed = 1;
    }
    p += consumed;
    left -= consumed;
  }
  return out;
}

std::string TextOf(const std::vector<uint32_t>& code_points) {
  std::string out;
  for (const uint32_t code_point : code_points) out += CodepointToUTF8(code_point);
  return out;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    // The fields are views into `text`, which must outlive them. "a,,b" gives "a", "" and "b"; an
    // empty text gives one empty field.
    out.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

}  // namespace i18n_input::engine::hmm::examples
