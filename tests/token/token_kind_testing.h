// Helpers that the tests of the token dictionary kinds share: images in and out, breadth-first
// edges, and the nodes of a level as plain records.
#ifndef KEYLATTICE_TESTS_TOKEN_TOKEN_KIND_TESTING_H_
#define KEYLATTICE_TESTS_TOKEN_TOKEN_KIND_TESTING_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/storage/image_test_util.h"
#include "token/dictionary/token_dictionary_interface.h"

namespace i18n_input::engine::hmm::testing {

using engine::testing::BytesOf;
using engine::testing::ChunkOf;
using engine::testing::U32;
using engine::testing::U64;

// The bytes that `Save` writes; empty when it fails.
inline std::string SavedImage(const TokenDictionaryInterface& dictionary) {
  bool ok = false;
  std::string bytes = engine::testing::WrittenBy(
      [&](StoragePersisterInterface* writer) { return dictionary.Save(writer); }, &ok);
  return ok ? bytes : std::string();
}

// Every cut of the image short of its end is refused, and the dictionary keeps what it held.
inline void ExpectEveryCutRefused(TokenDictionaryInterface* dictionary, const std::string& image) {
  const std::string held = SavedImage(*dictionary);
  for (size_t length = 0; length < image.size(); ++length) {
    EXPECT_EQ(dictionary->Load(ChunkOf(image.substr(0, length))), 0u) << "cut at " << length;
  }
  EXPECT_EQ(SavedImage(*dictionary), held);
}

// A source edge from `start` to `end` over the caller's text, which must outlive the edge.
inline BFSExpandEdge SourceEdge(uint32_t start, uint32_t end, TextSpan text, uint32_t edge_id = 0,
                                float score = 0.0f) {
  BFSExpandEdge edge;
  edge.source_level = start;
  edge.target_level = end;
  edge.text = text;
  edge.edge_id = edge_id;
  edge.score = score;
  edge.input_count = 1;
  return edge;
}

inline BFSExpandEdge TargetEdge(uint32_t start, uint32_t end, TextSpan text, uint32_t language) {
  BFSExpandEdge edge = SourceEdge(start, end, text);
  edge.input_type = BFSExpandEdge::kTargetToken;
  edge.language = language;
  return edge;
}

// One node of a breadth-first level as the iterator describes it.
struct LevelNode {
  TokenValue value;
  float score = 0.0f;
  uint64_t handle = 0;
  std::pair<uint32_t, uint32_t> span;
  std::vector<std::pair<uint32_t, uint32_t>> path;
};

// Every node of `level`, in the iterator's order.
inline std::vector<LevelNode> NodesOfLevel(TokenDictionaryBFSIterator* iterator, uint32_t level) {
  std::vector<LevelNode> nodes;
  for (iterator->MoveToLevel(level); !iterator->Done(); iterator->Next()) {
    LevelNode node;
    iterator->GetTokenValue(&node.value);
    node.score = iterator->GetScore();
    iterator->GetCurrentNode(&node.handle);
    iterator->GetNodeInfo(node.handle, &node.span);
    iterator->GetEdgePath(node.handle, &node.path);
    nodes.push_back(std::move(node));
  }
  return nodes;
}

// The token of one push, or a value with id 0 when the push or the read fails.
inline TokenValue PushedToken(TokenDictionaryIterator* iterator, const std::string& text,
                              bool target = false, int32_t language = 26) {
  TokenValue value;
  iterator->Reset();
  const bool pushed =
      target ? iterator->PushTargetToken(-1, language, text) : iterator->Push(-1, language, text);
  iterator->Flush();
  if (!pushed || !iterator->GetTokenValue(&value)) return TokenValue{};
  return value;
}

}  // namespace i18n_input::engine::hmm::testing

#endif  // KEYLATTICE_TESTS_TOKEN_TOKEN_KIND_TESTING_H_
