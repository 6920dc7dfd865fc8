/*
 * Checks how type names turn into tries, builders and iterators, and how a trie is stored in a
 * larger file behind its type name. Fake tries stand in where a real one would hide the point: one
 * records the iterator kinds it is asked for, another has a name and an image of awkward lengths.
 * The container tests write with WriteTrieWithTypeName, compare the bytes, and then feed intact
 * and damaged copies to ReadTrieWithTypeName, which moves the caller's offset only on success.
 */
#include "trie/trie_factory.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/log_sink.h"
#include "gtest/gtest.h"
#include "storage/persister.h"
#include "tests/trie/trie_test_helpers.h"
#include "trie/trie_container.h"

namespace i18n_input::engine::hmm {
namespace {

using testing::BytesOf;
using testing::ChunkOf;

TEST(TrieFactoryTest, NamesAreComparedExactly) {
  ScopedLogCapture log;
  EXPECT_EQ(CreateTrie("datrie"), nullptr);
  EXPECT_FALSE(IsValidTrieType("DATrie "));
  // Comparing the whole list shows that each refused name is logged exactly once, with the
  // trailing space kept.
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"Invalid trie type name: datrie",
                                                      "Invalid trie type name: DATrie "}));
  log.Clear();
  for (const char* name :
       {"DATrie", "DartsCloneTrie", "MarisaTrie", "MultiValueTrie", "VariableValueLengthTrie"}) {
    EXPECT_TRUE(IsValidTrieType(name)) << name;
  }
  auto trie = CreateTrie("DATrie");
  ASSERT_NE(trie, nullptr);
  EXPECT_EQ(trie->GetTypeName(), "DATrie");
  EXPECT_EQ(trie->GetNumKeys(), 0u);
  // Neither the name checks nor the creation may log anything for valid names.
  EXPECT_TRUE(log.messages().empty());
}

TEST(TrieFactoryTest, BuildersByName) {
  ScopedLogCapture log;
  // This kind is a valid type name, yet no builder exists for it, so a name that passes
  // IsValidTrieType can still give a null builder.
  EXPECT_EQ(CreateTrieBuilder("DartsCloneTrie"), nullptr);
  EXPECT_EQ(log.messages(),
            std::vector<std::string>{"Does not support building darts-clone in client."});
  log.Clear();
  EXPECT_EQ(CreateTrieBuilder("NoSuchTrie"), nullptr);
  // An unknown name gives null without a message here, unlike CreateTrie, so a caller who wants it
  // logged must do so itself.
  EXPECT_TRUE(log.messages().empty());
  EXPECT_NE(CreateTrieBuilder("DATrie"), nullptr);
}

// Answers every question with "no", counting how often it was asked for an iterator.
class CountingTrie : public TrieInterface {
 public:
  std::string GetTypeName() const override { return "Counting"; }
  uint64_t Load(const MemoryChunk&) override { return 0; }
  bool Save(StoragePersisterInterface*) const override { return false; }
  uint64_t GetSerializedSize() const override { return 0; }
  uint64_t GetNumKeys() const override { return 0; }
  IteratorPtr NewIterator(uint32_t type) const override {
    asked.push_back(type);
    return nullptr;
  }
  bool GetKey(uint32_t, std::string*) const override { return false; }
  bool GetValue(uint32_t, uint64_t, MemoryChunk*) const override { return false; }
  bool Lookup(const char*, uint64_t, uint32_t*) const override { return false; }
  bool IsValidKey(const char*, uint64_t) const override { return false; }
  bool IsValidSearchKey(const char*, uint64_t) const override { return false; }
  EditorPtr NewEditor() override { return nullptr; }

  // Mutable because NewIterator is const and still has to record the request.
  mutable std::vector<uint32_t> asked;
};

TEST(TrieFactoryTest, NewTrieIteratorAsksOnlyForKnownKinds) {
  CountingTrie trie;
  // The return values say nothing here, as this trie answers null to each request; the recorded
  // kinds are what count. -1 and 3 must be dropped before the call, or -1 would arrive as
  // 4294967295.
  for (int32_t kind : {-1, 3, 0, 1, 2}) NewTrieIterator(&trie, kind);
  EXPECT_EQ(trie.asked, (std::vector<uint32_t>{0, 1, 2}));
  // With a real trie the iterator has to come back to the caller, which the fake one cannot show.
  auto real = testing::BuildTrie("DATrie", {{"a", 1}});
  EXPECT_NE(NewTrieIterator(real.get(), 1), nullptr);
}

// The container layout: the type name padded to 8, the image, zero bytes to 8.
TEST(TrieContainerTest, WritesTheTypeNameAndPadding) {
  auto trie = testing::BuildTrie("DATrie", {{"ab", 1}});
  ASSERT_NE(trie, nullptr);
  MemoryChunk stored;
  MemoryChunkStoragePersister writer(&stored);
  ASSERT_TRUE(WriteTrieWithTypeName(trie.get(), &writer));
  const std::string bytes = BytesOf(stored);
  const std::string image = testing::SavedBytes(*trie);
  // The name field takes 4 bytes of length and 6 of name, padded from 10 to 16.
  ASSERT_EQ(bytes.size(), 16 + image.size());
  EXPECT_EQ(bytes.substr(0, 16), std::string("\x06\0\0\0DATrie\0\0\0\0\0\0", 16));
  EXPECT_TRUE(bytes.substr(16) == image);
}

// A trie whose name takes 8 bytes and whose image is not a multiple of 8.
class OddTrie : public CountingTrie {
 public:
  std::string GetTypeName() const override { return "OddTrie8"; }
  bool Save(StoragePersisterInterface* writer) const override { return writer->Write("xyz", 3); }
  // Must agree with the three bytes that Save writes.
  uint64_t GetSerializedSize() const override { return 3; }
};

TEST(TrieContainerTest, PadsNameAndImageToEight) {
  OddTrie trie;
  MemoryChunk stored;
  MemoryChunkStoragePersister writer(&stored);
  ASSERT_TRUE(WriteTrieWithTypeName(&trie, &writer));
  // The name field grows from 12 to 16 bytes and the image from 3 to 8, which makes 24.
  EXPECT_EQ(BytesOf(stored), std::string("\x08\0\0\0OddTrie8\0\0\0\0xyz\0\0\0\0\0", 24));
  // Once the writer is closed its writes fail, and that failure has to reach the caller.
  writer.Close();
  EXPECT_FALSE(WriteTrieWithTypeName(&trie, &writer));
}

TEST(TrieContainerTest, ReadsBackAndRefusesDamage) {
  auto trie = testing::BuildTrie("DATrie", {{"ab", 1}, {"b", 2}});
  MemoryChunk stored;
  MemoryChunkStoragePersister writer(&stored);
  // Eight bytes before and after the trie make sure that reading starts at the offset and stops at
  // the end of the trie, not at the end of the chunk.
  ASSERT_TRUE(writer.Write("12345678", 8));
  ASSERT_TRUE(WriteTrieWithTypeName(trie.get(), &writer));
  ASSERT_TRUE(writer.Write("tail....", 8));
  const std::string good = BytesOf(stored);

  uint64_t offset = 8;
  auto read = ReadTrieWithTypeName(ChunkOf(good), 8, &offset);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(offset, good.size() - 8);
  uint32_t id;
  EXPECT_TRUE(read->Lookup("ab", 2, &id));

  // Builds a name field with a correct length and padding for any name, so that a case fails for
  // the name itself. "NoTrie" gives 4 + 6 = 10, padded to 16.
  auto name_of = [](const std::string& name) {
    std::string field(4, '\0');
    const auto length = static_cast<uint32_t>(name.size());
    std::memcpy(field.data(), &length, 4);
    field += name;
    field.resize((field.size() + 7) / 8 * 8, '\0');
    return field;
  };
  // Skips the 8 leading bytes and the 16-byte name field, and leaves out the 8-byte tail, hence 24
  // and 32.
  const std::string image = good.substr(24, good.size() - 32);
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The first case drops the 8-byte tail and one byte of the image. The last one announces 6 name
  // bytes while only 4 follow.
  const std::vector<Case> cases = {
      {"image cut short", good.substr(0, good.size() - 9)},
      {"unknown kind", "12345678" + name_of("NoTrie") + image},
      {"name of 129 bytes", "12345678" + name_of(std::string(129, 'D')) + image},
      {"name with a byte above 0x7f", "12345678" + name_of("DATri\xe9") + image},
      {"name past the end", "12345678" + std::string("\x06\0\0\0DATr", 8)},
  };
  ScopedLogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint64_t at = 8;
    EXPECT_EQ(ReadTrieWithTypeName(ChunkOf(c.bytes), 8, &at), nullptr);
    // After a failure the offset still points at the start of the trie.
    EXPECT_EQ(at, 8u);
  }
}

}  // namespace
}  // namespace i18n_input::engine::hmm
