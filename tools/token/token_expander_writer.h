// Writes the images of the token expander kinds that the library only reads (the trie and the
// direct-mapping kinds), and in-memory images with what the expander's own `Save` never writes
// (a source listed twice, sources out of order).
#ifndef KEYLATTICE_TOOLS_TOKEN_TOKEN_EXPANDER_WRITER_H_
#define KEYLATTICE_TOOLS_TOKEN_TOKEN_EXPANDER_WRITER_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "proto/token_expander_metadata.pb.h"

namespace i18n_input::engine::hmm {

// The metadata field at the head of every expander image: u32 length, the serialized message,
// zero padding to 8.
std::string ExpanderMetadataField(const proto::TokenExpanderMetaData& metadata);

// A source token id and its expansions, each a target id (below 2^22) with a score index.
struct TrieExpanderSource {
  uint32_t source_id = 0;
  std::vector<std::pair<uint32_t, uint8_t>> targets;
};

// A trie expander image whose multi-value trie wraps a trie of kind `inner_type_name`; empty
// when the trie does not build. A source listed twice is refused by the trie's builder.
std::string TrieTokenExpanderImage(const proto::TokenExpanderMetaData& metadata,
                                   const std::vector<TrieExpanderSource>& sources,
                                   const std::string& inner_type_name = "MarisaTrie");

// A source token id and its (target id, score) pairs.
struct InMemoryExpanderSource {
  uint32_t source_id = 0;
  std::vector<std::pair<uint32_t, float>> targets;
};

// An in-memory expander image with the sources in the order given.
std::string InMemoryTokenExpanderImage(const proto::TokenExpanderMetaData& metadata,
                                       const std::vector<InMemoryExpanderSource>& sources);

// The tables of a direct-mapping expander, as its header describes them.
struct DirectMappingTables {
  std::vector<uint32_t> key_ids;
  std::vector<uint32_t> start_positions;
  std::vector<uint32_t> expansions;
  std::vector<uint8_t> scores;
};

std::string DirectMappingTokenExpanderImage(const proto::TokenExpanderMetaData& metadata,
                                            const DirectMappingTables& tables);

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOOLS_TOKEN_TOKEN_EXPANDER_WRITER_H_
