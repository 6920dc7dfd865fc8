// Behaviour that every token expander kind shares, run over each kind loaded through the data
// manager from a data item that names the kind.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/data_manager.h"
#include "tests/token/expander_test_support.h"
#include "token/expander/direct_mapping_token_expander.h"
#include "token/expander/in_memory_token_expander.h"
#include "token/expander/token_expander_factory.h"
#include "token/expander/trie_token_expander.h"
#include "tools/data/typed_item_writer.h"
#include "tools/token/token_expander_writer.h"

namespace i18n_input::engine::hmm::testing {
namespace {

// Loads an expander of each kind through the same tests, so that a difference between the kinds
// shows as a failure of one parameter. An image function turns metadata into the bytes of one
// kind; the fixture hands those bytes to an expander from the factory, or a test wraps them in a
// typed item and goes through the data manager. The tests then compare expansions, matching, saved
// bytes and failed loads. Two plain tests at the end cover the state before loading and the names
// the factory knows.
constexpr int32_t kCategory = 2;
constexpr int16_t kLanguage = 7;
// Index 5 of category 2, stored with two targets.
constexpr uint32_t kSource = CategoryBits(kCategory) | 5;
// Index 6 of category 2, not stored.
constexpr uint32_t kMissing = CategoryBits(kCategory) | 6;

// One row of the parameter table. The name serves as the factory's key, as the type name in the
// data item and as the suffix of the test's name, so it has to match the expander's own type name
// exactly.
struct Kind {
  std::string name;
  // The image of an expander of type 1 that maps kSource to 100 (score 0.0) and 101 (-20.0).
  std::string (*image)(const proto::TokenExpanderMetaData& metadata);

  // Without this, gtest would print a failing parameter as raw bytes.
  friend void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name; }
};

// Scores are given as indices here: 0 stands for 0.0 and 255 for -20.0, the values that the
// in-memory image states directly as floats.
std::string TrieImage(const proto::TokenExpanderMetaData& metadata) {
  return TrieTokenExpanderImage(metadata, {{kSource, {{100, 0}, {101, 255}}}});
}

std::string InMemoryImage(const proto::TokenExpanderMetaData& metadata) {
  return InMemoryTokenExpanderImage(metadata, {{kSource, {{100, 0.0f}, {101, -20.0f}}}});
}

// The key is the bare index 5, where the other two builders take kSource with its category bits.
// The category reaches this image through the metadata alone.
std::string DirectMappingImage(const proto::TokenExpanderMetaData& metadata) {
  // Index 5 leads to an indirection to slots 1 and 2; index 6 is not in any run.
  return DirectMappingTokenExpanderImage(
      metadata, {.key_ids = {5},
                 .start_positions = {0},
                 .expansions = {DirectMappingTokenExpander::kIndirectionBit | 1, 100, 101},
                 .scores = {2, 0, 255}});
}

const Kind kKinds[] = {
    {"TrieTokenExpander", &TrieImage},
    {"InMemoryTokenExpander", &InMemoryImage},
    {"DirectMappingTokenExpander", &DirectMappingImage},
};

class ExpanderKindTest : public ::testing::TestWithParam<Kind> {
 protected:
  // Fixes type, category and language so that kSource matches; the one thing a test can vary is
  // the identity flag, which gives two images that differ in their metadata.
  std::string Image(bool identity_when_missing = false) const {
    return GetParam().image(Metadata(1, kCategory, kLanguage, identity_when_missing));
  }

  // Gives null when the factory does not know the name or when Load reports a size other than the
  // whole image, so callers assert on the pointer before they use it.
  std::unique_ptr<TokenExpanderInterface> Loaded(const std::string& image) const {
    std::unique_ptr<TokenExpanderInterface> expander = CreateTokenExpander(GetParam().name);
    if (expander == nullptr || expander->Load(ChunkOf(image)) != image.size()) return nullptr;
    return expander;
  }
};

TEST_P(ExpanderKindTest, LoadsThroughTheDataManagerAndExpands) {
  DataManager data_manager;
  ASSERT_TRUE(data_manager.AddData(
      "expander", DataEnrollment(proto::DataInfo::TOKEN_EXPANDER,
                                 ChunkOf(TypedItemBytes(GetParam().name, Image())))));
  const DataRef<TokenExpanderInterface> expander = data_manager.GetTokenExpander("expander");
  ASSERT_TRUE(expander);
  EXPECT_EQ(expander->GetTypeName(), GetParam().name);
  EXPECT_EQ(expander->GetType(), 1);

  // The same iterator serves both sources below, so the second Expand must also clear what the
  // first one left. ExpandAll overwrites `accepted` on each call, which makes the second check
  // independent of the first.
  const TokenExpanderInterface::IteratorPtr iterator = expander->NewIterator();
  ASSERT_NE(iterator, nullptr);
  bool accepted = false;
  EXPECT_THAT(ExpandAll(iterator.get(), Token(kSource, kLanguage), &accepted),
              ::testing::ElementsAre(Expansion{"", 100, kLanguage, false, 0.0f},
                                     Expansion{"", 101, kLanguage, false, -20.0f}));
  EXPECT_TRUE(accepted);
  // A source without entry is accepted and gives nothing.
  EXPECT_THAT(ExpandAll(iterator.get(), Token(kMissing, kLanguage), &accepted),
              ::testing::IsEmpty());
  EXPECT_TRUE(accepted);
}

// Lowering the first letter, as in "trieTokenExpander", is enough to make the name unknown.
// Enrolling the item still succeeds, because the name matters only when the expander is asked for.
TEST_P(ExpanderKindTest, ItemNamingAnotherCaseOfTheKindDoesNotLoad) {
  std::string name = GetParam().name;
  name[0] = static_cast<char>(name[0] - 'A' + 'a');
  EXPECT_EQ(CreateTokenExpander(name), nullptr);
  DataManager data_manager;
  ASSERT_TRUE(data_manager.AddData(
      "expander",
      DataEnrollment(proto::DataInfo::TOKEN_EXPANDER, ChunkOf(TypedItemBytes(name, Image())))));
  EXPECT_FALSE(data_manager.GetTokenExpander("expander"));
}

// The matching rule, on category bits and languages.
TEST_P(ExpanderKindTest, AcceptsSourcesByCategoryAndLanguage) {
  struct Case {
    int32_t category;  // of the metadata
    int32_t language;  // of the metadata
    uint32_t source;
    int16_t source_language;
    bool accepted;
  };
  // Each row starts from the matching metadata and source and changes what the rule should notice.
  // The kAnyLanguage and -1 rows differ only in the source's language and expect opposite answers,
  // so a negative language is not a wildcard by itself.
  const Case cases[] = {
      {kCategory, kLanguage, kSource, kLanguage, true},
      {kCategory, kLanguage, CategoryBits(3) | 5, kLanguage, false},
      {kCategory, kLanguage, 5, kLanguage, false},  // category 0
      {kAnyCategory, kLanguage, CategoryBits(3) | 5, kLanguage, true},
      {kNoCategory, kLanguage, kSource, kLanguage, false},
      {-3, kLanguage, kSource, kLanguage, false},  // no other negative category is a wildcard
      {kCategory, kLanguage, kSource, 8, false},
      {kCategory, kLanguage, kSource, kAnyLanguage, true},
      {kCategory, kAnyLanguage, kSource, 8, true},
      {kCategory, kLanguage, kSource, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "category " << c.category << ", language " << c.language
                                      << ", source " << c.source << "/" << c.source_language);
    const std::unique_ptr<TokenExpanderInterface> expander =
        Loaded(GetParam().image(Metadata(1, c.category, c.language)));
    ASSERT_NE(expander, nullptr);
    // Expand answers whether the source matches the metadata, not whether an entry exists: the
    // kAnyCategory row is accepted although its source, index 5 of category 3, is not kSource.
    EXPECT_EQ(expander->NewIterator()->Expand(Token(c.source, c.source_language)), c.accepted);
  }
}

TEST_P(ExpanderKindTest, SavesTheImageItLoaded) {
  // Both values of the flag are tried so that a Save that dropped or reset it would give different
  // bytes.
  for (const bool identity : {false, true}) {
    const std::string image = Image(identity);
    const std::unique_ptr<TokenExpanderInterface> expander = Loaded(image);
    ASSERT_NE(expander, nullptr);
    EXPECT_EQ(expander->GetSerializedSize(), image.size());
    // Starts as the opposite of the expected result, so the check below cannot pass unless
    // WrittenBy sets it.
    bool saved = false;
    EXPECT_EQ(WrittenBy([&](StoragePersisterInterface* w) { return expander->Save(w); }, &saved),
              image);
    EXPECT_TRUE(saved);
    EXPECT_FALSE(expander->Save(nullptr));
  }
}

// Every cut of an image fails to load and leaves the expander with what it held.
TEST_P(ExpanderKindTest, RefusesEveryTruncationAndKeepsWhatItHeld) {
  const std::string image = Image();
  // Differs from `image` in the identity flag, so a failed load that took over even the metadata
  // would show in the bytes saved at the end.
  const std::string other = Image(/*identity_when_missing=*/true);
  const std::unique_ptr<TokenExpanderInterface> expander = Loaded(other);
  ASSERT_NE(expander, nullptr);
  // Stops one byte short of the full image, which would load and replace the held data. Size 0
  // covers the empty chunk. The same expander takes all the cuts in turn, so damage from any one
  // of them would last until the final comparison.
  for (size_t size = 0; size < image.size(); ++size) {
    ASSERT_EQ(expander->Load(ChunkOf(image.substr(0, size))), 0u) << "cut at " << size;
  }
  EXPECT_EQ(WrittenBy([&](StoragePersisterInterface* w) { return expander->Save(w); }), other);
}

// gtest accepts only letters, digits and underscores in these generated names and needs them
// unique, which a new entry in kKinds must respect.
INSTANTIATE_TEST_SUITE_P(AllKinds, ExpanderKindTest, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           return info.param.name;
                         });

// The in-memory kind starts empty and usable; the read-only kinds have nothing until they load.
TEST(ReadOnlyExpanderTest, HasNothingBeforeLoading) {
  for (const char* name : {"TrieTokenExpander", "DirectMappingTokenExpander"}) {
    SCOPED_TRACE(name);
    const std::unique_ptr<TokenExpanderInterface> expander = CreateTokenExpander(name);
    ASSERT_NE(expander, nullptr);
    EXPECT_EQ(expander->GetType(), 0);
    EXPECT_EQ(expander->GetSerializedSize(), 0u);
    EXPECT_EQ(expander->NewIterator(), nullptr);
    EXPECT_EQ(expander->NewEditor(), nullptr);
    // Starts true so that the false expected below has to come from the refused Save.
    bool saved = true;
    EXPECT_EQ(WrittenBy([&](StoragePersisterInterface* w) { return expander->Save(w); }, &saved),
              "");
    EXPECT_FALSE(saved);
  }
}

// A new expander reports its type name at once, but its type stays 0 until metadata is loaded;
// this holds for the in-memory kind too.
TEST(TokenExpanderFactoryTest, CreatesOnlyTheThreeKindsByExactName) {
  for (const Kind& kind : kKinds) {
    const std::unique_ptr<TokenExpanderInterface> expander = CreateTokenExpander(kind.name);
    ASSERT_NE(expander, nullptr) << kind.name;
    EXPECT_EQ(expander->GetTypeName(), kind.name);
    EXPECT_EQ(expander->GetType(), 0);
  }
  // The near misses are an empty name, the common suffix alone, a change of case, a trailing space
  // and an unrelated name, so neither trimming nor partial matching may creep into the lookup.
  for (const char* name :
       {"", "TokenExpander", "TRIETOKENEXPANDER", "TrieTokenExpander ", "MultiValueTrie"}) {
    EXPECT_EQ(CreateTokenExpander(name), nullptr) << name;
  }
}

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
