/*
 * Serves bigram costs straight from tables inside a loaded image. LoadModelFromBuffer checks the
 * image, then points the members into the chunk that image_ holds, and the const lookups read
 * through those pointers. A pair lookup goes through SuccessorRun and FindBigram first, and falls
 * back to a backoff plus a unigram level when no pair is stored. Stored levels are costs, so the
 * lookups return them negated, and a higher score is better.
 */
#include "model/ngram/bigram_model_reader.h"

#include <algorithm>
#include <new>
#include <utility>

#include "base/logging.h"
#include "storage/framing.h"

namespace i18n_input::engine::hmm {
namespace {

const LanguageModelRegistration kBigramRegistration("BigramModelReader", "BigramModel", __FILE__,
                                                    &NewBigramModelReader);
const LanguageModelRegistration kClassBigramRegistration("ClassBigramModelReader",
                                                         "ClassBigramModel", __FILE__,
                                                         &NewClassBigramModelReader);

}  // namespace

LanguageModelReaderBase* NewBigramModelReader() { return new BigramModelReader(); }
LanguageModelReaderBase* NewClassBigramModelReader() { return new ClassBigramModelReader(); }

// Everything is parsed into locals and the members are assigned after the last check, so a
// rejected image, reported as 0, leaves an earlier model in place.
uint64_t BigramModelReader::LoadModelFromBuffer(const MemoryChunk& image) {
  WordIDTable word_ids(word_ids_.has_classes());
  const uint64_t table_size = word_ids.Load(image);
  if (table_size == 0) return 0;
  MemoryChunk chunk = image.SubChunk(table_size, image.size() - table_size);
  const char* data = chunk.data();
  const uint64_t size = chunk.size();

  uint64_t pos = 0;
  uint32_t num_words = 0;
  // A count of zero must stop here, because the read of the last successor end below uses
  // num_words - 1.
  if (!ReadBytes(data, size, &pos, sizeof num_words, &num_words) || num_words == 0) return 0;
  // The fixed part is 4 bytes of count, 4N of ends, 2 default levels and 2N of levels. The sum is
  // 64-bit, so a huge count cannot wrap and slip past the size check.
  const uint64_t tables_size = 6 + uint64_t{6} * num_words;
  if (size < tables_size) return 0;
  // The last end doubles as the total number of successors. Reading it as signed refuses totals of
  // 2^31 and up.
  const auto num_successors = LoadUnaligned<int32_t>(data + 4 + uint64_t{4} * (num_words - 1));
  if (num_successors < 0) return 0;
  // A successor takes 3 bytes, two for its id and one for its level. With 3 words and 5 successors
  // the tables take 24 bytes and the body 39, so the trailer starts at 40 and the chunk needs 48.
  const uint64_t body_size = tables_size + uint64_t{3} * static_cast<uint32_t>(num_successors);
  if (size < body_size) return 0;
  const uint64_t trailer_at = RoundUpToAlignment(body_size, kModelAlignment);
  if (size < trailer_at + sizeof kTrailer) {
    LOG(ERROR) << "Chunk doesn't have enough data: " << size << " < "
               << trailer_at + sizeof kTrailer;
    return 0;
  }
  if (LoadUnaligned<uint64_t>(data + trailer_at) != kTrailer) {
    LOG(ERROR) << "Unexpected bigram model magic string.";
    return 0;
  }

  const uint64_t n = num_words;
  const auto* bytes = reinterpret_cast<const uint8_t*>(data);
  word_ids_ = std::move(word_ids);
  image_ = std::move(chunk);
  num_words_ = num_words;
  num_successors_ = static_cast<uint32_t>(num_successors);
  // The ends and successor ids stay char pointers because they may lie at unaligned addresses;
  // they are read through LoadUnaligned.
  successor_ends_ = data + 4;
  default_unigram_ = bytes[4 + 4 * n];
  default_backoff_ = bytes[5 + 4 * n];
  unigrams_ = bytes + 6 + 4 * n;
  backoffs_ = bytes + 6 + 5 * n;
  successor_ids_ = data + tables_size;
  bigrams_ = bytes + tables_size + 2 * uint64_t{num_successors_};
  unknown_word_id_ = Reserved(WordIDTable::kUnknownWordIndex);
  sentence_begin_id_ = Reserved(WordIDTable::kSentenceBeginIndex);
  sentence_end_id_ = Reserved(WordIDTable::kSentenceEndIndex);
  return RoundUpToAlignment(image.size(), kModelAlignment);
}

uint32_t BigramModelReader::SuccessorEnd(uint32_t word) const {
  return LoadUnaligned<uint32_t>(successor_ends_ + uint64_t{4} * word);
}

uint16_t BigramModelReader::SuccessorId(uint32_t index) const {
  return LoadUnaligned<uint16_t>(successor_ids_ + uint64_t{2} * index);
}

// The word must have tables. With ends {2, 2, 5}, word 0 owns [0, 2), word 1 owns nothing and word
// 2 owns [2, 5).
BigramModelReader::Run BigramModelReader::SuccessorRun(uint32_t word) const {
  Run run{word == 0 ? 0 : SuccessorEnd(word - 1), SuccessorEnd(word)};
  // Loading looks at the last end alone, so an earlier one may still run backwards or past the
  // tables. Such a word is treated as having no successors.
  if (run.begin > run.end || run.end > num_successors_) return {};
  return run;
}

// The level is written only when the result is true.
bool BigramModelReader::FindBigram(uint32_t prev, uint32_t cur, uint8_t* level) const {
  if (prev == unknown_word_id_ || cur == unknown_word_id_ || !HasTables(prev) || !HasTables(cur)) {
    return false;
  }
  Run run = SuccessorRun(prev);
  // The emptiness test comes first, since run.end - 1 is meaningless for an empty run.
  if (run.empty() || cur < SuccessorId(run.begin) || cur > SuccessorId(run.end - 1)) return false;
  // Lower bound of `cur` in the run.
  uint32_t low = run.begin;
  uint32_t count = run.end - run.begin;
  // Entries before low are below cur, and those from low + count on are not. For ids {3, 7, 9, 12}
  // and cur 9, count goes 4, 2, 0 and low ends at 2.
  while (count > 0) {
    const uint32_t half = count / 2;
    if (SuccessorId(low + half) < cur) {
      low += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  if (low >= run.end || SuccessorId(low) != cur) return false;
  *level = bigrams_[low];
  return true;
}

float BigramModelReader::LookupNGram(const uint32_t* words, int count, History* /*new_history*/,
                                     int* match_order) const {
  if (match_order != nullptr) *match_order = 0;
  if (count == 1) return GetUnigramCost(words[0], match_order);
  // Longer n-grams are not scored: they give 0.0 with match order 0.
  if (count != 2) return 0.0f;
  uint8_t level;
  if (FindBigram(words[0], words[1], &level)) {
    if (match_order != nullptr) *match_order = 2;
    return -Cost(level);
  }
  return GetBigramCost(words, count, nullptr, match_order);
}

float BigramModelReader::GetNGramCost(const uint32_t* words, int count, History* aux,
                                      int* match_order) const {
  if (count == 2) return GetBigramEntryCost(words, count, aux, match_order);
  return LookupNGram(words, count, aux, match_order);
}

float BigramModelReader::GetBigramEntryCost(const uint32_t* words, int count, History* /*aux*/,
                                            int* match_order) const {
  uint8_t level;
  const bool found = count >= 2 && FindBigram(words[0], words[1], &level);
  if (match_order != nullptr) *match_order = found ? 2 : 0;
  // A stored level of 0 also compares equal to 0.0, so the match order is what tells it from a
  // missing entry.
  return found ? -Cost(level) : 0.0f;
}

float BigramModelReader::GetBigramCost(const uint32_t* words, int count, History* /*aux*/,
                                       int* match_order) const {
  if (count < 2) {
    if (match_order != nullptr) *match_order = 0;
    return 0.0f;
  }
  const uint32_t prev = words[0];
  const uint32_t cur = words[1];
  if (match_order != nullptr) *match_order = HasTables(prev) ? 1 : 0;
  const uint8_t backoff = HasTables(prev) ? backoffs_[prev] : default_backoff_;
  // The sentence end, when it has no tables of its own, costs what the sentence begin does.
  const uint8_t unigram = !HasTables(cur) && cur == sentence_end_id_
                              ? UnigramLevel(sentence_begin_id_)
                              : UnigramLevel(cur);
  // The sum can pass 255: levels 200 and 100 give 300, a cost of about 23.5.
  return -Cost(uint32_t{backoff} + unigram);
}

// Callers that want 0 for a word without tables must set it beforehand, as LookupNGram does.
float BigramModelReader::GetUnigramCost(uint32_t word, int* match_order) const {
  if (HasTables(word) && match_order != nullptr) *match_order = 1;
  return -Cost(UnigramLevel(word));
}

void BigramModelReader::LookupNextWords(const uint32_t* context, int count, int max_results,
                                        int* result_count, std::vector<uint32_t>* ids,
                                        std::vector<float>* log_probs,
                                        std::vector<int>* match_orders) const {
  if (count <= 0 || context == nullptr || ids == nullptr) return;
  const uint32_t last = context[count - 1];
  if (last == unknown_word_id_ || !HasTables(last)) return;
  const Run run = SuccessorRun(last);
  if (run.empty()) return;
  try {
    // (level, id): the order of the answer, best first and smaller ids first among equals.
    std::vector<std::pair<uint8_t, uint16_t>> successors;
    successors.reserve(run.end - run.begin);
    for (uint32_t i = run.begin; i < run.end; ++i) {
      successors.emplace_back(bigrams_[i], SuccessorId(i));
    }
    size_t kept = successors.size();
    // Zero means no limit and a negative limit keeps nothing: of 5 successors, 0 keeps 5, 3 keeps
    // 3 and -1 keeps none.
    if (max_results != 0) kept = std::min(kept, static_cast<size_t>(std::max(max_results, 0)));
    std::partial_sort(successors.begin(), successors.begin() + kept, successors.end());
    // All growth happens before the first clear, so running out of memory leaves the caller's
    // lists with their old contents.
    ids->reserve(kept);
    if (log_probs != nullptr) log_probs->reserve(kept);
    if (match_orders != nullptr) match_orders->reserve(kept);

    ids->clear();
    if (log_probs != nullptr) log_probs->clear();
    if (match_orders != nullptr) match_orders->assign(kept, 2);
    for (size_t i = 0; i < kept; ++i) {
      ids->push_back(successors[i].second);
      if (log_probs != nullptr) log_probs->push_back(-Cost(successors[i].first));
    }
    if (result_count != nullptr) *result_count = static_cast<int>(kept);
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory looking up next words.";
  }
}

}  // namespace i18n_input::engine::hmm
