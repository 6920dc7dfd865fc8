// Both mutable dictionary builders, found through the builder registry by the class name of the
// dictionary they build, as the user dictionaries find them.
#include "user/mutable_dictionary_builder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/user/single_trie_test_util.h"
#include "user/mutable_dictionary.h"
#include "user/single_trie_mutable_dictionary.h"

namespace i18n_input::engine::hmm {
namespace {

using Entry = DictionaryBuilderInterface::Entry;
using Options = DictionaryBuilderInterface::Options;

// The options of a user dictionary's inner dictionary.
Options UserOptions() {
  Options options;
  // Both tries get the same configuration, so a test that wants a broken or different one changes
  // a single block afterwards.
  for (DictionaryBuilderInterface::TrieOptions* block :
       {&options.key_trie_options, &options.value_trie_options}) {
    block->trie_type = "VariableValueLengthTrie";
    block->inner_trie_type = "DATrie";
  }
  // Every payload in these tests has to be exactly this long: "000001" is accepted, while the five
  // bytes of "short" are refused.
  options.payload_size = 6;
  options.value_data_size = 0;
  options.value_fingerprints = true;
  options.token_category = 9;
  return options;
}

// The texts live in the fixture; entries only point at them.
struct EntryText {
  std::string key;
  std::string value;
  std::string payload;
};

std::vector<Entry> EntriesOf(const std::vector<EntryText>& texts) {
  std::vector<Entry> entries;
  // Iterate by reference: a copy would die at the end of each pass and leave the entry pointing at
  // freed text. For the same reason the caller's vector must outlive the entries and stay
  // unchanged while they are in use.
  for (const EntryText& text : texts) {
    Entry entry;
    entry.key = text.key;
    entry.value = text.value;
    entry.payload = ChunkOf(text.payload);
    entries.push_back(entry);
  }
  return entries;
}

// Shows the order in which a build left the caller's list, one "key/value" string per entry,
// repeated pairs included.
std::vector<std::string> KeysAndValues(const std::vector<Entry>& entries) {
  std::vector<std::string> pairs;
  for (const Entry& entry : entries) {
    pairs.push_back(std::string(entry.key.view()) + "/" + std::string(entry.value.view()));
  }
  return pairs;
}

// The parameter is the class name of the dictionary to build, so each TEST_P below states
// behaviour that both implementations must share.
class MutableDictionaryBuilderTest : public ::testing::TestWithParam<std::string> {
 protected:
  const std::string& dictionary_class() const { return GetParam(); }

  std::unique_ptr<MutableDictionaryInterface> Build(const Options& options,
                                                    std::vector<Entry>* entries) {
    std::unique_ptr<DictionaryInterface> built =
        BuildWithRegisteredBuilder(dictionary_class(), options, entries);
    // A failed build comes through as null, since dynamic_cast of a null pointer gives null; tests
    // can therefore compare the result with nullptr directly.
    return std::unique_ptr<MutableDictionaryInterface>(
        dynamic_cast<MutableDictionaryInterface*>(built.release()));
  }
};

TEST_P(MutableDictionaryBuilderTest, EmptyListGivesLoadedEmptyDictionaryThatReloads) {
  std::vector<Entry> entries;
  std::unique_ptr<MutableDictionaryInterface> dictionary = Build(UserOptions(), &entries);
  ASSERT_NE(dictionary, nullptr);
  EXPECT_EQ(dictionary->GetNumEntries(), 0u);
  EXPECT_EQ(dictionary->GetPayloadSize(), 6u);
  EXPECT_EQ(dictionary->GetTokenCategory(), 9u);
  // An editor is available right after the build, even with no entries. A dictionary fresh from
  // the registry gives none, as the last parameterised test shows.
  EXPECT_NE(dictionary->NewEditor(), nullptr);
  const std::string image = SaveToString(*dictionary);
  ASSERT_FALSE(image.empty());
  std::unique_ptr<DictionaryInterface> loaded = DictionaryRegisterer::Create(dictionary_class());
  ASSERT_NE(loaded, nullptr);
  // Load returns the number of bytes it consumed, which here must be the whole image.
  EXPECT_EQ(loaded->Load(ChunkOf(image)), image.size());
  EXPECT_EQ(loaded->GetTokenCategory(), 9u);
  // Saving the reloaded dictionary has to reproduce the image byte for byte.
  EXPECT_EQ(SaveToString(*loaded), image);
}

TEST_P(MutableDictionaryBuilderTest, InsertsInKeyThenValueOrder) {
  // Six texts but five distinct pairs: ab/z comes twice, with the same payload. The keys a and ab,
  // and the values x and xx, check that a prefix sorts before the longer string.
  const std::vector<EntryText> texts = {{"b", "y", "000001"},  {"ab", "z", "000002"},
                                        {"a", "z", "000003"},  {"a", "x", "000004"},
                                        {"ab", "z", "000002"}, {"a", "xx", "000005"}};
  std::vector<Entry> entries = EntriesOf(texts);
  std::unique_ptr<MutableDictionaryInterface> dictionary = Build(UserOptions(), &entries);
  ASSERT_NE(dictionary, nullptr);
  // The build sorts the caller's own vector and keeps the duplicate in it, so the list has six
  // pairs although the dictionary counts five.
  EXPECT_EQ(KeysAndValues(entries),
            (std::vector<std::string>{"a/x", "a/xx", "a/z", "ab/z", "ab/z", "b/y"}));
  // The repeated pair is one entry.
  EXPECT_EQ(dictionary->GetNumEntries(), 5u);
  std::vector<std::string> walked;
  for (const WalkedEntry& entry : WalkKeys(*dictionary, 1, "")) {
    walked.push_back(entry.key + "/" + entry.value + "=" + entry.payload);
  }
  // Payloads travel with their pairs through the sort: a/x was given fourth and still carries
  // 000004.
  EXPECT_EQ(walked, (std::vector<std::string>{"a/x=000004", "a/xx=000005", "a/z=000003",
                                              "ab/z=000002", "b/y=000001"}));
}

TEST_P(MutableDictionaryBuilderTest, RefusedEntryFailsTheBuildAndLeavesTheListSorted) {
  // The second payload has five bytes where the options ask for six.
  const std::vector<EntryText> texts = {{"b", "y", "000001"}, {"a", "x", "short"}};
  std::vector<Entry> entries = EntriesOf(texts);
  EXPECT_EQ(Build(UserOptions(), &entries), nullptr);
  // The list started as b/y, a/x, so the new order shows that sorting happens even when the build
  // fails.
  EXPECT_EQ(KeysAndValues(entries), (std::vector<std::string>{"a/x", "b/y"}));
  EXPECT_EQ(Build(UserOptions(), nullptr), nullptr);
}

TEST_P(MutableDictionaryBuilderTest, UnknownTrieKindGivesNothing) {
  Options options = UserOptions();
  // The value trie keeps its valid kind; one unknown name is enough to fail the build.
  options.key_trie_options.trie_type = "NoSuchTrie";
  std::vector<Entry> entries;
  EXPECT_EQ(Build(options, &entries), nullptr);
}

// Created by name alone, without options or a Load, the object has no storage behind it: it
// serialises to zero bytes and offers no editor.
TEST_P(MutableDictionaryBuilderTest, DictionaryRegistryGivesAnEmptyUnloadedDictionary) {
  std::unique_ptr<DictionaryInterface> dictionary =
      DictionaryRegisterer::Create(dictionary_class());
  ASSERT_NE(dictionary, nullptr);
  EXPECT_EQ(dictionary->GetSerializedSize(), 0u);
  EXPECT_EQ(dictionary->NewEditor(), nullptr);
}

// Another class can join the list if a builder is registered under its name and it implements
// MutableDictionaryInterface; otherwise Build gives null.
INSTANTIATE_TEST_SUITE_P(Classes, MutableDictionaryBuilderTest,
                         ::testing::Values(MutableDictionary::kClassName,
                                           SingleTrieMutableDictionary::kClassName));

// CreateByName is given the name of the dictionary to build, while CreateByNameOrAlias also
// accepts the builder's own class name. The casts check the concrete builder type, and ownership
// stays with the unique_ptr.
TEST(MutableDictionaryBuilderRegistryTest, BuildersAreFoundByEitherName) {
  std::unique_ptr<DictionaryBuilderInterface> builder =
      DictionaryBuilderRegisterer::CreateByName(MutableDictionary::kClassName);
  EXPECT_NE(dynamic_cast<MutableDictionaryBuilder*>(builder.get()), nullptr);
  builder = DictionaryBuilderRegisterer::CreateByNameOrAlias(MutableDictionaryBuilder::kClassName);
  EXPECT_NE(dynamic_cast<MutableDictionaryBuilder*>(builder.get()), nullptr);
  builder = DictionaryBuilderRegisterer::CreateByName(SingleTrieMutableDictionary::kClassName);
  EXPECT_NE(dynamic_cast<SingleTrieMutableDictionaryBuilder*>(builder.get()), nullptr);
  builder = DictionaryBuilderRegisterer::CreateByNameOrAlias(
      SingleTrieMutableDictionaryBuilder::kClassName);
  EXPECT_NE(dynamic_cast<SingleTrieMutableDictionaryBuilder*>(builder.get()), nullptr);
}

TEST(MutableDictionaryBuilderValueDataTest, OnlyTheTwoTrieDictionaryKeepsValueData) {
  Options options = UserOptions();
  options.value_data_size = 2;
  const std::vector<EntryText> texts = {{"k", "v", "000001"}};
  std::vector<Entry> entries = EntriesOf(texts);
  // EntriesOf leaves value data unset, so it is added by hand, with the two bytes that
  // value_data_size announces.
  entries[0].value_data = ChunkOf("vd");
  std::unique_ptr<DictionaryInterface> dictionary =
      BuildWithRegisteredBuilder(MutableDictionary::kClassName, options, &entries);
  ASSERT_NE(dictionary, nullptr);
  const std::vector<WalkedEntry> walked = WalkValues(*dictionary, 0, "v");
  ASSERT_EQ(walked.size(), 1u);
  MemoryChunk data;
  // Value data is fetched by entry id, which the walk over the value supplies.
  ASSERT_TRUE(dictionary->GetValueDataById(walked[0].id, &data));
  EXPECT_EQ(TextOf(data), "vd");
  // The same options and entries that the two-trie builder has just accepted are refused here.
  EXPECT_EQ(BuildWithRegisteredBuilder(SingleTrieMutableDictionary::kClassName, options, &entries),
            nullptr);
}

TEST(SingleTrieMutableDictionaryBuilderTest, ValuesWithoutFingerprintsStillTakeEntries) {
  Options options = UserOptions();
  options.value_fingerprints = false;
  // Each text is a key in one entry and a value in the other, so a walk by value must tell the two
  // roles apart.
  const std::vector<EntryText> texts = {{"k", "v", "000001"}, {"v", "k", "000002"}};
  std::vector<Entry> entries = EntriesOf(texts);
  std::unique_ptr<DictionaryInterface> dictionary =
      BuildWithRegisteredBuilder(SingleTrieMutableDictionary::kClassName, options, &entries);
  ASSERT_NE(dictionary, nullptr);
  EXPECT_EQ(dictionary->GetNumEntries(), 2u);
  DictionaryInterface::EditorPtr editor = dictionary->NewEditor();
  const MemoryChunk payload = ChunkOf("000003");
  EXPECT_TRUE(editor->Insert("w", "k", &payload, nullptr));
  // The value k now belongs to v/k from the build and w/k from the editor. The entry k/v has it as
  // its key and must not be counted.
  EXPECT_EQ(WalkValues(*dictionary, 0, "k").size(), 2u);
  uint16_t fingerprint = 0;
  // With fingerprints switched off in the options, the lookup reports failure even for a valid
  // entry id.
  EXPECT_FALSE(dictionary->GetFingerprintById(WalkValues(*dictionary, 0, "k")[0].id, &fingerprint));
}

}  // namespace
}  // namespace i18n_input::engine::hmm
