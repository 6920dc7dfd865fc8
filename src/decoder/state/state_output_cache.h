// Remembers what the providers said about the states of the state lattice: a state's output text
// and its duplicate key, asked for once however often candidate lists and the state filter read
// them. Spelling a word walks a dictionary's trie backwards, so a list that reads the same
// states after every key would otherwise spell them again each time.
//
// A state is remembered by its end vertex and its place among the states ending there, and
// recognised by its provider, word id, start and token path, so that a state that later takes
// its place is asked anew. Whoever cuts the state lattice back, or binds other data to its
// providers, resets the cache.
#ifndef KEYLATTICE_DECODER_STATE_STATE_OUTPUT_CACHE_H_
#define KEYLATTICE_DECODER_STATE_STATE_OUTPUT_CACHE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "decoder/state/decoding_state.h"
#include "decoder/state/state_decoding_context.h"

namespace i18n_input::engine::hmm {

class StateOutputCache {
 public:
  // The lattice is borrowed and may be null; states outside it are asked every time.
  explicit StateOutputCache(const StateLattice* state_lattice) : state_lattice_(state_lattice) {}

  // The state's output text (`DecodingState::GetOutputString`); null when it has none. Valid
  // until the next call.
  const std::string* GetOutputString(const DecodingState& state);
  // The state's duplicate key (`DecodingState::GetOutputKey`); false when it has none.
  bool GetOutputKey(const DecodingState& state, uint16_t* key);

  // Forgets every state; the strings keep their memory.
  void Reset();
  // How often the cache was reset: what a reader learnt from it before holds while this stays.
  uint64_t reset_count() const { return reset_count_; }

 private:
  // Kept small: a long input holds an entry for every state that a candidate list read. The
  // fields that recognise the state are narrowed to the widths that `DecodingState` stores.
  struct Entry {
    const StateInfoProviderInterface* provider = nullptr;
    uint64_t id = 0;
    uint32_t path_offset = 0;
    int16_t start = 0;
    uint16_t key = 0;
    uint8_t path_length = 0;
    bool text_known = false;
    bool text_found = false;
    bool key_known = false;
    bool key_found = false;
    std::string text;
  };
  static_assert(sizeof(Entry) <= 64, "an entry is one cache line");

  // The entries of the states ending at one vertex. A list reads a few of the states of a vertex
  // (those of its range) at places spread over the vertex's list, so the places name their
  // entries through a narrow index instead of holding an entry each.
  struct VertexEntries {
    // By place: 1 + the index of the place's entry, or kNoEntry. A vertex holds fewer states than
    // 2^16 (see kMaxEdgesPerVertex).
    std::vector<uint16_t> entry_of_place;
    std::vector<Entry> entries;
  };
  static constexpr uint16_t kNoEntry = 0;

  // The entry of the state, emptied when it was another state's; null for a state outside the
  // lattice.
  Entry* EntryOf(const DecodingState& state);

  const StateLattice* state_lattice_;
  // By end vertex.
  std::vector<VertexEntries> vertices_;
  // The text of a state outside the lattice.
  std::string scratch_;
  uint64_t reset_count_ = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DECODER_STATE_STATE_OUTPUT_CACHE_H_
