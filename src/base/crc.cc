#include "base/crc.h"

#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include "base/logging.h"
#include "base/mutex.h"

namespace i18n_input::engine {
namespace {

constexpr int kMinDegree = 8;
constexpr int kMaxDegree = 128;

struct BuiltInPolynomial {
  int degree;
  uint64_t lo;
  uint64_t hi;
};

constexpr BuiltInPolynomial kBuiltInPolynomials[] = {
    {16, 0x9f18, 0},
    {32, 0xb9e50c1d, 0},
    {64, 0xab0547580daac74e, 0},
};

uint64_t LoadLittleEndian64(const unsigned char* p) {
  uint64_t value;
  std::memcpy(&value, p, 8);
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
  return value;
}

// The parameters that every implementation keeps.
class CRCImpl : public CRC {
 public:
  CRCImpl(uint64_t lo, uint64_t hi, int degree, uint64_t roll_length)
      : roll_length_(roll_length), degree_(degree), poly_lo_(lo), poly_hi_(hi) {}
  ~CRCImpl() override { CHECK(!this->is_default_); }

  uint64_t roll_length() const { return roll_length_; }
  void MarkDefault() { is_default_ = true; }

 protected:
  bool is_default_ = false;
  uint64_t roll_length_;
  int degree_;
  uint64_t poly_lo_;
  uint64_t poly_hi_;
};

// A CRC whose register is held in `Word`: uint32_t up to degree 32, uint64_t up to 64, and
// unsigned __int128 above.
//
// The byte step is crc = T[(crc ^ b) & 0xff] ^ (crc >> 8). It is linear, so n steps at once are
// the XOR of what each register byte and each input byte contributes alone:
// crc = XOR over j < n of T_(n-1-j)[byte j of (crc ^ next n bytes)] ^ (crc >> 8n), where T_k[x]
// is the register after byte x and then k zero bytes, starting from zero. A round of 16 bytes
// thus costs 16 lookups that do not wait for each other, and only the first eight wait for the
// round before.
template <typename Word>
class SlicedCRC final : public CRCImpl {
 public:
  SlicedCRC(uint64_t lo, uint64_t hi, int degree, uint64_t roll_length)
      : CRCImpl(lo, hi, degree, roll_length) {
    BuildTables();
  }

  void Empty(uint64_t* lo, uint64_t* hi) const override { Store(Polynomial(), lo, hi); }

  void Extend(uint64_t* lo, uint64_t* hi, const void* bytes, uint64_t length) const override {
    const auto* p = static_cast<const unsigned char*>(bytes);
    const unsigned char* const end = p + length;
    Word crc = Load(lo, hi);
    for (; end - p >= 16; p += 16) {
      const uint64_t x = Low64(crc) ^ LoadLittleEndian64(p);
      const uint64_t y = High64(crc) ^ LoadLittleEndian64(p + 8);
      crc = Slice8<8>(x) ^ Slice8<0>(y);
    }
    if (end - p >= 8) {
      crc = Slice8<0>(Low64(crc) ^ LoadLittleEndian64(p)) ^ static_cast<Word>(High64(crc));
      p += 8;
    }
    for (; p != end; ++p) crc = tables_[0][(crc ^ *p) & 0xff] ^ (crc >> 8);
    Store(crc, lo, hi);
  }

 private:
  Word Polynomial() const {
    if constexpr (sizeof(Word) > 8) return static_cast<Word>(poly_hi_) << 64 | poly_lo_;
    return static_cast<Word>(poly_lo_);
  }

  // What eight input bytes contribute when `kZeroes` more bytes follow them in the round.
  template <int kZeroes>
  Word Slice8(uint64_t x) const {
    return tables_[kZeroes + 7][x & 0xff] ^ tables_[kZeroes + 6][(x >> 8) & 0xff] ^
           tables_[kZeroes + 5][(x >> 16) & 0xff] ^ tables_[kZeroes + 4][(x >> 24) & 0xff] ^
           tables_[kZeroes + 3][(x >> 32) & 0xff] ^ tables_[kZeroes + 2][(x >> 40) & 0xff] ^
           tables_[kZeroes + 1][(x >> 48) & 0xff] ^ tables_[kZeroes][x >> 56];
  }

  static uint64_t Low64(Word crc) { return static_cast<uint64_t>(crc); }
  static uint64_t High64(Word crc) {
    if constexpr (sizeof(Word) > 8) return static_cast<uint64_t>(crc >> 64);
    return 0;
  }

  static Word Load(const uint64_t* lo, const uint64_t* hi) {
    if constexpr (sizeof(Word) > 8) return static_cast<Word>(*hi) << 64 | *lo;
    return static_cast<Word>(*lo);
  }

  static void Store(Word crc, uint64_t* lo, uint64_t* hi) {
    *lo = static_cast<uint64_t>(crc);
    if constexpr (sizeof(Word) > 8) *hi = static_cast<uint64_t>(crc >> 64);
  }

  void BuildTables() {
    const Word polynomial = Polynomial();
    std::array<Word, 256>& byte_table = tables_[0];
    byte_table[0] = 0;
    byte_table[128] = polynomial;
    for (int i = 64; i > 0; i >>= 1) {
      const Word doubled = byte_table[2 * i];
      byte_table[i] = (doubled >> 1) ^ ((doubled & 1) != 0 ? polynomial : Word{0});
    }
    for (int i = 1; i < 256; ++i) {
      const int low_bit = i & -i;
      if (i != low_bit) byte_table[i] = byte_table[i ^ low_bit] ^ byte_table[low_bit];
    }
    for (int k = 1; k < kSlices; ++k) {
      for (int x = 0; x < 256; ++x) {
        const Word before = tables_[k - 1][x];
        tables_[k][x] = byte_table[before & 0xff] ^ (before >> 8);
      }
    }
  }

  static constexpr int kSlices = 16;
  std::array<std::array<Word, 256>, kSlices> tables_;
};

using CRC32 = SlicedCRC<uint32_t>;
using CRC64 = SlicedCRC<uint64_t>;
using CRC128 = SlicedCRC<unsigned __int128>;

std::unique_ptr<CRCImpl> NewImpl(uint64_t lo, uint64_t hi, int degree, uint64_t roll_length) {
  if (!(kMinDegree <= degree && degree <= kMaxDegree)) {
    CHECK_FAILED(8 <= degree && degree <= 128);
    return nullptr;
  }
  if (!(lo != 0 || hi != 0)) {
    CHECK_FAILED(lo != 0 || hi != 0);
    return nullptr;
  }
  try {
    if (degree <= 32) return std::make_unique<CRC32>(lo, hi, degree, roll_length);
    if (degree <= 64) return std::make_unique<CRC64>(lo, hi, degree, roll_length);
    return std::make_unique<CRC128>(lo, hi, degree, roll_length);
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory building a CRC of degree " << degree;
    return nullptr;
  }
}

// The default instances, per degree. Never destroyed, so that they outlive every user.
struct DefaultCache {
  Mutex mutex;
  std::array<std::vector<std::unique_ptr<CRCImpl>>, kMaxDegree + 1> by_degree;
};

DefaultCache& Defaults() {
  static DefaultCache& cache = *new DefaultCache;
  return cache;
}

}  // namespace

std::unique_ptr<CRC> CRC::New(uint64_t lo, uint64_t hi, int degree, uint64_t roll_length) {
  return NewImpl(lo, hi, degree, roll_length);
}

const CRC* CRC::Default(int degree, uint64_t roll_length) {
  if (!(kMinDegree <= degree && degree <= kMaxDegree)) {
    CHECK_FAILED(8 <= degree && degree <= 128);
    return nullptr;
  }
  DefaultCache& cache = Defaults();
  MutexLock lock(&cache.mutex);
  std::vector<std::unique_ptr<CRCImpl>>& instances = cache.by_degree[degree];
  for (const auto& instance : instances) {
    if (instance->roll_length() == roll_length) return instance.get();
  }
  uint64_t lo = 0;
  uint64_t hi = 0;
  for (const BuiltInPolynomial& built_in : kBuiltInPolynomials) {
    if (built_in.degree == degree) {
      lo = built_in.lo;
      hi = built_in.hi;
    }
  }
  std::unique_ptr<CRCImpl> instance = NewImpl(lo, hi, degree, roll_length);
  if (instance == nullptr) return nullptr;
  try {
    instances.push_back(std::move(instance));
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory keeping the CRC of degree " << degree;
    return nullptr;
  }
  instances.back()->MarkDefault();
  return instances.back().get();
}

bool RunningCRC::Init(int degree) {
  crc_ = CRC::Default(degree, 0);
  lo_ = 0;
  hi_ = 0;
  if (crc_ == nullptr) return false;
  crc_->Empty(&lo_, &hi_);
  return true;
}

void RunningCRC::Extend(const void* data, uint64_t length) {
  if (crc_ != nullptr) crc_->Extend(&lo_, &hi_, data, length);
}

}  // namespace i18n_input::engine
