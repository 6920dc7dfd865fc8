/*
 * Turns word counts and sentences into the image of a bigram model with backoff. The constructor
 * fixes the vocabulary, AddSentence then counts pairs by vocabulary index, and Build translates
 * indices into word ids and computes the costs. Sentences must therefore be added before Build,
 * which changes no counts and can be called again after more sentences.
 */
#include "examples/data_compiler/language_model_builder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <optional>

#include "examples/data_compiler/compiled_data.h"
#include "tools/model/language_model_writer.h"

namespace i18n_input::engine::hmm::examples {
namespace {

constexpr uint32_t kBeginId = 1;
constexpr uint32_t kEndId = 2;
constexpr uint32_t kExcludedId = 3;
constexpr uint32_t kFirstWordId = 4;
// Subtracted from every bigram count.
constexpr double kDiscount = 0.5;

// Costs are negative natural logarithms: probability 1 gives cost 0, and 0.5 gives about 0.69.
uint8_t LevelOf(double probability) { return CostIndex(-std::log(probability)); }

}  // namespace

LanguageModelBuilder::LanguageModelBuilder(
    const std::vector<std::pair<std::string, double>>& unigram_counts, size_t max_words) {
  std::vector<size_t> order(unigram_counts.size());
  std::iota(order.begin(), order.end(), 0);
  // Sorting indices leaves the input untouched, and the stable sort keeps equal counts in input
  // order, which settles who survives the cut at max_words.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return unigram_counts[a].second > unigram_counts[b].second;
  });
  for (const size_t i : order) {
    if (words_.size() >= max_words) break;
    const auto& [word, count] = unigram_counts[i];
    // A repeated word keeps its highest count, since that one comes first in this order. The
    // stored index is the position the word takes in words_ and counts_, so the three must grow
    // together.
    if (count <= 0 || !index_.emplace(word, static_cast<uint32_t>(words_.size())).second) continue;
    words_.push_back(word);
    counts_.push_back(count);
  }
}

void LanguageModelBuilder::AddSentence(const std::vector<std::string>& words) {
  std::optional<uint32_t> previous = kBeginIndex;
  for (const std::string& word : words) {
    const auto found = index_.find(word);
    if (found == index_.end()) {
      // With b outside the vocabulary, the sentence a b c counts only the pair of the sentence
      // begin and a. Neither a c nor a begin pair for c is made up across the gap.
      previous.reset();
      continue;
    }
    if (previous.has_value()) ++bigrams_[uint64_t{*previous} << 32 | found->second];
    previous = found->second;
  }
}

std::string LanguageModelBuilder::Build(std::unordered_map<std::string, uint32_t>* ids) const {
  std::map<std::string, uint32_t> table_ids;
  const uint32_t max_id = kFirstWordId + static_cast<uint32_t>(words_.size()) - 1;
  const std::string table = WriteWordIdTable(
      {max_id, kBeginId, kEndId, kUnknownWordId, kExcludedId, 0}, words_, kFirstWordId, &table_ids);
  std::vector<uint32_t> id_of(words_.size());
  // From here on the tables are indexed by word id, not by the count order of words_.
  for (size_t i = 0; i < words_.size(); ++i) id_of[i] = table_ids[words_[i]];
  const auto id_of_index = [&](uint32_t index) {
    return index == kBeginIndex ? kBeginId : id_of[index];
  };

  const double total = std::accumulate(counts_.begin(), counts_.end(), 0.0);
  std::vector<double> unigram(max_id + 1, 0.0);
  for (size_t i = 0; i < words_.size(); ++i) unigram[id_of[i]] = counts_[i] / total;
  const double rarest = words_.empty() ? 1.0 : *std::min_element(counts_.begin(), counts_.end());

  BigramTables tables;
  // Words without a count of their own, the unknown word among them, get a quarter of the rarest
  // word's probability. With a rarest count of 1 in a total of 20 that is 0.0125.
  tables.default_unigram = LevelOf(rarest / total / 4);
  tables.default_backoff = 0;
  tables.unigrams.assign(max_id + 1, tables.default_unigram);
  tables.backoffs.assign(max_id + 1, 0);
  tables.successors.resize(max_id + 1);
  for (size_t i = 0; i < words_.size(); ++i) tables.unigrams[id_of[i]] = LevelOf(unigram[id_of[i]]);
  tables.unigrams[kBeginId] = 0;
  tables.unigrams[kEndId] = 0;
  tables.unigrams[kExcludedId] = 255;

  // Per history: its total count and its (next id, count) pairs.
  std::vector<double> history_total(max_id + 1, 0.0);
  std::vector<std::vector<std::pair<uint32_t, uint32_t>>> followers(max_id + 1);
  for (const auto& [pair, count] : bigrams_) {
    const uint32_t previous = id_of_index(static_cast<uint32_t>(pair >> 32));
    const uint32_t next = id_of[static_cast<uint32_t>(pair)];
    history_total[previous] += count;
    followers[previous].emplace_back(next, count);
  }
  for (uint32_t previous = 0; previous <= max_id; ++previous) {
    auto& list = followers[previous];
    if (list.empty()) continue;
    // The hash map yields pairs in no fixed order; sorting puts the successors in ascending id
    // order.
    std::sort(list.begin(), list.end());
    const double n = history_total[previous];
    // The backoff weight spreads the discounted mass over the words without a bigram.
    const double left = kDiscount * static_cast<double>(list.size()) / n;
    double covered = 0.0;
    for (const auto& [next, count] : list) covered += unigram[next];
    // If those followers have unigrams 0.1 and 0.4, alpha is 0.25 / 0.5 = 0.5. The floor prevents
    // a division by zero when the followers cover the whole vocabulary.
    const double alpha = left / std::max(1e-9, 1.0 - covered);
    tables.backoffs[previous] = LevelOf(std::min(1.0, alpha));
    for (const auto& [next, count] : list) {
      const double probability = (count - kDiscount) / n;
      // In that example the first follower stays, as 0.625 beats 0.05, and the second goes, as
      // 0.125 is below 0.2.
      if (probability <= alpha * unigram[next]) continue;
      // The narrowing holds for ids up to 65535, so max_words must not exceed 65532.
      tables.successors[previous].emplace_back(static_cast<uint16_t>(next), LevelOf(probability));
    }
  }
  if (ids != nullptr) {
    ids->clear();
    for (size_t i = 0; i < words_.size(); ++i) (*ids)[words_[i]] = id_of[i];
  }
  return WriteComposedModel(WithTypeName("BigramModel", WriteBigramModel(table, tables)), {});
}

}  // namespace i18n_input::engine::hmm::examples
