// The vocabulary at the head of every language-model image: reserved ids that name the model's
// special words, an optional trie of the ordinary words, and in class tables a range of class ids
// whose words are the class prefix followed by a decimal number.
//
//   0         4R     reserved ids, u32 each (R is 6, or 8 in class tables: index 6 is the
//                    first class id, index 7 the last)
//   4R        8      u64 trie flag; 0: no trie, the table ends here
//   4R + 8    8      u64 base id (low 32 bits): the word id of trie key 0
//   4R + 16   ...    trie image ("MarisaTrie" kind), zero padding to 8
//
// Read-only after `Load`; the trie and the header are views of the image.
#ifndef KEYLATTICE_MODEL_NGRAM_WORD_ID_TABLE_H_
#define KEYLATTICE_MODEL_NGRAM_WORD_ID_TABLE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "storage/memory_chunk.h"
#include "trie/marisa/marisa_trie.h"

namespace i18n_input::engine::hmm {

class WordIDTable {
 public:
  // The roles of the reserved ids, by header index.
  enum ReservedIndex : int {
    kMaxWordIdIndex = 0,
    kSentenceBeginIndex = 1,
    kSentenceEndIndex = 2,
    kUnknownWordIndex = 3,
    kExcludedWordIndex = 4,
    kReservedWord5Index = 5,
    kFirstClassIndex = 6,
    kLastClassIndex = 7,
  };

  // The reserved ids of a plain table, and of one with class ids.
  static constexpr uint32_t kReservedIdCount = 6;
  static constexpr uint32_t kClassReservedIdCount = 8;
  static constexpr uint32_t kNoId = 0xffffffffu;
  // The word of class id (first class id + n) is this prefix followed by n in decimal.
  static constexpr char kClassPrefix[] = "!!!CLSTR_-0-";
  static constexpr uint64_t kClassPrefixLength = sizeof(kClassPrefix) - 1;

  // A table with 6 reserved ids, or 8 with class ids.
  explicit WordIDTable(bool with_classes = false);
  ~WordIDTable();
  WordIDTable(WordIDTable&&) noexcept;
  WordIDTable& operator=(WordIDTable&&) noexcept;

  // The bytes consumed, 0 on failure (the table is then unchanged). The image may run on past
  // the table.
  uint64_t Load(const MemoryChunk& image);

  // `kNoId` before a header was loaded, and for indices past the reserved ids.
  uint32_t GetReservedId(int index) const;
  // The unknown word id for a word the table does not hold.
  uint32_t WordToId(const char* word, uint64_t length) const;
  // False, with `word` unchanged, for an id that names no word.
  bool IdToWord(uint32_t id, std::string* word) const;

  bool has_classes() const { return reserved_id_count_ == kClassReservedIdCount; }

 private:
  uint32_t reserved_id_count_;
  MemoryChunk header_;
  uint32_t base_id_ = 0;
  // Null when the table holds no ordinary words.
  std::unique_ptr<MarisaTrie> key_trie_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_MODEL_NGRAM_WORD_ID_TABLE_H_
