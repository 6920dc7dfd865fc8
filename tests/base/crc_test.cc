/*
 * Checks the CRC code against fixed values, a slow bit-by-bit model and its own results for split
 * input. ValueOf shows the order of calls: Empty sets the starting register, then Extend feeds
 * bytes into its lo and hi halves. Further tests cover the sharing of Default instances, also
 * between threads, and the null results and log lines that bad arguments give.
 */
#include "base/crc.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/log_sink.h"

namespace i18n_input::engine {
namespace {

using u128 = unsigned __int128;

// The CRC one bit at a time, straight from its definition: the register starts at the
// reflected polynomial; each input bit, least significant first, is XORed in at bit 0 and the
// register shifted right, XORing the polynomial when a one falls out.
u128 BitwiseCRC(u128 polynomial, const std::string& bytes) {
  u128 crc = polynomial;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) != 0 ? polynomial : 0);
  }
  return crc;
}

u128 ValueOf(const CRC& crc, const std::string& bytes) {
  uint64_t lo = 0;
  uint64_t hi = 0;
  crc.Empty(&lo, &hi);
  crc.Extend(&lo, &hi, bytes.data(), bytes.size());
  // The cast comes before the shift because shifting a 64-bit value by 64 is undefined.
  return static_cast<u128>(hi) << 64 | lo;
}

TEST(CrcTest, DefaultPolynomialsGiveTheCheckValues) {
  struct Case {
    int degree;
    uint64_t empty;
    uint64_t abc;
    uint64_t digits;
  };
  const Case cases[] = {
      {16, 0x9f18, 0x298b, 0x2252},
      {32, 0xb9e50c1d, 0x546208aa, 0x02f9d3c4},
      {64, 0xab0547580daac74e, 0xfb954136021648ab, 0x5a5471e180e83b7f},
  };
  for (const Case& c : cases) {
    const CRC* crc = CRC::Default(c.degree, 0);
    ASSERT_NE(crc, nullptr);
    EXPECT_EQ(ValueOf(*crc, ""), c.empty) << c.degree;
    EXPECT_EQ(ValueOf(*crc, "abc"), c.abc) << c.degree;
    EXPECT_EQ(ValueOf(*crc, "123456789"), c.digits) << c.degree;

    // The same digits in pieces must reach the value of the whole, and the empty piece must leave
    // the register as it was.
    RunningCRC running;
    ASSERT_TRUE(running.Init(c.degree));
    running.Extend("1234", 4);
    running.Extend("", 0);
    running.Extend("56789", 5);
    EXPECT_EQ(running.lo(), c.digits);
  }
}

TEST(CrcTest, ExtendMatchesTheBitwiseDefinitionAtEveryDegreeLengthAndAddress) {
  std::mt19937_64 random(7);
  std::string data(700, '\0');
  for (char& c : data) c = static_cast<char>(random());
  // The degrees lie on both sides of 64, where the register starts to need hi, and include some
  // that are not whole bytes, such as 33 and 65.
  for (int degree : {8, 16, 24, 32, 33, 57, 64, 65, 100, 128}) {
    // Shifting a 128-bit value by 128 is undefined, so the full width takes its mask from ~0.
    // Degree 8 gives (1 << 8) - 1 = 0xff.
    const u128 all_ones = degree == 128 ? ~u128{0} : (u128{1} << degree) - 1;
    // The mask keeps the polynomial within the degree; the low bit keeps it from being zero, for
    // which New returns null.
    const u128 polynomial = ((static_cast<u128>(random()) << 64 | random()) & all_ones) | 1;
    auto crc = CRC::New(static_cast<uint64_t>(polynomial), static_cast<uint64_t>(polynomial >> 64),
                        degree, 0);
    ASSERT_NE(crc, nullptr);
    for (size_t offset = 0; offset < 8; ++offset) {
      // The furthest read ends at 7 + 600 = 607, within the 700 bytes, so substr never shortens a
      // piece.
      for (size_t length : {0, 1, 7, 8, 9, 15, 16, 17, 63, 64, 255, 256, 257, 600}) {
        const std::string piece = data.substr(offset, length);
        ASSERT_TRUE(ValueOf(*crc, piece) == BitwiseCRC(polynomial, piece))
            << "degree " << degree << " offset " << offset << " length " << length;
      }
    }
  }
}

TEST(CrcTest, PiecesGiveTheValueOfTheWhole) {
  std::string data(1000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 37 + i / 7);
  for (int degree : {16, 32, 64}) {
    const CRC* crc = CRC::Default(degree, 0);
    const u128 whole = ValueOf(*crc, data);
    // Cuts 0 and 1000 leave one of the two pieces empty.
    for (size_t cut : {0, 1, 3, 8, 13, 500, 999, 1000}) {
      uint64_t lo = 0;
      // A marker: up to degree 64 the register fits in lo, and neither Empty nor Extend may write
      // hi.
      uint64_t hi = 0x5555;
      crc->Empty(&lo, &hi);
      crc->Extend(&lo, &hi, data.data(), cut);
      crc->Extend(&lo, &hi, data.data() + cut, data.size() - cut);
      EXPECT_EQ(lo, static_cast<uint64_t>(whole)) << degree << " cut " << cut;
      EXPECT_EQ(hi, 0x5555u) << "degree " << degree << " wrote hi";
    }
  }
}

TEST(CrcTest, DefaultInstancesAreSharedPerDegreeAndRollLength) {
  EXPECT_EQ(CRC::Default(64, 0), CRC::Default(64, 0));
  EXPECT_NE(CRC::Default(64, 0), CRC::Default(64, 5));
  EXPECT_NE(CRC::Default(64, 0), CRC::Default(32, 0));
}

TEST(CrcTest, BadDegreesAndPolynomialsGiveNothing) {
  const std::string degree_line = "Check failed: 8 <= degree && degree <= 128. ";
  const std::string polynomial_line = "Check failed: lo != 0 || hi != 0. ";
  ScopedLogCapture capture;
  EXPECT_EQ(CRC::Default(7, 0), nullptr);
  EXPECT_EQ(CRC::Default(129, 0), nullptr);
  // Degrees 24 and 12 pass the range check but have no default polynomial, so they fail on the
  // zero polynomial instead.
  EXPECT_EQ(CRC::Default(24, 0), nullptr);
  EXPECT_EQ(CRC::New(0, 0, 16, 0), nullptr);
  EXPECT_EQ(CRC::New(1, 0, 200, 0), nullptr);
  RunningCRC running;
  EXPECT_FALSE(running.Init(12));
  // After a failed Init, Extend must do nothing: lo stays 0 and no seventh line is logged.
  running.Extend("abc", 3);
  EXPECT_EQ(running.lo(), 0u);
  EXPECT_EQ(capture.messages(),
            (std::vector<std::string>{degree_line, degree_line, polynomial_line, polynomial_line,
                                      degree_line, polynomial_line}));
}

TEST(CrcTest, ConcurrentDefaultCallersShareOneInstance) {
  // Sized before the threads start, so each writes its own element without a lock or a
  // reallocation.
  std::vector<const CRC*> seen(6);
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&seen, t] {
      // No other test here uses roll lengths 1000 and 1001, so the instances are first requested
      // while the threads compete. Even t share one, odd t the other.
      seen[t] = CRC::Default(64, 1000 + t % 2);
      uint64_t lo;
      uint64_t hi;
      seen[t]->Empty(&lo, &hi);
      seen[t]->Extend(&lo, &hi, "abc", 3);
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 2; t < 6; ++t) EXPECT_EQ(seen[t], seen[t % 2]);
  EXPECT_NE(seen[0], seen[1]);
}

}  // namespace
}  // namespace i18n_input::engine
