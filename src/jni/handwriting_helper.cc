/*
 * Keeps the leading lattice columns whose cells are flagged unchanged, deletes the engine's input
 * after them, and adds the cells of the remaining columns as edges. Lattice vertices are relative,
 * so edges add the call's offset and the way back from decoded units to columns subtracts it.
 * Visitors of cells return false to stop the walk and report through captured variables. Nothing
 * is stored here between calls; a later call builds on the input that the engine holds.
 */
#include "jni/handwriting_helper.h"

#include <algorithm>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "base/logging.h"
#include "decoder/input/input_edge.h"

namespace i18n_input::engine::hmm {
namespace {

std::span<const int32_t> Strokes(const HandwritingLatticeCell& cell) {
  return ForeignElements(cell.strokes_begin, cell.strokes_end);
}

// A null label reads as empty text whatever its size says. The view points into the lattice's
// memory.
std::string_view Label(const HandwritingLatticeCell& cell) {
  if (cell.label == nullptr) return {};
  return std::string_view(cell.label, cell.label_size);
}

// The cells of a column that the lattice really gives.
template <typename Visit>
void ForEachCell(const HandwritingLattice& lattice, int32_t column, Visit visit) {
  const int32_t count = lattice.GetCellCount(column);
  for (int32_t index = 0; index < count; ++index) {
    const HandwritingLatticeCell* cell = lattice.GetCell(column, index);
    if (cell != nullptr && !visit(*cell)) return;
  }
}

bool ColumnUnchanged(const HandwritingLattice& lattice, int32_t column) {
  // Starts true, so a column without cells counts as unchanged and doesn't end the kept run.
  bool unchanged = true;
  ForEachCell(lattice, column, [&](const HandwritingLatticeCell& cell) {
    unchanged = cell.unchanged != 0;
    return unchanged;
  });
  return unchanged;
}

// The last of the first `overlap` columns up to which every cell is unchanged; 0 when there is
// none.
int32_t LastUnchangedColumn(const HandwritingLattice& lattice, int64_t overlap) {
  int32_t last = 0;
  // With columns 0 to 2 unchanged and column 3 changed, this gives 2, and AddColumns then starts
  // at column 3.
  for (int32_t column = 0; column < overlap && ColumnUnchanged(lattice, column); ++column) {
    last = column;
  }
  return last;
}

// A vertex `offset + relative` that the engine can take, or -1.
int32_t EngineVertex(int32_t offset, int32_t relative) {
  // Summed in 64 bits because two int32 values can overflow. kDefaultVertex itself is refused, as
  // it is a marker and not a position.
  const int64_t vertex = int64_t{offset} + relative;
  if (vertex < 0 || vertex >= HmmEngineInterface::kDefaultVertex) return -1;
  return static_cast<int32_t>(vertex);
}

// Adds every cell of the columns after `first_kept` as an input edge; false at the first refusal.
bool AddColumns(HmmEngineInterface* engine, const HandwritingLattice& lattice, int32_t offset,
                int32_t first_kept, int32_t columns) {
  for (int32_t column = first_kept + 1; column < columns; ++column) {
    bool accepted = true;
    ForEachCell(lattice, column, [&](const HandwritingLatticeCell& cell) {
      const int32_t start = EngineVertex(offset, cell.start);
      const int32_t end = EngineVertex(offset, cell.end);
      const ScoredInput input{std::string(Label(cell)), cell.score};
      // Vertices are checked first, so a cell with a bad one never reaches the engine. Edges added
      // before a refusal stay there.
      accepted = start >= 0 && end >= 0 &&
                 engine->AddInputEdge(start, end, input, kTargetTokenInput) != -1;
      return accepted;
    });
    if (!accepted) return false;
  }
  return true;
}

// Pushes the stroke end of the first cell of `column` that carries `text` and continues the
// segmentation; false when no cell qualifies or a matching one has no strokes.
bool PushStrokeEnd(const HandwritingLattice& lattice, int32_t column, const std::string& text,
                   std::vector<int32_t>* segmentation) {
  bool found = false;
  bool broken = false;
  ForEachCell(lattice, column, [&](const HandwritingLatticeCell& cell) {
    if (Label(cell) != text) return true;
    const std::span<const int32_t> strokes = Strokes(cell);
    // Tested before continuity, so a text match without strokes ends the search. The largest index
    // is refused because the 1 added below would overflow.
    if (strokes.empty() || strokes.back() == std::numeric_limits<int32_t>::max()) {
      broken = true;
      return false;
    }
    // The cell must begin at the previous unit's exclusive end: after 3, strokes 3 and 4 qualify
    // and push 5. The first unit may begin at any stroke.
    if (!segmentation->empty() && strokes.front() != segmentation->back()) return true;
    segmentation->push_back(strokes.back() + 1);
    found = true;
    return false;
  });
  return found && !broken;
}

// Maps each input unit of the composition that ends after `offset` to its strokes.
bool MapStrokes(HmmEngineInterface* engine, const HandwritingLattice& lattice, int32_t offset,
                int32_t columns, std::vector<int32_t>* segmentation) {
  const int32_t segments = engine->GetSegmentCount();
  for (int32_t s = 0; s < segments; ++s) {
    const Segment* segment = engine->GetSegment(s);
    if (segment == nullptr || engine->GetSegmentRange(segment).end <= offset) continue;
    const int32_t tokens = engine->GetSegmentTokenCount(segment);
    for (int32_t t = 0; t < tokens; ++t) {
      const Token* token = engine->GetSegmentToken(segment, t);
      if (token == nullptr || engine->GetTokenRange(token).end <= offset) continue;
      const int32_t units = engine->GetTokenInputUnitCount(token);
      for (int32_t u = 0; u < units; ++u) {
        InputUnit unit = engine->GetTokenInputUnit(token, u);
        if (unit == nullptr) continue;
        // With offset 4, a unit ending at vertex 6 is looked up in column 2. One that ends past
        // the last column fails the whole mapping.
        const int64_t column = int64_t{engine->GetInputUnitRange(unit).end} - offset;
        if (column <= 0) continue;
        if (column >= columns || !PushStrokeEnd(lattice, static_cast<int32_t>(column),
                                                engine->GetInputUnitString(unit), segmentation)) {
          return false;
        }
      }
    }
  }
  return true;
}

}  // namespace

Range BulkInputHandwritingLattice(HmmEngineInterface* engine, const HandwritingLattice& lattice,
                                  Range range, std::vector<int32_t>* segmentation) {
  const int32_t last = engine->GetDecodingRange().end;
  const int32_t offset = range.start == HmmEngineInterface::kDefaultVertex ? last : range.start;
  if (offset < 0 || offset > last) {
    LOG(ERROR) << "Handwriting lattice start " << offset << " is outside the input (0 to " << last
               << ").";
    return kFailedRange;
  }
  const int32_t columns = std::max(lattice.GetColumnCount(), 0);
  // Only columns whose vertices the engine already has can be kept: with offset 2 and last 5 those
  // are vertices 2 to 5, so at most 4 columns.
  const int64_t overlap = std::min<int64_t>(columns, int64_t{last} - offset + 1);
  const int32_t first_kept = LastUnchangedColumn(lattice, overlap);

  // The sum never exceeds the engine's last vertex, because first_kept stays below the overlap or
  // is 0.
  if (offset + first_kept != 0) {
    engine->Delete(Range{offset + first_kept, HmmEngineInterface::kDefaultVertex});
  } else {
    engine->Reset();
  }
  // No column is left to add. An empty lattice also ends here, after the input past its start was
  // removed.
  if (columns - 1 <= first_kept) return Range{offset, engine->GetDecodingRange().end};

  engine->SuspendDecoding();
  const bool added = AddColumns(engine, lattice, offset, first_kept, columns);
  // Runs after a refused edge too, and before MapStrokes, which reads the decoded segments.
  engine->ResumeDecoding();
  if (!added) return kFailedRange;

  const Range result{offset, engine->GetDecodingRange().end};
  if (segmentation != nullptr && !MapStrokes(engine, lattice, offset, columns, segmentation)) {
    LOG(ERROR) << "Can't found meaningful stroke segmentation";
    // Drops the ends pushed before the mismatch. The edges are already in, so the range is still
    // returned.
    segmentation->clear();
  }
  return result;
}

}  // namespace i18n_input::engine::hmm
