// The languages the data compiler knows. Each reads its sources and produces its data items;
// the progress of each step goes to standard error.
#ifndef KEYLATTICE_EXAMPLES_DATA_COMPILER_LANGUAGES_H_
#define KEYLATTICE_EXAMPLES_DATA_COMPILER_LANGUAGES_H_

#include <cstdint>
#include <vector>

#include "examples/data_compiler/compiled_data.h"
#include "examples/data_compiler/text_sources.h"

namespace i18n_input::engine::hmm::examples {

// Language ids of the compiled tokens.
inline constexpr int32_t kLatinLanguageId = 1;
inline constexpr int32_t kHangulLanguageId = 9;
inline constexpr int32_t kPinyinLanguageId = 10;

// Sources: words (the word list with counts), readings (Unihan readings), corpus (text).
bool CompilePinyin(const Sources& sources, std::vector<DataItem>* items);
// Sources: words (one word a line), corpus (text).
bool CompileEnglish(const Sources& sources, std::vector<DataItem>* items);
// Sources: words (a spelling dictionary, stored decomposed), corpus (text).
bool CompileKorean(const Sources& sources, std::vector<DataItem>* items);

}  // namespace i18n_input::engine::hmm::examples

#endif  // KEYLATTICE_EXAMPLES_DATA_COMPILER_LANGUAGES_H_
