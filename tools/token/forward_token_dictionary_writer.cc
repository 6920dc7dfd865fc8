/*
 * Turns a list of tokens into one dictionary image. Runs of equal keys become trie keys that hold
 * their token range, and the trie's key ids then link each token back to its key. The parallel
 * tables keep the order of the list, so a token index from a range picks the same token in each of
 * them. An empty string stands for failure throughout.
 */
#include "tools/token/forward_token_dictionary_writer.h"

#include <set>
#include <utility>

#include "storage/memory_chunk.h"
#include "storage/persister.h"
#include "token/dictionary/forward_token_dictionary.h"
#include "token/token_value.h"
#include "token/unicode_block_encoding.h"
#include "tools/storage/image_bytes.h"
#include "tools/token/trie_token_images.h"

namespace i18n_input::engine::hmm {
namespace {

// A language that doesn't initialize and a save that fails both come back as an empty string,
// which the caller takes as failure.
std::string EncodingImage(int32_t language) {
  UnicodeBlockEncoding encoding;
  if (!encoding.Initialize(language)) return std::string();
  return BytesWrittenBy(
      [&](StoragePersisterInterface* persister) { return SaveTokenEncoding(encoding, persister); });
}

}  // namespace

std::string ForwardTokenDictionaryImage(const ForwardTokenDictionaryContents& contents) {
  const std::vector<ForwardToken>& tokens = contents.tokens;
  std::vector<std::pair<std::string, uint32_t>> keys;
  std::set<std::string> seen;
  for (size_t begin = 0, end; begin < tokens.size(); begin = end) {
    for (end = begin + 1; end < tokens.size() && tokens[end].key == tokens[begin].key; ++end) {
    }
    // Runs are maximal, so a key met twice means its tokens are split, and one range couldn't
    // cover them.
    if (!seen.insert(tokens[begin].key).second) return std::string();
    // Packs a half-open range, begin in the low 16 bits and end above it. Keys a, a, b give
    // 0x20000 for a (0 to 2) and 0x30002 for b (2 to 3).
    keys.emplace_back(tokens[begin].key, static_cast<uint32_t>(begin | end << 16));
  }
  std::vector<uint32_t> key_ids;
  const std::string trie = KeyedWordTrieImage(keys, &key_ids);
  // A list without tokens may go on with an empty trie image.
  if (trie.empty() && !keys.empty()) return std::string();

  std::vector<uint32_t> ids, scores, lengths;
  std::vector<std::pair<uint32_t, uint32_t>> token_keys;
  for (size_t t = 0, key = 0; t < tokens.size(); ++t) {
    // `key_ids` has one entry per run, so `key` moves on only where the key changes: 0, 0, 1 for
    // a, a, b.
    if (t > 0 && tokens[t].key != tokens[t - 1].key) ++key;
    ids.push_back(tokens[t].id);
    scores.push_back(tokens[t].score);
    lengths.push_back(tokens[t].length);
    token_keys.emplace_back(TokenIndexOf(tokens[t].id), key_ids[key]);
  }
  const std::string metadata = contents.metadata.SerializeAsString();
  std::string image = trie +
                      Padded(LittleEndianBytes(static_cast<uint32_t>(metadata.size())) + metadata) +
                      PackedArrayImage(ids) + PackedArrayImage(scores) + PackedArrayImage(lengths) +
                      TokenKeyIdTableImage(token_keys);
  if (contents.metadata.encode_type() ==
      proto::ForwardTokenDictionaryMetaData::STORED_ENCODING_KEYS) {
    const std::string encoding = EncodingImage(contents.metadata.language());
    if (encoding.empty()) return std::string();
    image += encoding;
  }
  // The size is written even without prefix costs, as eight zero bytes.
  return image + LittleEndianBytes(uint64_t{contents.prefix_costs.size()}) +
         Padded(contents.prefix_costs);
}

std::unique_ptr<TokenDictionaryInterface> LoadedForwardTokenDictionary(
    const ForwardTokenDictionaryContents& contents) {
  return LoadedFromImage<ForwardTokenDictionary>(ForwardTokenDictionaryImage(contents));
}

}  // namespace i18n_input::engine::hmm
