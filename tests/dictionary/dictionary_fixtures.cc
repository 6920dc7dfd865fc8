/*
 * Builds small dictionaries and tries from plain strings and reads them back as values that tests
 * can compare. Strings become memory chunks, pass through a builder and come out through an
 * iterator, whose position Read copies into one Found. Drain repeats this until the iterator is
 * done and so uses it up; LookUp puts a key search in front of it. The breadth-first check rests
 * on both, taking the depth-first result as the expected one.
 */
#include "tests/dictionary/dictionary_fixtures.h"

#include <cstring>
#include <utility>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "storage/persister.h"
#include "trie/trie_builder_interface.h"
#include "trie/trie_factory.h"

namespace i18n_input::engine::hmm::testing {

// The bytes are copied, so the view may end after the call. Empty input and a failed Resize both
// give an empty chunk without an error.
MemoryChunk ChunkOf(std::string_view bytes) {
  MemoryChunk chunk;
  if (!bytes.empty() && chunk.Resize(bytes.size())) {
    std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  }
  return chunk;
}

// The bytes keep the machine's own order: 258 becomes 02 01 00 00 on a little-endian machine.
std::string U32(uint32_t value) {
  std::string bytes(sizeof(value), '\0');
  std::memcpy(bytes.data(), &value, sizeof(value));
  return bytes;
}

std::string StringOf(const MemoryChunk& chunk) {
  // The size is passed along, so zero bytes inside the chunk survive.
  return chunk.size() == 0 ? std::string() : std::string(chunk.data(), chunk.size());
}

EntryList::EntryList(std::vector<TestEntry> source) : source_(std::move(source)) {
  // The loop reads the member because the parameter has been moved from. The list must outlive the
  // build that uses its entries.
  for (const TestEntry& entry : source_) {
    DictionaryBuilderInterface::Entry built;
    built.key = entry.key;
    built.value = entry.value;
    // The payload is one byte long even when it is 0, whereas empty value data becomes an empty
    // chunk.
    built.payload = ChunkOf(std::string(1, static_cast<char>(entry.payload)));
    built.value_data = ChunkOf(entry.value_data);
    entries_.push_back(std::move(built));
  }
}

DictionaryBuilderInterface::Options StaticOptions(bool compact) {
  DictionaryBuilderInterface::Options options;
  options.key_trie_options.trie_type = "MarisaTrie";
  options.value_trie_options.trie_type = "MarisaTrie";
  options.compact = compact;
  return options;
}

std::string SaveToString(const DictionaryInterface& dictionary) {
  MemoryChunk image;
  MemoryChunkStoragePersister writer(&image);
  // The image is read only after Close succeeds. A failure at either step gives an empty string,
  // which callers have to treat as no image.
  if (!dictionary.Save(&writer) || !writer.Close()) return "";
  return StringOf(image);
}

std::unique_ptr<TrieInterface> BuildTrie(const std::string& type,
                                         const std::vector<std::string>& keys,
                                         const std::vector<std::string>& values,
                                         std::vector<uint32_t>* ids) {
  std::vector<TrieBuilderInterface::Entry> entries;
  // Values are matched to keys by index, so there must be at least as many values as keys.
  for (size_t i = 0; i < keys.size(); ++i) {
    entries.push_back({keys[i], {ChunkOf(values[i])}, 0.0f, 0});
  }
  std::unique_ptr<TrieInterface> trie = CreateTrieBuilder(type)->Build({}, &entries);
  if (ids != nullptr) {
    // The ids are read after Build, which fills them in, and follow the order that the entries
    // have by then.
    ids->clear();
    for (const auto& entry : entries) ids->push_back(entry.key_id);
  }
  return trie;
}

// Ids print in hexadecimal, where bit 47 shows as a leading 8 of twelve digits; the stream is then
// set back to decimal.
std::ostream& operator<<(std::ostream& out, const Found& found) {
  return out << "{" << found.key << ", " << found.value << ", " << found.payload << ", "
             << found.value_data << ", " << std::hex << found.id << std::dec << "}";
}

namespace {

template <typename Iterator>
Found Read(Iterator* iterator) {
  Found found;
  iterator->GetKey(&found.key);
  iterator->GetValue(&found.value);
  MemoryChunk chunk;
  // The cast keeps a payload byte 0xff at 255. As a signed char it would become -1, the value that
  // stands for no payload.
  if (iterator->GetPayload(&chunk)) found.payload = static_cast<uint8_t>(chunk.data()[0]);
  MemoryChunk data;
  if (iterator->GetValueData(&data)) found.value_data = StringOf(data);
  iterator->GetId(&found.id);
  return found;
}

template <typename Iterator>
std::vector<Found> DrainAll(Iterator* iterator) {
  std::vector<Found> found;
  // Every iterator of these tests ends well within this many steps.
  for (int steps = 0; !iterator->Done() && steps < 100000; ++steps) {
    found.push_back(Read(iterator));
    iterator->Next();
  }
  return found;
}

}  // namespace

std::vector<Found> Drain(DictionaryInterface::Iterator* iterator) { return DrainAll(iterator); }
std::vector<Found> Drain(DictionaryInterface::BFSIterator* iterator) { return DrainAll(iterator); }

std::vector<Found> LookUp(const DictionaryInterface& dictionary, uint32_t type,
                          std::string_view text) {
  DictionaryInterface::IteratorPtr iterator = dictionary.NewKeyIterator(type);
  // A null iterator and a refused Extend look the same as no match, so tests can check absent keys
  // with an empty result.
  if (iterator == nullptr || !iterator->Extend(text.data(), text.size())) return {};
  return Drain(iterator.get());
}

void ExpectBreadthFirstFindsWhatDepthFirstFinds(const DictionaryInterface& dictionary,
                                                const std::string& word) {
  for (uint32_t type : {DictionaryInterface::kExactMatch, DictionaryInterface::kPrefixMatch}) {
    SCOPED_TRACE(type);
    auto bfs = dictionary.NewBFSKeyIterator({0, type});
    ASSERT_NE(bfs, nullptr);
    // Each edge starts from the level that the one before it reached, so they are added in order.
    // For "kana" they are 0 to 1 with "k", 1 to 2 with "a", 2 to 3 with "n" and 3 to 4 with "a";
    // only the first starts at the root.
    for (uint32_t level = 0; level < word.size(); ++level) {
      BFSExpandEdge edge;
      edge.source_level = level;
      edge.target_level = level + 1;
      edge.text = TextSpan(word.data() + level, 1);
      edge.input_count = 1;
      edge.start_at_root = level == 0;
      bfs->Expand(edge);
    }
    for (uint32_t level = 1; level <= word.size(); ++level) {
      const std::string prefix = word.substr(0, level);
      SCOPED_TRACE(prefix);
      std::vector<Found> breadth;
      // A level that cannot be entered counts as empty, which is right only if the depth-first
      // look-up of that prefix is empty too. Found also compares ids, so both walks must name the
      // same entries.
      if (bfs->MoveToLevel(static_cast<int32_t>(level))) breadth = Drain(bfs.get());
      EXPECT_THAT(breadth, ::testing::UnorderedElementsAreArray(LookUp(dictionary, type, prefix)));
    }
  }
}

}  // namespace i18n_input::engine::hmm::testing
