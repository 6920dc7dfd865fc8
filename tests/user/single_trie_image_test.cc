// The stored image of the single-trie mutable dictionary, assembled here piece by piece: what
// `Save` writes, what each file version loads, and the images that must be refused.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/log_sink.h"
#include "tests/user/single_trie_test_util.h"
#include "user/single_trie_mutable_dictionary.h"

namespace i18n_input::engine::hmm {
namespace {

// Builds the expected bytes of an image by hand and compares them with what the dictionary writes
// and accepts. The fixture makes a dictionary of three entries from parts it keeps pointers to, so
// a test can save each part alone, join the pieces with `Assemble`, and change one piece at a
// time. `LoadNew` then feeds such an image to a dictionary from the registry under a chosen major
// version. Versions 0 to 2 are given the plain six-word header, version 3 the length-prefixed
// metadata.
constexpr int32_t kPayloadSize = 6;
constexpr char kTrieName[] = "VariableValueLengthTrie";
constexpr char kRecordsName[] = "FixedPhraseTable";

std::string U32(uint32_t word) {
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &word, 4);
  return bytes;
}

// Rounds the length up to a multiple of 8 with zero bytes: 27 becomes 32, while 0 and 24 stay as
// they are.
std::string Padded(std::string bytes) {
  bytes.resize((bytes.size() + 7) / 8 * 8, '\0');
  return bytes;
}

template <typename Part>
std::string ImageOf(const Part& part) {
  MemoryChunk chunk;
  MemoryChunkStoragePersister writer(&chunk);
  if (!part.Save(&writer)) return "";
  return TextOf(chunk);
}

// The four pieces of an image, each as it stands before its padding.
struct Pieces {
  std::string metadata;
  std::string trie_name = kTrieName;
  std::string trie;
  std::string slots;
  std::string records_name = kRecordsName;
  std::string records;
};

std::string Assemble(const Pieces& pieces, bool legacy_header) {
  // A legacy header is 24 bytes, already a multiple of 8, and goes in without a length word or
  // padding. The other pieces are padded one by one, so the next starts at a multiple of 8; the
  // trie name of 23 bytes with its 4-byte length takes 32.
  std::string image =
      legacy_header ? pieces.metadata : Padded(U32(pieces.metadata.size()) + pieces.metadata);
  image += Padded(U32(pieces.trie_name.size()) + pieces.trie_name) + Padded(pieces.trie);
  image += Padded(pieces.slots);
  image += Padded(U32(pieces.records_name.size()) + pieces.records_name) + Padded(pieces.records);
  return image;
}

std::string LegacyHeader(uint32_t unused, uint32_t entries) {
  return U32(unused) + U32(kPayloadSize) + U32(0) + U32(0) + U32(1) + U32(entries);
}

std::vector<std::string> Contents(const DictionaryInterface& dictionary) {
  std::vector<std::string> contents;
  // Mode 1 with an empty text visits the entries of all keys. Their order is kept, so comparing
  // two results compares the order as well.
  for (const WalkedEntry& entry : WalkKeys(dictionary, 1, "")) {
    contents.push_back(entry.key + "/" + entry.value + "=" + entry.payload);
  }
  return contents;
}

class SingleTrieImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    proto::MutableDictionaryMetaData metadata;
    metadata.set_payload_size(kPayloadSize);
    metadata.set_value_record_size(0);
    metadata.set_key_record_extended(false);
    metadata.set_value_record_extended(true);
    metadata.set_token_category(4);
    // Node values take 6 bytes, a 4-byte range word and a 2-byte fingerprint; the records below
    // take 8 + 6 = 14, two node numbers and the payload.
    std::unique_ptr<TrieInterface> trie = NewEmptyTrie(kTrieName, 6);
    auto slots = std::make_unique<PTable>();
    slots->Init();
    auto records = std::make_unique<FixedPhraseTable>(8 + kPayloadSize);
    records->Init();
    // Taken before the moves below empty the owners; the pointers stay usable as long as
    // `dictionary_` holds the parts.
    trie_ = trie.get();
    slots_ = slots.get();
    records_ = records.get();
    dictionary_ = std::make_unique<SingleTrieMutableDictionary>(
        metadata, std::move(trie), std::move(slots), std::move(records));
    DictionaryInterface::EditorPtr editor = dictionary_->NewEditor();
    ASSERT_NE(editor, nullptr);
    // The entries cover strings in both roles ("ka", "va"), one that is only a value ("kb") and an
    // entry of "ka" with itself.
    for (const auto& [key, value, payload] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"ka", "va", "111111"}, {"va", "kb", "222222"}, {"ka", "ka", "333333"}}) {
      const MemoryChunk chunk = ChunkOf(payload);
      ASSERT_TRUE(editor->Insert(key, value, &chunk, nullptr));
    }
  }

  uint32_t NodeOf(const std::string& text) {
    uint32_t node = 0;
    EXPECT_TRUE(trie_->Lookup(text.data(), text.size(), &node)) << text;
    return node;
  }

  Pieces CurrentPieces() {
    Pieces pieces;
    pieces.metadata = dictionary_->metadata().SerializeAsString();
    pieces.trie = ImageOf(*trie_);
    pieces.slots = ImageOf(*slots_);
    pieces.records = ImageOf(*records_);
    return pieces;
  }

  // Loads into a fresh dictionary of the registry; null when refused.
  std::unique_ptr<DictionaryInterface> LoadNew(const std::string& image, uint32_t major) {
    std::unique_ptr<DictionaryInterface> loaded =
        DictionaryRegisterer::Create(SingleTrieMutableDictionary::kClassName);
    const DictionaryVersion version{0, major, 0};
    if (loaded == nullptr || loaded->LoadByVersion(ChunkOf(image), &version) != image.size()) {
      return nullptr;
    }
    return loaded;
  }

  TrieInterface* trie_ = nullptr;
  PTable* slots_ = nullptr;
  FixedPhraseTable* records_ = nullptr;
  std::unique_ptr<SingleTrieMutableDictionary> dictionary_;
};

TEST_F(SingleTrieImageTest, RecordsAndNodeValuesHoldTheLayout) {
  const uint32_t ka = NodeOf("ka");
  const uint32_t va = NodeOf("va");
  const uint32_t kb = NodeOf("kb");
  // One record per entry, in insertion order: key node, value node, payload.
  const std::string records = U32(3) + U32(14) + U32(ka) + U32(va) + "111111" + U32(va) + U32(kb) +
                              "222222" + U32(ka) + U32(ka) + "333333";
  // Two leading words give the count and the record size, then come three records of 14 bytes: 8 +
  // 42 = 50 bytes, padded to 56.
  EXPECT_EQ(ImageOf(*records_), Padded(records));

  // Each node's list holds the offsets of the records it takes part in; its value holds the
  // range word and, for a string that is some entry's value, its fingerprint.
  const std::vector<std::tuple<uint32_t, std::string, std::vector<uint32_t>, bool>> nodes = {
      {ka, "ka", {0, 28}, true}, {va, "va", {0, 14}, true}, {kb, "kb", {14}, true}};
  // Offsets are bytes into the records, so the three entries stand at 0, 14 and 28. The entry at
  // 28 has "ka" on both ends and is still listed once.
  for (const auto& [node, text, offsets, fingerprint] : nodes) {
    MemoryChunk value;
    ASSERT_TRUE(trie_->GetValue(node, 0, &value));
    ASSERT_EQ(value.size(), 6u);
    uint32_t word = 0;
    uint16_t stored_fingerprint = 0;
    std::memcpy(&word, value.data(), 4);
    std::memcpy(&stored_fingerprint, value.data() + 4, 2);
    // The low 9 bits hold the list length, the bits above them the first slot: 2562 = (5 << 9) + 2
    // means two offsets from slot 5 on. Nine bits end at 511.
    ASSERT_EQ(word & 0x1ff, offsets.size()) << text;
    for (uint32_t i = 0; i < offsets.size(); ++i) {
      uint32_t offset = 0;
      ASSERT_TRUE(slots_->GetValue(static_cast<int32_t>((word >> 9) + i), &offset));
      EXPECT_EQ(offset, offsets[i]) << text << " " << i;
    }
    EXPECT_EQ(stored_fingerprint, fingerprint ? Crc16(text) : 0) << text;
  }
}

TEST_F(SingleTrieImageTest, SaveWritesTheFourPieces) {
  const std::string image = Assemble(CurrentPieces(), /*legacy_header=*/false);
  EXPECT_EQ(SaveToString(*dictionary_), image);
  EXPECT_EQ(dictionary_->GetSerializedSize(), image.size());
  std::unique_ptr<DictionaryInterface> loaded = LoadNew(image, 3);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(Contents(*loaded), Contents(*dictionary_));
  EXPECT_EQ(loaded->GetTokenCategory(), 4u);
  EXPECT_EQ(loaded->Load(ChunkOf(image)), image.size());
}

TEST_F(SingleTrieImageTest, LegacyHeadersLoadAndAreSavedWithMetadata) {
  for (uint32_t major : {0u, 1u, 2u}) {
    for (uint32_t unused : {0u, 0xdeadbeefu}) {
      Pieces pieces = CurrentPieces();
      pieces.metadata = LegacyHeader(unused, 3);
      const std::string image = Assemble(pieces, /*legacy_header=*/true);
      std::unique_ptr<DictionaryInterface> loaded = LoadNew(image, major);
      ASSERT_NE(loaded, nullptr) << major;
      EXPECT_EQ(Contents(*loaded), Contents(*dictionary_));
      EXPECT_EQ(loaded->GetNumEntries(), 3u);
      // The fixture's category is 4, but the legacy header does not carry it, so the loaded
      // dictionary reports 0.
      EXPECT_EQ(loaded->GetTokenCategory(), 0u);
      const DictionaryVersion version{0, major, 0};
      // `GetSizeByVersion` answers for the format that was read, `GetSerializedSize` for the one
      // `Save` writes now, so each is held against its own image.
      EXPECT_EQ(loaded->GetSizeByVersion(&version), image.size());
      const std::string saved = SaveToString(*loaded);
      EXPECT_NE(saved, image);
      EXPECT_EQ(saved.size(), loaded->GetSerializedSize());
      std::unique_ptr<DictionaryInterface> again = LoadNew(saved, 3);
      ASSERT_NE(again, nullptr);
      EXPECT_EQ(Contents(*again), Contents(*dictionary_));
    }
  }
  ScopedLogCapture log;
  // Cut to 20 of its 24 bytes, the header lacks its last word, the entry count.
  EXPECT_EQ(LoadNew(LegacyHeader(0, 3).substr(0, 20), 2), nullptr);
  EXPECT_TRUE(log.Contains("Failed to load meta data for user dictionary."));
}

// The entry count is read as stored, not counted at load: a file that understates it must not
// make a removal wrap it around to four billion entries.
TEST_F(SingleTrieImageTest, AnUnderstatedEntryCountStaysAtZeroThroughRemovals) {
  Pieces pieces = CurrentPieces();
  pieces.metadata = LegacyHeader(0, /*entries=*/0);
  std::unique_ptr<DictionaryInterface> loaded =
      LoadNew(Assemble(pieces, /*legacy_header=*/true), 2);
  ASSERT_NE(loaded, nullptr);
  DictionaryInterface::EditorPtr editor = loaded->NewEditor();
  ASSERT_NE(editor, nullptr);
  // Three entries are stored under a count of 0. The removal takes the entry out but leaves the
  // count at 0, and the insert then makes it 1 although three entries are present again.
  ASSERT_TRUE(editor->RemoveValue("ka", "va"));
  EXPECT_EQ(loaded->GetNumEntries(), 0u);
  const MemoryChunk payload = ChunkOf("444444");
  ASSERT_TRUE(editor->Insert("kc", "vc", &payload, nullptr));
  EXPECT_EQ(loaded->GetNumEntries(), 1u);
}

TEST_F(SingleTrieImageTest, RefusedImagesLeaveTheDictionaryAsItWas) {
  ScopedLogCapture log;
  // A trie whose node values are 4 bytes long, as made for other metadata.
  std::unique_ptr<TrieInterface> short_nodes = NewEmptyTrie(kTrieName, 4);
  ASSERT_TRUE(short_nodes->NewEditor()->Insert("a", 1, ChunkOf("0000"), nullptr, nullptr));

  const Pieces good = CurrentPieces();
  std::vector<std::pair<std::string, Pieces>> bad;
  proto::MutableDictionaryMetaData wider = dictionary_->metadata();
  // A payload of 7 asks for records of 15 bytes, while the table holds records of 14.
  wider.set_payload_size(kPayloadSize + 1);
  bad.push_back({"payload size unlike the records", good});
  bad.back().second.metadata = wider.SerializeAsString();
  bad.push_back({"node values unlike the metadata", good});
  bad.back().second.trie = ImageOf(*short_nodes);
  bad.push_back({"unknown trie kind", good});
  // One letter is changed and the length kept, so the pieces after the name stay where they were
  // and only the name can cause the refusal.
  bad.back().second.trie_name = "VariableValueLengthTriX";
  bad.push_back({"unknown record table", good});
  bad.back().second.records_name = "FixedPhraseTablX";
  bad.push_back({"type name of 129 bytes", good});
  bad.back().second.trie_name = std::string(129, 'a');
  bad.push_back({"type name beyond ASCII", good});
  // The escape `\x80` ends before the `h`, which is no hex digit, so this is one byte above the
  // ASCII range in a name of unchanged length.
  bad.back().second.records_name = "Fixed\x80hraseTable";
  bad.push_back({"metadata that does not parse", good});
  // Each of these bytes has the continuation bit of a varint set, so the first field tag does not
  // end.
  bad.back().second.metadata = "\xff\xff\xff";

  SingleTrieMutableDictionary target;
  const std::string image = Assemble(good, false);
  ASSERT_EQ(target.Load(ChunkOf(image)), image.size());
  for (const auto& [what, pieces] : bad) {
    const std::string bad_image = Assemble(pieces, false);
    EXPECT_EQ(target.Load(ChunkOf(bad_image)), 0u) << what;
    EXPECT_EQ(Contents(target), Contents(*dictionary_)) << what;
    // Saving compares the parts byte for byte, which also catches a change that `Contents` does
    // not show, such as another token category.
    EXPECT_EQ(SaveToString(target), image) << what;
  }
  // Cuts off the last 8 bytes, a single byte, and everything but the first 8 bytes. The casts give
  // the braced list one element type.
  for (const uint64_t cut : {uint64_t{8}, uint64_t{1}, image.size() - 8}) {
    EXPECT_EQ(target.Load(ChunkOf(image.substr(0, image.size() - cut))), 0u) << cut;
  }
  EXPECT_EQ(SaveToString(target), image);
  EXPECT_TRUE(log.Contains("The parts of the mutable dictionary do not fit its meta data."));
}

}  // namespace
}  // namespace i18n_input::engine::hmm
