#include "base/fast_log.h"

namespace i18n_input::engine {
namespace internal_fast_log {

Tables tables;

namespace {

constexpr double kLn2 = 0.6931471805599453;

double Log2OfStep(int i) { return std::log(1.0 + i / double{kMantissaSteps}) / kLn2; }

// Fills the tables while the library loads.
struct TableFiller {
  TableFiller() { InitFastLogTables(); }
} const table_filler;

}  // namespace
}  // namespace internal_fast_log

void InitFastLogTables() {
  using namespace internal_fast_log;  // NOLINT(google-build-using-namespace)
  for (int i = 0; i < kMantissaSteps; ++i) {
    tables.log2_base[i] = static_cast<float>(Log2OfStep(i));
    tables.log2_slope[i] = static_cast<float>((Log2OfStep(i + 1) - Log2OfStep(i)) * 0x1p-16);
    tables.exp_mantissa[i] =
        static_cast<uint32_t>((std::pow(2.0, i / double{kMantissaSteps}) - 1.0) * 0x1p23);
  }
  for (int j = 0; j < kFineSteps; ++j) {
    tables.exp_fine[j] = static_cast<float>(std::pow(2.0, j * 0x1p-15));
  }
}

}  // namespace i18n_input::engine
