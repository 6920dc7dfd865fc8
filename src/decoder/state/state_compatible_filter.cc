#include "decoder/state/state_compatible_filter.h"

#include <algorithm>
#include <new>
#include <span>
#include <string_view>
#include <vector>

#include "base/logging.h"

namespace i18n_input::engine::hmm {
namespace {

const std::string& EmptyText() {
  static const std::string* const empty = new std::string();
  return *empty;
}

}  // namespace

void StateCompatibleFilter::Reset() {
  converted_.clear();
  for (std::vector<StateOutput>& at_vertex : outputs_) {
    for (StateOutput& output : at_vertex) output.known = false;
  }
}

bool StateCompatibleFilter::Describes(const StateOutput& output, const DecodingState& state) const {
  return output.known && output.provider == state.provider && output.id == state.id &&
         output.start == state.start && output.path_offset == state.path_offset &&
         output.path_length == state.path_length;
}

const std::string* StateCompatibleFilter::OutputOf(const DecodingState& state) {
  const StateLattice* lattice = tracker_ != nullptr ? tracker_->state_lattice() : nullptr;
  const std::span<const DecodingState> at_end =
      lattice != nullptr && state.end >= 0 && state.end < lattice->vertex_count()
          ? lattice->GetEdges(state.end)
          : std::span<const DecodingState>();
  if (at_end.empty() || &state < at_end.data() || &state >= at_end.data() + at_end.size()) {
    return state.GetOutputString(&scratch_) ? &scratch_ : nullptr;
  }
  const size_t end = static_cast<size_t>(state.end);
  const size_t place = static_cast<size_t>(&state - at_end.data());
  if (outputs_.size() <= end) outputs_.resize(end + 1);
  if (outputs_[end].size() <= place) outputs_[end].resize(place + 1);
  StateOutput& output = outputs_[end][place];
  if (!Describes(output, state)) {
    output.found = state.GetOutputString(&output.text);
    output.known = true;
    output.provider = state.provider;
    output.id = state.id;
    output.start = state.start;
    output.path_offset = state.path_offset;
    output.path_length = state.path_length;
  }
  return output.found ? &output.text : nullptr;
}

int StateCompatibleFilter::ConvertedEnd() const {
  return tracker_ != nullptr ? tracker_->GetRange().end : 0;
}

const std::string& StateCompatibleFilter::ConvertedText(const Range& range) {
  // A selection made or undone since the texts were cached makes them stale.
  if (tracker_->revision() != cached_revision_) {
    converted_.clear();
    cached_revision_ = tracker_->revision();
  }
  const auto found = converted_.find(range.start);
  if (found != converted_.end()) return found->second;
  try {
    std::string& text = converted_[range.start];
    StateLatticeTracker::StatePath path;
    if (tracker_->GetPaths(range, &path)) {
      std::string part;
      for (const DecodingState* state : path) {
        if (!state->GetOutputString(&part)) {
          text.clear();
          break;
        }
        text += part;
      }
    }
    return text;
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory reading the converted text from vertex " << range.start;
    converted_.erase(range.start);
    return EmptyText();
  }
}

bool StateCompatibleFilter::IsCompatible(const DecodingState& state) {
  if (tracker_ == nullptr) return false;
  const int converted_end = ConvertedEnd();
  if (state.start == converted_end) return true;
  if (state.start > converted_end) return false;
  if (!tracker_->IsTrackable({state.start, state.end})) return false;
  const std::string& converted =
      ConvertedText({state.start, std::min<int32_t>(converted_end, state.end)});
  if (converted.empty()) return false;
  const std::string* output = OutputOf(state);
  if (output == nullptr || !output->starts_with(converted)) return false;
  // A state that covers more input than the converted text but adds nothing to it is refused.
  return !(output->size() == converted.size() && state.end > converted_end);
}

std::string StateCompatibleFilter::GetUncommittedOutput(const DecodingState& state) {
  const std::string* output = OutputOf(state);
  if (output == nullptr) return std::string();
  const int converted_end = ConvertedEnd();
  if (state.start >= converted_end) return *output;
  const std::string& converted =
      ConvertedText({state.start, std::min<int32_t>(converted_end, state.end)});
  if (converted.empty() || !output->starts_with(converted)) return std::string();
  return output->substr(converted.size());
}

}  // namespace i18n_input::engine::hmm
