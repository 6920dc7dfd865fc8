/*
 * Tests MarisaImage, which answers lookups straight from the serialized bytes of a marisa trie, by
 * asking the marisa library the same questions. A test builds a library trie, streams it into a
 * string, maps that string and compares ids, keys, result order and lookup outcomes. The bytes
 * handed to Map stay alive for as long as the image is searched. Searches run through a
 * MarisaAgent that carries the query, the position and the results, so a test sets the query
 * first, then a resume position if it has one, then searches. Other tests fix small answers by
 * hand, or feed cut and altered bytes.
 */
#include "trie/marisa/marisa_image.h"

#include <gtest/gtest.h>
#include <marisa.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/storage/bit_vector_writer.h"

namespace i18n_input::engine::hmm {
namespace {

// The library's trie and its serialized bytes, kept side by side so that an answer read from the
// bytes can be checked against the trie that wrote them.
struct Built {
  std::string image;
  marisa::Trie trie;
};

// The library's image of `keys` (with weights for the weight order).
void Build(const std::vector<std::string>& keys, int flags, Built* out,
           const std::vector<float>* weights = nullptr) {
  marisa::Keyset keyset;
  for (size_t i = 0; i < keys.size(); ++i) {
    // The length is passed on its own because keys may hold zero bytes. Without weights each key
    // weighs 1, so a weight order then has nothing but ties to sort.
    keyset.push_back(keys[i].data(), keys[i].size(), weights ? (*weights)[i] : 1.0f);
  }
  out->trie.build(keyset, flags);
  std::ostringstream stream;
  stream << out->trie;
  out->image = stream.str();
}

// The same image with every run of words cut to 32-bit words, as a build with 32-bit words
// writes it: the bit vectors are written again from their bits and the packed integers from
// their bits.
std::string WithThirtyTwoBitWords(const std::string& image) {
  // The 16-byte header does not depend on the word size and is copied as it is. From here `pos`
  // walks the input, and each helper moves it past the section it consumed, so the helpers have to
  // run in the order in which the sections are stored.
  std::string out = image.substr(0, 16);
  uint64_t pos = 16;
  // For sections whose bytes are the same with either word size. MapStoredArray moves `pos` past
  // the length, the bytes and the padding, and that whole stretch is copied. The returned length
  // lets the caller see whether a tail is stored.
  auto copy_array = [&]() {
    const char* bytes;
    uint64_t length;
    const uint64_t start = pos;
    EXPECT_TRUE(MapStoredArray(image.data(), image.size(), &pos, &bytes, &length));
    out.append(image, start, pos - start);
    return length;
  };
  // Writes an array as an 8-byte length, the bytes and zeros up to a multiple of 8: 12 bytes give
  // 8 + 12 + 4 = 24. The outer modulo makes the padding 0, not 8, when the length is already a
  // multiple.
  auto append_array = [&](const std::string& bytes) {
    const uint64_t length = bytes.size();
    out.append(reinterpret_cast<const char*>(&length), 8);
    out.append(bytes);
    out.append((8 - bytes.size() % 8) % 8, '\0');
  };
  // Reads one bit vector, writes its bits again with 32-bit words and returns it, since the caller
  // needs the number of ones in the link flags.
  auto bit_vector = [&]() {
    BitVector v;
    const uint64_t taken = v.Map(image.data() + pos, image.size() - pos);
    EXPECT_GT(taken, 0u);
    std::vector<bool> bits(v.size());
    for (uint64_t i = 0; i < bits.size(); ++i) bits[i] = v.Get(i);
    // Ask for just those indexes that the source vector has, so that the rewritten vector offers
    // the same rank and select operations as the original.
    unsigned indexes = v.has_rank() ? unsigned{kBitVectorRank} : 0u;
    if (v.has_select0()) indexes |= kBitVectorSelect0;
    if (v.has_select1()) indexes |= kBitVectorSelect1;
    out += WriteBitVector(bits, indexes, 32);
    pos += taken;
    return v;
  };
  // Rewrites one trie level. It is a std::function because it calls itself: a further level is
  // stored in the middle of this one, between the last bit vector and the cache.
  std::function<void()> level = [&]() {
    bit_vector();
    bit_vector();
    const BitVector link = bit_vector();
    copy_array();  // bases
    const char* units;
    uint64_t units_length;
    EXPECT_TRUE(MapStoredArray(image.data(), image.size(), &pos, &units, &units_length));
    uint32_t width;
    uint64_t count;
    // The width and the count of the packed integers stand behind their words, the width at 0 and
    // the count at 8 of a 16-byte block. They are read ahead of time because the new word count
    // depends on them; the block itself is copied after the words.
    std::memcpy(&width, image.data() + pos, 4);
    std::memcpy(&count, image.data() + pos + 8, 8);
    // Rounds the bits up to whole 32-bit words. Three integers of 9 bits take 27 bits, so (27 +
    // 31) / 32 = 1 word, or 4 bytes, where a 64-bit word takes 8. With little-endian words the
    // leading bytes are the low bits, so a plain copy of the front is enough.
    std::string words((count * width + 31) / 32 * 4, '\0');
    std::memcpy(words.data(), units, std::min<uint64_t>(words.size(), units_length));
    append_array(words);
    out.append(image, pos, 16);
    pos += 16;
    const uint64_t tail = copy_array();
    bit_vector();
    // Links need somewhere to point. If this level has links but stores no tail, their text lies
    // in a further level, whose sections come next in the input.
    if (link.num_ones() != 0 && tail == 0) level();
    copy_array();  // cache
    out.append(image, pos, 8);
    pos += 8;
  };
  level();
  // If a section had been taken for another, the walk would stop short of the end or run past it.
  EXPECT_EQ(pos, image.size());
  return out;
}

// Makes 1 to `max_length` bytes out of `alphabet` neighbouring values that start at 'a' or at 0.
// An alphabet of 60 runs from 97 to 156, so it also yields bytes above 127, which are negative
// where char is signed.
std::string RandomKey(std::mt19937& random, int alphabet, int max_length, bool zero_bytes) {
  std::string key;
  for (int n = 1 + static_cast<int>(random() % max_length); n > 0; --n) {
    key.push_back(static_cast<char>((zero_bytes ? 0 : 'a') + random() % alphabet));
  }
  return key;
}

// Key sets with short keys over few letters, long shared tails, zero bytes, and nodes with many
// children.
std::vector<std::string> RandomKeys(uint32_t seed, int kind) {
  std::mt19937 random(seed);
  // A set, because keys must be distinct for the number of keys to match the trie's. It also hands
  // them back sorted.
  std::set<std::string> keys;
  const int count = 300 + static_cast<int>(random() % 700);
  std::vector<std::string> tails;
  // Drawn before the kind matters, so the number of keys and the tails depend on the seed alone.
  for (int i = 0; i < 20; ++i)
    tails.push_back(RandomKey(random, 26, 40, false) + "ing-tail-shared");
  // Counts distinct keys, not draws: a key drawn twice leaves the set as it was and the loop goes
  // on.
  while (static_cast<int>(keys.size()) < count) {
    switch (kind) {
      case 0:
        keys.insert(RandomKey(random, 4, 10, false));
        break;
      case 1:
        keys.insert(RandomKey(random, 3, 6, false) + tails[random() % tails.size()]);
        break;
      // The first part draws from 60 byte values, which gives the nodes near the root many
      // children.
      case 3:
        keys.insert(RandomKey(random, 60, 3, false) + RandomKey(random, 2, 4, false));
        break;
      // Kind 2 lands here: keys over the bytes 0, 1 and 2, which would be cut short if a key were
      // handled as a C string.
      default:
        keys.insert(RandomKey(random, 3, 12, true));
        break;
    }
  }
  return {keys.begin(), keys.end()};
}

std::vector<std::pair<std::string, uint32_t>> LibraryPredictive(const marisa::Trie& trie,
                                                                const std::string& prefix) {
  std::vector<std::pair<std::string, uint32_t>> found;
  marisa::Agent agent;
  agent.set_query(prefix.data(), prefix.size());
  while (trie.predictive_search(agent)) {
    // Copied out at once, since the agent's key changes with the next search call. The pairs keep
    // the order of the search, so comparing two such lists compares the order too.
    found.emplace_back(std::string(agent.key().ptr(), agent.key().length()),
                       static_cast<uint32_t>(agent.key().id()));
  }
  return found;
}

// The counterpart of LibraryPredictive with the same result type; each call moves the agent to its
// next key until the search returns false.
std::vector<std::pair<std::string, uint32_t>> OurPredictive(const MarisaImage& image,
                                                            const std::string& prefix) {
  std::vector<std::pair<std::string, uint32_t>> found;
  MarisaAgent agent;
  agent.set_query(prefix);
  while (image.resumable_predictive_search(&agent)) {
    found.emplace_back(std::string(agent.key()), agent.key_id());
  }
  return found;
}

// Checks first the stored keys in both directions, then random probes. A failing ASSERT returns
// from this helper only; the calling test goes on with its next image.
void ExpectAgreesWithLibrary(const MarisaImage& image, const Built& built,
                             const std::vector<std::string>& keys, uint32_t seed) {
  ASSERT_EQ(image.num_keys(), built.trie.num_keys());
  ASSERT_EQ(image.num_nodes(), built.trie.num_nodes());
  marisa::Agent library;
  MarisaAgent agent;
  for (const std::string& key : keys) {
    library.set_query(key.data(), key.size());
    ASSERT_TRUE(built.trie.lookup(library));
    const auto id = static_cast<uint32_t>(library.key().id());
    // No key has this id, so a Lookup that returns true without writing the id fails the
    // comparison.
    uint32_t ours = ~0u;
    ASSERT_TRUE(image.Lookup(key, &ours)) << key;
    ASSERT_EQ(ours, id) << key;
    agent.set_query(key);
    ASSERT_EQ(image.resumable_lookup(&agent), MarisaImage::kKey);
    ASSERT_EQ(agent.key_id(), id);
    std::string back;
    ASSERT_TRUE(image.ReverseLookup(id, &back));
    ASSERT_EQ(back, key);
  }
  // Ids run from 0 to the number of keys less one, so this is the first id that must be refused.
  EXPECT_FALSE(image.ReverseLookup(static_cast<uint32_t>(keys.size()), nullptr));

  std::mt19937 random(seed);
  for (int i = 0; i < 300; ++i) {
    const std::string& key = keys[random() % keys.size()];
    // The + 1 lets the cut reach the whole key: a key of 3 bytes gives probes of 0 to 3 bytes.
    // Each third probe then gets a random byte, which mostly leads out of the trie.
    std::string probe = key.substr(0, random() % (key.size() + 1));
    if (i % 3 == 0) probe.push_back(static_cast<char>(random() % 256));
    library.set_query(probe.data(), probe.size());
    const bool is_key = built.trie.lookup(library);
    EXPECT_EQ(image.Lookup(probe, nullptr), is_key) << probe;
    const auto predicted = LibraryPredictive(built.trie, probe);
    EXPECT_EQ(OurPredictive(image, probe), predicted) << probe;
    agent.set_query(probe);
    // A stored key counts as kKey even if longer keys go on from it. Otherwise a single predicted
    // key makes the probe a prefix, and none makes it a miss.
    const uint32_t expected =
        is_key ? MarisaImage::kKey
               : (predicted.empty() ? MarisaImage::kNoMatch : MarisaImage::kPrefix);
    EXPECT_EQ(image.resumable_lookup(&agent), expected) << probe;
  }
  EXPECT_EQ(OurPredictive(image, ""), LibraryPredictive(built.trie, ""));
}

TEST(MarisaImageTest, AgreesWithTheLibraryOnRandomKeySets) {
  // The small numbers in the flags are the number of trie levels asked for, so the configurations
  // cover the default depth, one level and five. The cast avoids combining two different enum
  // types with an operator.
  const int configs[] = {MARISA_LABEL_ORDER, MARISA_WEIGHT_ORDER, MARISA_LABEL_ORDER | 1,
                         MARISA_WEIGHT_ORDER | 5 | MARISA_TINY_CACHE,
                         MARISA_LABEL_ORDER | static_cast<int>(MARISA_BINARY_TAIL)};
  uint32_t seed = 1;
  for (int kind = 0; kind < 3; ++kind) {
    for (int flags : configs) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << ", flags " << std::hex << flags);
      // Each of the 15 combinations gets a seed of its own, 2 to 16, so a failure can be repeated
      // from the traced kind and flags.
      const std::vector<std::string> keys = RandomKeys(++seed, kind);
      std::vector<float> weights;
      std::mt19937 random(seed);
      // Whole weights from 0 to 99 over at least 300 keys must produce ties, so the order among
      // equal weights is exercised as well.
      for (size_t i = 0; i < keys.size(); ++i)
        weights.push_back(static_cast<float>(random() % 100));
      Built built;
      Build(keys, flags, &built, &weights);
      // The same checks run on the library's own image and on the one with 32-bit words. `bytes`
      // lives for the whole pass, and so outlives the image mapped from it.
      for (const std::string& bytes : {built.image, WithThirtyTwoBitWords(built.image)}) {
        MarisaImage image;
        ASSERT_EQ(image.Map(bytes.data(), bytes.size()), bytes.size());
        ExpectAgreesWithLibrary(image, built, keys, seed);
      }
    }
  }
}

// A lattice search extends one node by many bytes in turn, resuming one agent at the node each
// time; the answers must be the library's for the whole texts, and a byte that the node's
// children turn away must be one that no key goes on with.
TEST(MarisaImageTest, ResumedLookupsFromOneNodeAgreeWithFreshOnes) {
  const int configs[] = {MARISA_LABEL_ORDER, MARISA_WEIGHT_ORDER | 3 | MARISA_TINY_CACHE,
                         MARISA_LABEL_ORDER | static_cast<int>(MARISA_BINARY_TAIL)};
  uint32_t seed = 100;
  for (int kind = 0; kind < 4; ++kind) {
    for (int flags : configs) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << ", flags " << std::hex << flags);
      const std::vector<std::string> keys = RandomKeys(++seed, kind);
      Built built;
      Build(keys, flags, &built);
      MarisaImage image;
      ASSERT_EQ(image.Map(built.image.data(), built.image.size()), built.image.size());
      std::mt19937 random(seed);
      MarisaAgent resumed;
      marisa::Agent library;
      for (int i = 0; i < 40; ++i) {
        const std::string& key = keys[random() % keys.size()];
        const std::string prefix = key.substr(0, random() % (key.size() + 1));
        resumed.set_query(prefix);
        if (image.resumable_lookup(&resumed) == MarisaImage::kNoMatch) continue;
        // The position is the node reached and the query bytes used up on the way to it. If the
        // prefix ends inside a link, `pos` is smaller than the prefix, because the node lies
        // before the link.
        const auto [node, pos] = resumed.search_position();
        for (int byte = 0; byte < 256; ++byte) {
          // With key "abcd" and prefix "ab", byte 'x' gives the texts "abx" and "abxd", and byte
          // 'c' gives "abc" and the key itself. The min matters when the prefix is the whole key:
          // substr throws on a start beyond the end.
          for (const std::string& rest :
               {std::string(1, static_cast<char>(byte)),
                std::string(1, static_cast<char>(byte)) +
                    key.substr(std::min(prefix.size() + 1, key.size()))}) {
            const std::string text = prefix + rest;
            resumed.set_query(text);
            // Set after the query, so that the lookup starts at the node and compares only the
            // bytes of `text` from `pos` on.
            resumed.resume_at(node, pos);
            library.set_query(text.data(), text.size());
            uint32_t expected = MarisaImage::kNoMatch;
            // Works out the right answer from the library: an exact hit first, then whether at
            // least one key starts with the text. One predictive result is enough to tell.
            if (built.trie.lookup(library)) {
              expected = MarisaImage::kKey;
            } else if (built.trie.predictive_search(library)) {
              expected = MarisaImage::kPrefix;
            }
            ASSERT_EQ(image.resumable_lookup(&resumed), expected) << text;
            if (expected == MarisaImage::kKey) {
              ASSERT_EQ(resumed.key_id(), library.key().id()) << text;
            }
            // MayContinue answers for one byte taken directly at a node. The comparison therefore
            // holds only if the prefix ended exactly at the node and a single byte was added.
            if (pos == prefix.size() && rest.size() == 1) {
              ASSERT_EQ(image.MayContinue(&resumed, node, static_cast<unsigned char>(byte)),
                        expected != MarisaImage::kNoMatch)
                  << text;
            }
          }
        }
      }
    }
  }
}

// An agent keeps the children of the nodes it passed and the place of the siblings its
// predictive search passed; none of it may serve another image with the same node ids.
TEST(MarisaImageTest, OneAgentSearchesTwoImagesInTurn) {
  // Two different key sets whose node ids both count up from 0, so a child record left over from
  // one image would look valid for the other.
  const std::vector<std::string> keys[] = {RandomKeys(7, 0), RandomKeys(8, 1)};
  Built built[2];
  MarisaImage images[2];
  for (int i = 0; i < 2; ++i) {
    Build(keys[i], MARISA_LABEL_ORDER, &built[i]);
    ASSERT_GT(images[i].Map(built[i].image.data(), built[i].image.size()), 0u);
  }
  std::mt19937 random(9);
  MarisaAgent agent;
  marisa::Agent library;
  for (int round = 0; round < 400; ++round) {
    const std::vector<std::string>& pool = keys[random() % 2];
    const std::string& key = pool[random() % pool.size()];
    // At least one byte long. The key comes from one pool only, so the other image often has to
    // answer with a miss or a shorter match.
    const std::string query = key.substr(0, 1 + random() % key.size());
    for (int i = 0; i < 2; ++i) {
      library.set_query(query.data(), query.size());
      uint32_t expected = MarisaImage::kNoMatch;
      if (built[i].trie.lookup(library)) {
        expected = MarisaImage::kKey;
      } else if (built[i].trie.predictive_search(library)) {
        expected = MarisaImage::kPrefix;
      }
      agent.set_query(query);
      ASSERT_EQ(images[i].resumable_lookup(&agent), expected) << i << " " << query;
      // In each eighth round, list keys as well as look up. Round 16 lists from the empty prefix
      // and so the whole trie, while round 8 lists from the first byte of the query.
      if (round % 8 == 0) {
        const std::string prefix = query.substr(0, round % 16 == 0 ? 0 : 1);
        std::vector<std::pair<std::string, uint32_t>> found;
        agent.set_query(prefix);
        while (images[i].resumable_predictive_search(&agent)) {
          found.emplace_back(std::string(agent.key()), agent.key_id());
        }
        ASSERT_EQ(found, LibraryPredictive(built[i].trie, prefix)) << i << " " << prefix;
      }
    }
  }
}

// An agent remembers where the children of the nodes it entered start, in fewer slots than a
// large trie has nodes; searches that enter the same nodes again, or others of the same slot,
// must still find the library's keys.
TEST(MarisaImageTest, OneAgentsRepeatedPredictiveSearchesAgreeWithTheLibrary) {
  std::mt19937 random(21);
  std::set<std::string> unique;
  while (unique.size() < 20000) unique.insert(RandomKey(random, 6, 9, false));
  const std::vector<std::string> keys(unique.begin(), unique.end());
  Built built;
  Build(keys, MARISA_LABEL_ORDER, &built);
  MarisaImage image;
  ASSERT_EQ(image.Map(built.image.data(), built.image.size()), built.image.size());
  // Checks the premise of the test: with more than 12288 nodes, many nodes have to share a slot.
  // With a smaller trie the searches below could pass without meeting a shared slot.
  ASSERT_GT(image.num_nodes(), 3 * 4096u);
  MarisaAgent agent;
  for (int round = 0; round < 300; ++round) {
    const std::string& key = keys[random() % keys.size()];
    // Cuts of 0 to 3 bytes keep the searches near the root, where they enter the same nodes over
    // and over.
    const std::string prefix = key.substr(0, random() % 4);
    std::vector<std::pair<std::string, uint32_t>> found;
    agent.set_query(prefix);
    while (image.resumable_predictive_search(&agent)) {
      found.emplace_back(std::string(agent.key()), agent.key_id());
    }
    ASSERT_EQ(found, LibraryPredictive(built.trie, prefix)) << round << " " << prefix;
  }
}

TEST(MarisaImageTest, WalksEveryNodeToTheLibrarysKeys) {
  const std::vector<std::string> keys = RandomKeys(42, 1);
  Built built;
  Build(keys, MARISA_WEIGHT_ORDER, &built);
  MarisaImage image;
  ASSERT_GT(image.Map(built.image.data(), built.image.size()), 0u);
  std::map<uint32_t, std::string> found;
  // Node 0 is the root. Nodes wait on the stack until their children are listed, so the walk goes
  // depth first and needs no recursion.
  std::vector<uint32_t> stack = {0};
  MarisaAgent children, key;
  uint64_t visited = 0;
  while (!stack.empty()) {
    const uint32_t node = stack.back();
    stack.pop_back();
    ++visited;
    key.set_query(node);
    if (image.node_key_id(&key)) {
      // Taken before node_key runs on the same agent, so that the id is the one node_key_id found.
      const uint32_t id = key.key_id();
      ASSERT_TRUE(image.node_key(&key));
      found[id] = std::string(key.key());
    }
    children.set_query(node);
    while (image.next_child(&children)) stack.push_back(children.search_position().first);
  }
  // Together these two checks show that the walk counted as many nodes as the trie has, and that
  // no two keys shared an id: a repeated id would overwrite its entry in the map.
  EXPECT_EQ(visited, image.num_nodes());
  ASSERT_EQ(found.size(), keys.size());
  marisa::Agent library;
  for (const auto& [id, text] : found) {
    library.set_query(id);
    built.trie.reverse_lookup(library);
    EXPECT_EQ(text, std::string(library.key().ptr(), library.key().length()));
  }
}

TEST(MarisaImageTest, LookupTellsKeysPrefixesAndMisses) {
  Built built;
  Build({"ab", "abc"}, MARISA_LABEL_ORDER, &built);
  MarisaImage image;
  ASSERT_GT(image.Map(built.image.data(), built.image.size()), 0u);
  MarisaAgent agent;
  // The empty query is a prefix here because keys exist but "" is not one of them. "abx" shows
  // that passing through the key "ab" does not turn a miss into a match.
  const struct {
    const char* query;
    uint32_t result;
  } cases[] = {{"a", MarisaImage::kPrefix},    {"ab", MarisaImage::kKey},
               {"abx", MarisaImage::kNoMatch}, {"abc", MarisaImage::kKey},
               {"", MarisaImage::kPrefix},     {"b", MarisaImage::kNoMatch}};
  for (const auto& c : cases) {
    agent.set_query(c.query);
    EXPECT_EQ(image.resumable_lookup(&agent), c.result) << c.query;
  }
  // A longer query resumed where "a" stopped.
  const std::string a = "a", ab = "ab";
  agent.set_query(a);
  EXPECT_EQ(image.resumable_lookup(&agent), MarisaImage::kPrefix);
  const auto [node, pos] = agent.search_position();
  agent.set_query(ab);
  agent.resume_at(node, pos);
  EXPECT_EQ(image.resumable_lookup(&agent), MarisaImage::kKey);
  uint32_t id;
  ASSERT_TRUE(image.Lookup("ab", &id));
  EXPECT_EQ(agent.key_id(), id);
  EXPECT_EQ(agent.key(), "ab");
}

TEST(MarisaImageTest, AQueryEndingInsideALinkIsAPrefix) {
  Built built;
  // With one key, the root has a single child, and the whole word is the label of the way to it.
  // "hel" therefore ends between two nodes and "help" leaves the label at its fourth byte.
  Build({"hello"}, MARISA_LABEL_ORDER, &built);
  MarisaImage image;
  ASSERT_GT(image.Map(built.image.data(), built.image.size()), 0u);
  MarisaAgent agent;
  agent.set_query("hel");
  EXPECT_EQ(image.resumable_lookup(&agent), MarisaImage::kPrefix);
  agent.set_query("help");
  EXPECT_EQ(image.resumable_lookup(&agent), MarisaImage::kNoMatch);
  // The root's one child is entered through the whole link.
  agent.set_query(uint32_t{0});
  ASSERT_TRUE(image.next_child(&agent));
  EXPECT_EQ(agent.key(), "hello");
  // Asked twice because the end must hold: a further call must not start the children over.
  EXPECT_FALSE(image.next_child(&agent));
  EXPECT_FALSE(image.next_child(&agent));
  // Resuming a predictive search inside the link gives the whole key.
  agent.set_query("he");
  agent.resume_at(0, 0);
  ASSERT_TRUE(image.resumable_predictive_search(&agent));
  EXPECT_EQ(agent.key(), "hello");
  EXPECT_FALSE(image.resumable_predictive_search(&agent));
}

TEST(MarisaImageTest, NodeKeysAndChildren) {
  Built built;
  // "b" is both a key and an inner node. The root has three children of one byte, and below "b" a
  // link carries the remaining "cdxyz".
  Build({"a", "b", "c", "bcdxyz"}, MARISA_LABEL_ORDER, &built);
  MarisaImage image;
  ASSERT_GT(image.Map(built.image.data(), built.image.size()), 0u);
  MarisaAgent agent;
  agent.set_query(uint32_t{0});
  std::vector<std::string> labels;
  std::vector<uint32_t> nodes;
  while (image.next_child(&agent)) {
    labels.emplace_back(agent.key());
    nodes.push_back(agent.search_position().first);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"a", "b", "c"}));
  ASSERT_EQ(nodes.size(), 3u);
  agent.set_query(nodes[1]);
  ASSERT_TRUE(image.next_child(&agent));
  const uint32_t leaf = agent.search_position().first;
  EXPECT_EQ(agent.key(), "cdxyz");

  MarisaAgent keys;
  // The root is reached over no label, so both modes give an empty text for it, and that still
  // counts as success.
  for (uint32_t mode : {MarisaAgent::kNodeLabel, MarisaAgent::kFullKey}) {
    keys.set_node_key_mode(mode);
    keys.set_query(uint32_t{0});
    ASSERT_TRUE(image.node_key(&keys));
    EXPECT_EQ(keys.key(), "");
  }
  keys.set_node_key_mode(MarisaAgent::kNodeLabel);
  keys.set_query(leaf);
  ASSERT_TRUE(image.node_key(&keys));
  EXPECT_EQ(keys.key(), "cdxyz");
  keys.set_node_key_mode(MarisaAgent::kFullKey);
  // Only the mode changed; the query set above still names the leaf, so the text grows from its
  // own label to the path from the root.
  ASSERT_TRUE(image.node_key(&keys));
  EXPECT_EQ(keys.key(), "bcdxyz");
  keys.set_node_key_mode(7);
  EXPECT_FALSE(image.node_key(&keys));
  keys.set_query(uint32_t{0});
  EXPECT_FALSE(image.node_key_id(&keys));
  // Node ids end at num_nodes() - 1, so this is the first one out of range. node_key_id, node_key
  // and next_child must each refuse it.
  keys.set_query(static_cast<uint32_t>(image.num_nodes()));
  EXPECT_FALSE(image.node_key_id(&keys));
  keys.set_node_key_mode(MarisaAgent::kFullKey);
  EXPECT_FALSE(image.node_key(&keys));
  agent.set_query(static_cast<uint32_t>(image.num_nodes()));
  EXPECT_FALSE(image.next_child(&agent));
  agent.set_query(leaf);
  EXPECT_FALSE(image.next_child(&agent));
}

TEST(MarisaImageTest, EmptyTrieFindsNothing) {
  Built built;
  Build({}, 0, &built);
  MarisaImage image;
  // An image without keys still maps as a whole; 0 would mean a refusal. Unlike in a trie with
  // keys, even the empty query is then a miss and not a prefix.
  ASSERT_EQ(image.Map(built.image.data(), built.image.size()), built.image.size());
  EXPECT_EQ(image.num_keys(), 0u);
  MarisaAgent agent;
  agent.set_query("");
  EXPECT_EQ(image.resumable_lookup(&agent), MarisaImage::kNoMatch);
  EXPECT_FALSE(image.resumable_predictive_search(&agent));
  EXPECT_FALSE(image.Lookup("", nullptr));
  EXPECT_FALSE(image.ReverseLookup(0, nullptr));
}

// Cut or scrambled images are refused or answered within their bytes; every search ends.
TEST(MarisaImageTest, DamagedImagesStayInBounds) {
  const std::vector<std::string> keys = RandomKeys(5, 1);
  Built built;
  Build(keys, MARISA_LABEL_ORDER, &built);
  const std::string& good = built.image;
  MarisaImage image;
  // Tries each of the first 64 lengths, where the header and the first sections lie, then takes
  // growing steps: 2 from length 64 on, 101 at length 6400. This keeps a long image affordable.
  for (uint64_t cut = 0; cut < good.size(); cut += 1 + cut / 64) {
    // A copy of just the cut bytes, so that reading past them is caught.
    const std::vector<char> bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_EQ(image.Map(bytes.data(), bytes.size()), 0u) << cut;
  }
  std::mt19937 random(3);
  int mapped = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<char> bytes(good.begin(), good.end());
    for (int flips = 1 + static_cast<int>(random() % 8); flips > 0; --flips) {
      // The header is left alone, since otherwise many rounds would end at the header check and
      // test nothing further in.
      bytes[16 + random() % (bytes.size() - 16)] = static_cast<char>(random());
    }
    MarisaImage damaged;
    if (damaged.Map(bytes.data(), bytes.size()) == 0) continue;
    ++mapped;
    MarisaAgent agent;
    std::string text;
    // The answers are not compared, because a changed image may hold other keys. What counts is
    // that the calls return and read no byte outside `bytes`.
    for (int i = 0; i < 20; ++i) {
      const std::string& key = keys[random() % keys.size()];
      damaged.Lookup(key, nullptr);
      damaged.ReverseLookup(static_cast<uint32_t>(random() % (keys.size() + 2)), &text);
      const std::string query = key.substr(0, random() % (key.size() + 1));
      // The agent's child records and tables are made from the damaged image too.
      agent.set_query(key);
      damaged.resumable_lookup(&agent);
      // The + 2 reaches ids just past the end and keeps the divisor above 0 when the damaged image
      // claims to have no nodes.
      damaged.MayContinue(&agent, static_cast<uint32_t>(random() % (damaged.num_nodes() + 2)),
                          static_cast<unsigned char>(random()));
      agent.set_query(query);
      // Capped at 50 results, as damaged links could yield a very long list. The child walk below
      // has no cap, so next_child has to end on its own.
      for (int n = 0; n < 50 && damaged.resumable_predictive_search(&agent); ++n) {
      }
      agent.set_query(static_cast<uint32_t>(random() % (damaged.num_nodes() + 2)));
      damaged.node_key(&agent);
      while (damaged.next_child(&agent)) {
      }
    }
  }
  // Makes sure the searches above really ran: more than a third of the damaged images must get
  // past Map.
  EXPECT_GT(mapped, 100);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
