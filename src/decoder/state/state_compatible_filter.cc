/*
 * Checks states against the text already converted by taking that text from the tracker's path and
 * testing whether the state's output begins with it. Both public checks share the cached converted
 * text and the output cache, and an empty converted text counts as no match in both. The cached
 * text is dropped on a reset or when the tracker's revision moves.
 */
#include "decoder/state/state_compatible_filter.h"

#include <algorithm>
#include <new>
#include <string_view>
#include <vector>

#include "base/logging.h"

namespace i18n_input::engine::hmm {
namespace {

// Never destroyed, so the returned reference stays valid even during program exit.
const std::string& EmptyText() {
  static const std::string* const empty = new std::string();
  return *empty;
}

}  // namespace

void StateCompatibleFilter::Reset() {
  converted_.clear();
  outputs_.Reset();
}

int StateCompatibleFilter::ConvertedEnd() const {
  return tracker_ != nullptr ? tracker_->GetRange().end : 0;
}

uint64_t StateCompatibleFilter::OutputRevision() {
  if (tracker_ == nullptr) return output_revision_;
  const int converted_end = ConvertedEnd();
  // Several changes between two calls raise the count by just one; callers can only compare for
  // equality.
  if (converted_end != seen_converted_end_ || tracker_->revision() != seen_tracker_revision_) {
    seen_converted_end_ = converted_end;
    seen_tracker_revision_ = tracker_->revision();
    ++output_revision_;
  }
  return output_revision_;
}

// Needs a tracker. The reference points into the cache, so use it before a later call can clear
// the map.
const std::string& StateCompatibleFilter::ConvertedText(const Range& range) {
  // A selection made or undone since the texts were cached makes them stale.
  if (tracker_->revision() != cached_revision_) {
    converted_.clear();
    cached_revision_ = tracker_->revision();
  }
  const auto found = converted_.find(range.start);
  if (found != converted_.end()) return found->second;
  try {
    // The entry exists before its text is read, so a range without a path is remembered as empty
    // and not looked up again.
    std::string& text = converted_[range.start];
    StateLatticeTracker::StatePath path;
    if (tracker_->GetPaths(range, &path)) {
      std::string part;
      for (const DecodingState* state : path) {
        if (!state->GetOutputString(&part)) {
          // A partial text would pass as a shorter conversion, so it is dropped whole.
          text.clear();
          break;
        }
        text += part;
      }
    }
    return text;
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory reading the converted text from vertex " << range.start;
    // Removes the half-built entry so that a later call tries again.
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
  // With the converted end at 4, a state from 2 to 6 is compared over 2 to 4 only.
  const std::string& converted =
      ConvertedText({state.start, std::min<int32_t>(converted_end, state.end)});
  if (converted.empty()) return false;
  const std::string* output = outputs_.GetOutputString(state);
  if (output == nullptr || !output->starts_with(converted)) return false;
  // A state that covers more input than the converted text but adds nothing to it is refused.
  return !(output->size() == converted.size() && state.end > converted_end);
}

std::string StateCompatibleFilter::GetUncommittedOutput(const DecodingState& state) {
  const std::string* output = outputs_.GetOutputString(state);
  if (output == nullptr) return std::string();
  const int converted_end = ConvertedEnd();
  if (state.start >= converted_end) return *output;
  const std::string& converted =
      ConvertedText({state.start, std::min<int32_t>(converted_end, state.end)});
  if (converted.empty() || !output->starts_with(converted)) return std::string();
  // Converted "ab" and output "abc" leave "c"; equal texts leave nothing.
  return output->substr(converted.size());
}

}  // namespace i18n_input::engine::hmm
