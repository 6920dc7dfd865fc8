// The image shared by the token dictionaries that map single characters (the direct and the
// simple-mapping kinds): a header of four u32 and two parallel packed tables.
//
//   0        u32 category
//   4        u32 language
//   8        u32 case sensitive (0: source text is lower-cased)
//   12       u32 uses reversed token
//   16       the first table, a packed array image
//   16 + a   the second table, a packed array image
//
// Both tables always have the same length; an image whose tables disagree is refused.
#ifndef KEYLATTICE_TOKEN_DICTIONARY_CHARACTER_TABLES_H_
#define KEYLATTICE_TOKEN_DICTIONARY_CHARACTER_TABLES_H_

#include <atomic>
#include <cstdint>
#include <string>

#include "base/text_span.h"
#include "storage/flat_vector.h"
#include "storage/memory_chunk.h"
#include "storage/persister.h"
#include "token/token_value.h"

namespace i18n_input::engine::hmm {

struct CharacterTables {
  uint32_t category = 0;
  uint32_t language = kAnyLanguage;
  uint32_t case_sensitive = 1;
  uint32_t uses_reversed_token = 1;
  FlatVector first;
  FlatVector second;

  // Reads the image at the start of `image` into `out`; the bytes consumed, or 0 with `out`
  // untouched when the image is short or its tables disagree in length.
  static uint64_t Read(const MemoryChunk& image, CharacterTables* out);
  bool Write(StoragePersisterInterface* writer) const;
  uint64_t GetSerializedSize() const;

  // Makes `out` the text as the dictionary searches it: lower-cased (A-Z only) unless case
  // sensitive.
  void AssignSearchText(TextSpan text, std::string* out) const;
};

// Ids made on the fly for a source text of several characters: each call gives the next index
// from 0xF0000 on, wrapping within the 0x110000 indices above it. Threads may share one.
class OnTheFlyTokenIds {
 public:
  // The next id, with the given attribute bits and category.
  uint32_t Next(uint32_t attribute_bits, int32_t category);

 private:
  std::atomic<uint32_t> counter_{0};
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOKEN_DICTIONARY_CHARACTER_TABLES_H_
