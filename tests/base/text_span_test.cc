/*
 * Checks TextSpan as a view of bytes with a length: how it is built, compared, searched and cut.
 * Spans compare by content, while the checks on data() show that no bytes are copied. Positions
 * given to the searches and returned by them count from the start of the span.
 */
#include "base/text_span.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace i18n_input::engine {
namespace {

TEST(TextSpanTest, NullAndEmptyAreTheEmptySpan) {
  const char* null_text = nullptr;
  EXPECT_EQ(TextSpan(null_text).size(), 0u);
  EXPECT_EQ(TextSpan(null_text).data(), nullptr);
  // A null pointer and an empty literal differ in data() but are equal, since both have no bytes.
  EXPECT_EQ(TextSpan(null_text), TextSpan(""));
  EXPECT_EQ(TextSpan().as_string(), "");
  // Bytes after a NUL belong to a span given its size.
  const std::string with_nul("a\0b", 3);
  EXPECT_EQ(TextSpan(with_nul).size(), 3u);
  EXPECT_NE(TextSpan(with_nul), TextSpan("a"));
}

TEST(TextSpanTest, CompareOrdersBytesThenLength) {
  struct Case {
    TextSpan a, b;
    int order;
  };
  // Bytes compare as unsigned, so 0x80 comes after 0x7f even where char is signed. A prefix comes
  // before the longer text.
  const Case cases[] = {
      {"ab", "abc", -1}, {"abc", "ab", 1},    {"ab", "ab", 0}, {"", "a", -1},
      {"b", "ab", 1},    {"\x80", "\x7f", 1}, {"", "", 0},     {"a\xff", "a\x01", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a.compare(c.b), c.order) << c.a << " vs " << c.b;
    EXPECT_EQ(c.a < c.b, c.order < 0) << c.a << " vs " << c.b;
  }
}

TEST(TextSpanTest, FindsBytesNeedlesAndSets) {
  const TextSpan text("abcabc");
  EXPECT_EQ(text.find('c'), 2u);
  EXPECT_EQ(text.find('c', 3), 5u);
  EXPECT_EQ(text.find('c', 6), TextSpan::npos);
  EXPECT_EQ(text.find("bc", 2), 4u);
  EXPECT_EQ(text.find("cab"), 2u);
  EXPECT_EQ(text.find("abcd"), TextSpan::npos);
  // An empty needle is found at the start position itself, even in an empty span, but not past the
  // end. An empty set of characters matches nothing.
  EXPECT_EQ(text.find("", 3), 3u);
  EXPECT_EQ(text.find_first_of("xc", 1), 2u);
  EXPECT_EQ(text.find_first_of(""), TextSpan::npos);

  const TextSpan empty;
  EXPECT_EQ(empty.find('a'), TextSpan::npos);
  EXPECT_EQ(empty.find(""), 0u);
  EXPECT_EQ(empty.find("", 1), TextSpan::npos);
  EXPECT_EQ(empty.find_first_of("a"), TextSpan::npos);
}

TEST(TextSpanTest, SubstrAndCopiesStayInsideTheSpan) {
  const std::string bytes = "keyboard";
  const TextSpan span(bytes);
  EXPECT_EQ(span.substr(3), "board");
  EXPECT_EQ(span.substr(3).data(), bytes.data() + 3);
  EXPECT_EQ(span.substr(3, 2), "bo");
  EXPECT_TRUE(span.substr(8).empty());
  // A start past the end gives an empty span, where std::string would throw.
  EXPECT_TRUE(span.substr(99).empty());

  std::string target = "previous content";
  span.substr(0, 3).CopyToString(&target);
  EXPECT_EQ(target, "key");
  std::ostringstream out;
  out << span;
  EXPECT_EQ(out.str(), bytes);
}

}  // namespace
}  // namespace i18n_input::engine
