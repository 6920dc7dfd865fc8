/*
 * Turns input edges into token edges, one end vertex at a time in rising order. For each vertex
 * the input edges ending there are fed to the dictionary iterator, the tokens completed at that
 * level are read back, and the base class's CorrectAt runs last. BuildPathInfo traces a token's
 * dictionary node back to its input edges, sums their scores and stores their positions. The
 * iterator keeps its levels between calls, so Truncate rolls it back together with the base
 * class's state.
 */
#include "decoder/token/bfs_token_decoder.h"

#include <algorithm>
#include <new>

#include "base/callback.h"
#include "base/logging.h"

namespace i18n_input::engine::hmm {
namespace {

TokenDecoderBase* NewBFSTokenDecoder(const InputLattice& input_lattice,
                                     const SeparatorManager& separators,
                                     LatticeBestPathToEndRecorder* first_recorder,
                                     LatticeBestPathToEndRecorder* second_recorder,
                                     const proto::TokenDecoderSetting& setting) {
  return new BFSTokenDecoder(input_lattice, separators, first_recorder, second_recorder, setting);
}

const TokenDecoderRegisterer::Registration kRegistration = TokenDecoderRegisterer::Register(
    BFSTokenDecoder::kClassName, "decoder/token/bfs_token_decoder.h",
    NewPermanentCallback(&NewBFSTokenDecoder));

}  // namespace

BFSTokenDecoder::BFSTokenDecoder(const InputLattice& input_lattice,
                                 const SeparatorManager& separators,
                                 LatticeBestPathToEndRecorder* first_recorder,
                                 LatticeBestPathToEndRecorder* second_recorder,
                                 const proto::TokenDecoderSetting& setting)
    : TokenDecoderBase(input_lattice, separators, first_recorder, second_recorder),
      setting_(setting) {}

BFSTokenDecoder::~BFSTokenDecoder() = default;

void BFSTokenDecoder::SetTokenDictionary(const TokenDictionaryInterface* dictionary) {
  // The cached path names a node of the old iterator, so both are dropped before the dictionary
  // changes. With a null dictionary no iterator is left, and DecodeVertex then does only the
  // correction step.
  iterator_.reset();
  has_path_ = false;
  set_token_dictionary(dictionary);
  if (dictionary == nullptr) return;
  iterator_ = dictionary->NewBFSIterator();
  if (iterator_ != nullptr) iterator_->SetPruner(this);
}

void BFSTokenDecoder::Truncate(int32_t vertex) {
  TokenDecoderBase::Truncate(vertex);
  has_path_ = false;
  if (iterator_ != nullptr) iterator_->Rollback(vertex);
}

int32_t BFSTokenDecoder::DecodeFrom(int32_t vertex) {
  const int32_t first_changed = BeginDecoding(vertex);
  const int32_t vertex_count = input_lattice().vertex_count();
  // The order matters: expanding an edge into u builds on the iterator level and the token edges
  // of the edge's start vertex. A negative start vertex counts as 0.
  for (int32_t u = std::max(vertex, 0); u < vertex_count; ++u) {
    // Caught for each vertex separately, so running out of memory at one doesn't keep the later
    // ones from being decoded.
    try {
      DecodeVertex(u);
    } catch (const std::bad_alloc&) {
      // The vertex keeps the edges added before memory ran out.
      LOG(ERROR) << "Out of memory decoding the tokens ending at " << u;
    }
  }
  return first_changed;
}

void BFSTokenDecoder::DecodeVertex(int32_t u) {
  if (iterator_ != nullptr) {
    ExpandVertex(u);
    CollectTokens(u);
  }
  CorrectAt(u);
}

void BFSTokenDecoder::ExpandVertex(int32_t u) {
  const TokenLattice& tokens = token_lattice();
  const std::span<const InputEdge> edges = input_lattice().GetEdges(u);
  for (size_t i = 0; i < edges.size(); ++i) {
    const InputEdge& edge = edges[i];
    const bool bulk = edge.input_type == kBulkTokenInput;
    // True when the token edges found so far connect vertex 0 with the edge's start. A bulk edge
    // without that connection is skipped outright; another edge is still expanded, because it may
    // continue a prefix that began earlier.
    const bool reached = tokens.IsConnected(0, edge.start);
    if (bulk && !reached) continue;
    bool start_allowed;
    // Decides whether a new token may begin with this edge. When the setting requires a separator,
    // an edge starting at vertex 3 is refused unless 3 is a separator, while vertex 0 is exempt.
    // Otherwise the start must be reached and lie within the token lattice.
    if (setting_.require_separator_at_start() && edge.start != 0 &&
        !separators().IsSeparator(edge.start)) {
      start_allowed = false;
    } else {
      start_allowed = edge.start <= tokens.GetLastVertex() && reached;
    }
    BFSExpandEdge expansion;
    expansion.source_level = static_cast<uint32_t>(edge.start);
    expansion.target_level = static_cast<uint32_t>(edge.end);
    expansion.score = 0.0f;
    expansion.text = edge.text;
    expansion.input_count = 1;
    // The edge's position among those ending at u. BuildPathInfo gets it back from the iterator,
    // paired with the end vertex, and uses the two to find the edge again.
    expansion.edge_id = static_cast<uint32_t>(i);
    expansion.start_at_root = start_allowed;
    expansion.carry_over_empty_text = !bulk && !separators().IsSeparator(edge.start);
    expansion.carry_flag = !bulk;
    expansion.input_type = edge.input_type;
    expansion.category = static_cast<uint32_t>(edge.category);
    expansion.language = edge.language;
    iterator_->Expand(expansion);
  }
}

void BFSTokenDecoder::CollectTokens(int32_t u) {
  iterator_->MoveToLevel(static_cast<uint32_t>(u));
  // A path is stored in the row of its end vertex, so one cached for an earlier vertex can't be
  // reused here.
  has_path_ = false;
  collected_.clear();
  for (; !iterator_->Done(); iterator_->Next()) {
    uint64_t node = 0;
    if (!iterator_->GetCurrentNode(&node)) {
      LOG(ERROR) << "Error to get status id;";
      continue;
    }
    // Consecutive tokens of one node share a single stored path and its offset. After a failure
    // has_path_ stays false, so the next token tries to build its path afresh.
    if (!has_path_ || path_.node != node) {
      has_path_ = BuildPathInfo(node, u);
      if (!has_path_) {
        LOG(ERROR) << "Fail to get path.";
        continue;
      }
    }
    token_ = TokenValue{};
    if (!iterator_->GetTokenValue(&token_)) {
      LOG(ERROR) << "Failed to get token value.";
      continue;
    }
    // The bit is written either way, so its value in the id from the dictionary has no effect. It
    // ends up set just when the path's earliest edge is a bulk token of language 0.
    if (path_.first_edge) {
      token_.id &= ~kTokenDecoderBit26;
    } else {
      token_.id |= kTokenDecoderBit26;
    }
    TokenEdge edge;
    edge.start = static_cast<int16_t>(path_.start);
    edge.end = static_cast<int16_t>(u);
    edge.score = path_.score + iterator_->GetScore();
    edge.output = token_;
    edge.source = token_;
    edge.path_offset = path_.path_offset;
    edge.path_length = static_cast<uint8_t>(path_.positions.size());
    edge.second_score = path_.second_score;
    edge.confident = path_.confident;
    // The tracker compares the source token, so edge.source has to be filled in by now. Checking
    // before the expansion means that a clashing edge yields no variants.
    if (tracker_ != nullptr && !tracker_->IsEdgeCompatible(edge)) continue;
    ExpandTokenEdge(edge, &expansions_);
    // Edges with a bulk edge in their path are added at once. The others wait in collected_ and
    // are added together in one call after the loop.
    if (path_.has_bulk_edge) {
      for (const TokenEdge& expanded : expansions_) AddTokenEdge(expanded);
    } else {
      collected_.insert(collected_.end(), expansions_.begin(), expansions_.end());
    }
  }
  AddTokenEdges(collected_);
}

bool BFSTokenDecoder::BuildPathInfo(uint64_t node, int32_t u) {
  PathInfo& path = path_;
  path.node = node;
  path.positions.clear();
  path.score = 0.0f;
  path.second_score = 0.0f;
  path.confident = true;
  path.has_bulk_edge = false;
  if (!iterator_->GetEdgePath(node, &path.pairs) || path.pairs.empty()) return false;
  const InputEdge* earliest = nullptr;
  // The pairs run from the last edge back to the first. For edges from 0 to 2 and from 2 to 5, the
  // one ending at 5 comes first, the next must end at its start, 2, and path.start becomes 0. One
  // edge that isn't confident makes the whole path not confident.
  for (const auto& [vertex, position] : path.pairs) {
    const InputEdge* edge =
        input_lattice().GetEdge(static_cast<int>(vertex), static_cast<int64_t>(position));
    // The path must run back through the lattice edge by edge.
    if (edge == nullptr || (earliest != nullptr && edge->end != earliest->start)) return false;
    path.positions.push_back(static_cast<int16_t>(position));
    path.score += edge->score;
    path.second_score += edge->second_score;
    if (!edge->confident) path.confident = false;
    if (edge->input_type == kBulkTokenInput) path.has_bulk_edge = true;
    earliest = edge;
  }
  // The first pair is the path's last edge. It must end at u, since the positions are about to go
  // into u's row.
  if (path.pairs.front().first != static_cast<uint32_t>(u)) return false;
  path.start = earliest->start;
  path.first_edge = !(earliest->input_type == kBulkTokenInput && earliest->language == 0);
  // Stored after the checks, so a path they reject leaves nothing behind in the row.
  const std::optional<uint32_t> offset = mutable_path_store().Append(u, path.positions);
  if (!offset.has_value()) return false;
  path.path_offset = *offset;
  return true;
}

}  // namespace i18n_input::engine::hmm
