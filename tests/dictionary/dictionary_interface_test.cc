/*
 * Checks what the dictionary interface brings along by itself: its default methods, the packing of
 * entry ids, the default builder options and building by name. A stub subclass fills in the
 * required methods with refusals and counts its loads, so a test can tell which defaults reach
 * Load. Captured log messages show that a refusal is also reported.
 */
#include "dictionary/dictionary_interface.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/log_sink.h"

namespace i18n_input::engine::hmm {
namespace {

using ::testing::ElementsAre;

// A dictionary that implements only what it must, so that the interface's defaults show.
class MinimalDictionary : public DictionaryInterface {
 public:
  // Returning the image size lets a test see that a result came through here, and the counter
  // shows how often.
  uint64_t Load(const MemoryChunk& image) override {
    ++loads;
    return image.size();
  }
  bool Save(StoragePersisterInterface*) const override { return false; }
  uint64_t GetSerializedSize() const override { return 0; }
  uint32_t GetNumEntries() const override { return 0; }
  uint32_t GetTokenCategory() const override { return 0; }
  bool IsReadOnly() const override { return true; }
  IteratorPtr NewKeyIterator(uint32_t) const override { return nullptr; }
  IteratorPtr NewValueIterator(uint32_t) const override { return nullptr; }
  BFSIteratorPtr NewBFSKeyIterator(const TrieInterface::BFSIteratorOptions&) const override {
    return nullptr;
  }
  bool GetKeyById(uint64_t, std::string*) const override { return false; }
  bool GetValueById(uint64_t, std::string*) const override { return false; }
  bool GetPayloadById(uint64_t, MemoryChunk*) const override { return false; }
  bool GetValueDataById(uint64_t, MemoryChunk*) const override { return false; }
  bool GetFingerprintById(uint64_t, uint16_t*) const override { return false; }
  EditorPtr NewEditor() override { return nullptr; }

  int loads = 0;
};

TEST(DictionaryInterfaceTest, DefaultsRefuseVersionsAndLoadPlainly) {
  MinimalDictionary dictionary;
  MemoryChunk image;
  ASSERT_TRUE(image.Resize(8));
  const DictionaryVersion version{0, 3, 1};
  ScopedLogCapture log;

  // Both version calls give 0 without falling back to a plain load: the counter stands at 1 after
  // all three calls, and that one load is LoadOrInitialize's.
  EXPECT_EQ(dictionary.LoadByVersion(image, &version), 0u);
  EXPECT_EQ(dictionary.GetSizeByVersion(&version), 0u);
  // The 8 is the size of the image handed on to Load; the second argument leaves no trace in the
  // result.
  EXPECT_EQ(dictionary.LoadOrInitialize(image, 7), 8u);
  EXPECT_EQ(dictionary.loads, 1);
  EXPECT_THAT(log.messages(),
              ElementsAre("Load by version is not supported by the dictionary.",
                          "Get size by version is not supported by the dictionary."));

  MemoryChunk payload;
  EXPECT_FALSE(dictionary.GetPropertyPayload(&payload));
  EXPECT_EQ(dictionary.NewBFSValueIterator({}), nullptr);
  EXPECT_EQ(dictionary.NewTraversableLexicon(), nullptr);
}

TEST(DictionaryInterfaceTest, EntryIdsCarryKeyPositionAndFlag) {
  using namespace dictionary_utils;
  // The key id fills the low 32 bits, the position starts at bit 32 and the flag is bit 47. With
  // 510 being 0x1fe, the id is 0x81fefffffffe.
  const uint64_t id = MakeEntryId(0xfffffffeu, 510);
  EXPECT_EQ(id, 0xfffffffeull | (uint64_t{510} << 32) | (uint64_t{1} << 47));
  EXPECT_TRUE(IsEntryId(id));
  EXPECT_EQ(IdLow32(id), 0xfffffffeu);
  EXPECT_EQ(EntryPosition(id), 510u);
  // Positions wrap into their 9 bits and never reach the flag.
  EXPECT_EQ(MakeEntryId(1, 512), MakeEntryId(1, 0));
  // All 41 bits of key id and position are set here, yet without bit 47 the number is not an entry
  // id.
  EXPECT_FALSE(IsEntryId(uint64_t{0xffffffff} | (uint64_t{511} << 32)));
}

TEST(DictionaryInterfaceTest, BuilderOptionsDefaultToTheWholeAlphabet) {
  const DictionaryBuilderInterface::TrieOptions options;
  // The alphabet runs from 1 to 255 and leaves out the zero byte.
  ASSERT_EQ(options.alphabet.size(), 255u);
  EXPECT_EQ(options.alphabet.front(), 1);
  EXPECT_EQ(options.alphabet.back(), 255);
}

TEST(DictionaryInterfaceTest, UnknownBuilderNameBuildsNothing) {
  std::vector<DictionaryBuilderInterface::Entry> entries(1);
  ScopedLogCapture log;
  // An unregistered name gives null, and the log names the builder that was asked for.
  EXPECT_EQ(BuildWithRegisteredBuilder("NoSuchDictionaryBuilder", {}, &entries), nullptr);
  EXPECT_TRUE(log.Contains("NoSuchDictionaryBuilder"));
}

}  // namespace
}  // namespace i18n_input::engine::hmm
