// The single-trie mutable dictionary against a plain model of its entries, through long random
// runs of every editing operation with saves and reloads in between. Keys and values come from
// one pool of strings, so most strings serve in both roles and some entries have the same key
// and value.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/user/single_trie_test_util.h"
#include "user/single_trie_mutable_dictionary.h"

namespace i18n_input::engine::hmm {
namespace {

using Lists = std::map<std::string, std::vector<std::string>>;

// What the dictionary should hold: the partners of every string in each role, in insertion
// order, and the payload of every pair.
class Model {
 public:
  explicit Model(int32_t payload_size) : payload_size_(payload_size) {}

  bool Has(const std::string& key, const std::string& value) const {
    return payloads_.count({key, value}) != 0;
  }
  size_t size() const { return payloads_.size(); }

  // The length of the string's list in the dictionary: its entries in both roles, an entry with
  // itself listed once.
  size_t ListLength(const std::string& text) const {
    // For a string `s` with the entries (s, s) and (s, t) this is 2 + 1 - 1 = 2. The entry with
    // itself stands in both model lists, so the subtraction does not go below zero.
    return Length(values_of_key_, text) + Length(keys_of_value_, text) - (Has(text, text) ? 1 : 0);
  }
  bool Fits(const std::string& key, const std::string& value) const {
    // An existing pair takes no new list place, so it fits even in a full list. A new one needs
    // both lists below 511, the most that a list can hold.
    return Has(key, value) || (ListLength(key) < 511 && ListLength(value) < 511);
  }

  void Write(const std::string& key, const std::string& value, const std::string* payload) {
    // A new pair starts with a zero payload, which stays when `payload` is null; for an existing
    // pair a null payload keeps the old one.
    if (!Has(key, value)) {
      values_of_key_[key].push_back(value);
      keys_of_value_[value].push_back(key);
      payloads_[{key, value}] = std::string(payload_size_, '\0');
    }
    if (payload != nullptr) payloads_[{key, value}] = *payload;
  }

  // The pair must be in the model: `Erase` looks the item up and erases what it finds, and erasing
  // `end()` is undefined.
  void Remove(const std::string& key, const std::string& value) {
    payloads_.erase({key, value});
    Erase(&values_of_key_, key, value);
    Erase(&keys_of_value_, value, key);
  }

  const Lists& values_of_key() const { return values_of_key_; }
  const Lists& keys_of_value() const { return keys_of_value_; }
  const std::string& payload(const std::string& key, const std::string& value) const {
    return payloads_.at({key, value});
  }

 private:
  static size_t Length(const Lists& lists, const std::string& text) {
    auto found = lists.find(text);
    return found == lists.end() ? 0 : found->second.size();
  }
  static void Erase(Lists* lists, const std::string& owner, const std::string& item) {
    std::vector<std::string>& list = (*lists)[owner];
    list.erase(std::find(list.begin(), list.end(), item));
    // A string without entries must leave the map, or `CheckWalk` would see it as a difference and
    // `PickPair` could draw from an empty list.
    if (list.empty()) lists->erase(owner);
  }

  int32_t payload_size_;
  Lists values_of_key_;
  Lists keys_of_value_;
  std::map<std::pair<std::string, std::string>, std::string> payloads_;
};

class SingleTrieModelTest : public ::testing::TestWithParam<MutableLayout> {
 protected:
  // The fixed seed makes a run repeatable. `layout_` is declared before `model_`, whose
  // constructor argument comes from it.
  SingleTrieModelTest() : layout_(GetParam()), model_(layout_.payload_size), random_(20240612) {
    dictionary_ = NewEmptySingleTrie(layout_);
    editor_ = dictionary_->NewEditor();
    // Only 2 + 4 + 8 = 14 strings of this form exist, so the 30 draws repeat some; repeated
    // strings are picked more often and gather longer lists.
    for (int i = 0; i < 30; ++i) strings_.push_back(RandomString(&random_, "ab", 3));
    for (int i = 0; i < 320; ++i) strings_.push_back(RandomString(&random_, "abcdefghij", 6));
  }

  const std::string& PickString() {
    return strings_[std::uniform_int_distribution<size_t>(0, strings_.size() - 1)(random_)];
  }

  // A pair that exists with the given odds in four, when there is one; now and then a string
  // paired with itself.
  std::pair<std::string, std::string> PickPair(int existing_in_four) {
    // Passing 1 draws an existing pair about one time in four, passing 3 about three times in
    // four. An empty model is ruled out first, since the draws below would take a remainder by
    // zero.
    if (model_.size() > 0 && static_cast<int>(random_() % 4) < existing_in_four) {
      // Draws the key evenly, then one of its values, so a pair under a key with few values comes
      // up more often than one under a key with many. The strings are returned as copies, because
      // `Step` may remove the pair from the model while still using them.
      const auto& [key, values] =
          *std::next(model_.values_of_key().begin(),
                     static_cast<long>(random_() % model_.values_of_key().size()));
      return {key, values[random_() % values.size()]};
    }
    const std::string& key = PickString();
    return {key, random_() % 16 == 0 ? key : PickString()};
  }

  void Reload() {
    // The editor works on the dictionary that is about to be destroyed, so it goes first, and a
    // new one is made on the reloaded dictionary.
    editor_.reset();
    ASSERT_NO_FATAL_FAILURE(ReloadThroughRegistry(&dictionary_));
    editor_ = dictionary_->NewEditor();
    ASSERT_NE(editor_, nullptr);
  }

  void Step() {
    // Of the ten numbers, 0 to 3 insert, 4 and 5 update, 6 to 8 remove and 9 tries refused edits.
    // Inserts draw mostly from the pool and the others mostly existing pairs, so the edits meet
    // both outcomes and the dictionary can grow.
    const uint32_t operation = random_() % 10;
    auto [key, value] = PickPair(operation < 4 ? 1 : 3);
    const bool exists = model_.Has(key, value);
    std::string payload = RandomBytes(&random_, layout_.payload_size);
    const MemoryChunk payload_chunk = ChunkOf(payload);
    const MemoryChunk no_data;
    const bool give_payload = random_() % 8 != 0;
    const MemoryChunk* p = give_payload ? &payload_chunk : nullptr;
    const std::string* mp = give_payload ? &payload : nullptr;
    switch (operation) {
      case 0:
      case 1:
      case 2:
      case 3: {
        // Asked before the call, as `Write` changes the list lengths. The value data is null or
        // empty at random; both count as none.
        const bool fits = model_.Fits(key, value);
        ASSERT_EQ(editor_->Insert(key, value, p, random_() % 2 ? &no_data : nullptr), fits)
            << key << " " << value;
        if (fits) model_.Write(key, value, mp);
        break;
      }
      case 4: {
        // Value data given to `Update` is not read.
        const MemoryChunk data = ChunkOf("data");
        ASSERT_EQ(editor_->Update(key, value, p, &data), exists);
        if (exists) model_.Write(key, value, mp);
        break;
      }
      case 5:
        ASSERT_EQ(editor_->UpdatePayload(key, value, &payload_chunk), exists);
        if (exists) model_.Write(key, value, &payload);
        break;
      case 6:
      case 7:
      case 8:
        ASSERT_EQ(editor_->RemoveValue(key, value), exists) << key << " " << value;
        if (exists) model_.Remove(key, value);
        break;
      default: {
        // Refused edits change nothing.
        const MemoryChunk wrong = ChunkOf(payload + "!");
        const MemoryChunk data = ChunkOf("d");
        EXPECT_FALSE(editor_->Insert(key, value, &wrong, nullptr));
        EXPECT_FALSE(editor_->UpdatePayload(key, value, &wrong));
        EXPECT_FALSE(editor_->Insert(key, value, p, &data));
        EXPECT_FALSE(editor_->UpdateValueData(value, &data));
        // The explicit length keeps the zero byte, at which a plain literal would end. It is
        // refused in the key as in the value.
        EXPECT_FALSE(editor_->Insert(std::string("a\0b", 3), value, p, nullptr));
        EXPECT_FALSE(editor_->Insert(key, std::string("\0", 1), p, nullptr));
        break;
      }
    }
  }

  // Every entry through one kind of iterator, checked against the model and through its id.
  void CheckWalk(bool keys) {
    const std::vector<WalkedEntry> walked =
        keys ? WalkKeys(*dictionary_, 1, "") : WalkValues(*dictionary_, 1, "");
    const Lists& lists = keys ? model_.values_of_key() : model_.keys_of_value();
    Lists seen;
    std::string previous;
    for (const WalkedEntry& entry : walked) {
      const std::string& node = keys ? entry.key : entry.value;
      const std::string& partner = keys ? entry.value : entry.key;
      // All entries of one node come together, in the order they were added.
      if (node != previous) {
        // A node seen before must not come back after another. `previous` starts empty and the
        // strings of the pool are not, so the first entry is checked too.
        ASSERT_EQ(seen.count(node), 0u) << node;
      }
      previous = node;
      // The index counts within the node and role: the third partner of a node has index 2.
      ASSERT_EQ(entry.index, seen[node].size());
      seen[node].push_back(partner);
      ASSERT_TRUE(model_.Has(entry.key, entry.value)) << entry.key << " " << entry.value;
      EXPECT_EQ(entry.payload, model_.payload(entry.key, entry.value));
      ASSERT_EQ(entry.count, lists.at(node).size()) << node;
      ASSERT_NO_FATAL_FAILURE(CheckId(entry, keys, lists.at(node).size()));
    }
    EXPECT_EQ(walked.size(), model_.size());
    EXPECT_EQ(seen, lists);
  }

  void CheckId(const WalkedEntry& entry, bool key_side, size_t count) {
    const uint64_t id = entry.id;
    // Bit 47 tells the side the id was taken from, the key side when set.
    EXPECT_EQ((id >> 47) & 1, key_side ? 1u : 0u);
    std::string text;
    ASSERT_TRUE(dictionary_->GetKeyById(id, &text));
    EXPECT_EQ(text, entry.key);
    ASSERT_TRUE(dictionary_->GetValueById(id, &text));
    EXPECT_EQ(text, entry.value);
    MemoryChunk chunk;
    ASSERT_TRUE(dictionary_->GetPayloadById(id, &chunk));
    EXPECT_EQ(TextOf(chunk), entry.payload);
    // None of the layouts gets value data by id, not even the one that names a size of 2 for it.
    EXPECT_FALSE(dictionary_->GetValueDataById(id, &chunk));
    uint16_t fingerprint = 0;
    ASSERT_EQ(dictionary_->GetFingerprintById(id, &fingerprint), layout_.value_fingerprints);
    if (layout_.value_fingerprints) {
      // The fingerprint is that of the value, also when the id comes from the key side.
      EXPECT_EQ(fingerprint, Crc16(entry.value)) << entry.key << " " << entry.value;
    }
    EXPECT_EQ(dictionary_->GetValueEntryCount(id), count);
    ASSERT_TRUE(dictionary_->FindPayload(entry.key, entry.value, &chunk));
    EXPECT_EQ(TextOf(chunk), entry.payload);
  }

  // Exact iterators of both roles on a few strings of the pool.
  void CheckExact() {
    for (int i = 0; i < 20; ++i) {
      // The string may have no entries in a role; the walk must then be empty, like the list
      // `in_role` gives.
      const std::string& text = PickString();
      std::vector<std::string> values;
      for (const WalkedEntry& entry : WalkKeys(*dictionary_, 0, text)) {
        ASSERT_EQ(entry.key, text);
        values.push_back(entry.value);
      }
      std::vector<std::string> keys;
      for (const WalkedEntry& entry : WalkValues(*dictionary_, 0, text)) {
        ASSERT_EQ(entry.value, text);
        keys.push_back(entry.key);
      }
      const auto in_role = [](const Lists& lists, const std::string& text) {
        auto found = lists.find(text);
        return found == lists.end() ? std::vector<std::string>() : found->second;
      };
      EXPECT_EQ(values, in_role(model_.values_of_key(), text)) << text;
      EXPECT_EQ(keys, in_role(model_.keys_of_value(), text)) << text;
    }
  }

  void CheckAll() {
    ASSERT_EQ(dictionary_->GetNumEntries(), model_.size());
    ASSERT_NO_FATAL_FAILURE(CheckWalk(true));
    ASSERT_NO_FATAL_FAILURE(CheckWalk(false));
    ASSERT_NO_FATAL_FAILURE(CheckExact());
  }

  MutableLayout layout_;
  Model model_;
  std::mt19937 random_;
  std::unique_ptr<SingleTrieMutableDictionary> dictionary_;
  // Declared after `dictionary_`, so it is destroyed before it.
  DictionaryInterface::EditorPtr editor_;
  std::vector<std::string> strings_;
};

TEST_P(SingleTrieModelTest, AgreesWithModelThroughEditsSavesAndReloads) {
  ASSERT_NE(editor_, nullptr);
  constexpr int kSteps = 8000;
  for (int step = 1; step <= kSteps; ++step) {
    ASSERT_NO_FATAL_FAILURE(Step()) << "step " << step;
    ASSERT_EQ(dictionary_->GetNumEntries(), model_.size()) << "step " << step;
    // Full checks run every 250 steps and reloads every 700, which makes 32 checks and 11 reloads.
    // At 3500 and 7000 both fall on one step, and the contents are checked on either side of the
    // reload.
    if (step % 250 == 0) {
      ASSERT_NO_FATAL_FAILURE(CheckAll()) << "step " << step;
    }
    if (step % 700 == 0) {
      ASSERT_NO_FATAL_FAILURE(Reload());
      ASSERT_NO_FATAL_FAILURE(CheckAll()) << "after reload at step " << step;
    }
  }
  // Guards against a run that stays nearly empty and so tests little.
  EXPECT_GT(model_.size(), 200u);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SingleTrieModelTest,
    ::testing::Values(MutableLayout{6, 0, false, true}, MutableLayout{0, 0, true, true},
                      MutableLayout{3, 0, true, false}, MutableLayout{6, 2, false, false}),
    [](const auto& info) {
      // Gives names such as P6D0V and P6D2. GoogleTest allows only letters, digits and underscores
      // here and wants each name once.
      const MutableLayout& l = info.param;
      return "P" + std::to_string(l.payload_size) + "D" + std::to_string(l.value_data_size) +
             (l.key_fingerprints ? "K" : "") + (l.value_fingerprints ? "V" : "");
    });

}  // namespace
}  // namespace i18n_input::engine::hmm
