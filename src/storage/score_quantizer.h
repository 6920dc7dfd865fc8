// The one-byte score scale of every stored image: a cost (a negative log probability) from 0.0
// to 20.0 is kept as one of 256 linear levels. The table may run on past level 255 to n · 255, so
// that the sum of n quantized scores (the two halves of a bigram, say) reads back directly.
#ifndef KEYLATTICE_STORAGE_SCORE_QUANTIZER_H_
#define KEYLATTICE_STORAGE_SCORE_QUANTIZER_H_

#include <cstdint>
#include <vector>

namespace i18n_input::engine::hmm {

class ScoreQuantizer {
 public:
  static constexpr uint32_t kDefaultBits = 8;
  static constexpr float kDefaultMaxScore = 20.0f;

  // A table for one score: levels 0 to 255.
  ScoreQuantizer();
  // A table for sums of `n` scores: levels 0 to n · 255. An `n` below 1 is taken as 1.
  explicit ScoreQuantizer(int n);

  // Rebuilds the table with 2^bits levels per score, level levels - 1 costing `max_score`.
  // Bits outside 1 to 16 fail a check and leave the table as it was.
  void Init(uint32_t bits, float max_score);

  // The nearest level of `cost`, a tie going to the lower level. Costs at or above the top level
  // of one score give that level even when the table is longer; costs below 0, and costs that are
  // not numbers, give the ends of the scale (0 and levels - 1).
  uint32_t Quantize(float cost) const;

  // The cost of level `index`; 0.0 above the end of the table.
  float Dequantize(uint32_t index) const { return index <= max_index_ ? table_[index] : 0.0f; }

  uint32_t n() const { return n_; }
  uint32_t max_index() const { return max_index_; }
  float max_score() const { return max_score_; }
  uint32_t bits() const { return bits_; }
  uint32_t levels() const { return levels_; }

 private:
  uint32_t n_;
  uint32_t max_index_ = 0;
  float max_score_ = 0.0f;
  uint32_t bits_ = 0;
  uint32_t levels_ = 0;
  std::vector<float> table_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_STORAGE_SCORE_QUANTIZER_H_
