// What the token expander tests share: metadata and tokens in one line, and the expansions that
// an iterator gives for a source.
#ifndef KEYLATTICE_TESTS_TOKEN_EXPANDER_TEST_SUPPORT_H_
#define KEYLATTICE_TESTS_TOKEN_EXPANDER_TEST_SUPPORT_H_

#include <gmock/gmock.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "proto/token_expander_metadata.pb.h"
#include "tests/storage/image_test_util.h"
#include "token/expander/token_expander_interface.h"
#include "token/token_value.h"

namespace i18n_input::engine::hmm {

// Lets gtest print tokens in failure messages.
inline void PrintTo(const TokenValue& token, std::ostream* out) {
  *out << "{\"" << token.text << "\", id " << token.id << ", language " << token.language
       << (token.flag ? ", flag}" : "}");
}

namespace testing {

using engine::testing::BytesOf;
using engine::testing::ChunkOf;
using engine::testing::WrittenBy;

inline proto::TokenExpanderMetaData Metadata(int32_t type, int32_t category, int32_t language,
                                             bool identity_when_missing = false) {
  proto::TokenExpanderMetaData metadata;
  metadata.set_type(static_cast<proto::TokenExpanderMetaData::ExpanderType>(type));
  metadata.set_category(category);
  metadata.set_language(language);
  metadata.set_identity_when_missing(identity_when_missing);
  return metadata;
}

inline TokenValue Token(uint32_t id, int16_t language = kAnyLanguage, std::string text = "",
                        bool flag = false) {
  return TokenValue{std::move(text), id, language, flag};
}

// One expansion, compared field by field, text and flag included.
struct Expansion {
  std::string text;
  uint32_t id;
  int16_t language;
  bool flag;
  float score;

  friend bool operator==(const Expansion& a, const Expansion& b) {
    return std::tie(a.text, a.id, a.language, a.flag, a.score) ==
           std::tie(b.text, b.id, b.language, b.flag, b.score);
  }
  friend void PrintTo(const Expansion& e, std::ostream* out) {
    *out << "{\"" << e.text << "\", id " << e.id << ", language " << e.language
         << (e.flag ? ", flag" : "") << ", score " << e.score << "}";
  }
};

inline Expansion Expanded(const TokenValue& token, float score) {
  return {token.text, token.id, token.language, token.flag, score};
}

// The expansions of `source`, each read into a fresh copy of `blank`; none, with `*accepted`
// false, when `Expand` refuses the source.
inline std::vector<Expansion> ExpandAll(TokenExpanderInterface::Iterator* iterator,
                                        const TokenValue& source, bool* accepted = nullptr,
                                        const TokenValue& blank = TokenValue{}) {
  std::vector<Expansion> expansions;
  const bool expanded = iterator->Expand(source);
  if (accepted != nullptr) *accepted = expanded;
  if (!expanded) return expansions;
  for (int guard = 0; !iterator->Done() && guard < 1000; iterator->Next(), ++guard) {
    TokenValue target = blank;
    float score = 1.0f;
    if (iterator->GetValue(&target, &score)) expansions.push_back(Expanded(target, score));
  }
  return expansions;
}

}  // namespace testing
}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TESTS_TOKEN_EXPANDER_TEST_SUPPORT_H_
