#include "token/dictionary/forward_token_lexicon.h"

#include <climits>
#include <cstring>
#include <utility>

#include "base/logging.h"

namespace i18n_input::engine::hmm {
namespace {

// The first byte that an encoded trie maps into the language's block.
constexpr uint8_t kFirstEncodedByte = 0x80;

}  // namespace

ForwardTokenLexicon::ForwardTokenLexicon(const ForwardTokenDictionary* dictionary)
    : dictionary_(dictionary) {
  if (dictionary_ == nullptr || !dictionary_->metadata().encoded_token_trie()) return;
  const int32_t language = dictionary_->metadata().language();
  encoding_ = std::make_unique<UnicodeBlockEncoding>(/*writes_separators=*/false);
  if (!encoding_->Initialize(language)) {
    LOG(ERROR) << "Failed to initialize UnicodeBlockEncoding for language: " << language;
    encoding_.reset();
  }
}

const TrieInterface* ForwardTokenLexicon::trie() const {
  return dictionary_ == nullptr || !dictionary_->loaded() ? nullptr : dictionary_->trie();
}

uint32_t ForwardTokenLexicon::CharacterOf(uint8_t byte) const {
  if (encoding_ == nullptr || byte < kFirstEncodedByte) return byte;
  return encoding_->base() + byte;
}

std::string ForwardTokenLexicon::TextOf(std::string bytes) const {
  if (encoding_ == nullptr || bytes.size() > INT_MAX) return bytes;
  std::string text;
  encoding_->Decode(bytes.data(), static_cast<int>(bytes.size()), &text);
  return text;
}

// A key's trie value starts with the u16 index of its first token.
bool ForwardTokenLexicon::GetWordCost(const LexiconNode& node, float* cost) {
  uint32_t key_id;
  if (!GetKeyIdAt(node, &key_id) || !trie()->GetValue(key_id, 0, &scratch_value_) ||
      scratch_value_.size() < sizeof(uint16_t)) {
    return false;
  }
  uint16_t first_token;
  std::memcpy(&first_token, scratch_value_.data(), sizeof(first_token));
  uint32_t token_id;
  if (!dictionary_->TokenIdAt(first_token, &token_id) ||
      (token_id & ForwardTokenDictionary::kNotAWordBit) != 0) {
    return false;
  }
  if (cost != nullptr) *cost = dictionary_->TokenScoreAt(first_token);
  return true;
}

bool ForwardTokenLexicon::GetPrefixCost(const LexiconNode& node, float* cost) const {
  float prefix_cost = 0.0f;
  const bool found = trie() != nullptr && dictionary_->HasPrefixCosts() &&
                     dictionary_->PrefixCostOf(UnpackNodeId(node.id).trie_node, &prefix_cost);
  if (cost != nullptr) *cost = found ? prefix_cost : 0.0f;
  return found;
}

bool ForwardTokenLexicon::IsWord(const LexiconNode& node) { return GetWordCost(node, nullptr); }

bool ForwardTokenLexicon::HasPrefixCosts() const {
  return trie() != nullptr && dictionary_->HasPrefixCosts();
}

}  // namespace i18n_input::engine::hmm
