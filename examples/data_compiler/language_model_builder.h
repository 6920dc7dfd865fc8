// Builds the n-gram language model of a language: a bigram model with backoff over the
// commonest words, behind the composed model's header (the data type the engine's Viterbi
// search and prediction list read).
//
// Word ids: 0 is the unknown word, 1 the sentence begin, 2 the sentence end, 3 the excluded
// word, and the vocabulary follows from 4. Successor ids are 16 bits wide, so the vocabulary is
// cut to `kMaxVocabulary` words; the commonest stay. A dictionary word outside it carries id 0
// and is scored as the unknown word.
//
// Unigrams are the given counts; bigrams come from the sentences added, discounted by a constant
// and kept only where they beat the backoff estimate.
#ifndef KEYLATTICE_EXAMPLES_DATA_COMPILER_LANGUAGE_MODEL_BUILDER_H_
#define KEYLATTICE_EXAMPLES_DATA_COMPILER_LANGUAGE_MODEL_BUILDER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace i18n_input::engine::hmm::examples {

inline constexpr uint32_t kUnknownWordId = 0;
inline constexpr size_t kMaxVocabulary = 65000;

class LanguageModelBuilder {
 public:
  // The vocabulary: the `max_words` words of highest count.
  LanguageModelBuilder(const std::vector<std::pair<std::string, double>>& unigram_counts,
                       size_t max_words = kMaxVocabulary);

  // Counts the bigrams of a sentence, the first word after the sentence begin. A word outside
  // the vocabulary breaks the chain.
  void AddSentence(const std::vector<std::string>& words);

  // The composed model image; `ids` receives the word id of every vocabulary word.
  std::string Build(std::unordered_map<std::string, uint32_t>* ids) const;

  size_t vocabulary_size() const { return words_.size(); }
  size_t bigram_count() const { return bigrams_.size(); }

 private:
  static constexpr uint32_t kBeginIndex = ~0u;

  std::vector<std::string> words_;
  std::vector<double> counts_;
  std::unordered_map<std::string, uint32_t> index_;
  // (previous index << 32 | next index) -> count; the begin has index kBeginIndex.
  std::unordered_map<uint64_t, uint32_t> bigrams_;
};

}  // namespace i18n_input::engine::hmm::examples

#endif  // KEYLATTICE_EXAMPLES_DATA_COMPILER_LANGUAGE_MODEL_BUILDER_H_
