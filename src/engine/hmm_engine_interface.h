// The decoding engine of one text input, as the application drives it: input goes in (scored
// keys, explicit edges, bulk input, separators, deletions), and the engine answers with the
// current composition (segments, their tokens and input units), conversion candidates, token
// candidates and next-word predictions, and takes the user's selections.
//
// Vertices are input-lattice positions. In an argument range or position, `kDefaultVertex` at
// either end stands for a default vertex that each operation names (usually the last vertex);
// a failed operation that returns a range returns (-1, -1).
//
// Segment, token and input-unit handles point into records that the engine owns. They stay
// valid until the composition, a candidate list or the lattices next change, and must be handles
// that this engine returned. An engine is driven by one thread at a time and is created by
// `HmmEngineFactory`.
#ifndef KEYLATTICE_ENGINE_HMM_ENGINE_INTERFACE_H_
#define KEYLATTICE_ENGINE_HMM_ENGINE_INTERFACE_H_

#include <cstdint>
#include <span>
#include <string>

namespace i18n_input::engine::hmm {

class HmmEngine;
struct InputEdge;
struct Range;
struct ScoredInput;
struct Segment;
struct SourceTokenSequence;
struct Token;

// One input unit of a token: the address of one of the token's input-edge pointers.
using InputUnit = const InputEdge* const*;

class HmmEngineInterface {
 public:
  // Stands for the operation's default vertex in an argument.
  static constexpr int32_t kDefaultVertex = 32767;

  virtual ~HmmEngineInterface() = default;

  // Settings, data and lifetime.
  // Resets the input and reads the settings and data again.
  virtual void RefreshData() = 0;
  // Switches the settings, expanders and generation models to another user, then refreshes.
  virtual void ResetUserId(const std::string& user_id) = 0;

  // Input.
  // Appends one position of alternatives; the new last vertex, or -1.
  virtual int32_t Append(std::span<const ScoredInput> inputs, int32_t input_type) = 0;
  // Lays out a bulk input over `range` (default: the last vertex); the range it covers, or
  // (-1, -1).
  virtual Range BulkInput(std::span<const SourceTokenSequence> sequences, Range range) = 0;
  // Adds one edge from `start` to `end` (the last vertex or the next); the last vertex, or -1.
  virtual int32_t AddInputEdge(int32_t start, int32_t end, const ScoredInput& input,
                               int32_t input_type) = 0;
  virtual bool AddSeparator(int32_t position) = 0;
  virtual bool RemoveSeparator(int32_t position) = 0;
  virtual bool HasSeparator(int32_t position) = 0;
  virtual bool SetSeparator(int32_t position, int32_t value) = 0;
  virtual int32_t GetSeparator(int32_t position) = 0;
  // Deletes a range that ends at the last vertex.
  virtual bool Delete(Range range) = 0;
  // Fixes the conversion of a range that ends at the state lattice's last vertex.
  virtual bool SelectRange(Range range) = 0;
  // Forgets the input and every selection.
  virtual void Reset() = 0;
  virtual void SuspendDecoding() = 0;
  virtual void ResumeDecoding() = 0;

  // Ranges and the composition.
  virtual Range GetDecodingRange() = 0;
  virtual Range GetConvertedSegmentsRange() = 0;
  virtual int32_t GetSegmentCount() = 0;
  virtual const Segment* GetSegment(int32_t index) = 0;
  virtual bool IsSegmentConverted(const Segment* segment) = 0;
  virtual bool IsSegmentConvertible(const Segment* segment) = 0;
  virtual bool IsSegmentTargeted(const Segment* segment) = 0;
  virtual bool IsSegmentTokenFullyMatched(const Segment* segment) = 0;
  virtual Range GetSegmentRange(const Segment* segment) = 0;
  virtual std::string GetSegmentConvertedString(const Segment* segment) = 0;
  virtual int32_t GetSegmentTokenCount(const Segment* segment) = 0;
  virtual const Token* GetSegmentToken(const Segment* segment, int32_t index) = 0;

  // Tokens and input units.
  virtual bool IsTokenSelected(const Token* token) = 0;
  virtual Range GetTokenRange(const Token* token) = 0;
  virtual std::string GetTokenString(const Token* token) = 0;
  virtual int32_t GetTokenInputType(const Token* token) = 0;
  virtual std::string GetTokenConfidentString(const Token* token) = 0;
  virtual bool IsTokenConfident(const Token* token) = 0;
  virtual std::string GetTokenNormalizedString(const Token* token) = 0;
  virtual int32_t GetTokenCategory(const Token* token) = 0;
  virtual int32_t GetTokenLanguage(const Token* token) = 0;
  virtual int32_t GetTokenInputUnitCount(const Token* token) = 0;
  virtual InputUnit GetTokenInputUnit(const Token* token, int32_t index) = 0;
  virtual Range GetInputUnitRange(InputUnit unit) = 0;
  virtual std::string GetInputUnitString(InputUnit unit) = 0;
  virtual std::string GetInputUnitConfidentString(InputUnit unit) = 0;
  virtual bool IsInputUnitConfident(InputUnit unit) = 0;
  virtual bool IsInputUnitEmpty(InputUnit unit) = 0;

  // Token candidates.
  virtual bool FillTokenCandidateList(Range range) = 0;
  virtual int32_t GetTokenCandidateCount() = 0;
  virtual std::string GetTokenCandidateString(int32_t index) = 0;
  virtual Range GetTokenCandidateRange(int32_t index) = 0;
  virtual bool SelectTokenCandidate(int32_t index) = 0;
  // Fixes tokens in order up to the first one refused; the number fixed.
  virtual int32_t SelectTokens(std::span<const Token* const> tokens) = 0;

  // Conversion candidates.
  virtual bool FillCandidateList(Range range) = 0;
  virtual int32_t GetCandidateCount() = 0;
  virtual bool SelectCandidate(int32_t index) = 0;
  virtual bool DeleteCandidate(int32_t index) = 0;
  virtual bool HighlightCandidate(int32_t index) = 0;
  virtual int32_t GetHighlightedCandidate() = 0;
  virtual std::string GetCandidateString(int32_t index) = 0;
  virtual int32_t GetCandidateSegmentCount(int32_t index) = 0;
  virtual const Segment* GetCandidateSegment(int32_t index, int32_t segment) = 0;
  virtual Range GetCandidateRange(int32_t index) = 0;
  virtual int32_t GetCandidateType(int32_t index) = 0;
  virtual bool IsCandidateDuplicated(int32_t index) = 0;
  virtual int32_t GetCandidateTokenCount(int32_t index) = 0;
  virtual const Token* GetCandidateToken(int32_t index, int32_t token) = 0;
  virtual int32_t GetCandidatePrimaryDataSource(int32_t index) = 0;
  virtual bool IsCandidateFromSingleDataSource(int32_t index) = 0;
  // The index of a dictionary in the main generation model; negative when it has none.
  virtual int32_t GetDataSourceIndex(const std::string& data_id) = 0;
  virtual float GetCandidateListBaseScore() = 0;

  // Predictions.
  virtual bool FillPredictionCandidateList() = 0;
  virtual int32_t GetPredictionCandidateCount() = 0;
  virtual std::string GetPredictionCandidateString(int32_t index) = 0;

  // Releasing selections.
  virtual bool UnconvertSegments(Range range) = 0;
  virtual bool UnselectTokens(Range range) = 0;

  // Candidate scores.
  virtual float GetCandidateRankingScore(int32_t index) = 0;
  virtual float GetCandidateEdgeScore(int32_t index) = 0;
  virtual float GetCandidateChannelScore(int32_t index) = 0;

  // The engine object itself.
  virtual HmmEngine* GetHmmEngine() = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_ENGINE_HMM_ENGINE_INTERFACE_H_
