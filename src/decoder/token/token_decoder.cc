/*
 * Turns input edges into token edges, one end vertex at a time. DecodeFrom runs the matcher on
 * each vertex; the matcher steps back through the input lattice under the arbiter's control and
 * reports matches to the delegate, whose OnMatch stores the path and builds the edges. Edges from
 * paths without bulk input wait in collected_ until OnEnd hands them over together. The matcher
 * exists only while a dictionary is set, so SetTokenDictionary has to come before decoding for
 * matches to be found.
 */
#include "decoder/token/token_decoder.h"

#include <algorithm>
#include <new>

#include "base/callback.h"
#include "base/logging.h"

namespace i18n_input::engine::hmm {
namespace {

TokenDecoderBase* NewTokenDecoder(const InputLattice& input_lattice,
                                  const SeparatorManager& separators,
                                  LatticeBestPathToEndRecorder* first_recorder,
                                  LatticeBestPathToEndRecorder* second_recorder,
                                  const proto::TokenDecoderSetting& /*setting*/) {
  return new TokenDecoder(input_lattice, separators, first_recorder, second_recorder);
}

const TokenDecoderRegisterer::Registration kRegistration =
    TokenDecoderRegisterer::Register(TokenDecoder::kClassName, "decoder/token/token_decoder.h",
                                     NewPermanentCallback(&NewTokenDecoder));

}  // namespace

TokenDecoder::TokenDecoder(const InputLattice& input_lattice, const SeparatorManager& separators,
                           LatticeBestPathToEndRecorder* first_recorder,
                           LatticeBestPathToEndRecorder* second_recorder)
    : TokenDecoderBase(input_lattice, separators, first_recorder, second_recorder),
      delegate_(std::make_unique<InputLatticeMatcherDelegate>(this)) {}

TokenDecoder::~TokenDecoder() = default;

void TokenDecoder::SetTokenDictionary(const TokenDictionaryInterface* dictionary) {
  // Dropped first, so that a null dictionary leaves no matcher and DecodeFrom then runs only
  // CorrectAt on each vertex.
  matcher_.reset();
  set_token_dictionary(dictionary);
  if (dictionary == nullptr) {
    // No iterator may outlive the dictionary it walks.
    if (arbiter_ != nullptr) arbiter_->SetTokenDictionary(nullptr);
    return;
  }
  if (arbiter_ == nullptr) {
    arbiter_ = std::make_unique<TokenArbiter>(dictionary, separators());
  } else {
    arbiter_->SetTokenDictionary(dictionary);
  }
  matcher_ = std::make_unique<Matcher>(&input_lattice(), delegate_.get(), arbiter_.get());
}

int32_t TokenDecoder::DecodeFrom(int32_t vertex) {
  const int32_t first_changed = BeginDecoding(vertex);
  const int32_t vertex_count = input_lattice().vertex_count();
  // Ascending order matters: OnMatch accepts a token from 2 to 4 only if tokens already connect 0
  // to 2, and those end at lower vertices.
  for (int32_t u = std::max(vertex, 0); u < vertex_count; ++u) {
    try {
      if (matcher_ != nullptr) matcher_->Search(u);
      CorrectAt(u);
    } catch (const std::bad_alloc&) {
      // Decoding goes on with the next vertex; if the search threw, CorrectAt was skipped for this
      // one.
      LOG(ERROR) << "Out of memory decoding the tokens ending at " << u;
    }
  }
  return first_changed;
}

void TokenDecoder::InputLatticeMatcherDelegate::OnEnd() {
  decoder_->AddTokenEdges(collected_);
  // OnBegin clears the list as well, because an exception can end a search before this runs.
  collected_.clear();
}

bool TokenDecoder::InputLatticeMatcherDelegate::OnMatch(TokenDictionaryIterator* iterator,
                                                        const Matcher::Path& path) {
  if (iterator == nullptr || iterator->Done() || path.empty()) return true;
  const InputLattice& input = decoder_->input_lattice();
  // The path runs from the end vertex back, so its last step is the token's first input edge.
  const InputEdge* first = input.GetEdge(path.back().vertex, path.back().index);
  if (first == nullptr) return true;
  const int start = first->start;
  const TokenLattice& tokens = decoder_->token_lattice();
  if (start < 0 || start > tokens.GetLastVertex() || start > tokens.vertex_count()) return true;
  if (start != 0 && !tokens.IsConnected(0, start)) return true;

  float score = 0.0f;
  float second_score = 0.0f;
  bool confident = true;
  bool has_bulk_edge = false;
  positions_.clear();
  for (const Matcher::PathElement& step : path) {
    const InputEdge* edge = input.GetEdge(step.vertex, step.index);
    if (edge == nullptr) return true;
    score += edge->score;
    second_score += edge->second_score;
    confident = confident && edge->confident;
    has_bulk_edge = has_bulk_edge || edge->input_type == kBulkTokenInput;
    positions_.push_back(static_cast<int16_t>(step.index));
  }
  const int end = static_cast<int>(path.front().vertex);
  // Stored once per path, in walk order, which is the order the store keeps; the tokens below
  // share the offset. Append refuses more than 255 entries, so the later cast to 8 bits cannot cut
  // the length.
  const std::optional<uint32_t> offset = decoder_->mutable_path_store().Append(end, positions_);
  if (!offset.has_value()) return true;

  const bool marked = first->input_type == kBulkTokenInput && first->language == 0;
  for (; !iterator->Done(); iterator->Next()) {
    TokenValue token;
    if (!iterator->GetTokenValue(&token)) continue;
    if (marked) token.id |= kTokenDecoderBit26;
    TokenEdge edge;
    edge.start = static_cast<int16_t>(start);
    edge.end = static_cast<int16_t>(end);
    // The iterator's score enters here alone: input edges of 0.5 and 0.25 with an iterator score
    // of 1 give 1.75, while second_score stays a sum over the input edges.
    edge.score = score + iterator->GetScore();
    // Copied before the move below, which may leave token without its contents.
    edge.output = token;
    edge.source = std::move(token);
    edge.path_offset = *offset;
    edge.path_length = static_cast<uint8_t>(positions_.size());
    edge.second_score = second_score;
    edge.confident = confident;
    // Checked before the expansion, so a refused edge brings none of its expansions.
    if (tracker_ != nullptr && !tracker_->IsEdgeCompatible(edge)) continue;
    decoder_->ExpandTokenEdge(edge, &expansions_);
    // One bulk edge anywhere in the path sends the expansions straight to AddTokenEdge, outside
    // the batch of OnEnd.
    if (has_bulk_edge) {
      for (const TokenEdge& expanded : expansions_) decoder_->AddTokenEdge(expanded);
    } else {
      collected_.insert(collected_.end(), expansions_.begin(), expansions_.end());
    }
  }
  return true;
}

}  // namespace i18n_input::engine::hmm
