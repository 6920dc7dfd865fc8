// Builders of the records that producers outside the library hand to the engine natives, in the
// layouts of jni/foreign_layouts.h: for the C++ tests and for the native library of the Java
// tests.
#ifndef KEYLATTICE_TESTS_JNI_NATIVE_FOREIGN_BUILDERS_H_
#define KEYLATTICE_TESTS_JNI_NATIVE_FOREIGN_BUILDERS_H_

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "jni/foreign_layouts.h"

namespace i18n_input::engine::hmm::testing {

// One token of a bulk-input sequence to build.
struct BulkToken {
  std::string text;
  uint32_t language_id = 0;
};

struct BulkSequence {
  std::vector<BulkToken> tokens;
  float score = 0.0f;
  float second_score = 0.0f;
};

template <typename T>
T* AllocateForeign(size_t count) {
  return static_cast<T*>(std::calloc(count == 0 ? 1 : count, sizeof(T)));
}

// A vector as a producer makes it, every block from malloc; tokens with the same text share one
// counted text, and each token array has room for one more token. An empty text is a null text.
inline ForeignSequenceVector* NewForeignSequences(const std::vector<BulkSequence>& sequences) {
  auto* vector = AllocateForeign<ForeignSequenceVector>(1);
  vector->begin = AllocateForeign<ForeignSourceTokenSequence>(sequences.size());
  vector->end = vector->begin + sequences.size();
  vector->capacity_end = vector->end;
  std::map<std::string, BulkText*> shared;
  for (size_t s = 0; s < sequences.size(); ++s) {
    const BulkSequence& source = sequences[s];
    ForeignSourceTokenSequence& sequence = vector->begin[s];
    sequence.score = source.score;
    sequence.second_score = source.second_score;
    sequence.tokens.begin = AllocateForeign<ForeignSourceToken>(source.tokens.size() + 1);
    sequence.tokens.end = sequence.tokens.begin + source.tokens.size();
    sequence.tokens.capacity_end = sequence.tokens.end + 1;
    for (size_t t = 0; t < source.tokens.size(); ++t) {
      const std::string& text = source.tokens[t].text;
      BulkText* stored = nullptr;
      if (!text.empty()) {
        BulkText*& found = shared[text];
        if (found == nullptr) {
          found = static_cast<BulkText*>(std::malloc(sizeof(BulkText) + text.size()));
          found->references = 0;
          found->size = static_cast<uint32_t>(text.size());
          std::memcpy(found + 1, text.data(), text.size());
        }
        stored = found;
        ++stored->references;
      }
      sequence.tokens.begin[t] = {stored, source.tokens[t].language_id, 0};
    }
  }
  return vector;
}

// One cell of a lattice to build; it ends at its column's vertex.
struct LatticeCell {
  std::string label;
  int32_t start = 0;
  std::vector<int32_t> strokes;
  float score = 0.0f;
};

struct LatticeColumn {
  std::vector<LatticeCell> cells;
  bool unchanged = false;
};

// A recognizer's lattice: column c holds the cells that end at relative vertex c.
class FakeHandwritingLattice : public HandwritingLattice {
 public:
  explicit FakeHandwritingLattice(const std::vector<LatticeColumn>& columns) {
    for (size_t c = 0; c < columns.size(); ++c) {
      auto& column = columns_.emplace_back();
      for (const LatticeCell& source : columns[c].cells) {
        auto cell = std::make_unique<Cell>();
        cell->label = source.label;
        cell->strokes = source.strokes;
        cell->cell = {};
        cell->cell.start = source.start;
        cell->cell.end = static_cast<int32_t>(c);
        cell->cell.score = source.score;
        cell->cell.unchanged = columns[c].unchanged ? 1 : 0;
        cell->cell.strokes_begin = cell->strokes.data();
        cell->cell.strokes_end = cell->strokes.data() + cell->strokes.size();
        cell->cell.strokes_capacity_end = cell->cell.strokes_end;
        cell->cell.label = cell->label.data();
        cell->cell.label_size = cell->label.size();
        column.push_back(std::move(cell));
      }
    }
  }

  int32_t GetColumnCount() const override { return static_cast<int32_t>(columns_.size()); }
  int32_t GetCellCount(int32_t column) const override {
    return static_cast<int32_t>(columns_.at(column).size());
  }
  const HandwritingLatticeCell* GetCell(int32_t column, int32_t index) const override {
    return &columns_.at(column).at(index)->cell;
  }

 private:
  struct Cell {
    HandwritingLatticeCell cell;
    std::string label;
    std::vector<int32_t> strokes;
  };

  std::vector<std::vector<std::unique_ptr<Cell>>> columns_;
};

}  // namespace i18n_input::engine::hmm::testing

#endif  // KEYLATTICE_TESTS_JNI_NATIVE_FOREIGN_BUILDERS_H_
