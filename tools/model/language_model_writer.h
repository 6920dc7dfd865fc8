// Writers of the language-model images that the library only reads: the word id table, the array
// bigram, bigram, class n-gram and composed images. They write what they are given, without
// checking it, so that tests can also make damaged images.
#ifndef KEYLATTICE_TOOLS_MODEL_LANGUAGE_MODEL_WRITER_H_
#define KEYLATTICE_TOOLS_MODEL_LANGUAGE_MODEL_WRITER_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace i18n_input::engine::hmm {

// The cost level nearest to `cost` (0.0 to 20.0 in 255 steps).
uint8_t CostLevel(float cost);

// A word id table with the reserved ids (6, or 8 with class ids) and the words, whose ids start
// at `base_id` in the trie's key order; `ids` (may be null) receives them. No words: no trie.
std::string WriteWordIdTable(const std::vector<uint32_t>& reserved,
                             const std::vector<std::string>& words, uint32_t base_id,
                             std::map<std::string, uint32_t>* ids);

// A dense bigram image: `bigrams` holds V * V levels, row = previous word.
std::string WriteArrayBigramModel(const std::string& word_table,
                                  const std::vector<uint8_t>& bigrams,
                                  const std::vector<uint8_t>& unigrams,
                                  const std::vector<uint8_t>& backoffs);

struct BigramTables {
  uint8_t default_unigram = 0;
  uint8_t default_backoff = 0;
  // One entry per word with tables.
  std::vector<uint8_t> unigrams;
  std::vector<uint8_t> backoffs;
  // Per word, its (successor id, bigram level) pairs, written in the order given.
  std::vector<std::vector<std::pair<uint16_t, uint8_t>>> successors;
};

// The bigram chunk of `tables`: the successor ends are the running totals of the runs, then the
// padding and the trailer.
std::string WriteBigramChunk(const BigramTables& tables);

// A sparse bigram image: the table followed by the bigram chunk.
std::string WriteBigramModel(const std::string& word_table, const BigramTables& tables);

struct WordClassMap {
  uint32_t first_class_id = 0;
  uint32_t num_classes = 0;
  // Entries for the word ids 0 to C; class of w = first class id - deltas[w].
  std::vector<int16_t> deltas;
  std::vector<uint8_t> levels;
};

// A class n-gram image: metadata naming `inner_kind`, the map, the inner class bigram image.
std::string WriteClassNGramModel(const std::string& inner_kind, const WordClassMap& map,
                                 const std::string& inner_image);

// `image` behind the type name that selects its reader.
std::string WithTypeName(const std::string& type_name, const std::string& image);

struct ComposedPart {
  std::string image;
  uint32_t first_word_id = 0;
  uint32_t last_word_id = 0;
  uint32_t token_id = 0;
};

// A composed image: the header and records, then the base image and the sub-model images, each at
// a multiple of 8, the whole padded to 8.
std::string WriteComposedModel(const std::string& base_image,
                               const std::vector<ComposedPart>& parts);

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOOLS_MODEL_LANGUAGE_MODEL_WRITER_H_
