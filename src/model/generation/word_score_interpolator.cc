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

float LogAdd3Memo::Fill(Slot& slot, const std::array<uint32_t, 3>& arguments, float a, float b,
                        float c) {
  slot.arguments = arguments;
  slot.sum = LogAdd3(a, b, c);
  slot.valid = true;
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
