#include "decoder/state/state_output_cache.h"

#include <cstddef>
#include <span>

namespace i18n_input::engine::hmm {

StateOutputCache::Entry* StateOutputCache::EntryOf(const DecodingState& state) {
  if (state_lattice_ == nullptr || state.end < 0 || state.end >= state_lattice_->vertex_count()) {
    return nullptr;
  }
  const std::span<const DecodingState> at_end = state_lattice_->GetEdges(state.end);
  if (at_end.empty() || &state < at_end.data() || &state >= at_end.data() + at_end.size()) {
    return nullptr;
  }
  const size_t end = static_cast<size_t>(state.end);
  const size_t place = static_cast<size_t>(&state - at_end.data());
  if (entries_.size() <= end) entries_.resize(end + 1);
  if (entries_[end].size() <= place) entries_[end].resize(place + 1);
  Entry& entry = entries_[end][place];
  if (entry.provider != state.provider || entry.id != state.id || entry.start != state.start ||
      entry.path_offset != state.path_offset || entry.path_length != state.path_length) {
    entry.provider = state.provider;
    entry.id = state.id;
    entry.start = state.start;
    entry.path_offset = state.path_offset;
    entry.path_length = state.path_length;
    entry.text_known = false;
    entry.key_known = false;
  }
  return &entry;
}

const std::string* StateOutputCache::GetOutputString(const DecodingState& state) {
  Entry* entry = EntryOf(state);
  if (entry == nullptr) return state.GetOutputString(&scratch_) ? &scratch_ : nullptr;
  if (!entry->text_known) {
    entry->text_found = state.GetOutputString(&entry->text);
    entry->text_known = true;
  }
  return entry->text_found ? &entry->text : nullptr;
}

bool StateOutputCache::GetOutputKey(const DecodingState& state, uint16_t* key) {
  Entry* entry = EntryOf(state);
  if (entry == nullptr) return state.GetOutputKey(key);
  if (!entry->key_known) {
    entry->key_found = state.GetOutputKey(&entry->key);
    entry->key_known = true;
  }
  if (entry->key_found && key != nullptr) *key = entry->key;
  return entry->key_found;
}

void StateOutputCache::Reset() {
  ++reset_count_;
  for (std::vector<Entry>& at_vertex : entries_) {
    for (Entry& entry : at_vertex) {
      entry.text_known = false;
      entry.key_known = false;
    }
  }
}

}  // namespace i18n_input::engine::hmm
