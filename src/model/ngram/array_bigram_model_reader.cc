/*
 * Loads a dense bigram model from one memory image and scores words by reading byte levels
 * straight out of it. Loading sets the table pointers and the vocabulary size that the look-ups
 * check ids against. A look-up takes the bigram level if present, and otherwise adds the previous
 * word's backoff to the current word's unigram.
 */
#include "model/ngram/array_bigram_model_reader.h"

namespace i18n_input::engine::hmm {
namespace {

const LanguageModelRegistration kRegistration("ArrayBigramModelReader", "ArrayBigramModel",
                                              __FILE__, &NewArrayBigramModelReader);

}  // namespace

LanguageModelReaderBase* NewArrayBigramModelReader() { return new ArrayBigramModelReader(); }

uint64_t ArrayBigramModelReader::LoadModelFromBuffer(const MemoryChunk& image) {
  // Loaded into a local, so a rejected image leaves the members as they were.
  WordIDTable word_ids(false);
  const uint64_t table_size = word_ids.Load(image);
  if (table_size == 0) return 0;
  const uint32_t max_word_id = word_ids.GetReservedId(WordIDTable::kMaxWordIdIndex);
  // A maximum id of ~0u wraps the vocabulary size to 0.
  const uint32_t size = max_word_id + 1;
  if (size == 0 || size > kMaxVocabularySize) return 0;
  // V^2 + 2V bytes: at the limit of 46339 this is 2147395599, just within a signed 32-bit size.
  const uint64_t tables = uint64_t{size} * (uint64_t{size} + 2);
  if (image.size() - table_size < tables) return 0;

  const auto* base = reinterpret_cast<const uint8_t*>(image.data()) + table_size;
  word_ids_ = std::move(word_ids);
  // The three table pointers point into this image's bytes, which must outlive them.
  image_ = image;
  max_word_id_ = max_word_id;
  unknown_word_id_ = word_ids_.GetReservedId(WordIDTable::kUnknownWordIndex);
  size_ = size;
  bigrams_ = base;
  unigrams_ = base + uint64_t{size} * size;
  backoffs_ = unigrams_ + size;
  return table_size + tables;
}

float ArrayBigramModelReader::LookupNGram(const uint32_t* words, int count,
                                          History* /*new_history*/, int* match_order) const {
  int order = 0;
  float cost = 0.0f;
  if (count == 1) {
    const uint32_t word = Clamp(words[0]);
    const uint8_t level = UnigramLevel(word);
    if (level != kAbsentLevel && word != unknown_word_id_) order = 1;
    // Level 51 costs 51 * 20 / 255 = 4 and so scores -4.
    cost = level == kAbsentLevel ? kNoModelScore : -Cost(level);
  } else if (count >= 2) {
    // Only the last two words count, however long the context.
    const uint32_t prev = Clamp(words[count - 2]);
    const uint32_t cur = Clamp(words[count - 1]);
    if (const uint8_t level = BigramLevel(prev, cur); level != kAbsentLevel) {
      // Unknown words do not count as matched, though their stored level still sets the score.
      order = cur == unknown_word_id_ ? 0 : prev == unknown_word_id_ ? 1 : 2;
      cost = -Cost(level);
    } else {
      const uint8_t unigram = UnigramLevel(cur);
      const uint8_t backoff = BackoffLevel(prev);
      if (unigram != kAbsentLevel && cur != unknown_word_id_) order = 1;
      // A missing backoff adds nothing: backoff absent and unigram level 102 give 0 - 8 = -8.
      cost = (backoff == kAbsentLevel ? 0.0f : -Cost(backoff)) +
             (unigram == kAbsentLevel ? kNoModelScore : -Cost(unigram));
    }
  }
  if (match_order != nullptr) *match_order = order;
  return cost;
}

}  // namespace i18n_input::engine::hmm
