/*
 * Checks how entries for one word from several dictionaries become merged records, and how
 * iterators walk to those records. A test fills a fixture with dictionaries, lists them as
 * members, takes the model from Refreshed and drains an iterator into a list. The order given to
 * SetMembers matters: a member's position is the number that MemberOf reports, and it shapes the
 * order of records. Depth-first iterators have records as soon as Extend succeeds, while
 * breadth-first ones need Expand for the edges and then MoveToLevel for the level they lead to.
 */
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dictionary/dictionary_interface.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "model/generation/generation_model.h"
#include "tests/model/generation_test_support.h"

namespace i18n_input::engine::hmm {
namespace {

using testing::DrainRecords;
using ::testing::ElementsAre;
using testing::GenerationFixture;
using testing::kAny;
using testing::kMain;
using testing::kPlain;
using testing::kSecondary;
using testing::kUser;
using testing::Merged;
using testing::MixedScore;
using testing::ScoreOf;
using ::testing::UnorderedElementsAre;
using testing::ValueWord;
using testing::WordEntry;

constexpr uint32_t kExact = DictionaryInterface::kExactMatch;
constexpr uint32_t kPrefix = DictionaryInterface::kPrefixMatch;
// Marks the score of a source that has no entry for the word, both in records and in the arguments
// of MixedScore.
constexpr float kNone = EntryData::kNoScore;
// The interpolators' default count times their default rate.
constexpr double kDefaultMix = 0.0002;

// Keeps order and repeats, so a comparison with its result also catches a word that comes out
// twice or in the wrong place.
std::vector<std::string> Words(const std::vector<Merged>& records) {
  std::vector<std::string> words;
  for (const Merged& record : records) words.push_back(record.word);
  return words;
}

BFSExpandEdge Edge(uint32_t source, uint32_t target, const char* text, uint32_t id,
                   float score = 0.0f) {
  BFSExpandEdge edge;
  edge.source_level = source;
  edge.target_level = target;
  edge.text = text;
  edge.score = score;
  edge.input_count = 1;
  edge.edge_id = id;
  // Derived from the source level alone. An edge that starts a new key at a later level has to set
  // this by hand afterwards.
  edge.start_at_root = source == 0;
  return edge;
}

// What the iterators find for one text, depth first or at one breadth-first level.
std::vector<Merged> TokenRecords(const GenerationModel& model, uint32_t type,
                                 const std::string& key) {
  auto iterator = model.NewTokenIterator(type);
  // A failed Extend becomes an empty list, which the callers notice through their checks on size
  // or content.
  if (!iterator->Extend(kAny, key.data(), key.size())) return {};
  return DrainRecords(iterator.get());
}

std::vector<Merged> WordRecords(const GenerationModel& model, bool prefix,
                                const std::string& word) {
  auto iterator = model.NewWordIterator(prefix);
  if (!iterator->Extend(word.data(), word.size())) return {};
  return DrainRecords(iterator.get());
}

std::vector<Merged> BFSRecords(const GenerationModel& model, bool keys, uint32_t type,
                               const std::string& text) {
  // With keys set the text is matched against dictionary keys, otherwise against the words
  // themselves.
  auto iterator = keys ? model.NewBFSIterator({0, type}) : model.NewBFSValueIterator({0, type});
  // A single edge with score 0 leads from level 0 to level 1. Expand alone reports nothing; the
  // records appear once MoveToLevel merges the level.
  iterator->Expand(kAny, Edge(0, 1, text.c_str(), 0));
  iterator->MoveToLevel(1);
  return DrainRecords(iterator.get());
}

// One word in a main, a secondary and a user dictionary. The main entry's score is 0, so key
// mode (entry scores relative to the main entry's) and value mode agree on every score.
class ThreeSourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The numbers differ between the dictionaries so that each field of a record shows its source:
    // attribute 7 can only be the main entry's and 99 only the user entry's, and each entry of
    // "cat" has a flag bit of its own. "car" is in the main dictionary alone, as the contrast to a
    // merged word.
    fixture_.AddDictionary(
        "main", {{"ca", "cat", 0, ValueWord(40, 7, 0x02, 9)}, {"ca", "car", 0, ValueWord(60, 8)}});
    fixture_.AddDictionary("secondary", {{"ca", "cat", 25, ValueWord(25, 0, 0x04)}});
    fixture_.AddDictionary("user", {{"ca", "cat", 12, ValueWord(12, 99, 0x08)}});
    // The main dictionary becomes member 0, the secondary one member 1 and the user one member 2.
    fixture_.SetMembers({{kMain, "main"}, {kSecondary, "secondary"}, {kUser, "user"}});
    proto::GenerationModelSetting setting;
    // Differs from the 99 stored in the user dictionary, so a test can tell the setting from the
    // stored attribute.
    setting.set_user_entry_attribute(1234);
    fixture_.SetGenerationSetting(setting);
    fixture_.Refreshed();
  }

  // The record of "cat": one, with every source's score and the interpolated score.
  static void ExpectCat(const std::vector<Merged>& records, uint32_t flags) {
    // The fatal check protects the indexing below, but it only leaves this function; the calling
    // test goes on.
    ASSERT_EQ(records.size(), 2u);
    // Accepts either order of the two words. If neither is "cat", the next check stops here.
    const Merged& cat = records[0].word == "cat" ? records[0] : records[1];
    ASSERT_EQ(cat.word, "cat");
    const EntryData& entry = cat.entry;
    // The merged record takes its id and attributes from the main entry, and the other sources add
    // only their scores, their flags and the user dictionary's index.
    EXPECT_EQ(GenerationModel::MemberOf(entry.id), 0);
    EXPECT_FLOAT_EQ(entry.value_score, ScoreOf(40));
    EXPECT_FLOAT_EQ(entry.secondary_score, ScoreOf(25));
    EXPECT_FLOAT_EQ(entry.user_score, ScoreOf(12));
    EXPECT_EQ(entry.attribute, 7u);
    EXPECT_EQ(entry.second_attribute, 9u);
    // This counts over the whole member list and not over user dictionaries alone, hence 2 and not
    // 0.
    EXPECT_EQ(entry.user_dictionary_index, 2);
    EXPECT_EQ(entry.single_source, 0);
    EXPECT_EQ(entry.read_only, 1);
    EXPECT_EQ(entry.flags, flags);
    // The mix is compared with a tolerance, as it is computed in floating point along two separate
    // routes.
    EXPECT_NEAR(entry.score, MixedScore(kDefaultMix, ScoreOf(40), ScoreOf(25), ScoreOf(12)), 2e-5);
    const Merged& car = records[0].word == "car" ? records[0] : records[1];
    EXPECT_EQ(car.entry.single_source, 1);
    // "car" has neither a user nor a secondary entry, so both go into the expected mix as kNone.
    EXPECT_EQ(car.entry.user_score, kNone);
    EXPECT_NEAR(car.entry.score, MixedScore(kDefaultMix, ScoreOf(60), kNone, kNone), 2e-5);
  }

  GenerationFixture fixture_;
};

TEST_F(ThreeSourcesTest, TheWordComesOutOnceThroughEveryIterator) {
  const GenerationModel& model = fixture_.model();
  // Key iterators read only the entry scores of user and secondary entries, and not their flags.
  {
    SCOPED_TRACE("token iterator");
    ExpectCat(TokenRecords(model, kExact, "ca"), 0x02);
  }
  {
    SCOPED_TRACE("breadth-first keys");
    ExpectCat(BFSRecords(model, true, kExact, "ca"), 0x02);
  }
  {
    SCOPED_TRACE("prefix words");
    // Word iterators read the full values, so the flags of the three sources are joined: 0x02 |
    // 0x04 | 0x08 = 0x0e.
    ExpectCat(WordRecords(model, true, "ca"), 0x0e);
  }
  {
    SCOPED_TRACE("breadth-first values");
    ExpectCat(BFSRecords(model, false, kPrefix, "ca"), 0x0e);
  }
  SCOPED_TRACE("exact word");
  const std::vector<Merged> exact = WordRecords(model, false, "cat");
  ASSERT_EQ(exact.size(), 1u);
  EXPECT_EQ(exact[0].word, "cat");
  std::vector<Merged> with_car = exact;
  // An exact look-up yields one word, but ExpectCat wants both, so "car" is looked up separately
  // and appended. Here at() throws on an empty result where plain indexing would be undefined.
  with_car.push_back(WordRecords(model, false, "car").at(0));
  ExpectCat(with_car, 0x0e);
}

TEST_F(ThreeSourcesTest, AUserOnlyWordCarriesTheUserAttribute) {
  fixture_.AddDictionary("user", {{"ca", "cab", 12, ValueWord(12, 99)}});
  // The model is refreshed again because the user dictionary has changed since SetUp.
  GenerationModel& model = fixture_.Refreshed();
  const std::vector<Merged> records = TokenRecords(model, kExact, "ca");
  // The records are "cat", "car" and "cab". The word that only the user dictionary has comes last,
  // since its member is the last in the list.
  ASSERT_EQ(records.size(), 3u);
  const EntryData& cab = records[2].entry;
  EXPECT_EQ(records[2].word, "cab");
  EXPECT_EQ(cab.value_score, kNone);
  // The user score is relative to the main entry's score. With no main entry nothing is
  // subtracted, so it equals the plain entry score checked next.
  EXPECT_FLOAT_EQ(cab.user_score, ScoreOf(12) - 0.0f);
  EXPECT_FLOAT_EQ(cab.user_entry_score, ScoreOf(12));
  // The attribute comes from the setting, not from the 99 stored with the entry.
  EXPECT_EQ(cab.attribute, 1234u);
  EXPECT_EQ(cab.user_dictionary_index, 2);
  EXPECT_EQ(GenerationModel::MemberOf(cab.id), 2);
  EXPECT_NEAR(cab.score, MixedScore(kDefaultMix, kNone, kNone, ScoreOf(12)), 2e-5);
}

// Two main dictionaries with one word under one key: the higher value score wins, and between
// equal ones the later entry unless its entry score is lower.
TEST(GenerationMergeTest, TheBetterMainEntryWins) {
  struct Case {
    uint8_t first_value, first_entry, second_value, second_entry;
    uint8_t winner;
  };
  // Indices: a lower index is a higher score.
  const Case cases[] = {
      {10, 5, 20, 5, 0}, {20, 5, 10, 5, 1}, {10, 5, 10, 5, 1}, {10, 5, 10, 9, 0}, {10, 9, 10, 5, 1},
  };
  // In {10, 5, 10, 9, 0} the value scores tie and the second entry's index 9 is a lower score than
  // 5, so the first stays. In {10, 5, 10, 5, 1} everything ties and the later entry takes over.
  for (const Case& c : cases) {
    // The int conversions make the numbers readable, as a uint8_t would be streamed as a
    // character.
    SCOPED_TRACE(::testing::Message() << int{c.first_value} << " " << int{c.first_entry} << " "
                                      << int{c.second_value} << " " << int{c.second_entry});
    GenerationFixture fixture;
    // Attributes 1 and 11 here against 2 and 22 below let the checks compute the expected values
    // from the winner: winner 1 gives 1 + 1 = 2 and 11 * 2 = 22.
    fixture.AddDictionary("a", {{"k", "w", c.first_entry, ValueWord(c.first_value, 1, 0x10, 11)}});
    fixture.AddDictionary("b", {{"k", "w", c.second_entry, ValueWord(c.second_value, 2, 0, 22)}});
    fixture.SetMembers({{kMain, "a"}, {kMain, "b"}});
    const std::vector<Merged> records = TokenRecords(fixture.Refreshed(), kExact, "k");
    ASSERT_EQ(records.size(), 1u);
    const EntryData& entry = records[0].entry;
    // Two main entries also count as more than one source.
    EXPECT_EQ(entry.single_source, 0);
    EXPECT_EQ(GenerationModel::MemberOf(entry.id), c.winner);
    EXPECT_EQ(entry.attribute, c.winner + 1u);
    EXPECT_EQ(entry.second_attribute, 11u * (c.winner + 1));
    EXPECT_FLOAT_EQ(entry.value_score, ScoreOf(c.winner == 0 ? c.first_value : c.second_value));
    EXPECT_FLOAT_EQ(entry.entry_score, ScoreOf(c.winner == 0 ? c.first_entry : c.second_entry));
    // Flags are joined whoever wins: 0x10 is set only in the first dictionary, yet it is expected
    // when the second wins too.
    EXPECT_EQ(entry.flags, 0x10u);
  }
}

TEST(GenerationMergeTest, ReadOnlyAndWritableEntriesStayApart) {
  GenerationFixture fixture;
  // "same" is in both dictionaries under the same key. Merging stops at the border between
  // read-only and writable members, so it must give two records, each with a single source.
  fixture.AddDictionary("fixed", {{"k", "same", 1, ValueWord(3)}, {"k", "fixed", 1, ValueWord(3)}});
  fixture.AddDictionary("writable", {{"k", "same", 2, ValueWord(4)}, {"k", "own", 2, ValueWord(4)}},
                        {.read_only = false});
  fixture.SetMembers({{kMain, "fixed"}, {kMain, "writable"}});
  const GenerationModel& model = fixture.Refreshed();
  std::vector<std::pair<std::string, int>> found;
  for (const Merged& record : TokenRecords(model, kExact, "k")) {
    found.emplace_back(record.word, record.entry.read_only);
    EXPECT_EQ(record.entry.single_source, 1);
  }
  // The order of the token iterator's records is deliberately left open here; only the exact word
  // iterator's order is checked below.
  EXPECT_THAT(found, UnorderedElementsAre(std::pair<std::string, int>{"fixed", 1},
                                          std::pair<std::string, int>{"same", 1},
                                          std::pair<std::string, int>{"same", 0},
                                          std::pair<std::string, int>{"own", 0}));

  // The exact word iterator gives the read-only record first.
  std::vector<Merged> same = WordRecords(model, false, "same");
  ASSERT_EQ(same.size(), 2u);
  EXPECT_EQ(same[0].entry.read_only, 1);
  EXPECT_FLOAT_EQ(same[0].entry.value_score, ScoreOf(3));
  EXPECT_EQ(same[1].entry.read_only, 0);
  EXPECT_FLOAT_EQ(same[1].entry.value_score, ScoreOf(4));
  // A word of writable dictionaries only: the writable record, then done.
  auto own = model.NewWordIterator(false);
  ASSERT_TRUE(own->Extend("own", 3));
  EntryData entry;
  ASSERT_TRUE(own->GetCurrent(&entry));
  EXPECT_EQ(entry.read_only, 0);
  std::string word;
  ASSERT_TRUE(own->GetWord(&word));
  EXPECT_EQ(word, "own");
  // Past the last record Done is true and each getter returns false, even GetTokens with a null
  // output.
  own->Next();
  EXPECT_TRUE(own->Done());
  EXPECT_FALSE(own->GetCurrent(&entry));
  EXPECT_FALSE(own->GetWord(&word));
  EXPECT_FALSE(own->GetTokens(nullptr));
}

TEST(GenerationMergeTest, CategoriesChooseWhichMembersExtend) {
  GenerationFixture fixture;
  fixture.AddDictionary("four", {{"a", "in four", 1, ValueWord(1)}}, {.token_category = 4});
  // The entry under "ab" is reachable from "a" only because the iterator below matches prefixes.
  fixture.AddDictionary("five", {{"a", "in five", 1, ValueWord(1)}, {"ab", "ab five", 1, 0}},
                        {.token_category = 5});
  fixture.AddDictionary("any", {{"a", "in any", 1, ValueWord(1)}},
                        {.token_category = GenerationModel::kAnyCategory});
  fixture.SetMembers({{kMain, "four"}, {kMain, "five"}, {kMain, "any"}});
  const GenerationModel& model = fixture.Refreshed();
  auto iterator = model.NewTokenIterator(kPrefix);
  // A member extends when its category equals the one asked for or is kAnyCategory, so category 4
  // reaches "four" and "any" but not "five".
  ASSERT_TRUE(iterator->Extend(4, "a", 1));
  EXPECT_THAT(Words(DrainRecords(iterator.get())), ElementsAre("in four", "in any"));
  // Extend adds to the key walked so far. Without the reset this second "a" would look for "aa".
  iterator->Reset();
  ASSERT_TRUE(iterator->Extend(5, "a", 1));
  // Records follow member order, so both words of "five" come before the one of "any".
  EXPECT_THAT(Words(DrainRecords(iterator.get())), ElementsAre("in five", "ab five", "in any"));
  iterator->Reset();
  ASSERT_TRUE(iterator->Extend(kAny, "a", 1));
  EXPECT_EQ(DrainRecords(iterator.get()).size(), 4u);

  // A category that no member has: false, and the previous records stay.
  iterator->Reset();
  ASSERT_TRUE(iterator->Extend(4, "a", 1));
  // "five" does have the key "ab", but it is outside category 7, so the step still fails.
  EXPECT_FALSE(iterator->Extend(7, "b", 1));
  EXPECT_THAT(Words(DrainRecords(iterator.get())), ElementsAre("in four", "in any"));
}

TEST(GenerationMergeTest, ExtendPopAndResetWalkTheKeys) {
  GenerationFixture fixture;
  fixture.AddDictionary("main", {{"a", "x", 1, ValueWord(1)}, {"ab", "y", 1, ValueWord(2)}});
  // Nothing ends at "a" or "ab" in this dictionary, yet it has to follow both steps for the later
  // "c" to reach "abc".
  fixture.AddDictionary("more", {{"abc", "z", 1, ValueWord(3)}});
  fixture.SetMembers({{kMain, "main"}, {kMain, "more"}});
  const GenerationModel& model = fixture.Refreshed();
  auto iterator = model.NewTokenIterator(kExact);
  // A new iterator has no records and no step to take back.
  EXPECT_TRUE(iterator->Done());
  EXPECT_FALSE(iterator->Pop());
  ASSERT_TRUE(iterator->Extend(kAny, "a", 1));
  EXPECT_THAT(Words(DrainRecords(iterator.get())), ElementsAre("x"));
  ASSERT_TRUE(iterator->Extend(kAny, "b", 1));
  std::vector<Merged> records = DrainRecords(iterator.get());
  EXPECT_THAT(Words(records), ElementsAre("y"));
  EXPECT_EQ(records[0].entry.complete, 1);
  // The failed step leaves the position at "ab": the "c" that follows reaches "abc" and finds "z".
  EXPECT_FALSE(iterator->Extend(kAny, "x", 1));
  ASSERT_TRUE(iterator->Extend(kAny, "c", 1));
  EXPECT_THAT(Words(DrainRecords(iterator.get())), ElementsAre("z"));
  // After a pop nothing is reported, although "ab" has a word.
  ASSERT_TRUE(iterator->Pop());
  EXPECT_TRUE(iterator->Done());
  EXPECT_FALSE(iterator->GetCurrent(nullptr));
  iterator->Reset();
  // One call with two characters reaches the same place as two calls with one each.
  ASSERT_TRUE(iterator->Extend(kAny, "ab", 2));
  EXPECT_THAT(Words(DrainRecords(iterator.get())), ElementsAre("y"));

  // Prefix matches are never complete.
  records = TokenRecords(model, kPrefix, "a");
  EXPECT_THAT(Words(records), ElementsAre("x", "y", "z"));
  for (const Merged& record : records) EXPECT_EQ(record.entry.complete, 0);
}

// More words than a merge keeps in one block of records: each comes out once, in the order the
// members first gave it, with both members' entries where both have it.
TEST(GenerationMergeTest, AMergeOfThousandsOfWordsKeepsEachOnce) {
  // The first dictionary has words 0 to 2499 and the second 1250 to 3749. They share 1250 words,
  // and the merge must give 3750 records.
  constexpr int kWords = 2500;
  constexpr int kShift = 1250;
  auto entries = [](int first) {
    std::vector<WordEntry> list;
    for (int i = first; i < first + kWords; ++i) {
      // Adding 10000 gives each number five digits, so the text order of the keys is the number
      // order: "a10000" up to "a13749".
      const std::string n = std::to_string(10000 + i);
      list.push_back({"a" + n, "w" + n, 1, ValueWord(3)});
    }
    return list;
  };
  GenerationFixture fixture;
  fixture.AddDictionary("low", entries(0));
  fixture.AddDictionary("high", entries(kShift));
  fixture.SetMembers({{kMain, "low"}, {kMain, "high"}});
  std::vector<std::string> expected;
  // This plain rising order is right because the first member gives 0 to 2499 and the second then
  // adds only its new words, 2500 to 3749.
  for (int i = 0; i < kShift + kWords; ++i) expected.push_back("w" + std::to_string(10000 + i));
  const std::vector<Merged> records = TokenRecords(fixture.Refreshed(), kPrefix, "a");
  EXPECT_EQ(Words(records), expected);
  for (size_t i = 0; i < records.size(); ++i) {
    // True for records 1250 to 2499, the stretch that both dictionaries hold.
    const bool both = static_cast<int>(i) >= kShift && static_cast<int>(i) < kWords;
    EXPECT_EQ(records[i].entry.single_source, both ? 0 : 1) << records[i].word;
  }
}

TEST(GenerationMergeTest, PlainWordsKeepTheirIdsAndWords) {
  GenerationFixture fixture;
  fixture.AddDictionary("plain", {{"k", "word", 1, ValueWord(9, 5, 0x20)}});
  fixture.AddDictionary("writable", {{"k", "word", 1, ValueWord(9, 5, 0x40)}},
                        {.read_only = false});
  // Both members are plain. The entries store a value score and an attribute, but the records must
  // show kNone and 0 for them, while the flags come through.
  fixture.SetMembers({{kPlain, "plain"}, {kPlain, "writable"}});
  const GenerationModel& model = fixture.Refreshed();
  for (const bool read_only : {true, false}) {
    SCOPED_TRACE(read_only);
    // Serves both as the expected member number and as the index into the record lists, which
    // works because the read-only record comes first.
    const uint8_t member = read_only ? 0 : 1;
    const uint32_t flags = read_only ? 0x20 : 0x40;
    const auto check = [&](const EntryData& entry) {
      EXPECT_EQ(GenerationModel::MemberOf(entry.id), member);
      EXPECT_EQ(entry.read_only, read_only ? 1 : 0);
      EXPECT_EQ(entry.flags, flags);
      EXPECT_EQ(entry.value_score, kNone);
      EXPECT_EQ(entry.attribute, 0u);
      std::string word;
      // The id alone has to lead back to the word through the model, without the iterator.
      EXPECT_TRUE(model.GetValueById(entry.id, &word));
      EXPECT_EQ(word, "word");
    };
    const std::vector<Merged> exact = WordRecords(model, false, "word");
    ASSERT_EQ(exact.size(), 2u);
    check(exact[member].entry);
    EXPECT_EQ(exact[member].word, "word");
    const std::vector<Merged> bfs = BFSRecords(model, true, kExact, "k");
    ASSERT_EQ(bfs.size(), 2u);
    check(bfs[member].entry);
    EXPECT_EQ(bfs[member].word, "word");
    // Breadth-first records also carry the node they were found at, which is never 0 here.
    EXPECT_NE(bfs[member].entry.node_id, 0u);
  }
}

// Two paths to one word at one breadth-first level: "ab" over a good edge and "ac" over a
// poor one, and the prefix "a" whose whole key is elsewhere.
class BreadthFirstPositionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The third number is the entry score's index, where lower is better: "ac" is a better entry
    // than "ab", and "axyz" a far better one than "a". The value scores are equal, so they decide
    // nothing.
    fixture_.AddDictionary("main", {{"ab", "w", 9, ValueWord(4)},
                                    {"ac", "w", 1, ValueWord(4)},
                                    {"a", "v", 200, ValueWord(4)},
                                    {"axyz", "v", 0, ValueWord(4)}});
    fixture_.SetMembers({{kMain, "main"}});
    iterator_ = fixture_.Refreshed().NewBFSIterator({0, kPrefix});
  }

  // The edge ids of the path that leads to the record's node.
  std::vector<uint32_t> EdgesOf(const EntryData& entry) {
    std::vector<std::pair<uint32_t, uint32_t>> path;
    // The path holds pairs of level and edge id and runs backwards, from the last edge to the
    // first; only the edge ids are kept.
    EXPECT_TRUE(iterator_->GetChildren(entry.node_id, &path));
    std::vector<uint32_t> edges;
    for (const auto& [level, edge] : path) edges.push_back(edge);
    return edges;
  }

  GenerationFixture fixture_;
  // Declared after the fixture so that it is destroyed before the fixture that holds its model.
  GenerationModel::BFSIteratorPtr iterator_;
};

TEST_F(BreadthFirstPositionTest, TheBetterNodeAndEntryWinBetweenEqualPaths) {
  // Both edges end at level 1 and spell keys of the same word, so the merge has to choose one of
  // them for the single record.
  iterator_->Expand(kAny, Edge(0, 1, "ab", 7, -0.5f));
  iterator_->Expand(kAny, Edge(0, 1, "ac", 8, -4.0f));
  iterator_->MoveToLevel(1);
  const std::vector<Merged> records = DrainRecords(iterator_.get());
  ASSERT_EQ(records.size(), 1u);
  const EntryData& w = records[0].entry;
  // -0.5 + score(9) beats -4.0 + score(1).
  EXPECT_FLOAT_EQ(w.entry_score, ScoreOf(9));
  float node_score = 0.0f;
  ASSERT_TRUE(iterator_->GetNodeScore(w.node_id, &node_score));
  EXPECT_FLOAT_EQ(node_score, w.node_score);
  // Edge 7 is the "ab" edge, so the node comes from the same path as the entry score above.
  EXPECT_THAT(EdgesOf(w), ElementsAre(7u));
  EXPECT_EQ(w.complete, 1);
  // An id that names no node of this walk gives false instead of a path or score, as with the
  // altered id here and the huge one below.
  EXPECT_FALSE(iterator_->GetChildren(w.node_id | 0xff, nullptr));
  EXPECT_FALSE(iterator_->GetNodeScore(uint64_t{1} << 50, &node_score));
}

TEST_F(BreadthFirstPositionTest, AWholeKeyBeatsAPrefixWhateverTheScores) {
  // Prefix matching finds "v" twice from "a", as the whole key with index 200 and through "axyz"
  // with index 0, and "w" through "ab" and "ac".
  iterator_->Expand(kAny, Edge(0, 1, "a", 3));
  iterator_->MoveToLevel(1);
  const std::vector<Merged> records = DrainRecords(iterator_.get());
  ASSERT_EQ(Words(records), (std::vector<std::string>{"v", "w"}));
  const EntryData& v = records[0].entry;
  // "a" is whole and costs far more than the completion "axyz".
  EXPECT_EQ(v.complete, 1);
  EXPECT_FLOAT_EQ(v.entry_score, ScoreOf(200));
  // "w" is only found through longer keys, so none of its entries is complete.
  EXPECT_EQ(records[1].entry.complete, 0);
}

TEST_F(BreadthFirstPositionTest, PathsFromDifferentStartsKeepTheirOwnRecords) {
  // Edges 1 and 2 spell "ab" in two steps by way of level 1, while edge 3 spells it in one step
  // from the root. Both routes end at level 2.
  iterator_->Expand(kAny, Edge(0, 1, "a", 1));
  iterator_->Expand(kAny, Edge(1, 2, "b", 2));
  BFSExpandEdge from_one = Edge(1, 2, "ab", 3);
  // Edge cleared this because the source level is 1. Without it the text would continue the "a"
  // already at level 1 and look for "aab".
  from_one.start_at_root = true;
  iterator_->Expand(kAny, from_one);
  // Level 2 is merged directly; edges could be expanded from level 1 without merging that level
  // first.
  iterator_->MoveToLevel(2);
  const std::vector<Merged> records = DrainRecords(iterator_.get());
  ASSERT_EQ(Words(records), (std::vector<std::string>{"w", "w"}));
  // The node ids still lead to their paths after the records have been drained.
  std::vector<std::vector<uint32_t>> paths = {EdgesOf(records[0].entry), EdgesOf(records[1].entry)};
  // The two-step path reads 2 then 1, last edge first. Edge 3 stands alone, since it starts afresh
  // although its source level is 1.
  EXPECT_THAT(paths, UnorderedElementsAre(ElementsAre(2u, 1u), ElementsAre(3u)));
}

TEST_F(BreadthFirstPositionTest, NothingIsReportedBeforeALevelIsMerged) {
  EXPECT_TRUE(iterator_->Done());
  EXPECT_FALSE(iterator_->GetCurrent(nullptr));
  iterator_->Expand(kAny, Edge(0, 1, "ab", 7));
  EXPECT_TRUE(iterator_->Done());
  iterator_->MoveToLevel(1);
  EXPECT_FALSE(iterator_->Done());
  // Rollback drops what was expanded into level 1 but not the records already merged from it.
  iterator_->Rollback(1);
  // The records of the level stay until the next merge, which finds nothing.
  EXPECT_FALSE(iterator_->Done());
  iterator_->MoveToLevel(1);
  EXPECT_TRUE(iterator_->Done());
}

}  // namespace
}  // namespace i18n_input::engine::hmm
