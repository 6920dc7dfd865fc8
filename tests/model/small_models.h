// One small vocabulary and the images of every model kind over it, with cost levels chosen so
// that each expected cost can be worked out by hand: level L costs L * 20 / 255, so the levels
// below cost whole numbers.
//
//   sparse bigram, ids: 0 <s>, 1 unknown, 2 excluded, 3 cat, 4 dog, 5 sat, 6 </s> (maximum id);
//     tables for ids 0 to 5, so </s> has none.
#ifndef KEYLATTICE_TESTS_MODEL_SMALL_MODELS_H_
#define KEYLATTICE_TESTS_MODEL_SMALL_MODELS_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/storage/image_test_util.h"
#include "tools/model/language_model_writer.h"

namespace i18n_input::engine::hmm::testing {

using engine::testing::ChunkOf;
using engine::testing::U32;
using engine::testing::U64;

inline constexpr uint8_t kCost0 = 0;
inline constexpr uint8_t kCost4 = 51;
inline constexpr uint8_t kCost8 = 102;
inline constexpr uint8_t kCost12 = 153;
inline constexpr uint8_t kCost16 = 204;
inline constexpr uint8_t kAbsent = 255;

// The ids of the words of a table, as its writer gave them.
using WordIds = std::map<std::string, uint32_t>;

// Reserved ids in header order: maximum, sentence begin, sentence end, unknown, excluded, fifth.
struct Reserved {
  uint32_t max_word_id, sentence_begin, sentence_end, unknown, excluded, fifth;
  std::vector<uint32_t> ids() const {
    return {max_word_id, sentence_begin, sentence_end, unknown, excluded, fifth};
  }
};

// The vocabulary of the plain bigram models: cat, dog and sat get the ids 3, 4 and 5.
inline constexpr Reserved kWordIds = {6, 0, 6, 1, 2, 0};
inline constexpr uint32_t kBegin = 0, kUnknown = 1, kExcluded = 2, kCat = 3, kDog = 4, kSat = 5,
                          kEnd = 6;

inline std::string SmallWordTable() {
  WordIds ids;
  std::string table = WriteWordIdTable(kWordIds.ids(), {"cat", "dog", "sat"}, 3, &ids);
  // The trie gives one-letter-different words their ids in byte order.
  if (ids != WordIds{{"cat", kCat}, {"dog", kDog}, {"sat", kSat}}) return {};
  return table;
}

//   unigrams  <s> 4, unknown 12, excluded 16, cat 4, dog 8, sat 4; others 16
//   backoffs  <s> 8, cat 4, dog 4; others 4
//   bigrams   <s> cat 4, <s> dog 4, cat dog 12, cat sat 4
inline BigramTables SmallBigramTables() {
  BigramTables tables;
  tables.default_unigram = kCost16;
  tables.default_backoff = kCost4;
  tables.unigrams = {kCost4, kCost12, kCost16, kCost4, kCost8, kCost4};
  tables.backoffs = {kCost8, kCost0, kCost0, kCost4, kCost4, kCost0};
  tables.successors = {{{kCat, kCost4}, {kDog, kCost4}}, {}, {}, {{kDog, kCost12}, {kSat, kCost4}}};
  return tables;
}

inline std::string SmallBigramImage() {
  return WriteBigramModel(SmallWordTable(), SmallBigramTables());
}

//   bigrams   cat sat 4, unknown sat 8, cat unknown 12
//   unigrams  <s> 4, unknown 12, cat 4, dog 8, sat 4; excluded and </s> absent
//   backoffs  cat 4; others absent
inline std::string SmallArrayImage() {
  const uint32_t v = kEnd + 1;
  std::vector<uint8_t> bigrams(v * v, kAbsent);
  bigrams[kCat * v + kSat] = kCost4;
  bigrams[kUnknown * v + kSat] = kCost8;
  bigrams[kCat * v + kUnknown] = kCost12;
  const std::vector<uint8_t> unigrams = {kCost4, kCost12, kAbsent, kCost4, kCost8, kCost4, kAbsent};
  std::vector<uint8_t> backoffs(v, kAbsent);
  backoffs[kCat] = kCost4;
  return WriteArrayBigramModel(SmallWordTable(), bigrams, unigrams, backoffs);
}

}  // namespace i18n_input::engine::hmm::testing

#endif  // KEYLATTICE_TESTS_MODEL_SMALL_MODELS_H_
