// The degree-64 CRC that checks every stored image at load, against the plain loop of one table
// lookup per byte that it replaces.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>

#include "base/crc.h"

namespace i18n_input::engine {
namespace {

constexpr uint64_t kPolynomial64 = 0xab0547580daac74e;

std::string Image(int64_t size) {
  std::string image(static_cast<size_t>(size), '\0');
  // An xorshift generator with a fixed seed, so both benchmarks get the same bytes for a given
  // size. The seed must not be zero, since shifts and XORs would keep a zero state at zero.
  uint64_t state = 88172645463325252u;
  for (char& c : image) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    c = static_cast<char>(state);
  }
  return image;
}

// Entry i is byte i after eight shift steps, lowest bit first. For i = 128 the first seven steps
// only shift the set bit down to 1, and the eighth shifts it out and leaves kPolynomial64.
std::array<uint64_t, 256> ByteTable() {
  std::array<uint64_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    uint64_t crc = static_cast<uint64_t>(i);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) != 0 ? kPolynomial64 : 0);
    table[i] = crc;
  }
  return table;
}

void BM_Crc64Extend(benchmark::State& state) {
  const std::string image = Image(state.range(0));
  const CRC* crc = CRC::Default(64, 0);
  for (auto _ : state) {
    uint64_t lo;
    uint64_t hi;
    crc->Empty(&lo, &hi);
    crc->Extend(&lo, &hi, image.data(), image.size());
    benchmark::DoNotOptimize(lo);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Crc64ByteAtATime(benchmark::State& state) {
  const std::string image = Image(state.range(0));
  const std::array<uint64_t, 256> table = ByteTable();
  for (auto _ : state) {
    uint64_t crc = kPolynomial64;
    // The low byte of the running CRC, XORed with the input byte, picks the entry; the other seven
    // bytes move down.
    for (unsigned char byte : image) crc = table[(crc ^ byte) & 0xff] ^ (crc >> 8);
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_Crc64Extend)->Arg(64)->Arg(4 << 10)->Arg(1 << 20);
BENCHMARK(BM_Crc64ByteAtATime)->Arg(64)->Arg(4 << 10)->Arg(1 << 20);

}  // namespace
}  // namespace i18n_input::engine
