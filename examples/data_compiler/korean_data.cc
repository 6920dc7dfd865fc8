// The Korean data: one token per Hangul syllable, typed as its keystrokes on a two-set keyboard;
// the words of a spelling dictionary (stored as conjoining jamo, composed here into syllables)
// keyed by their syllables; counts and bigrams from a corpus.
//
// Every syllable token carries token id bit 23, so that the automatic corrector may propose it.
// The decoding dictionary stores the keystrokes reversed, for the backward matchers; the
// corrector's dictionary stores the same tokens forward, for its breadth-first walk.
#include <iostream>
#include <map>
#include <memory>
#include <unordered_set>

#include "base/utf8.h"
#include "examples/data_compiler/languages.h"
#include "examples/data_compiler/spelled_words.h"
#include "proto/token_expander_metadata.pb.h"
#include "token/dictionary/hangul_keystrokes.h"
#include "token/token_value.h"
#include "tools/data/typed_item_writer.h"
#include "tools/token/korean_token_dictionary_writer.h"
#include "tools/token/token_expander_writer.h"

namespace i18n_input::engine::hmm::examples {
namespace {

constexpr uint32_t kCorrectableToken = 1u << 23;
// Precomposed syllables and the conjoining jamo they are made of.
constexpr uint32_t kFirstSyllable = 0xAC00, kLastSyllable = 0xD7A3;
constexpr uint32_t kFirstLead = 0x1100, kLeadCount = 19;
constexpr uint32_t kFirstVowel = 0x1161, kVowelCount = 21;
constexpr uint32_t kFirstTrail = 0x11A8, kTrailCount = 27;
// A corpus word may carry up to this many syllables of ending after a dictionary word.
constexpr size_t kMaxEndingSyllables = 2;

bool IsSyllable(uint32_t c) { return c >= kFirstSyllable && c <= kLastSyllable; }

// Composes runs of conjoining jamo into syllables; other characters stay. Empty when a jamo
// doesn't join a syllable.
std::vector<uint32_t> Composed(const std::vector<uint32_t>& text) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint32_t c = text[i];
    if (c < kFirstLead || c > 0x11FF) {
      out.push_back(c);
      continue;
    }
    const uint32_t lead = c - kFirstLead;
    if (lead >= kLeadCount || i + 1 >= text.size()) return {};
    const uint32_t vowel = text[i + 1] - kFirstVowel;
    if (text[i + 1] < kFirstVowel || vowel >= kVowelCount) return {};
    uint32_t trail = 0;
    i += 1;
    if (i + 1 < text.size() && text[i + 1] >= kFirstTrail &&
        text[i + 1] - kFirstTrail < kTrailCount) {
      trail = text[i + 1] - kFirstTrail + 1;
      i += 1;
    }
    out.push_back(kFirstSyllable + (lead * kVowelCount + vowel) * (kTrailCount + 1) + trail);
  }
  return out;
}

// One token per syllable, its id in `ids`.
std::vector<KoreanTokenEntry> SyllableTokens(const std::vector<uint32_t>& syllables,
                                             std::map<uint32_t, uint32_t>* ids) {
  std::vector<KoreanTokenEntry> entries;
  for (const uint32_t syllable : syllables) {
    KoreanTokenEntry& entry = entries.emplace_back();
    if (!AppendHangulKeystrokes(TextSpan(CodepointToUTF8(syllable)), &entry.keystrokes)) return {};
    entry.id = static_cast<uint32_t>(entries.size()) | kCorrectableToken;
    (*ids)[syllable] = entry.id;
  }
  return entries;
}

// The reverse conversion of each syllable, as a character of a committed word, into its
// syllable token: the key generator keys learned words with it.
std::string ReverseConversionExpander(const std::map<uint32_t, uint32_t>& syllable_ids) {
  proto::TokenExpanderMetaData metadata;
  metadata.set_type(proto::TokenExpanderMetaData::REVERSE_CONVERSION_EXPANDER);
  metadata.set_category(kAnyCategory);
  metadata.set_language(kHangulLanguageId);
  std::vector<InMemoryExpanderSource> sources;
  for (const auto& [syllable, id] : syllable_ids) {
    sources.push_back({syllable | kCodePointTokenBit, {{id, 0.0f}}});
  }
  return InMemoryTokenExpanderImage(metadata, sources);
}

}  // namespace

bool CompileKorean(const Sources& sources, std::vector<DataItem>* items) {
  const std::string words_path = SourcePath(sources, "words");
  const std::string corpus_path = SourcePath(sources, "corpus");
  if (words_path.empty() || corpus_path.empty()) return false;

  std::vector<std::vector<uint32_t>> words;
  std::unordered_set<std::string> listed;
  std::map<uint32_t, uint32_t> syllable_ids;
  const bool read = ForEachLine(words_path, [&](std::string_view line) {
    const std::vector<uint32_t> word = Composed(CodePoints(line.substr(0, line.find('/'))));
    if (word.empty()) return;
    for (const uint32_t c : word) {
      if (!IsSyllable(c)) return;
    }
    if (!listed.insert(TextOf(word)).second) return;
    words.push_back(word);
  });
  if (!read) return false;
  // Every syllable is a token, so that any word can be typed and learned.
  std::vector<uint32_t> syllables;
  for (uint32_t syllable = kFirstSyllable; syllable <= kLastSyllable; ++syllable) {
    syllables.push_back(syllable);
  }
  std::cerr << "korean: " << words.size() << " words\n";

  const std::vector<KoreanTokenEntry> entries = SyllableTokens(syllables, &syllable_ids);
  const std::string backward = KoreanTokenDictionaryImage(entries, 0, kHangulLanguageId, true);
  const std::string forward = KoreanTokenDictionaryImage(entries, 0, kHangulLanguageId, false);
  const std::unique_ptr<TokenDictionaryInterface> tokens =
      LoadedKoreanTokenDictionary(entries, 0, kHangulLanguageId, true);
  if (backward.empty() || forward.empty() || tokens == nullptr) {
    std::cerr << "korean: the token dictionaries don't build\n";
    return false;
  }
  items->push_back({"korean_tokens", proto::DataInfo::TOKEN_DICTIONARY,
                    TypedItemBytes(tokens->GetTypeName(), backward)});
  items->push_back({"korean_corrector_tokens", proto::DataInfo::TOKEN_DICTIONARY,
                    TypedItemBytes(tokens->GetTypeName(), forward)});
  items->push_back(
      {"korean_reverse_conversion", proto::DataInfo::TOKEN_EXPANDER,
       TypedItemBytes("InMemoryTokenExpander", ReverseConversionExpander(syllable_ids))});
  std::map<uint32_t, std::string> syllable_keys;
  for (const auto& [syllable, id] : syllable_ids) {
    syllable_keys[syllable] = TokenKeyText(*tokens, id, kHangulLanguageId);
  }

  SpelledLanguage language;
  language.name = "korean";
  // The breadth-first word decoder grows words syllable by syllable.
  language.key_order = KeyOrder::kFirstTokenFirst;
  for (const std::vector<uint32_t>& word : words) {
    SpelledWord& spelled = language.words.emplace_back();
    spelled.text = TextOf(word);
    for (const uint32_t c : word) spelled.token_keys.push_back(syllable_keys.at(c));
  }
  language.is_word_character = IsSyllable;
  // A corpus word is a dictionary word, or one followed by a short ending.
  language.dictionary_word = [&listed](std::string_view text) -> std::optional<std::string> {
    const std::vector<uint32_t> characters = CodePoints(text);
    for (size_t cut = 0; cut <= kMaxEndingSyllables && cut < characters.size(); ++cut) {
      std::string stem = TextOf({characters.begin(), characters.end() - cut});
      if (listed.count(stem) != 0) return stem;
    }
    return std::nullopt;
  };
  return CompileSpelledWords(language, corpus_path, items);
}

}  // namespace i18n_input::engine::hmm::examples
