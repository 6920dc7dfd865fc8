// What the expander kinds share: the metadata at the head of their images, the rule by which
// they accept a source token, and the reading of their stored scores.
//
//   0      u32 L, the serialized `proto::TokenExpanderMetaData` (L bytes), zero padding to 8
//   then   the kind's own tables
#ifndef KEYLATTICE_TOKEN_EXPANDER_TOKEN_EXPANDER_BASE_H_
#define KEYLATTICE_TOKEN_EXPANDER_TOKEN_EXPANDER_BASE_H_

#include <cstdint>

#include "proto/token_expander_metadata.pb.h"
#include "storage/framing.h"
#include "storage/memory_chunk.h"
#include "storage/persister.h"
#include "storage/score_quantizer.h"
#include "token/expander/token_expander_interface.h"
#include "token/token_value.h"

namespace i18n_input::engine::hmm {

class TokenExpanderBase : public TokenExpanderInterface {
 public:
  // Every field of an image starts at a multiple of this.
  static constexpr uint64_t kAlignment = 8;

  TokenExpanderBase() = default;
  // Iterators point into their expander: expanders are neither copied nor moved.
  TokenExpanderBase(const TokenExpanderBase&) = delete;
  TokenExpanderBase& operator=(const TokenExpanderBase&) = delete;

  int32_t GetType() const override { return metadata_.type(); }

  const proto::TokenExpanderMetaData& metadata() const { return metadata_; }

  // Whether `source` is for this expander: the category bits of its id equal the metadata's
  // category, or that is -1 (any); and one of the two languages is 26 (any) or they are equal.
  bool Accepts(const TokenValue& source) const {
    return CategoryAccepts(metadata_.category(), TokenCategoryOf(source.id)) &&
           LanguageAccepts(metadata_.language(), source.language);
  }

  // The language that stored expansions give their target tokens.
  int16_t target_language() const { return static_cast<int16_t>(metadata_.language()); }

 protected:
  // Reads the metadata field at *pos into `metadata` and moves *pos past its padding. False when
  // the field is missing or does not parse; then *pos may have moved.
  static bool ReadMetadata(const MemoryChunk& image, uint64_t* pos,
                           proto::TokenExpanderMetaData* metadata);
  bool WriteMetadata(StoragePersisterInterface* writer) const;
  // The bytes of the metadata field, padding included.
  uint64_t MetadataFieldSize() const;

  void set_metadata(proto::TokenExpanderMetaData metadata) { metadata_.Swap(&metadata); }

 private:
  proto::TokenExpanderMetaData metadata_;
};

// The expansion score of a stored score index: minus its cost, so from 0.0 down to -20.0.
inline float ExpansionScore(const ScoreQuantizer& quantizer, uint32_t index) {
  return -quantizer.Dequantize(index);
}

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOKEN_EXPANDER_TOKEN_EXPANDER_BASE_H_
