// The two small pieces with which the token builder finds an input path over a range with the
// backward path matcher: an arbiter that accepts only edges that chain from the range's end back
// towards its start, and a delegate that keeps the first complete path and stops the search.
#ifndef KEYLATTICE_DECODER_TOKEN_INPUT_PATH_SEARCH_H_
#define KEYLATTICE_DECODER_TOKEN_INPUT_PATH_SEARCH_H_

#include <vector>

#include "decoder/input/input_edge.h"
#include "decoder/input/range.h"
#include "decoder/state/lattice_path_matcher.h"

namespace i18n_input::engine::hmm {

using InputPathMatcher = LatticePathMatcher<InputLattice, void*>;

template <typename Edge>
class PathRangeArbiter : public LatticeTraverseArbiter<Edge, void*> {
 public:
  explicit PathRangeArbiter(const Range& range) : range_(range) {}

  // A path is complete when it runs from the range's end back to its start.
  bool GetIterator(void** /*out*/) override {
    return !path_.empty() && path_.back()->start == range_.start &&
           path_.front()->end == range_.end;
  }
  // Takes an edge that ends where the path reaches back to (the range's end for the first one)
  // and does not start before the range.
  bool Forward(const Edge& edge) override {
    const int reached = path_.empty() ? range_.end : path_.back()->start;
    if (edge.end != reached || edge.start < range_.start) return false;
    path_.push_back(&edge);
    return true;
  }
  void Backward() override {
    if (!path_.empty()) path_.pop_back();
  }
  void Reset() override { path_.clear(); }

 private:
  Range range_;
  // The accepted edges, the last edge of the range first.
  std::vector<const Edge*> path_;
};

// Keeps the steps of the first complete path and ends the search there.
template <typename Matcher>
class FirstMatchedPathSaver : public Matcher::Delegate {
 public:
  using Path = typename Matcher::Path;

  void OnBegin() override {}
  void OnEnd() override {}
  bool OnMatch(void* /*iterator*/, const Path& path) override {
    path_ = path;
    found_ = true;
    return false;
  }

  bool found() const { return found_; }
  // From the search's vertex backwards.
  const Path& path() const { return path_; }

 private:
  Path path_;
  bool found_ = false;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DECODER_TOKEN_INPUT_PATH_SEARCH_H_
