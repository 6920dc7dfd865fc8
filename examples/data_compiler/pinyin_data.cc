// The pinyin data: syllable tokens typed as Latin letters, the words of a word list with counts
// keyed by the syllables of their characters, and a bigram model over a segmented corpus.
//
// A character's readings come from the Unihan database: its customary reading and the readings
// of its frequency list, weighed by their counts. Tones are dropped and ü is typed v. Every
// proper prefix of a syllable that is no syllable itself ("zh", "zho") is an abbreviation token
// (token id bit 21) that the decoding expander turns into the syllables it begins, so that every
// keystroke, in the middle of a syllable too, gives candidates. The reverse conversion expander
// gives the syllables of each character, for learning committed words.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "examples/data_compiler/language_model_builder.h"
#include "examples/data_compiler/languages.h"
#include "examples/data_compiler/word_dictionary.h"
#include "proto/token_expander_metadata.pb.h"
#include "token/dictionary/token_dictionary_builder.h"
#include "token/token_value.h"
#include "tools/data/typed_item_writer.h"
#include "tools/token/token_expander_writer.h"

namespace i18n_input::engine::hmm::examples {
namespace {

// The attribute of abbreviation tokens: bit 21 of the token id.
constexpr uint32_t kAbbreviationAttribute = 1;
// What an abbreviation costs beyond the choice of its syllable, so that a whole syllable is not
// read as two abbreviations ("kong" as kon-g).
constexpr double kAbbreviationCost = 3.0;
// The likeliest readings of a word are kept, however rare: a character's rare reading is often
// the only one in some words (的 is read di in 的确). A reading costs a share of how much less
// likely it is than the word's likeliest one, at most kMaxReadingCost: the characters'
// frequencies say little about the word.
constexpr size_t kMaxReadingsPerWord = 4;
constexpr double kReadingCostShare = 0.5;
constexpr double kMaxReadingCost = 3.0;
// The longest word the corpus segmenter looks up, in characters.
constexpr size_t kMaxSegmentLength = 12;

using Readings = std::vector<std::pair<std::string, double>>;  // syllable, probability

// The toneless letters of a pinyin syllable with tone marks; ü becomes v. Empty when the
// syllable holds anything else.
std::string Toneless(std::string_view marked) {
  static const std::map<uint32_t, char> kBase = {
      {0x101, 'a'}, {0xE1, 'a'},  {0x1CE, 'a'}, {0xE0, 'a'},  {0x113, 'e'}, {0xE9, 'e'},
      {0x11B, 'e'}, {0xE8, 'e'},  {0xEA, 'e'},  {0x12B, 'i'}, {0xED, 'i'},  {0x1D0, 'i'},
      {0xEC, 'i'},  {0x14D, 'o'}, {0xF3, 'o'},  {0x1D2, 'o'}, {0xF2, 'o'},  {0x16B, 'u'},
      {0xFA, 'u'},  {0x1D4, 'u'}, {0xF9, 'u'},  {0xFC, 'v'},  {0x1D6, 'v'}, {0x1D8, 'v'},
      {0x1DA, 'v'}, {0x1DC, 'v'}, {0x144, 'n'}, {0x148, 'n'}, {0x1F9, 'n'}, {0x1E3F, 'm'}};
  std::string out;
  for (const uint32_t c : CodePoints(marked)) {
    if (c >= 'a' && c <= 'z') {
      out += static_cast<char>(c);
    } else if (const auto found = kBase.find(c); found != kBase.end()) {
      out += found->second;
    } else if (c != 0x300 && c != 0x304) {  // combining tone marks
      return "";
    }
  }
  return out;
}

// "U+4E50" -> 0x4E50; 0 when malformed.
uint32_t ParseCodePoint(std::string_view field) {
  if (field.size() < 3 || field.substr(0, 2) != "U+") return 0;
  uint32_t value = 0;
  for (const char c : field.substr(2)) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return 0;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return value;
}

// Each character's readings with their probabilities.
bool ReadCharacterReadings(const std::string& path, std::unordered_map<uint32_t, Readings>* out) {
  std::unordered_map<uint32_t, std::map<std::string, double>> counts;  // from the frequency list
  std::unordered_map<uint32_t, std::vector<std::string>> customary;
  const bool read = ForEachLine(path, [&](std::string_view line) {
    const std::vector<std::string_view> fields = Split(line, '\t');
    if (fields.size() < 3) return;
    const uint32_t character = ParseCodePoint(fields[0]);
    if (character == 0) return;
    for (const std::string_view value : Split(fields[2], ' ')) {
      if (fields[1] == "kMandarin") {
        const std::string syllable = Toneless(value);
        if (!syllable.empty()) customary[character].push_back(syllable);
      } else if (fields[1] == "kHanyuPinlu") {
        const size_t open = value.find('(');
        if (open == std::string_view::npos) continue;
        const std::string syllable = Toneless(value.substr(0, open));
        if (!syllable.empty()) counts[character][syllable] += std::atof(value.data() + open + 1);
      }
    }
  });
  if (!read) return false;
  for (auto& [character, syllables] : customary) {
    std::map<std::string, double>& weights = counts[character];
    // A customary reading missing from the frequency list still counts a little.
    for (const std::string& syllable : syllables) weights.try_emplace(syllable, 0.5);
  }
  for (const auto& [character, weights] : counts) {
    double total = 0.0;
    for (const auto& [syllable, count] : weights) total += count;
    Readings& readings = (*out)[character];
    for (const auto& [syllable, count] : weights) readings.emplace_back(syllable, count / total);
    std::sort(readings.begin(), readings.end(),
              [](const auto& a, const auto& b) { return a.second > b.second; });
  }
  return true;
}

// The likeliest readings of a word, each a syllable per character with its probability.
std::vector<std::pair<std::vector<const std::string*>, double>> WordReadings(
    const std::vector<uint32_t>& characters,
    const std::unordered_map<uint32_t, Readings>& readings) {
  std::vector<std::pair<std::vector<const std::string*>, double>> beam = {{{}, 1.0}};
  for (const uint32_t character : characters) {
    const auto found = readings.find(character);
    if (found == readings.end()) return {};
    std::vector<std::pair<std::vector<const std::string*>, double>> next;
    for (const auto& [syllables, p] : beam) {
      for (const auto& [syllable, q] : found->second) {
        auto& extended = next.emplace_back(syllables, p * q);
        extended.first.push_back(&syllable);
      }
    }
    std::sort(next.begin(), next.end(),
              [](const auto& a, const auto& b) { return a.second > b.second; });
    if (next.size() > kMaxReadingsPerWord) next.resize(kMaxReadingsPerWord);
    beam = std::move(next);
  }
  return beam;
}

struct ListedWord {
  std::string text;
  std::vector<uint32_t> characters;
  double count = 0;
};

bool ReadWordList(const std::string& path, std::vector<ListedWord>* words) {
  return ForEachLine(path, [&](std::string_view line) {
    const std::vector<std::string_view> fields = Split(line, ' ');
    if (fields.size() < 2) return;
    ListedWord& word = words->emplace_back();
    word.text = std::string(fields[0]);
    word.characters = CodePoints(fields[0]);
    word.count = std::max(1.0, std::atof(std::string(fields[1]).c_str()));
  });
}

bool IsHan(uint32_t c) { return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF); }

// Splits runs of Han characters into the words of highest total probability.
class Segmenter {
 public:
  explicit Segmenter(const std::vector<ListedWord>& words) {
    double total = 0.0;
    for (const ListedWord& word : words) total += word.count;
    for (const ListedWord& word : words) cost_[word.text] = -std::log(word.count / total);
    unknown_cost_ = -std::log(0.5 / total);
  }

  std::vector<std::string> Segment(const std::vector<uint32_t>& run) const {
    const size_t n = run.size();
    std::vector<double> best(n + 1, 1e300);
    std::vector<size_t> from(n + 1, 0);
    best[0] = 0.0;
    for (size_t start = 0; start < n; ++start) {
      std::string text;
      for (size_t end = start + 1; end <= std::min(n, start + kMaxSegmentLength); ++end) {
        text += CodepointToUTF8(run[end - 1]);
        const auto found = cost_.find(text);
        const double cost = found != cost_.end() ? found->second
                            : end == start + 1   ? unknown_cost_
                                                 : -1.0;
        if (cost >= 0.0 && best[start] + cost < best[end]) {
          best[end] = best[start] + cost;
          from[end] = start;
        }
      }
    }
    std::vector<std::string> out;
    for (size_t end = n; end > 0; end = from[end]) {
      out.push_back(TextOf({run.begin() + static_cast<std::ptrdiff_t>(from[end]),
                            run.begin() + static_cast<std::ptrdiff_t>(end)}));
    }
    std::reverse(out.begin(), out.end());
    return out;
  }

 private:
  std::unordered_map<std::string, double> cost_;
  double unknown_cost_ = 0.0;
};

// Counts the bigrams of every run of Han characters in the corpus.
bool CountCorpus(const std::string& path, const Segmenter& segmenter, LanguageModelBuilder* model) {
  return ForEachLine(path, [&](std::string_view line) {
    std::vector<uint32_t> run;
    const auto flush = [&] {
      if (!run.empty()) model->AddSentence(segmenter.Segment(run));
      run.clear();
    };
    for (const uint32_t c : CodePoints(line)) {
      if (IsHan(c)) {
        run.push_back(c);
      } else {
        flush();
      }
    }
    flush();
  });
}

// The syllable and abbreviation tokens, stored reversed for the backward matchers.
struct PinyinTokens {
  std::unique_ptr<TokenDictionaryInterface> dictionary;
  std::map<std::string, uint32_t> ids;  // by text, as typed
  std::set<std::string> syllables;
};

bool BuildTokens(const std::set<std::string>& syllables, PinyinTokens* tokens) {
  std::set<std::string> abbreviations;
  for (const std::string& syllable : syllables) {
    for (size_t length = 1; length < syllable.size(); ++length) {
      const std::string prefix = syllable.substr(0, length);
      if (syllables.count(prefix) == 0) abbreviations.insert(prefix);
    }
  }
  std::vector<TokenDictionaryBuilderInterface::Entry> entries;
  std::vector<std::string> texts;
  for (const std::set<std::string>* set :
       std::vector<const std::set<std::string>*>{&syllables, &abbreviations}) {
    for (const std::string& text : *set) {
      TokenDictionaryBuilderInterface::Entry& entry = entries.emplace_back();
      entry.text = std::string(text.rbegin(), text.rend());
      entry.index = static_cast<uint32_t>(entries.size());
      if (set == &abbreviations) entry.attributes = {kAbbreviationAttribute};
      texts.push_back(text);
    }
  }
  TokenDictionaryBuilderInterface::Options options;
  options.category = 0;
  options.case_sensitive = false;
  options.language = kPinyinLanguageId;
  tokens->dictionary = TokenDictionaryBuilder().Build(options, &entries);
  if (tokens->dictionary == nullptr) return false;
  for (size_t i = 0; i < entries.size(); ++i) tokens->ids[texts[i]] = entries[i].id;
  tokens->syllables = syllables;
  return true;
}

proto::TokenExpanderMetaData ExpanderMetadata(proto::TokenExpanderMetaData::ExpanderType type) {
  proto::TokenExpanderMetaData metadata;
  metadata.set_type(type);
  metadata.set_category(kAnyCategory);
  metadata.set_language(kPinyinLanguageId);
  return metadata;
}

// Each abbreviation expands to the syllables it begins, weighed by how often they are read.
// The expander gives nothing for a token it doesn't hold, so each syllable expands to itself.
std::string DecodingExpander(const PinyinTokens& tokens,
                             const std::map<std::string, double>& syllable_counts) {
  std::vector<TrieExpanderSource> sources;
  for (const auto& [text, id] : tokens.ids) {
    TrieExpanderSource& source = sources.emplace_back();
    source.source_id = id;
    if (tokens.syllables.count(text) != 0) {
      source.targets.emplace_back(id, 0);
      continue;
    }
    double total = 0.0;
    for (const std::string& syllable : tokens.syllables) {
      if (syllable.starts_with(text)) total += syllable_counts.at(syllable);
    }
    for (const std::string& syllable : tokens.syllables) {
      if (!syllable.starts_with(text)) continue;
      const double share = syllable_counts.at(syllable) / total;
      source.targets.emplace_back(tokens.ids.at(syllable),
                                  CostIndex(kAbbreviationCost - std::log(share)));
    }
  }
  std::sort(sources.begin(), sources.end(),
            [](const auto& a, const auto& b) { return a.source_id < b.source_id; });
  return TrieTokenExpanderImage(
      ExpanderMetadata(proto::TokenExpanderMetaData::PRIMARY_DECODING_EXPANDER), sources);
}

// Each character expands to the syllable tokens that type it.
std::string ReverseConversionExpander(const PinyinTokens& tokens,
                                      const std::unordered_map<uint32_t, Readings>& readings) {
  std::vector<TrieExpanderSource> sources;
  for (const auto& [character, list] : readings) {
    TrieExpanderSource& source = sources.emplace_back();
    source.source_id = character | kCodePointTokenBit;
    for (const auto& [syllable, p] : list) {
      source.targets.emplace_back(tokens.ids.at(syllable), CostIndex(-std::log(p)));
    }
  }
  std::sort(sources.begin(), sources.end(),
            [](const auto& a, const auto& b) { return a.source_id < b.source_id; });
  return TrieTokenExpanderImage(
      ExpanderMetadata(proto::TokenExpanderMetaData::REVERSE_CONVERSION_EXPANDER), sources);
}

}  // namespace

bool CompilePinyin(const Sources& sources, std::vector<DataItem>* items) {
  const std::string readings_path = SourcePath(sources, "readings");
  const std::string words_path = SourcePath(sources, "words");
  const std::string corpus_path = SourcePath(sources, "corpus");
  if (readings_path.empty() || words_path.empty() || corpus_path.empty()) return false;

  std::unordered_map<uint32_t, Readings> readings;
  std::vector<ListedWord> words;
  if (!ReadCharacterReadings(readings_path, &readings) || !ReadWordList(words_path, &words)) {
    return false;
  }
  std::cerr << "pinyin: " << readings.size() << " characters with readings, " << words.size()
            << " words\n";

  std::set<std::string> syllables;
  for (const auto& [character, list] : readings) {
    for (const auto& [syllable, p] : list) syllables.insert(syllable);
  }
  // Interjections read without a vowel (m, n, ng, hm) would stop m and n from abbreviating.
  std::erase_if(syllables, [](const std::string& syllable) {
    return syllable.find_first_of("aeiouv") == std::string::npos;
  });
  for (auto& [character, list] : readings) {
    std::erase_if(list, [&](const auto& reading) { return syllables.count(reading.first) == 0; });
  }
  std::erase_if(readings, [](const auto& entry) { return entry.second.empty(); });
  PinyinTokens tokens;
  if (!BuildTokens(syllables, &tokens)) {
    std::cerr << "pinyin: the token dictionary doesn't build\n";
    return false;
  }
  std::cerr << "pinyin: " << syllables.size() << " syllables, "
            << tokens.ids.size() - syllables.size() << " abbreviations\n";

  LanguageModelBuilder model([&] {
    std::vector<std::pair<std::string, double>> counts;
    for (const ListedWord& word : words) counts.emplace_back(word.text, word.count);
    return counts;
  }());
  if (!CountCorpus(corpus_path, Segmenter(words), &model)) return false;
  std::unordered_map<std::string, uint32_t> model_ids;
  const std::string model_image = model.Build(&model_ids);
  std::cerr << "pinyin: language model of " << model.vocabulary_size() << " words, "
            << model.bigram_count() << " bigrams counted\n";

  double total = 0.0;
  for (const ListedWord& word : words) total += word.count;
  std::map<std::string, double> syllable_counts;
  for (const std::string& syllable : syllables) syllable_counts[syllable] = 1.0;
  std::vector<WordEntry> entries;
  size_t unread = 0;
  for (const ListedWord& word : words) {
    const auto word_readings = WordReadings(word.characters, readings);
    if (word_readings.empty()) ++unread;
    const auto id = model_ids.find(word.text);
    for (const auto& [syllable_list, p] : word_readings) {
      const double likeliest = word_readings.front().second;
      std::vector<uint32_t> ids;  // last syllable first
      for (auto s = syllable_list.rbegin(); s != syllable_list.rend(); ++s) {
        ids.push_back(tokens.ids.at(**s));
        syllable_counts[**s] += word.count * p;
      }
      WordEntry& entry = entries.emplace_back();
      entry.key = TokenKeyOf(ids);
      entry.text = word.text;
      entry.entry_cost = std::min(kMaxReadingCost, -kReadingCostShare * std::log(p / likeliest));
      entry.value_cost = -std::log(word.count / total);
      entry.language_model_id = id == model_ids.end() ? kUnknownWordId : id->second;
    }
  }
  WordDictionaryStats stats;
  const std::string dictionary = BuildWordDictionary(std::move(entries), 0, &stats);
  std::cerr << "pinyin: " << stats.entries << " entries under " << stats.keys << " keys (" << unread
            << " words without a reading, " << stats.dropped
            << " entries past the limit of a key)\n";
  if (dictionary.empty()) return false;

  items->push_back(
      {"pinyin_tokens", proto::DataInfo::TOKEN_DICTIONARY,
       TypedItemBytes(tokens.dictionary->GetTypeName(), SavedImage(*tokens.dictionary))});
  items->push_back(
      {"pinyin_abbreviations", proto::DataInfo::TOKEN_EXPANDER,
       TypedItemBytes("TrieTokenExpander", DecodingExpander(tokens, syllable_counts))});
  items->push_back(
      {"pinyin_reverse_conversion", proto::DataInfo::TOKEN_EXPANDER,
       TypedItemBytes("TrieTokenExpander", ReverseConversionExpander(tokens, readings))});
  items->push_back({"pinyin_words", proto::DataInfo::STATIC_DICTIONARY, dictionary});
  items->push_back({"pinyin_model", proto::DataInfo::COMPOSED_NGRAM_MODEL, model_image});
  for (const DataItem& item : *items) {
    if (item.bytes.empty()) {
      std::cerr << "pinyin: " << item.data_id << " doesn't build\n";
      return false;
    }
  }
  return true;
}

}  // namespace i18n_input::engine::hmm::examples
