// The bulk-input vector that a producer outside the library hands over by native pointer
// (foreign_layouts.h): read into the engine's own records, written out for diagnostics, and
// freed.
#ifndef KEYLATTICE_JNI_BULK_INPUT_H_
#define KEYLATTICE_JNI_BULK_INPUT_H_

#include <string>
#include <vector>

#include "decoder/input/input_edge.h"
#include "jni/foreign_layouts.h"

namespace i18n_input::engine::hmm {

// The sequences of the vector, in order, as the engine takes them.
std::vector<SourceTokenSequence> ReadSourceTokenSequences(const ForeignSequenceVector& vector);

// "N - [" and, for each sequence, "{[" its token texts joined by ", " "], %8.4f, %8.4f}, ", then
// "]".
std::string DumpSourceTokenSequences(const ForeignSequenceVector& vector);

// Frees the vector object, its sequences, their token arrays and every text that no other token
// still holds. Nothing for null.
void DeleteSourceTokenSequences(ForeignSequenceVector* vector);

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_JNI_BULK_INPUT_H_
