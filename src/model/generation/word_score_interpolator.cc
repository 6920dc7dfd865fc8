#include "model/generation/word_score_interpolator.h"

#include <bit>
#include <cmath>

#include "base/fast_log.h"

namespace i18n_input::engine::hmm {
namespace {

// The share x of the user term for the product p = count · rate. A product that is not positive
// (a rate or count of 0 or below) has no user term; one too large to add 3 to gives all weight to
// the user term.
float UserShare(float product) {
  if (!(product > 0.0f)) return 0.0f;
  const float share = product / (product + 3.0f);
  return share < 1.0f ? share : 1.0f;
}

}  // namespace

void WordScoreInterpolator::SetCount(int64_t count) {
  if (count == count_) return;
  count_ = count;
  Recompute();
}

void WordScoreInterpolator::SetRate(float rate) {
  if (rate == rate_) return;
  rate_ = rate;
  Recompute();
}

void WordScoreInterpolator::Recompute() {
  if (count_ == 0) count_ = 1;
  const float x = UserShare(static_cast<float>(count_) * rate_);
  log_user_lambda_ = static_cast<float>(std::log(static_cast<double>(x)));
  const float rest = static_cast<float>(std::log(static_cast<double>(1.0f - x)));
  main_offset_ = rest + main_log_weight_;
  secondary_offset_ = rest + secondary_log_weight_;
}

void WordScoreInterpolator::Interpolate(EntryData& record, LogAdd3Memo* memo) const {
  constexpr float kNone = EntryData::kNoScore;
  const float main =
      (record.value_score != kNone ? record.value_score : kMissingScore) + main_offset_;
  const float secondary =
      (record.secondary_score != kNone ? record.secondary_score : kMissingScore) +
      secondary_offset_;
  const float user =
      (record.user_score != kNone ? record.user_score + user_log_weight_ : kMissingScore) +
      log_user_lambda_;
  record.score = memo != nullptr ? (*memo)(main, secondary, user) : LogAdd3(main, secondary, user);
}

float LogAdd3Memo::operator()(float a, float b, float c) {
  const std::array<uint32_t, 3> arguments = {std::bit_cast<uint32_t>(a), std::bit_cast<uint32_t>(b),
                                             std::bit_cast<uint32_t>(c)};
  const uint32_t hash =
      (arguments[0] * 0x9e3779b1u) ^ (arguments[1] * 0x85ebca6bu) ^ (arguments[2] * 0xc2b2ae35u);
  Slot& slot = slots_[hash >> (32 - kSlotBits)];
  if (!slot.valid || slot.arguments != arguments) {
    slot.arguments = arguments;
    slot.sum = LogAdd3(a, b, c);
    slot.valid = true;
  }
  return slot.sum;
}

float LogAdd3(float a, float b, float c) {
  float largest, other1, other2;
  if (a > b) {
    if (a > c) {
      largest = a, other1 = b, other2 = c;
    } else {
      largest = c, other1 = a, other2 = b;
    }
  } else if (b > c) {
    largest = b, other1 = a, other2 = c;
  } else {
    largest = c, other1 = a, other2 = b;
  }
  if (std::isinf(largest)) return largest;
  const float sum = 1.0f + FastExp(other1 - largest) + FastExp(other2 - largest);
  return largest + kFastLn2 * FastLog2(sum);
}

}  // namespace i18n_input::engine::hmm
