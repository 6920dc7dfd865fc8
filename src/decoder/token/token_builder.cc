/*
 * Fills Token records by following stored paths down the lattices: a decoding state leads to its
 * token edges, and each of those to its input edges. Stored paths are read from the end backwards,
 * so the output is sized first and filled from the back. A bare range has no stored path, so the
 * input lattice is searched instead.
 */
#include "decoder/token/token_builder.h"

#include <vector>

namespace i18n_input::engine::hmm {

Token::Token(const TokenBuilder& builder, const Range& range) {
  builder.BuildInputPathTokens(range, this);
}

std::string Token::GetInputString(bool confident) const {
  std::string text;
  for (const InputEdge* unit : input_units) {
    if (unit != nullptr) text += confident ? unit->confident_text : unit->text;
  }
  return text;
}

uint32_t Token::GetInputType() const {
  // A null first unit, which BuildToken leaves when a path breaks off early, counts as keyed
  // input.
  return input_units.empty() || input_units.front() == nullptr ? kKeyedInput
                                                               : input_units.front()->input_type;
}

TokenBuilder::TokenBuilder(const InputLattice* input_lattice, const TokenLattice* token_lattice,
                           const LatticePathIteratorFactory<TokenEdge, InputEdge>* token_paths,
                           const LatticePathIteratorFactory<DecodingState, TokenEdge>* state_paths,
                           const ConfidentPathTracker* tracker,
                           const TokenDictionaryInterface* dictionary)
    : input_lattice_(input_lattice),
      token_lattice_(token_lattice),
      token_paths_(token_paths),
      state_paths_(state_paths),
      tracker_(tracker),
      token_dictionary_(dictionary) {}

void TokenBuilder::BuildToken(const TokenEdge& edge, Token* token) const {
  token->start = edge.start;
  token->end = edge.end;
  token->has_token = true;
  token->selected = tracker_ != nullptr && tracker_->IsEdgeSelected(edge);
  const size_t n = edge.path_length;
  // Slots start as null, and a path that ends early leaves the front ones so: with n = 3 and two
  // edges found, slots 2 and 1 are filled and slot 0 stays null.
  token->input_units.assign(n, nullptr);
  if (token_paths_ != nullptr) {
    size_t k = 0;
    // The bound on k keeps the unsigned n - 1 - k from wrapping.
    for (auto it = token_paths_->GetPathIterator(edge); !it.Done() && k < n; it.Next(), ++k) {
      token->input_units[n - 1 - k] = &it.edge();
    }
  }
  token->output = edge.output;
  token->source = edge.source;
  token->confident = edge.confident;
}

void TokenBuilder::BuildStateTokens(const DecodingState& state, std::vector<Token>* tokens) const {
  const size_t n = state.path_length;
  if (n == 0 || state_paths_ == nullptr) return;
  const size_t first = tokens->size();
  // Tokens already in the vector stay: with 2 of them and n = 3, the state's last token goes to
  // slot 4 and its first to slot 2. A path cut short leaves default tokens, with has_token false,
  // in the front slots.
  tokens->resize(first + n);
  size_t k = 0;
  for (auto it = state_paths_->GetPathIterator(state); !it.Done() && k < n; it.Next(), ++k) {
    BuildToken(it.edge(), &(*tokens)[first + n - 1 - k]);
  }
}

void TokenBuilder::BuildInputPathTokens(const Range& range, Token* token) const {
  token->start = range.start;
  token->end = range.end;
  token->has_token = false;
  token->selected = false;
  token->input_units.clear();
  // The range is already recorded, so each early return below leaves a token with its range and no
  // input units.
  if (input_lattice_ == nullptr || range.end >= input_lattice_->vertex_count() ||
      input_lattice_->GetEdgeCount(range.end) == 0) {
    return;
  }
  // The lattice's own search skips the vertices from which the range's start cannot be
  // reached, so it takes time linear in the edges even when alternatives branch at every vertex;
  // it finds the same first path as a walk that tries each vertex's edges in position order.
  std::vector<const InputEdge*> path;
  if (!input_lattice_->FindPath(range.start, range.end, &path) || path.empty()) return;
  for (const InputEdge* edge : path) {
    token->input_units.push_back(edge);
    if (edge == nullptr || !edge->confident) token->confident = false;
  }
}

bool TokenBuilder::IsTokenStart(int32_t vertex, const DecodingState& state) const {
  if (state_paths_ == nullptr) return false;
  const LatticePathIterator<TokenEdge> it = state_paths_->GetPathIterator(state);
  return !it.Done() && it.edge().start == vertex && !it.edge().output.flag;
}

bool TokenBuilder::IsTokenStartOnPath(int32_t vertex,
                                      std::span<const DecodingState* const> states) const {
  if (states.empty() || states.back() == nullptr) return false;
  const DecodingState& last = *states.back();
  // The end is excluded: for a state from 3 to 7, vertices 3 to 6 go on to IsTokenStart and 7
  // gives false.
  if (vertex < last.start || vertex >= last.end) return false;
  return IsTokenStart(vertex, last);
}

}  // namespace i18n_input::engine::hmm
