// One small vocabulary and the images of every model kind over it, with cost levels chosen so
// that each expected cost can be worked out by hand: level L costs L * 20 / 255, so the levels
// below cost whole numbers.
//
//   sparse and dense bigram, ids: 0 <s>, 1 unknown, 2 excluded, 3 cat, 4 dog, 5 sat, 6 </s>
//     (the maximum id); the sparse tables cover ids 0 to 5, so </s> has none.
//   class model, inner ids: 0 <s>, 1 unknown, 2 excluded, 3 </s>, 4 cat, 5 dog, 6 sat, and the
//     classes 7 (animals: cat, dog, the unknown word) and 8 (verbs: sat).
//   composed model, base ids: 0 <s>, 1 unknown, 2 excluded, 3 </s>, 4 cat, 5 dog, 6 sat and 7,
//     the token of the names sub-model, which owns the ids 100 alice and 101 bob.
#ifndef KEYLATTICE_TESTS_MODEL_SMALL_MODELS_H_
#define KEYLATTICE_TESTS_MODEL_SMALL_MODELS_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "model/ngram/language_model_reader_base.h"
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

// One scored n-gram: the words, the cost the model must give the last one, and its match order.
struct CostCase {
  std::vector<uint32_t> words;
  float cost;
  int order;
};

// Checks every case, with and without a match-order pointer.
inline void ExpectCosts(const LanguageModelReaderBase& model, const std::vector<CostCase>& cases) {
  for (const CostCase& c : cases) {
    const int count = static_cast<int>(c.words.size());
    int order = -1;
    EXPECT_FLOAT_EQ(model.LookupNGram(c.words.data(), count, nullptr, &order), c.cost)
        << ::testing::PrintToString(c.words);
    EXPECT_EQ(order, c.order) << ::testing::PrintToString(c.words);
    EXPECT_FLOAT_EQ(model.LookupNGram(c.words.data(), count, nullptr, nullptr), c.cost);
  }
}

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

inline constexpr Reserved kClassWordIds = {8, 0, 3, 1, 2, 0};
inline constexpr uint32_t kClassCat = 4, kClassDog = 5, kClassSat = 6, kAnimals = 7, kVerbs = 8;

inline std::string ClassWordTable() {
  std::vector<uint32_t> reserved = kClassWordIds.ids();
  reserved.push_back(kAnimals);
  reserved.push_back(kVerbs);
  WordIds ids;
  std::string table = WriteWordIdTable(reserved, {"cat", "dog", "sat"}, 4, &ids);
  if (ids != WordIds{{"cat", kClassCat}, {"dog", kClassDog}, {"sat", kClassSat}}) return {};
  return table;
}

//   inner unigrams  4 for all but unknown 12, excluded 16 and dog 8
//   inner backoffs  sat 4; others 0
//   inner bigrams   <s> cat 16, <s> animals 4, <s> verbs 8, cat sat 8
//   map             classes as above; in-class costs cat 4, dog 8, sat 0
inline std::string InnerClassBigramImage() {
  BigramTables tables;
  tables.default_unigram = kCost16;
  tables.unigrams = {kCost4, kCost12, kCost16, kCost4, kCost4, kCost8, kCost4, kCost4, kCost4};
  tables.backoffs = {kCost0, kCost0, kCost0, kCost0, kCost0, kCost0, kCost4, kCost0, kCost0};
  tables.successors.resize(9);
  tables.successors[0] = {{kClassCat, kCost16}, {kAnimals, kCost4}, {kVerbs, kCost8}};
  tables.successors[kClassCat] = {{kClassSat, kCost8}};
  return WriteBigramModel(ClassWordTable(), tables);
}

inline WordClassMap SmallClassMap() {
  WordClassMap map;
  map.first_class_id = kAnimals;
  map.num_classes = 2;
  map.deltas = {0, 0, 0, 0, 0, 0, -1, 0, 0};
  map.levels = {0, kAbsent, 0, 0, kCost4, kCost8, kCost0, 0, 0};
  return map;
}

inline std::string SmallClassImage() {
  return WriteClassNGramModel("ClassBigramModel", SmallClassMap(), InnerClassBigramImage());
}

inline constexpr uint32_t kBaseCat = 4, kBaseDog = 5, kBaseSat = 6, kNamesToken = 7, kAlice = 100,
                          kBob = 101, kBaseEnd = 3;

//   unigrams  <s> 4, unknown 12, excluded 16, </s> 4, cat 4, dog 8, sat 4, token 8; others 0
//   backoffs  <s> 4; others 0
//   bigrams   <s> cat 4, <s> token 4, cat sat 4, cat token 8
inline std::string ComposedBaseImage() {
  WordIds ids;
  const std::string table = WriteWordIdTable({7, 0, 3, 1, 2, 0}, {"cat", "dog", "sat"}, 4, &ids);
  if (ids != WordIds{{"cat", kBaseCat}, {"dog", kBaseDog}, {"sat", kBaseSat}}) return {};
  BigramTables tables;
  tables.unigrams = {kCost4, kCost12, kCost16, kCost4, kCost4, kCost8, kCost4, kCost8};
  tables.backoffs = {kCost4, 0, 0, 0, 0, 0, 0, 0};
  tables.successors.resize(8);
  tables.successors[0] = {{kBaseCat, kCost4}, {kNamesToken, kCost4}};
  tables.successors[kBaseCat] = {{kBaseSat, kCost4}, {kNamesToken, kCost8}};
  return WriteBigramModel(table, tables);
}

//   unigrams  alice 4, bob 12; every other id 16
//   backoffs  cat 4; others 0
//   bigrams   cat alice 12, alice bob 4
// With `flat`, every unigram is 0 and there are no bigrams.
inline std::string NamesImage(bool flat = false) {
  WordIds ids;
  const std::string table =
      WriteWordIdTable({kBob, 0, kBaseEnd, 1, 2, 0}, {"alice", "bob"}, kAlice, &ids);
  if (ids != WordIds{{"alice", kAlice}, {"bob", kBob}}) return {};
  BigramTables tables;
  tables.unigrams.assign(kBob + 1, flat ? kCost0 : kCost16);
  tables.backoffs.assign(kBob + 1, kCost0);
  tables.successors.resize(kBob + 1);
  if (!flat) {
    tables.unigrams[kAlice] = kCost4;
    tables.unigrams[kBob] = kCost12;
    tables.backoffs[kBaseCat] = kCost4;
    tables.successors[kBaseCat] = {{kAlice, kCost12}};
    tables.successors[kAlice] = {{kBob, kCost4}};
  }
  return WriteBigramModel(table, tables);
}

inline ComposedPart NamesPart(std::string image = NamesImage()) {
  return {std::move(image), kAlice, kBob, kNamesToken};
}

inline std::string SmallComposedImage() {
  return WriteComposedModel(WithTypeName("BigramModel", ComposedBaseImage()),
                            {NamesPart(WithTypeName("BigramModel", NamesImage()))});
}

}  // namespace i18n_input::engine::hmm::testing

#endif  // KEYLATTICE_TESTS_MODEL_SMALL_MODELS_H_
