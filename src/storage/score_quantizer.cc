#include "storage/score_quantizer.h"

#include <algorithm>
#include <cmath>

#include "base/logging.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr uint32_t kMaxBits = 16;

}  // namespace

ScoreQuantizer::ScoreQuantizer() : ScoreQuantizer(1) {}

ScoreQuantizer::ScoreQuantizer(int n) : n_(n < 1 ? 1u : static_cast<uint32_t>(n)) {
  Init(kDefaultBits, kDefaultMaxScore);
}

void ScoreQuantizer::Init(uint32_t bits, float max_score) {
  if (!(bits >= 1 && bits <= kMaxBits)) {
    CHECK_FAILED(bits >= 1 && bits <= kMaxBits);
    return;
  }
  const uint32_t levels = 1u << bits;
  const uint64_t max_index = uint64_t{n_} * (levels - 1);
  if (max_index >= UINT32_MAX) {
    CHECK_FAILED(max_index < UINT32_MAX);
    return;
  }
  bits_ = bits;
  max_score_ = max_score;
  levels_ = levels;
  max_index_ = static_cast<uint32_t>(max_index);
  table_.assign(max_index_ + 1, 0.0f);
  // One division, then one multiplication per level, all in float: stored scores were made so.
  const float step = max_score / static_cast<float>(levels - 1);
  for (uint32_t i = 0; i <= max_index_; ++i) table_[i] = static_cast<float>(i) * step;
}

uint32_t ScoreQuantizer::Quantize(float cost) const {
  const uint32_t top = levels_ - 1;
  if (std::isnan(cost) || cost >= table_[top]) return top;
  // The first level at or above the cost; the table rises, so this is the upward scan's answer.
  const auto above = std::lower_bound(table_.begin() + 1, table_.begin() + top + 1, cost);
  const uint32_t upper = static_cast<uint32_t>(above - table_.begin());
  const uint32_t lower = upper - 1;
  return cost - table_[lower] > table_[upper] - cost ? upper : lower;
}

}  // namespace i18n_input::engine::hmm
