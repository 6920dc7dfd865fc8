// The records that producers outside the library hand to the engine natives by native pointer:
// the bulk-input vector of token sequences and a handwriting recognizer's lattice. Their layouts
// are fixed by those producers and read here as they lie in memory, so every size and offset is
// pinned below.
//
// Bulk input. The `jlong` names a `ForeignSequenceVector`, a growable array of
// `ForeignSourceTokenSequence`; each sequence holds a growable array of `ForeignSourceToken`, and
// each token's text is one pointer to a counted `BulkText`. Every block comes from `std::malloc`
// and the native that takes the vector frees all of it (`DeleteSourceTokenSequences`); a text
// goes when its last token lets it go.
//
//   ForeignSequenceVector (24)     begin | end | capacity end
//   ForeignSourceTokenSequence (32) tokens: begin | end | capacity end, f32 score, f32 second
//   ForeignSourceToken (16)        BulkText* | u32 language id | 4 bytes padding
//   BulkText (8 + size)            i32 references | u32 size | size bytes of UTF-8
//
// Handwriting. The recognizer's lattice is a polymorphic object read through three virtual
// operations after its two destructor entries; a column holds the cells that end at its vertex.
//
//   HandwritingLatticeCell (56)    i32 start | i32 end | f32 score | u8 unchanged, 3 padding |
//                                  strokes: begin | end | capacity end (i32 indexes) |
//                                  label bytes | u64 label size
#ifndef KEYLATTICE_JNI_FOREIGN_LAYOUTS_H_
#define KEYLATTICE_JNI_FOREIGN_LAYOUTS_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace i18n_input::engine::hmm {

// The counted text of a bulk token; its bytes follow the header.
struct BulkText {
  int32_t references;
  uint32_t size;

  const char* bytes() const { return reinterpret_cast<const char*>(this + 1); }
};

struct ForeignSourceToken {
  // Null for an empty text.
  BulkText* text;
  uint32_t language_id;
  uint32_t padding;
};

struct ForeignTokenArray {
  ForeignSourceToken* begin;
  ForeignSourceToken* end;
  ForeignSourceToken* capacity_end;
};

struct ForeignSourceTokenSequence {
  ForeignTokenArray tokens;
  float score;
  float second_score;
};

struct ForeignSequenceVector {
  ForeignSourceTokenSequence* begin;
  ForeignSourceTokenSequence* end;
  ForeignSourceTokenSequence* capacity_end;
};

struct HandwritingLatticeCell {
  // Vertices relative to the lattice's first vertex.
  int32_t start;
  int32_t end;
  float score;
  // Non-zero when the cell is the same as in the previous recognition.
  uint8_t unchanged;
  uint8_t padding[3];
  // The indexes of the strokes that the cell was recognized from, in order.
  const int32_t* strokes_begin;
  const int32_t* strokes_end;
  const int32_t* strokes_capacity_end;
  // UTF-8; may be null.
  const char* label;
  uint64_t label_size;
};

class HandwritingLattice {
 public:
  virtual ~HandwritingLattice() = default;
  virtual int32_t GetColumnCount() const = 0;
  virtual int32_t GetCellCount(int32_t column) const = 0;
  virtual const HandwritingLatticeCell* GetCell(int32_t column, int32_t index) const = 0;
};

// The elements of a foreign growable array; none when its bounds are null or reversed.
template <typename T>
std::span<T> ForeignElements(T* begin, T* end) {
  if (begin == nullptr || end == nullptr || end < begin) return {};
  return std::span<T>(begin, end);
}

static_assert(sizeof(void*) == 8, "the foreign layouts are those of a 64-bit process");

static_assert(std::is_standard_layout_v<BulkText> && sizeof(BulkText) == 8);
static_assert(offsetof(BulkText, references) == 0 && offsetof(BulkText, size) == 4);

static_assert(std::is_standard_layout_v<ForeignSourceToken> && sizeof(ForeignSourceToken) == 16);
static_assert(offsetof(ForeignSourceToken, text) == 0);
static_assert(offsetof(ForeignSourceToken, language_id) == 8);
static_assert(offsetof(ForeignSourceToken, padding) == 12);

static_assert(std::is_standard_layout_v<ForeignTokenArray> && sizeof(ForeignTokenArray) == 24);
static_assert(offsetof(ForeignTokenArray, begin) == 0 && offsetof(ForeignTokenArray, end) == 8);
static_assert(offsetof(ForeignTokenArray, capacity_end) == 16);

static_assert(std::is_standard_layout_v<ForeignSourceTokenSequence> &&
              sizeof(ForeignSourceTokenSequence) == 32);
static_assert(offsetof(ForeignSourceTokenSequence, tokens) == 0);
static_assert(offsetof(ForeignSourceTokenSequence, score) == 24);
static_assert(offsetof(ForeignSourceTokenSequence, second_score) == 28);

static_assert(std::is_standard_layout_v<ForeignSequenceVector> &&
              sizeof(ForeignSequenceVector) == 24);
static_assert(offsetof(ForeignSequenceVector, begin) == 0);
static_assert(offsetof(ForeignSequenceVector, end) == 8);
static_assert(offsetof(ForeignSequenceVector, capacity_end) == 16);

static_assert(std::is_standard_layout_v<HandwritingLatticeCell> &&
              sizeof(HandwritingLatticeCell) == 56);
static_assert(offsetof(HandwritingLatticeCell, start) == 0);
static_assert(offsetof(HandwritingLatticeCell, end) == 4);
static_assert(offsetof(HandwritingLatticeCell, score) == 8);
static_assert(offsetof(HandwritingLatticeCell, unchanged) == 12);
static_assert(offsetof(HandwritingLatticeCell, strokes_begin) == 16);
static_assert(offsetof(HandwritingLatticeCell, strokes_end) == 24);
static_assert(offsetof(HandwritingLatticeCell, strokes_capacity_end) == 32);
static_assert(offsetof(HandwritingLatticeCell, label) == 40);
static_assert(offsetof(HandwritingLatticeCell, label_size) == 48);

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_JNI_FOREIGN_LAYOUTS_H_
