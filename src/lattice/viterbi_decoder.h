// The n-best Viterbi search over a lattice of states. States are fed one at a time, in order of
// their end vertex; each extends the best paths that end at its start vertex, scored by a
// delegate, and each vertex keeps a bounded set of the best extended paths. Per vertex there are
// two tables: one for ordinary states and one for auto-completion states, which end paths but
// are never extended. The n best complete paths ending at a vertex can then be read out.
//
// Calling order: Init (on every new setting), Reset (after the delegate's model changed), then
// per decoding pass Truncate at the first changed vertex, Decode for each state in order of
// ascending end vertex, and FinalizeNodeTables at the last vertex; GetNBest and HasPathAt read
// finalized vertices. With an n-best size of 0 there is no search: every operation does nothing,
// GetNBest gives an empty list and HasPathAt false.
#ifndef KEYLATTICE_LATTICE_VITERBI_DECODER_H_
#define KEYLATTICE_LATTICE_VITERBI_DECODER_H_

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "base/logging.h"
#include "lattice/range.h"
#include "lattice/viterbi_decoder_delegate.h"
#include "lattice/viterbi_decoder_impl.h"

namespace i18n_input::engine::lib::viterbi {

template <typename Edge>
class ViterbiDecoder {
 public:
  ViterbiDecoder() = default;
  ViterbiDecoder(const ViterbiDecoder&) = delete;
  ViterbiDecoder& operator=(const ViterbiDecoder&) = delete;
  virtual ~ViterbiDecoder() = default;

  // Replaces the search by a new one for these options, scored by `delegate` (not owned). A
  // negative n-best size counts as 0; sizes and vertices are bounded to 16 bits. When memory
  // runs out there is no search afterwards.
  virtual void Init(const ViterbiDecoderOptions& options, ViterbiDecoderDelegate<Edge>* delegate) {
    impl_.reset();
    if (options.nbest_size <= 0) return;
    if (delegate == nullptr) {
      LOG(ERROR) << "A Viterbi search needs a delegate";
      return;
    }
    try {
      impl_ = std::make_unique<ViterbiDecoderImpl<Edge>>(options, delegate);
    } catch (const std::bad_alloc&) {
      LOG(ERROR) << "Out of memory setting up the Viterbi search up to vertex "
                 << options.maximum_vertex;
    }
  }

  // Re-reads the delegate's history length and mode.
  virtual void Reset() {
    if (impl_) impl_->Reset();
  }

  // Forgets every path end at vertices from max(vertex, 1) on.
  virtual void Truncate(int32_t vertex) {
    if (impl_) impl_->Truncate(vertex);
  }

  // Extends the paths ending at `start` by `state`, which ends at `end`. A range that does not
  // run forward is refused with an ERROR line, one beyond the maximum vertex with a WARNING.
  virtual void Decode(int32_t start, int32_t end, const Edge* state) {
    if (impl_) impl_->Decode(start, end, state);
  }

  // Finalizes the tables of vertices 1 to `vertex` that are still open.
  virtual void FinalizeNodeTables(int32_t vertex) {
    if (impl_) impl_->FinalizeNodeTables(vertex);
  }

  // The best paths ending at `vertex`, best first, from its finalized tables.
  virtual void GetNBest(int32_t vertex, std::vector<NBestPath<Edge>>* out) {
    if (out == nullptr) return;
    if (!impl_) {
      out->clear();
      return;
    }
    try {
      impl_->GetNBest(vertex, out);
    } catch (const std::bad_alloc&) {
      out->clear();
      LOG(ERROR) << "Out of memory reading the best paths at vertex " << vertex;
    }
  }

  // Whether any path ends at `vertex`.
  virtual bool HasPathAt(int32_t vertex) const { return impl_ && impl_->HasPathAt(vertex); }

 private:
  std::unique_ptr<ViterbiDecoderImpl<Edge>> impl_;  // null without a search
};

}  // namespace i18n_input::engine::lib::viterbi

#endif  // KEYLATTICE_LATTICE_VITERBI_DECODER_H_
