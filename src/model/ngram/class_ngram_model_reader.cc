/*
 * Scores word pairs by combining an inner class bigram model with a map from words to classes.
 * Loading reads the metadata, the map and the inner image in that order, and publishes them
 * together once all have passed. A pair lookup tries the word itself, then its class through
 * ClassOf, and last the inner backoff; StoredBigram does the first two steps. Next-word lookups
 * come from the inner model with class ids filtered out.
 */
#include "model/ngram/class_ngram_model_reader.h"

#include <cstring>
#include <new>
#include <utility>

#include "base/logging.h"
#include "storage/framing.h"

namespace i18n_input::engine::hmm {
namespace {

const LanguageModelRegistration kRegistration("ClassNGramModelReader", "ClassNGramModel", __FILE__,
                                              &NewClassNGramModelReader);

// C, the first class id and the number of classes.
constexpr uint64_t kMapHeaderSize = 12;

}  // namespace

LanguageModelReaderBase* NewClassNGramModelReader() { return new ClassNGramModelReader(); }

ClassNGramModelReader::ClassNGramModelReader() = default;
ClassNGramModelReader::~ClassNGramModelReader() = default;

uint64_t ClassNGramModelReader::LoadModelFromBuffer(const MemoryChunk& image) {
  uint64_t pos = 0;
  std::string metadata_bytes;
  if (!ReadStringAligned(image.data(), image.size(), &pos, kModelAlignment, &metadata_bytes)) {
    LOG(ERROR) << "Can't read meta data string";
    return 0;
  }
  proto::ClassNGramModelMetadata metadata;
  if (!metadata.ParseFromString(metadata_bytes)) {
    LOG(ERROR) << "Can't parse meta data";
    return 0;
  }
  // The padding after the map is counted from the map's own start, so that position is kept while
  // pos moves on.
  const uint64_t map_start = pos;
  uint32_t header[3];
  MemoryChunk map;
  const bool map_read = ReadBytes(image.data(), image.size(), &pos, kMapHeaderSize, header) &&
                        ReadChunk(image, &pos, uint64_t{3} * (uint64_t{header[0]} + 1), &map);
  if (!map_read) {
    LOG(ERROR) << "Load word to class map fails";
    return 0;
  }
  // With C = 4 the map is 12 + 15 = 27 bytes, and the inner image starts 32 bytes after map_start.
  pos = map_start + RoundUpToAlignment(kMapHeaderSize + map.size(), kModelAlignment);
  std::unique_ptr<BigramModelReader> inner;
  // Any other kind leaves inner null, which ends in the load failure below.
  if (metadata.inner_model_type() == kClassBigramKind) {
    inner = std::make_unique<ClassBigramModelReader>();
  }
  // The rounded position can lie past the end of the image; testing it first keeps the size
  // subtraction from wrapping.
  const uint64_t used = inner != nullptr && pos <= image.size()
                            ? inner->LoadModelFromBuffer(image.SubChunk(pos, image.size() - pos))
                            : 0;
  if (used == 0) {
    LOG(ERROR) << "Load internal lm fails";
    return 0;
  }
  // Every word of the inner vocabulary must have its place in the map.
  const uint32_t inner_max_word_id = inner->GetMaxWordId();
  // ClassOf bounds its map reads by the inner maximum and not by C, so this check is what keeps
  // them inside the map.
  if (header[0] < inner_max_word_id) {
    LOG(ERROR) << "Load word to class map fails";
    return 0;
  }

  const uint64_t entries = uint64_t{header[0]} + 1;
  metadata_ = std::move(metadata);
  first_class_id_ = header[1];
  num_classes_ = header[2];
  map_ = std::move(map);
  // Both table pointers are views into map_ and are valid only while it holds this chunk.
  class_deltas_ = map_.data();
  in_class_levels_ = reinterpret_cast<const uint8_t*>(map_.data()) + 2 * entries;
  inner_max_word_id_ = inner_max_word_id;
  inner_unknown_word_id_ = inner->GetUnknownWordId();
  inner_ = std::move(inner);
  // A borrowed pointer: inner_ keeps ownership, so the two must change together.
  delegate_ = inner_.get();
  return RoundUpToAlignment(pos + used, kModelAlignment);
}

ClassNGramModelReader::WordClass ClassNGramModelReader::ClassOf(uint32_t word) const {
  if (word > inner_max_word_id_) {
    // An id outside the vocabulary without the flag bit carries no class, so it gets the first
    // class at no in-class cost.
    if ((word & kEncodedClassFlag) == 0) return {first_class_id_, -0.0f};
    // For the id (1 << 23) | (5 << 8) | 51 this yields the class first_class_id_ + 5 and in-class
    // level 51.
    return {first_class_id_ + ((word >> kEncodedClassShift) & kEncodedClassMask),
            -quantizer_.Dequantize(word & kEncodedLevelMask)};
  }
  int16_t delta;
  std::memcpy(&delta, class_deltas_ + 2 * uint64_t{word}, sizeof delta);
  // The delta is sign-extended before the unsigned subtraction, so classes may lie on either side
  // of the first id: from 1000, delta 4 gives 996 and delta -3 gives 1003.
  const uint32_t id = first_class_id_ - static_cast<uint32_t>(int32_t{delta});
  if (word == inner_unknown_word_id_) return {id, kUnknownInClassScore};
  return {id, -quantizer_.Dequantize(in_class_levels_[word])};
}

bool ClassNGramModelReader::StoredBigram(uint32_t prev, uint32_t cur, float extra, History* aux,
                                         int* match_order, float* cost) const {
  const uint32_t pair[2] = {prev, cur};
  const float stored = inner_->GetBigramEntryCost(pair, 2, aux, match_order);
  // This also catches the -0.0 of a stored level 0. The match order may already read 2 by then,
  // but LookupNGram's next attempt overwrites it.
  if (stored == 0.0f) return false;
  *cost = stored + extra;
  return true;
}

float ClassNGramModelReader::LookupNGram(const uint32_t* words, int count, History* aux,
                                         int* match_order) const {
  if (match_order != nullptr) *match_order = 0;
  if (inner_ == nullptr) return 0.0f;
  if (count == 1) return inner_->GetUnigramCost(words[0], match_order);
  if (count != 2) return 0.0f;
  const uint32_t prev = words[0];
  const uint32_t word = words[1];
  float cost;
  // Ids above the inner vocabulary have no entry of their own there and go directly to their
  // class.
  if (word <= inner_max_word_id_ && StoredBigram(prev, word, 0.0f, aux, match_order, &cost)) {
    return cost;
  }
  const WordClass word_class = ClassOf(word);
  if (StoredBigram(prev, word_class.id, word_class.score, aux, match_order, &cost)) return cost;
  // The fallback prices the original word, not its class, and adds no in-class cost.
  return inner_->GetBigramCost(words, count, aux, match_order);
}

void ClassNGramModelReader::LookupNextWords(const uint32_t* context, int count, int max_results,
                                            int* result_count, std::vector<uint32_t>* ids,
                                            std::vector<float>* log_probs,
                                            std::vector<int>* match_orders) const {
  if (inner_ == nullptr || ids == nullptr) return;
  try {
    // The inner reader clears the lists it fills, so it gets local ones and the caller's earlier
    // entries survive.
    std::vector<uint32_t> inner_ids;
    std::vector<float> inner_log_probs;
    std::vector<int> inner_orders;
    int inner_count = 0;
    inner_->LookupNextWords(context, count, max_results, &inner_count, &inner_ids,
                            log_probs != nullptr ? &inner_log_probs : nullptr,
                            match_orders != nullptr ? &inner_orders : nullptr);
    int appended = 0;
    for (size_t i = 0; i < inner_ids.size(); ++i) {
      // One unsigned comparison tests both ends of the class range. With first id 1000 and 50
      // classes, 1020 gives 20 and is skipped, while 999 wraps to a huge value and 1050 gives 50,
      // so both stay. The filter runs after max_results was applied, so fewer results may come
      // back.
      if (inner_ids[i] - first_class_id_ < num_classes_) continue;
      ids->push_back(inner_ids[i]);
      if (log_probs != nullptr && i < inner_log_probs.size()) {
        log_probs->push_back(inner_log_probs[i]);
      }
      if (match_orders != nullptr && i < inner_orders.size()) {
        match_orders->push_back(inner_orders[i]);
      }
      ++appended;
    }
    // Counts what this call added, not the length of the caller's list.
    if (result_count != nullptr) *result_count = appended;
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory looking up next words.";
  }
}

}  // namespace i18n_input::engine::hmm
