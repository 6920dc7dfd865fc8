/*
 * Hands entry lists to the static dictionary builder and checks both of its results: the
 * dictionary, and the caller's own entries, which the build sorts in place and fills with entry
 * and value ids. The parameterized tests run once for the basic and once for the compacted layout,
 * while the plain ones cover options that do not need both. A refusal shows as a null dictionary,
 * in most cases checked along with the exact log lines. Tests read ids from the list after the
 * build, so the list has to outlive it.
 */
#include "dictionary/static_dictionary_builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log_sink.h"
#include "dictionary/static_dictionary.h"
#include "tests/dictionary/dictionary_fixtures.h"

namespace i18n_input::engine::hmm {
namespace {

using ::testing::ElementsAre;
using testing::EntryList;
using testing::Found;
using testing::LookUp;
using testing::StaticOptions;
using testing::TestEntry;
using Entry = DictionaryBuilderInterface::Entry;
using Range = StaticDictionary::Range;

// Set in the entry ids the builder assigns. Below it, the low 32 bits hold the key's trie id, and
// the position among the key's values starts at bit 32.
constexpr uint64_t kFlag = uint64_t{1} << 47;

// Also orders the values within a key. The key has to be compared first, because the builder
// refuses a list whose keys do not ascend after sorting.
bool ByKeyThenValue(const Entry& a, const Entry& b) {
  return a.key != b.key ? a.key < b.key : a.value < b.value;
}

std::unique_ptr<StaticDictionary> Build(const DictionaryBuilderInterface::Options& options,
                                        EntryList* list) {
  std::unique_ptr<DictionaryInterface> built =
      StaticDictionaryBuilder().Build(options, list->entries());
  // Passes ownership on under the derived type. The cast checks nothing at run time and holds only
  // because this builder makes a StaticDictionary; null stays null, which the refusal tests rely
  // on.
  return std::unique_ptr<StaticDictionary>(static_cast<StaticDictionary*>(built.release()));
}

Range RangeOf(const StaticDictionary& dictionary, uint64_t entry_id) {
  Range range;
  // The key id is the low half of the entry id. The cast drops the flag and the position, so all
  // entries of a key lead to the same range.
  EXPECT_TRUE(dictionary.GetRange(static_cast<uint32_t>(entry_id), &range));
  return range;
}

class StaticDictionaryBuilderTest : public ::testing::TestWithParam<bool> {
 protected:
  // The test parameter is true for the compacted layout.
  DictionaryBuilderInterface::Options Options() const { return StaticOptions(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Layouts, StaticDictionaryBuilderTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Compacted" : "Basic"; });

TEST_P(StaticDictionaryBuilderTest, GroupsSortedEntriesByKeyAndWritesTheirIds) {
  // The build reorders the list to a/y, a/z, b/x, and the indices used below refer to that order,
  // not to this one.
  EntryList list({{"b", "x", 1}, {"a", "y", 2}, {"a", "z", 3}});
  DictionaryBuilderInterface::Options options = Options();
  options.comparator = &ByKeyThenValue;
  ScopedLogCapture log;
  auto dictionary = Build(options, &list);
  ASSERT_NE(dictionary, nullptr);
  EXPECT_TRUE(log.Contains("totally 2 keys with 3 key-value pairs."));

  const std::vector<Entry>& entries = *list.entries();
  ASSERT_EQ(entries[0].key, "a");
  ASSERT_EQ(entries[1].value, "z");
  ASSERT_EQ(entries[2].key, "b");
  // The mask keeps the upper half, which is the flag and the position: 0 for the first value of a,
  // 1 for its second and 0 again for b. The lower half, the key id, must be equal within a key.
  EXPECT_EQ(entries[0].entry_id & ~0xffffffffull, kFlag);
  EXPECT_EQ(entries[1].entry_id & ~0xffffffffull, kFlag | (uint64_t{1} << 32));
  EXPECT_EQ(entries[0].entry_id & 0xffffffff, entries[1].entry_id & 0xffffffff);
  EXPECT_EQ(entries[2].entry_id & ~0xffffffffull, kFlag);
  // A range is a start and a count. In the basic layout the rows follow the sorted keys, so a has
  // rows 0 and 1 and b has row 2. For the compacted layout only the count is checked.
  if (!GetParam()) {
    EXPECT_EQ(RangeOf(*dictionary, entries[0].entry_id), (Range{0, 2}));
    EXPECT_EQ(RangeOf(*dictionary, entries[2].entry_id), (Range{2, 1}));
  }
  EXPECT_EQ(RangeOf(*dictionary, entries[0].entry_id).count, 2u);

  EXPECT_EQ(dictionary->GetNumEntries(), 3u);
  for (const Entry& entry : entries) {
    std::string key;
    std::string value;
    MemoryChunk payload;
    ASSERT_TRUE(dictionary->GetKeyById(entry.entry_id, &key));
    ASSERT_TRUE(dictionary->GetValueById(entry.entry_id, &value));
    ASSERT_TRUE(dictionary->GetPayloadById(entry.entry_id, &payload));
    EXPECT_EQ(key, entry.key.as_string());
    EXPECT_EQ(value, entry.value.as_string());
    EXPECT_EQ(payload.data()[0], entry.payload.data()[0]);
    std::string by_value_id;
    // The value id goes around the key and must lead to the same text as the entry id.
    ASSERT_TRUE(dictionary->GetValueById(entry.value_id, &by_value_id));
    EXPECT_EQ(by_value_id, value);
  }
  EXPECT_THAT(LookUp(*dictionary, 0, "a"),
              ElementsAre(Found{"a", "y", 2, "", entries[0].entry_id},
                          Found{"a", "z", 3, "", entries[1].entry_id}));
}

TEST_P(StaticDictionaryBuilderTest, KeepsTheInputOrderOfEqualKeysByDefault) {
  // The values of k are in neither rising nor falling order, and j stands between them. Sorting
  // must bring j to the front and still leave 3, 1, 2 as they came.
  EntryList list({{"k", "3", 0}, {"j", "0", 0}, {"k", "1", 0}, {"k", "2", 0}});
  auto dictionary = Build(Options(), &list);
  ASSERT_NE(dictionary, nullptr);
  std::vector<std::string> values;
  for (const Found& found : LookUp(*dictionary, 0, "k")) values.push_back(found.value);
  EXPECT_THAT(values, ElementsAre("3", "1", "2"));
}

TEST_P(StaticDictionaryBuilderTest, EntriesWithoutKeyComeLastWithAValueOnly) {
  EntryList list({{"", "lone", 9}, {"b", "x", 1}, {"a", "y", 2}});
  (*list.entries())[0].entry_id = 77;
  auto dictionary = Build(Options(), &list);
  ASSERT_NE(dictionary, nullptr);
  const Entry& lone = list.entries()->back();
  EXPECT_EQ(lone.value, "lone");
  // The 77 set before the build is still there: an entry without a key gets no entry id, and only
  // its value_id is filled in.
  EXPECT_EQ(lone.entry_id, 77u);
  std::string value;
  ASSERT_TRUE(dictionary->GetValueById(lone.value_id, &value));
  EXPECT_EQ(value, "lone");
  EXPECT_EQ(dictionary->GetNumEntries(), 3u);
  // An empty prefix finds the entries of a and b. The one without a key counts in GetNumEntries,
  // but no look-up by key reaches it.
  EXPECT_EQ(LookUp(*dictionary, 1, "").size(), 2u);
}

TEST_P(StaticDictionaryBuilderTest, EqualValuesShareOneValueIdAndFingerprint) {
  EntryList list({{"a", "same", 0}, {"b", "same", 0}, {"c", "other", 0}});
  auto dictionary = Build(Options(), &list);
  ASSERT_NE(dictionary, nullptr);
  const std::vector<Entry>& entries = *list.entries();
  EXPECT_EQ(entries[0].value_id, entries[1].value_id);
  EXPECT_NE(entries[0].value_id, entries[2].value_id);
  uint16_t first = 0;
  uint16_t second = 0;
  uint16_t other = 0;
  // A fingerprint belongs to the value and can be asked for by entry id, as here, or by value id,
  // as for the third entry.
  ASSERT_TRUE(dictionary->GetFingerprintById(entries[0].entry_id, &first));
  ASSERT_TRUE(dictionary->GetFingerprintById(entries[1].entry_id, &second));
  ASSERT_TRUE(dictionary->GetFingerprintById(entries[2].value_id, &other));
  EXPECT_EQ(first, second);
  EXPECT_NE(first, other);
}

TEST_P(StaticDictionaryBuilderTest, ValueDataIsCutToTheLongestWithoutTrailingZeros) {
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes, where a plain literal would end at the first one. Without
  // its trailing zeros the longest data is ab, so each record is 2 bytes wide: c gains one zero
  // byte and the empty data becomes two.
  EntryList list({{"a", "p", 0, "ab\0\0\0"s}, {"b", "q", 0, "c"}, {"c", "r", 0, ""}});
  auto dictionary = Build(Options(), &list);
  ASSERT_NE(dictionary, nullptr);
  std::vector<std::string> data;
  for (const Entry& entry : *list.entries()) {
    MemoryChunk chunk;
    ASSERT_TRUE(dictionary->GetValueDataById(entry.value_id, &chunk));
    data.push_back(testing::StringOf(chunk));
  }
  EXPECT_THAT(data, ElementsAre("ab", "c\0"s, "\0\0"s));
}

TEST_P(StaticDictionaryBuilderTest, RefusesEntriesThatCannotBeStored) {
  // The change is applied to the options or to the finished list just before the build. A lambda
  // without captures converts to this function pointer. The log must match in full and in order.
  struct Case {
    const char* name;
    std::vector<TestEntry> entries;
    void (*change)(DictionaryBuilderInterface::Options*, std::vector<Entry>*);
    std::vector<std::string> log;
  };
  // Payloads must share one size, so two bytes next to a one-byte payload are refused, as is a
  // missing one. The line logged for these two cases depends on the layout.
  const std::vector<Case> cases = {
      {"unsorted",
       {{"a", "x"}, {"b", "y"}},
       [](auto* options, auto*) {
         // Sorting by this comparator puts b before a; the check for ascending keys that follows
         // the sort then fails at a.
         options->comparator = [](const Entry& a, const Entry& b) { return b.key < a.key; };
       },
       {"The input entries should be sorted by using key string as the primary key. Error is a "
        "after b"}},
      {"value trie without dense ids",
       {{"a", "x", 0, "abcd"}},
       [](auto* options, auto*) { options->value_trie_options.trie_type = "DATrie"; },
       {"Failed to build the fingerprint table."}},
      {"long payload",
       {{"a", "x"}, {"b", "y"}},
       [](auto*, auto* entries) { (*entries)[1].payload = testing::ChunkOf("12"); },
       {GetParam() ? "Failed to build the key value table and index."
                   : "Failed to build the key value table."}},
      {"missing payload",
       {{"a", "x"}},
       [](auto*, auto* entries) { (*entries)[0].payload = MemoryChunk(); },
       {GetParam() ? "Failed to build the key value table and index."
                   : "Failed to build the key value table."}},
      {"no entries", {}, [](auto*, auto*) {}, {"There is no input entries."}},
      {"unknown key trie",
       {{"a", "x"}},
       [](auto* options, auto*) { options->key_trie_options.trie_type = "NoTrie"; },
       {"Invalid trie type name: NoTrie", "Invalid underlying trie type for keys: NoTrie"}},
      {"unknown value trie",
       {{"a", "x"}},
       [](auto* options, auto*) { options->value_trie_options.trie_type = ""; },
       {"Invalid trie type name: ", "Invalid underlying trie type for values: "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own list, since change and the build both write into the entries.
    EntryList list(c.entries);
    DictionaryBuilderInterface::Options options = Options();
    c.change(&options, list.entries());
    ScopedLogCapture log;
    EXPECT_EQ(Build(options, &list), nullptr);
    std::vector<std::string> messages = log.messages();
    // The line with the numbers of keys and pairs is no failure line, so it is removed and the
    // cases need not list it.
    std::erase_if(messages, [](const std::string& m) { return m.starts_with("totally"); });
    EXPECT_EQ(messages, c.log);
  }
}

TEST_P(StaticDictionaryBuilderTest, AKeyHoldsAtMost511Values) {
  std::vector<TestEntry> source;
  // This makes 512 values for k, one too many: the ceiling of log2(512 + 1) is 10, over the limit
  // of 9 bits. With 511 values it is log2(512) = 9, which passes.
  for (int i = 0; i < 512; ++i) source.push_back({"k", "v" + std::to_string(i)});
  source.push_back({"l", "w"});
  {
    EntryList list(source);
    ScopedLogCapture log;
    EXPECT_EQ(Build(Options(), &list), nullptr);
    EXPECT_THAT(log.messages(),
                ElementsAre("Check failed: options.build_value_only || Bits::Log2Ceiling(kv_size "
                            "+ 1) <= dictionary_utils::kNumValuesPerKeyBits. "));
  }
  // Drops v0, so v1 to v511 remain, at positions 0 to 510 in input order.
  source.erase(source.begin());
  EntryList list(source);
  auto dictionary = Build(Options(), &list);
  ASSERT_NE(dictionary, nullptr);
  const std::vector<Found> found = LookUp(*dictionary, 0, "k");
  ASSERT_EQ(found.size(), 511u);
  EXPECT_EQ(found.back().value, "v511");
  // The shift removes the key id. The flag remains as 32768, and with position 510 the result is
  // 33278.
  EXPECT_EQ(found.back().id >> 32, (kFlag >> 32) | 510);
  // The key that follows the full one must still have its own range, untouched by the large count
  // before it.
  EXPECT_EQ(LookUp(*dictionary, 0, "l").front().value, "w");
}

TEST(StaticDictionaryBuilderCompactTest, NeedsAKeyTrieWithDenseIds) {
  EntryList list({TestEntry{"a", "x"}});
  DictionaryBuilderInterface::Options options = StaticOptions(true);
  // Only the key trie is replaced; the type itself is known, but it is refused in combination with
  // the compacted layout.
  options.key_trie_options.trie_type = "DATrie";
  ScopedLogCapture log;
  EXPECT_EQ(StaticDictionaryBuilder().Build(options, list.entries()), nullptr);
  EXPECT_THAT(log.messages(),
              ElementsAre("Invalid underlying trie type for compacted dictionary."));
}

TEST(StaticDictionaryBuilderValueOnlyTest, BuildsNoKeysAndAnswersValueQueries) {
  for (bool compact : {false, true}) {
    EntryList list({{"a", "x"}, {"b", "y"}});
    DictionaryBuilderInterface::Options options = StaticOptions(compact);
    options.build_value_only = true;
    auto built = StaticDictionaryBuilder().Build(options, list.entries());
    ASSERT_NE(built, nullptr);
    const auto& dictionary = static_cast<const StaticDictionary&>(*built);
    EXPECT_EQ(dictionary.header().value_only, 1);
    // With no keys there is nothing to compact, so the header says 0 even in the round where the
    // option is set.
    EXPECT_EQ(dictionary.header().compacted, 0);
    EXPECT_EQ(dictionary.NewKeyIterator(0), nullptr);
    EXPECT_EQ(dictionary.NewBFSKeyIterator({}), nullptr);
    const Entry& entry = list.entries()->front();
    // No entry id is assigned without keys, so the field stays 0 while value_id is filled.
    EXPECT_EQ(entry.entry_id, 0u);
    std::string text;
    // The flag alone is the entry id of key id 0 at position 0, and even this lowest one is
    // refused.
    EXPECT_FALSE(dictionary.GetKeyById(kFlag, &text));
    EXPECT_FALSE(dictionary.GetValueById(kFlag, &text));
    ASSERT_TRUE(dictionary.GetValueById(entry.value_id, &text));
    EXPECT_EQ(text, "x");
    auto values = dictionary.NewValueIterator(1);
    ASSERT_NE(values, nullptr);
    ASSERT_TRUE(values->Extend("", 0));
    EXPECT_EQ(testing::Drain(values.get()).size(), 2u);
  }
}

TEST(StaticDictionaryBuilderTest, TakesItsOptionsIntoTheHeader) {
  EntryList list({TestEntry{"a", "x"}});
  DictionaryBuilderInterface::Options options = StaticOptions(false);
  options.token_category = 12;
  // With 3 and not 1 the test can tell that the number is carried through as it is, not reduced to
  // true or false.
  options.carried_flag = 3;
  options.read_only_flag = 0;
  auto built = StaticDictionaryBuilder().Build(options, list.entries());
  ASSERT_NE(built, nullptr);
  const auto& header = static_cast<const StaticDictionary&>(*built).header();
  EXPECT_EQ(header.key_trie_type, "MarisaTrie");
  EXPECT_EQ(header.num_entries, 1u);
  EXPECT_EQ(header.token_category, 12u);
  EXPECT_EQ(header.has_fingerprints, 1);
  EXPECT_EQ(header.carried_flag, 3);
  EXPECT_FALSE(built->IsReadOnly());
  EXPECT_EQ(built->GetTokenCategory(), 12u);
}

TEST(StaticDictionaryBuilderTest, IsFoundUnderTheDictionaryName) {
  EntryList list({TestEntry{"a", "x"}});
  auto built = BuildWithRegisteredBuilder("StaticDictionary", StaticOptions(false), list.entries());
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built->GetNumEntries(), 1u);
  // An assigned entry id cannot be 0, not even for key id 0 at position 0, because the flag bit is
  // set in it.
  EXPECT_NE(list.entries()->front().entry_id, 0u);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
