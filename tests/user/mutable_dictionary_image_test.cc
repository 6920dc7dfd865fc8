// The stored image of the two-trie mutable dictionary: its pieces, the legacy header of old
// files, and the images that a load refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/log_sink.h"
#include "tests/user/mutable_dictionary_test_util.h"
#include "user/mutable_dictionary.h"

namespace i18n_input::engine::hmm {
namespace {

// Payload and value data sizes differ on purpose: key records come to 4 + 6 = 10 bytes and value
// records to 4, so a mix-up of the two tables shows. The category is nonzero so that the legacy
// test can see it drop to 0.
const MutableLayout kLayout{6, 4, true, true, "VariableValueLengthTrie", 5};

// Copies through memcpy because a position need not be aligned in memory. There is no range check:
// the caller must make sure that `pos + 4` lies within the string.
uint32_t U32At(const std::string& bytes, uint64_t pos) {
  uint32_t word = 0;
  std::memcpy(&word, bytes.data() + pos, 4);
  return word;
}

// Overwrites four bytes in place and never grows the string, so the string has to be long enough
// beforehand.
void PutU32(std::string* bytes, uint64_t pos, uint32_t word) {
  std::memcpy(bytes->data() + pos, &word, 4);
}

// Rounds up to the next multiple of 8 and leaves exact multiples alone: 27 gives 32, 24 stays 24,
// 0 stays 0.
uint64_t Padded(uint64_t n) { return (n + 7) / 8 * 8; }

// The prefix stores the length without padding, while the padding is counted from the start of the
// piece, prefix included. A 23-byte name thus takes 4 + 23 = 27 bytes, padded to 32.
std::string LengthPrefixed(const std::string& bytes) {
  std::string piece(4, '\0');
  PutU32(&piece, 0, static_cast<uint32_t>(bytes.size()));
  piece += bytes;
  piece.resize(Padded(piece.size()), '\0');
  return piece;
}

// The image with its metadata piece replaced.
std::string WithMetadata(const std::string& image, const std::string& metadata_piece) {
  // The rest of the image starts after the old piece's prefix, bytes and padding. The replacement
  // must itself be a multiple of 8 long, or every later piece would lose its alignment.
  return metadata_piece + image.substr(Padded(4 + U32At(image, 0)));
}

// Six 32-bit words make 24 bytes, already a multiple of 8, so no padding follows. The value flag
// is written as 7 rather than 1 to make the loader accept any nonzero word as true. The header has
// no room for a token category.
std::string LegacyHeader(uint32_t first_word, const proto::MutableDictionaryMetaData& metadata) {
  std::string header(24, '\0');
  PutU32(&header, 0, first_word);
  PutU32(&header, 4, static_cast<uint32_t>(metadata.payload_size()));
  PutU32(&header, 8, static_cast<uint32_t>(metadata.value_record_size()));
  PutU32(&header, 12, metadata.key_record_extended() ? 1 : 0);
  PutU32(&header, 16, metadata.value_record_extended() ? 7 : 0);
  PutU32(&header, 20, static_cast<uint32_t>(metadata.legacy_word_5()));
  return header;
}

class MutableDictionaryImageTest : public ::testing::Test {
 protected:
  // Failures here are reported with EXPECT because the ASSERT macros return from the function,
  // which a constructor does not allow.
  MutableDictionaryImageTest() {
    std::unique_ptr<MutableDictionary> dictionary = NewEmptyMutableDictionary(kLayout);
    DictionaryInterface::EditorPtr editor = dictionary->NewEditor();
    // "ka" has two values and "va" has two keys, so both sides store a list longer than one as
    // well as lists of one.
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"ka", "va"}, {"ka", "vb"}, {"kb", "va"}, {"kc", "vc"}};
    // With one-digit indexes the texts have exactly the 6 and 4 bytes that the layout asks for.
    // "va" is inserted twice, with different value data each time.
    for (size_t i = 0; i < entries.size(); ++i) {
      const MemoryChunk payload = ChunkOf("paylo" + std::to_string(i));
      const MemoryChunk data = ChunkOf("dat" + std::to_string(i));
      EXPECT_TRUE(editor->Insert(entries[i].first, entries[i].second, &payload, &data));
    }
    // Taken after the insertions, so that the entry count in it belongs to the same content as the
    // image.
    metadata_ = dictionary->metadata();
    image_ = SaveToString(*dictionary);
  }

  // A loaded dictionary with one entry of its own, to see that refused loads keep it.
  std::unique_ptr<MutableDictionary> Target() {
    auto target = NewEmptyMutableDictionary(kLayout);
    const MemoryChunk payload = ChunkOf("keepme");
    EXPECT_TRUE(target->NewEditor()->Insert("own", "entry", &payload, nullptr));
    return target;
  }

  static void ExpectHoldsOwnEntry(const MutableDictionary& target) {
    MemoryChunk payload;
    EXPECT_EQ(target.GetNumEntries(), 1u);
    EXPECT_TRUE(target.FindPayload("own", "entry", &payload));
    EXPECT_EQ(TextOf(payload), "keepme");
  }

  static void ExpectSampleEntries(const MutableDictionary& dictionary) {
    MemoryChunk payload;
    EXPECT_EQ(dictionary.GetNumEntries(), 4u);
    // "kb"/"va" is the third insertion, index 2, hence "paylo2". The pair "kb"/"vb" is the
    // counterexample: both strings exist, but not together.
    ASSERT_TRUE(dictionary.FindPayload("kb", "va", &payload));
    EXPECT_EQ(TextOf(payload), "paylo2");
    EXPECT_FALSE(dictionary.FindPayload("kb", "vb", &payload));
  }

  proto::MutableDictionaryMetaData metadata_;
  std::string image_;
};

TEST_F(MutableDictionaryImageTest, PiecesFollowEachOtherAtMultiplesOfEight) {
  ASSERT_FALSE(image_.empty());
  // Metadata.
  const uint32_t length = U32At(image_, 0);
  proto::MutableDictionaryMetaData metadata;
  // Only the counted bytes are parsed. The zero padding has to stay out, since a zero byte is not
  // a valid protobuf field tag.
  ASSERT_TRUE(metadata.ParseFromString(image_.substr(4, length)));
  EXPECT_EQ(metadata.payload_size(), 6);
  EXPECT_EQ(metadata.value_record_size(), 4);
  EXPECT_TRUE(metadata.key_record_extended());
  EXPECT_TRUE(metadata.value_record_extended());
  EXPECT_EQ(metadata.legacy_word_5(), 4);
  EXPECT_EQ(metadata.token_category(), 5);
  // The key trie's type name.
  const uint64_t key_trie = Padded(4 + length);
  EXPECT_EQ(U32At(image_, key_trie), 23u);
  EXPECT_EQ(image_.substr(key_trie + 4, 23), "VariableValueLengthTrie");
  // The two slot tables, one after the other.
  uint64_t pos = image_.find(std::string("P-TABLE\0", 8));
  // The search skips over the trie data without decoding it. The marker is built with an explicit
  // length of 8 because its last byte is a NUL, which a plain C string would drop.
  ASSERT_NE(pos, std::string::npos);
  ASSERT_EQ(pos % 8, 0u);
  for (int table = 0; table < 2; ++table) {
    ASSERT_EQ(image_.substr(pos, 8), std::string("P-TABLE\0", 8)) << table;
    // A table is a 24-byte head, whose last word is the slot count, followed by 4-byte slots. Five
    // slots would take 24 + 20 = 44 bytes, so the next piece would begin 48 bytes on.
    pos += Padded(24 + uint64_t{4} * U32At(image_, pos + 20));
  }
  // The two record tables: key records (node id and payload), value records (node id).
  const uint32_t record_sizes[] = {10, 4};
  for (uint32_t record_size : record_sizes) {
    ASSERT_EQ(U32At(image_, pos), 16u);
    EXPECT_EQ(image_.substr(pos + 4, 16), "FixedPhraseTable");
    pos += Padded(4 + 16);
    EXPECT_EQ(U32At(image_, pos), 4u);  // four records, none removed
    EXPECT_EQ(U32At(image_, pos + 4), record_size);
    // Two words of head precede the records: 8 + 4 * 10 = 48 bytes for the key records and 8 + 4 *
    // 4 = 24 for the value records.
    pos += Padded(8 + uint64_t{4} * record_size);
  }
  // The value records are the last piece; nothing may trail them.
  EXPECT_EQ(pos, image_.size());

  auto loaded = NewEmptyMutableDictionary(kLayout);
  // A successful load returns the number of bytes it used, here the whole image, and a refused one
  // returns 0.
  ASSERT_EQ(loaded->Load(ChunkOf(image_)), image_.size());
  ExpectSampleEntries(*loaded);
  EXPECT_EQ(loaded->GetSerializedSize(), image_.size());
}

TEST_F(MutableDictionaryImageTest, LegacyHeaderLoadsWithCategoryZeroAndSavesAsMetadata) {
  // Two unrelated first words must give the same result, which shows that the loader pays no
  // attention to that word.
  for (uint32_t first_word : {0u, 0xdeadbeefu}) {
    const std::string legacy = WithMetadata(image_, LegacyHeader(first_word, metadata_));
    auto dictionary = NewEmptyMutableDictionary(kLayout);
    const DictionaryVersion version{0, 2, 0};
    ASSERT_EQ(dictionary->LoadByVersion(ChunkOf(legacy), &version), legacy.size());
    ExpectSampleEntries(*dictionary);
    EXPECT_EQ(dictionary->GetTokenCategory(), 0u);
    EXPECT_EQ(dictionary->GetPayloadSize(), 6u);
    // The size for the old version still counts the 24-byte header, although Save below writes the
    // newer form.
    EXPECT_EQ(dictionary->GetSizeByVersion(&version), legacy.size());
    // Saved with the metadata piece, category 0.
    const std::string saved = SaveToString(*dictionary);
    EXPECT_NE(saved, legacy);
    EXPECT_EQ(saved.size(), dictionary->GetSerializedSize());
    proto::MutableDictionaryMetaData expected = metadata_;
    expected.set_token_category(0);
    // Everything behind the metadata must come out byte for byte as in the original image; only
    // the category differs, because the legacy header could not carry it.
    EXPECT_EQ(saved, WithMetadata(image_, LengthPrefixed(expected.SerializeAsString())));
  }
  // A header cut short.
  ScopedLogCapture log;
  auto dictionary = Target();
  const DictionaryVersion version{0, 0, 0};
  // Twenty bytes are four short of the legacy header.
  EXPECT_EQ(dictionary->LoadByVersion(ChunkOf(image_.substr(0, 20)), &version), 0u);
  EXPECT_EQ(log.messages(),
            std::vector<std::string>{"Failed to load meta data for user dictionary."});
  ExpectHoldsOwnEntry(*dictionary);
}

TEST_F(MutableDictionaryImageTest, EveryCutImageIsRefused) {
  auto target = Target();
  // Starts with the empty image and stops one byte before the full one. The same target takes all
  // the attempts, so the single check after the loop covers every one of them.
  for (size_t length = 0; length < image_.size(); ++length) {
    ASSERT_EQ(target->Load(ChunkOf(image_.substr(0, length))), 0u) << length;
  }
  ExpectHoldsOwnEntry(*target);
}

TEST_F(MutableDictionaryImageTest, DamagedPiecesAreRefused) {
  const uint64_t key_trie_name = Padded(4 + U32At(image_, 0));
  // The last occurrence of the name belongs to the value records. Stepping back 4 bytes reaches
  // its length word, so both offsets point at a length with the text 4 bytes further on.
  const uint64_t value_records_name = image_.rfind("FixedPhraseTable") - 4;
  auto with_metadata = [&](auto change) {
    proto::MutableDictionaryMetaData metadata = metadata_;
    change(&metadata);
    return WithMetadata(image_, LengthPrefixed(metadata.SerializeAsString()));
  };
  struct Case {
    const char* name;
    std::string image;
  };
  std::vector<Case> cases;
  // Each edit works on its own copy of the image, so a case carries exactly one kind of damage.
  auto damaged = [&](const char* name, auto edit) {
    std::string image = image_;
    edit(&image);
    cases.push_back({name, image});
  };
  damaged("name byte above 0x7f", [&](std::string* i) { (*i)[key_trie_name + 4] |= 0x80; });
  damaged("name longer than 128", [&](std::string* i) { PutU32(i, key_trie_name, 129); });
  // Offset 22 is the last of the name's 23 letters, so the length stays right and only the lookup
  // of the name can fail. The record table case does the same with the last of 16 letters.
  damaged("unknown trie kind", [&](std::string* i) { (*i)[key_trie_name + 4 + 22] = 'X'; });
  damaged("unknown record table", [&](std::string* i) { (*i)[value_records_name + 4 + 15] = 'X'; });
  damaged("metadata past the end", [&](std::string* i) { PutU32(i, 0, 1u << 30); });
  // From here on the pieces are intact and only the metadata contradicts them: a payload size of 5
  // would mean 9-byte key records, but the table says 10.
  cases.push_back(
      {"payload size against records", with_metadata([](auto* m) { m->set_payload_size(5); })});
  cases.push_back({"key nodes without fingerprints",
                   with_metadata([](auto* m) { m->set_key_record_extended(false); })});
  cases.push_back({"value data size against nodes",
                   with_metadata([](auto* m) { m->set_value_record_size(8); })});
  cases.push_back(
      {"negative entry count", with_metadata([](auto* m) { m->set_legacy_word_5(-1); })});
  auto target = Target();
  ScopedLogCapture log;
  for (const Case& c : cases) {
    // EXPECT instead of ASSERT lets the remaining cases run, and the name tells which one was
    // accepted.
    EXPECT_EQ(target->Load(ChunkOf(c.image)), 0u) << c.name;
  }
  EXPECT_TRUE(log.Contains("Mutable dictionary parts disagree with its meta data."));
  ExpectHoldsOwnEntry(*target);
  // The unchanged image loads over the old content.
  ASSERT_EQ(target->Load(ChunkOf(image_)), image_.size());
  ExpectSampleEntries(*target);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
