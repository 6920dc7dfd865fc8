// The base of the engine's language-model readers: an `LMBase` that is loaded from a memory image
// and read in place. A loaded reader keeps a reference to its image's chunk; nothing is copied
// out but a few header values.
//
// Readers register under their class name and an alias in the registry of this class; a composed
// model creates its parts from the type names at the head of their images:
//
//   uint64_t pos = 0;
//   std::unique_ptr<LanguageModelReaderBase> part =
//       CreateLanguageModelByTypeName(image, kModelAlignment, &pos);   // "BigramModel", ...
#ifndef KEYLATTICE_MODEL_NGRAM_LANGUAGE_MODEL_READER_BASE_H_
#define KEYLATTICE_MODEL_NGRAM_LANGUAGE_MODEL_READER_BASE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "base/registerer.h"
#include "model/ngram/lm_base.h"
#include "storage/memory_chunk.h"

namespace i18n_input::engine::hmm {

// Every model image and every part inside one starts at a multiple of this.
inline constexpr uint64_t kModelAlignment = 8;
// The score of a word that the model has no cost for.
inline constexpr float kNoModelScore = -100.0f;
// The stored cost level that marks an absent entry in the array and class tables.
inline constexpr uint8_t kAbsentLevel = 255;

class LanguageModelReaderBase : public LMBase {
 public:
  // Every reader answers false without reading.
  virtual bool LoadModelFromFile(const std::string& path);
  // Loads the reader from `image`: the bytes consumed, 0 on failure. A reader that failed to load
  // is discarded by its owner, never used.
  virtual uint64_t LoadModelFromBuffer(const MemoryChunk& image) = 0;
  // Whether `LookupNGramWithHistory` works on packed word histories.
  virtual bool SupportsPackedHistory() const { return false; }
  // False only for the excluded word id.
  virtual bool IsDistinctWord(uint32_t id) const { return id != GetExcludedWordId(); }
  // The stored n-gram without backoff; only the bigram readers have it.
  virtual float GetNGramCost(const uint32_t* words, int count, History* aux,
                             int* match_order) const;

  // None of the readers keeps real histories: every history is the empty one.
  History GetInitialHistory() const override { return 0; }
  History GetSentenceStartHistory() const override { return 0; }
  bool FindHistory(History /*history*/, uint32_t* /*words*/, int* /*count*/) const override {
    return false;
  }
  History GetHistory(const uint32_t* /*words*/, int /*count*/) const override { return 0; }
  int GetHistoryOrder() const override { return -1; }
};

using LanguageModelRegisterer = Registerer<LanguageModelReaderBase>;

// Files a reader's factory under its class name and alias for the life of the process:
//
//   const LanguageModelRegistration kBigram("BigramModelReader", "BigramModel", __FILE__,
//                                           &NewBigramModelReader);
class LanguageModelRegistration {
 public:
  using Factory = LanguageModelReaderBase* (*)();

  LanguageModelRegistration(const char* name, const char* alias, const char* file, Factory factory)
      : registration_(LanguageModelRegisterer::Register(name, file, NewPermanentCallback(factory))),
        alias_(LanguageModelRegisterer::RegisterAlias(name, file, alias)) {}

 private:
  LanguageModelRegisterer::Registration registration_;
  LanguageModelRegisterer::AliasRegistration alias_;
};

// A new reader of the kind named by the type name at *pos of `image` (an alias such as
// "BigramModel"; a class name is not one), loaded from the bytes after the name. Null, with *pos
// unchanged, when there is no type name, it names no reader, or the reader does not load within
// the image; otherwise *pos moves past the reader's bytes rounded up to `alignment`.
std::unique_ptr<LanguageModelReaderBase> CreateLanguageModelByTypeName(const MemoryChunk& image,
                                                                       uint64_t alignment,
                                                                       uint64_t* pos);

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_MODEL_NGRAM_LANGUAGE_MODEL_READER_BASE_H_
