// Writes bit vectors in the stored layout that `BitVector` reads, with the indexes chosen by the
// caller. The tries' images come from their library; this writer serves the perfect hash images
// and the tests.
#ifndef KEYLATTICE_TOOLS_STORAGE_BIT_VECTOR_WRITER_H_
#define KEYLATTICE_TOOLS_STORAGE_BIT_VECTOR_WRITER_H_

#include <string>
#include <vector>

namespace i18n_input::engine::hmm {

enum BitVectorIndex : unsigned {
  kBitVectorRank = 1,
  kBitVectorSelect0 = 2 | kBitVectorRank,
  kBitVectorSelect1 = 4 | kBitVectorRank,
};

// The stored bytes of `bits` with the indexes of `indexes` (a union of `BitVectorIndex`), in
// words of `word_bits` (32 or 64) bits.
std::string WriteBitVector(const std::vector<bool>& bits, unsigned indexes,
                           unsigned word_bits = 64);

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOOLS_STORAGE_BIT_VECTOR_WRITER_H_
