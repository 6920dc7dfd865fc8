// The double-array trie's image is a stored format, and where each node lands is part of it: for
// one sequence of edits the trie must save the same bytes and report the same key ids and moves,
// however it finds free units and bases. Each run below replays a fixed sequence of insertions,
// updates and removals, with reloads between them, and compares digests of the saved image (and
// of every answer on the way) at fixed steps with digests recorded from the trie when it found
// every free unit by walking its free list.
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/callback.h"
#include "gtest/gtest.h"
#include "tests/support/edit_replay.h"
#include "trie/da/da_trie.h"

namespace i18n_input::engine::hmm {
namespace {

using engine::testing::EditReplay;
using engine::testing::EditTrace;
using engine::testing::ExpectRecordedDigests;

// Writes every move of a key end into the trace.
class MoveTrace {
 public:
  explicit MoveTrace(EditTrace* trace)
      : trace_(trace), callback_(NewPermanentCallback(this, &MoveTrace::OnMoved)) {}
  Callback2<unsigned, unsigned>* callback() { return callback_.get(); }

 private:
  void OnMoved(unsigned old_id, unsigned new_id) {
    trace_->Add(old_id);
    trace_->Add(new_id);
  }

  EditTrace* trace_;
  std::unique_ptr<Callback2<unsigned, unsigned>> callback_;
};

// The keys a run draws from: `count` strings of `min_length` to `max_length` bytes of `letters`.
struct KeyPool {
  std::string letters;
  uint32_t count;
  uint32_t min_length;
  uint32_t max_length;
};

struct EditRun {
  const char* name;
  uint32_t seed;
  std::string alphabet;
  KeyPool pool;
  uint32_t inserts;  // of 100 edits; of the rest, one in ten is an update and the others removals
  int steps;
  std::vector<uint64_t> digests;  // one per `kCheckpoint` steps
};

constexpr int kCheckpoint = 1500;
constexpr int kReload = 5000;

// Replays the run and returns the digest of each checkpoint. Portable: only the engine's raw
// outputs are used, never a distribution.
std::vector<uint64_t> Replay(const EditRun& run) {
  std::mt19937 random(run.seed);
  auto pick = [&random](uint32_t n) { return static_cast<uint32_t>(random() % n); };
  std::vector<std::string> keys(run.pool.count);
  for (std::string& key : keys) {
    key.resize(run.pool.min_length + pick(run.pool.max_length - run.pool.min_length + 1));
    for (char& c : key) c = run.pool.letters[pick(static_cast<uint32_t>(run.pool.letters.size()))];
  }
  EditReplay<DATrie> replay({run.steps, kCheckpoint, kReload});
  EXPECT_TRUE(replay.structure().Initialize(reinterpret_cast<const uint8_t*>(run.alphabet.data()),
                                            run.alphabet.size(), '?'));
  EditTrace& trace = replay.trace();
  MoveTrace moves(&trace);
  return replay.Run([&](int step) {
    DATrie* trie = &replay.structure();
    const std::string& key = keys[pick(run.pool.count)];
    const uint32_t op = pick(100);
    bool ok = false;
    if (op < run.inserts) {
      uint32_t id = 0;
      ok = trie->Insert(key.data(), key.size(), static_cast<uint32_t>(step), &id, moves.callback());
      trace.Add(id);
    } else if (op % 10 == 0) {
      ok = trie->Update(key.data(), key.size(), static_cast<uint32_t>(step));
    } else {
      ok = trie->Remove(key.data(), key.size());
    }
    trace.Add(ok);
    return true;
  });
}

std::string Bytes(int first, int last) {
  std::string bytes;
  for (int b = first; b <= last; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

TEST(DATrieReplayTest, SavesTheRecordedImages) {
  const std::string latin = Bytes('a', 'z');
  // Lower-case words with a sprinkling of two- and three-byte characters, over every byte as a
  // user dictionary has it.
  const std::string words = latin + latin + latin + "\xc3\xa9\xe3\x81\x82";
  const EditRun runs[] = {
      {"three letters, deep and crowded",
       5,
       "abc",
       {"abc", 3000, 1, 10},
       65,
       30000,
       {0xebbd250a5cdb2843ull, 0xc98625dc8a7eba7cull, 0x6d35ccd3122f0a70ull,
        0x4b65c047d5b5407bull, 0xacf7f669b872f491ull, 0xd0e4ddeec288071eull,
        0xf995668927c6f9c8ull, 0xdd4032134e07bbc2ull, 0x57ae5e86584345afull,
        0xef5a91edf1ce79cdull, 0x1f3b07e3bab323f9ull, 0xf18fb5863787e1dfull,
        0x6eb0028e19a06fc9ull, 0xe9067ec6b70779d5ull, 0xa8bbe754a63cdd5eull,
        0xff80cdf384d9f090ull, 0x1e4d344c4bc815e0ull, 0xcb1830e859f0da6aull,
        0x5b8a44b491d6313aull, 0x313feddf225ae6c6ull}},
      {"words over every byte",
       9,
       Bytes(1, 255),
       {words, 20000, 2, 10},
       75,
       60000,
       {0x3ed3ff3cf5ce52b5ull, 0xd46415f10de98f38ull, 0x49bfe0f087ccdb82ull,
        0x60d8992722849ca5ull, 0x0d1f7ea0e3baa493ull, 0xe2c5d3d20c0635aaull,
        0x0e1e096a8860122full, 0x807a92e452f0b715ull, 0x149b3d9faca8c60aull,
        0xafbf18ea2aaa4dfeull, 0x21cdb3803aeac153ull, 0x5fe4292f7195a408ull,
        0x36704a8b3c34374cull, 0xb0db45bf68d27b2cull, 0x5f7b4164ba9d2c1aull,
        0xc8e5f9836a768c97ull, 0x6ffb255da4635006ull, 0x73e2a7095c2c2d46ull,
        0xb05e0505c3b6c988ull, 0x96dd65f19dbbfb1cull, 0x504de6a80538bb52ull,
        0x89a7c9317e095c5cull, 0xb2e5697017c8ccbeull, 0xa9e852b13a957861ull,
        0x5118ae96f2ac821full, 0xe6f8b5de8e005c03ull, 0xe6f0dfd6e5cc74a0ull,
        0xd9a01baafd53aad6ull, 0x1da74319ee6e03d5ull, 0x444ab00c6c07a388ull,
        0xe6e912aea943563full, 0xa9c0e7dc33e86fe0ull, 0x5ecfa8ddcd4bbec6ull,
        0x3094ae53471da1b0ull, 0xcc9107b956c15c3dull, 0xf85457b7c12f69faull,
        0xf080770c432ff32eull, 0xfe38cacd38de9218ull, 0x3f909591ed62ad6dull,
        0x82619cf4183a54c1ull}},
      {"wide nodes of random bytes",
       13,
       Bytes(1, 255),
       {Bytes(1, 255), 4000, 1, 3},
       60,
       30000,
       {0xf78a7b06392c0444ull, 0x916eda7b7d4573e7ull, 0x440cae1be7fc779aull,
        0x83d2653b59f58c25ull, 0x8c09b77831c97b07ull, 0x8b3d734f627ecbf9ull,
        0x284daa33f250653cull, 0x7d278ccece2ffbf5ull, 0x009b019a1c7896feull,
        0x1656dc5fe944589dull, 0xb9ea35c693cd9034ull, 0x04bec0bb7fb4e962ull,
        0xbfe69d5222bed208ull, 0xceb47d236429f6e3ull, 0xa8471b87a7671afaull,
        0x24fdf70aad859368ull, 0xda00664a345fa732ull, 0xa0b5e7941188e206ull,
        0x1e1f8dc289e7e29dull, 0x8b0291e6620409f5ull}},
  };
  for (const EditRun& run : runs) {
    SCOPED_TRACE(run.name);
    ExpectRecordedDigests(Replay(run), run.digests, kCheckpoint);
  }
}

}  // namespace
}  // namespace i18n_input::engine::hmm
