// Polynomial CRCs of degree 8 to 128, the checksums of stored images. Each degree has one
// built-in polynomial (16, 32 and 64 are given), and the exact values are part of the stored
// formats: the register starts at the polynomial itself, bits are taken least significant first,
// and nothing is XORed into the result.
//
//   const CRC* crc = CRC::Default(64, 0);
//   uint64_t lo, hi;
//   crc->Empty(&lo, &hi);
//   crc->Extend(&lo, &hi, image.data(), image.size());   // lo is the checksum
//
// A value is a pair of 64-bit words (lo, hi); up to degree 64 only lo is used and hi is neither
// read nor written. An instance keeps only its tables, so one serves any number of threads.
#ifndef KEYLATTICE_BASE_CRC_H_
#define KEYLATTICE_BASE_CRC_H_

#include <cstdint>
#include <memory>

namespace i18n_input::engine {

class CRC {
 public:
  virtual ~CRC() = default;

  // A CRC of `degree` over the polynomial (lo, hi), written in reflected form: bit degree - 1 is
  // the coefficient of x^0. Null after a failed check when the degree is outside 8 to 128 or the
  // polynomial is zero.
  static std::unique_ptr<CRC> New(uint64_t lo, uint64_t hi, int degree, uint64_t roll_length);

  // The process-wide instance of the built-in polynomial of `degree`, made on first use and never
  // deleted. Null after a failed check for a degree without a built-in polynomial.
  static const CRC* Default(int degree, uint64_t roll_length);

  // The CRC of empty input, which is the polynomial.
  virtual void Empty(uint64_t* lo, uint64_t* hi) const = 0;

  // Replaces (lo, hi) by the CRC of the bytes it stood for followed by `bytes`.
  virtual void Extend(uint64_t* lo, uint64_t* hi, const void* bytes, uint64_t length) const = 0;
};

// A CRC accumulated over several pieces.
class RunningCRC {
 public:
  // Starts over with the default CRC of `degree`; false when there is none.
  bool Init(int degree);
  void Extend(const void* data, uint64_t length);

  uint64_t lo() const { return lo_; }
  uint64_t hi() const { return hi_; }

 private:
  const CRC* crc_ = nullptr;
  uint64_t lo_ = 0;
  uint64_t hi_ = 0;
};

}  // namespace i18n_input::engine

#endif  // KEYLATTICE_BASE_CRC_H_
