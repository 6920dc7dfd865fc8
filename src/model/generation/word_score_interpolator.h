// Mixes the three partial scores of a merged word record (main value score, secondary score,
// user score) into one, in the probability domain:
//
//   score = ln((1 - x) · (w_main · P_main + w_secondary · P_secondary) + x · s · P_user)
//
// with x = c·r / (c·r + 3), c the total count of the user dictionaries, r the rate, s this user
// dictionary's share of the count, and fixed weights w_main ≈ 5/6 and w_secondary ≈ 1/6. A score
// that no dictionary supplied counts as e^-23. The more the user has typed, the more the user
// score weighs. A rate of 0 or below switches the user term off; every score stays finite.
#ifndef KEYLATTICE_MODEL_GENERATION_WORD_SCORE_INTERPOLATOR_H_
#define KEYLATTICE_MODEL_GENERATION_WORD_SCORE_INTERPOLATOR_H_

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "model/generation/entry_data.h"

namespace i18n_input::engine::hmm {

// ln(e^a + e^b + e^c) around the largest argument m, with the table exponential and logarithm:
// m + ln 2 * log2(1 + e^(o1 - m) + e^(o2 - m)). Terms of minus infinity add nothing.
float LogAdd3(float a, float b, float c);

// The results of `LogAdd3` by their arguments, as far as they were asked: a merge scores many
// records from few distinct partial scores. One memo serves one thread.
class LogAdd3Memo {
 public:
  // Inline: a merge asks for every record, and most answers are known.
  float operator()(float a, float b, float c) {
    const std::array<uint32_t, 3> arguments = {
        std::bit_cast<uint32_t>(a), std::bit_cast<uint32_t>(b), std::bit_cast<uint32_t>(c)};
    const uint32_t hash =
        (arguments[0] * 0x9e3779b1u) ^ (arguments[1] * 0x85ebca6bu) ^ (arguments[2] * 0xc2b2ae35u);
    Slot& slot = slots_[hash >> (32 - kSlotBits)];
    if (slot.valid && slot.arguments == arguments) return slot.sum;
    return Fill(slot, arguments, a, b, c);
  }

 private:
  static constexpr uint32_t kSlotBits = 9;
  struct Slot {
    std::array<uint32_t, 3> arguments{};
    float sum = 0.0f;
    bool valid = false;
  };

  // Computes the sum into the slot, which then holds these arguments.
  static float Fill(Slot& slot, const std::array<uint32_t, 3>& arguments, float a, float b,
                    float c);

  std::array<Slot, size_t{1} << kSlotBits> slots_{};
};

class WordScoreInterpolator {
 public:
  static constexpr float kDefaultRate = 0.0002f;
  // The log weights of the main and secondary scores; close to ln(5/6) and ln(1/6), but these
  // exact values.
  static constexpr float kMainLogWeight = -0.18236156f;
  static constexpr float kSecondaryLogWeight = -1.7915595f;
  // What a missing score counts as.
  static constexpr float kMissingScore = -23.0f;

  WordScoreInterpolator() { Recompute(); }
  virtual ~WordScoreInterpolator() = default;

  // A count of 0 is kept as 1.
  void SetCount(int64_t count);
  void SetRate(float rate);
  // ln(this user dictionary's share of the total count).
  void set_user_log_weight(float weight) { user_log_weight_ = weight; }

  // Writes the record's `score`; through the memo when one is given.
  void Interpolate(EntryData& record, LogAdd3Memo* memo = nullptr) const {
    constexpr float kNone = EntryData::kNoScore;
    const float main =
        (record.value_score != kNone ? record.value_score : kMissingScore) + main_offset_;
    const float secondary =
        (record.secondary_score != kNone ? record.secondary_score : kMissingScore) +
        secondary_offset_;
    const float user =
        (record.user_score != kNone ? record.user_score + user_log_weight_ : kMissingScore) +
        log_user_lambda_;
    record.score =
        memo != nullptr ? (*memo)(main, secondary, user) : LogAdd3(main, secondary, user);
  }

  float rate() const { return rate_; }
  int64_t count() const { return count_; }
  float log_user_lambda() const { return log_user_lambda_; }
  float main_offset() const { return main_offset_; }
  float secondary_offset() const { return secondary_offset_; }
  float user_log_weight() const { return user_log_weight_; }

 private:
  void Recompute();

  float rate_ = kDefaultRate;
  int64_t count_ = 1;
  float log_user_lambda_ = 0.0f;
  float secondary_log_weight_ = kSecondaryLogWeight;
  float main_log_weight_ = kMainLogWeight;
  float main_offset_ = 0.0f;
  float secondary_offset_ = 0.0f;
  float user_log_weight_ = 0.0f;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_MODEL_GENERATION_WORD_SCORE_INTERPOLATOR_H_
