/*
 * Looks a state up by its address within its vertex's edge list and asks the provider only when no
 * current answer is held. Both getters go through `EntryOf`, which creates entries on first use
 * and clears the answers of an entry whose place now holds a different state. Text and key are
 * fetched separately, each with its own flag, and a provider's refusal is remembered like an
 * answer.
 */
#include "decoder/state/state_output_cache.h"

#include <cstddef>
#include <limits>
#include <span>

#include "lattice/lattice.h"

namespace i18n_input::engine::hmm {

// Every place of a vertex, and so every entry, has an index.
static_assert(lib::lattice::kMaxEdgesPerVertex < std::numeric_limits<uint16_t>::max());

StateOutputCache::Entry* StateOutputCache::EntryOf(const DecodingState& state) {
  if (state_lattice_ == nullptr || state.end < 0 || state.end >= state_lattice_->vertex_count()) {
    return nullptr;
  }
  const std::span<const DecodingState> at_end = state_lattice_->GetEdges(state.end);
  // The place comes from the address, so an equal copy of a state held elsewhere gets no entry and
  // is asked directly.
  if (at_end.empty() || &state < at_end.data() || &state >= at_end.data() + at_end.size()) {
    return nullptr;
  }
  const size_t end = static_cast<size_t>(state.end);
  const size_t place = static_cast<size_t>(&state - at_end.data());
  if (vertices_.size() <= end) vertices_.resize(end + 1);
  VertexEntries& at_vertex = vertices_[end];
  if (at_vertex.entry_of_place.size() <= place) {
    at_vertex.entry_of_place.resize(place + 1, kNoEntry);
  }
  uint16_t& index = at_vertex.entry_of_place[place];
  if (index == kNoEntry) {
    at_vertex.entries.emplace_back();
    // The index is read after the append and so counts from 1, leaving 0 for `kNoEntry`. If the
    // first state read at a vertex is at place 7, that place gets index 1, which names
    // `entries[0]`.
    index = static_cast<uint16_t>(at_vertex.entries.size());
  }
  Entry& entry = at_vertex.entries[index - 1];
  // A place can be refilled after a cut, so these fields must match before old answers count.
  // Clearing the flags is enough, as the text is fetched again before it is returned.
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
  // The pointer leads into an entry that a later call may move when it appends to the vertex's
  // entries, or overwrite.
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
  // Entries keep their identifying fields, so only the cleared flags make an unchanged state be
  // asked again, as it must be once its provider reads other data.
  for (VertexEntries& at_vertex : vertices_) {
    for (Entry& entry : at_vertex.entries) {
      entry.text_known = false;
      entry.key_known = false;
    }
  }
}

}  // namespace i18n_input::engine::hmm
