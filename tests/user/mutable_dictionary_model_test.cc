// The two-trie mutable dictionary against a plain model of its entries, through long random runs
// of every editing operation with saves and reloads in between.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/user/mutable_dictionary_test_util.h"
#include "user/mutable_dictionary.h"

namespace i18n_input::engine::hmm {
namespace {

// What the dictionary should hold: every list in insertion order, payloads per pair and value
// data per value string.
class Model {
 public:
  // The layout is needed for the sizes of the zero-filled defaults that a new entry starts with.
  explicit Model(const MutableLayout& layout) : layout_(layout) {}

  bool Has(const std::string& key, const std::string& value) const {
    return payloads_.count({key, value}) != 0;
  }
  // A value string exists only as long as at least one key is paired with it.
  bool HasValue(const std::string& value) const { return keys_of_value_.count(value) != 0; }
  size_t size() const { return payloads_.size(); }

  // Adds the pair or rewrites it, as both Insert and Update do. A null argument means "not given":
  // an existing entry keeps its old bytes and a new one keeps the zeros set here. Callers check
  // first whether the dictionary should accept the edit.
  void Write(const std::string& key, const std::string& value, const std::string* payload,
             const std::string* value_data) {
    if (!Has(key, value)) {
      values_of_key_[key].push_back(value);
      keys_of_value_[value].push_back(key);
      payloads_[{key, value}] = std::string(layout_.payload_size, '\0');
      // Value data is shared by all keys of a value. If "k1" already holds "v", adding "k2"/"v"
      // without value data must leave the bytes of "v" as they are.
      if (value_data_.count(value) == 0) {
        value_data_[value] = std::string(layout_.value_data_size, '\0');
      }
    }
    if (payload != nullptr) payloads_[{key, value}] = *payload;
    if (value_data != nullptr) value_data_[value] = *value_data;
  }

  // Overwrites the front and keeps the tail: "abcd" with "xy" becomes "xycd". The value must exist
  // and the data must not be longer than the stored bytes, otherwise the string would grow past
  // the layout's size.
  void WriteValueDataPrefix(const std::string& value, const std::string& data) {
    value_data_[value].replace(0, data.size(), data);
  }

  // The pair must exist, since Erase does not check whether it found the item.
  void Remove(const std::string& key, const std::string& value) {
    payloads_.erase({key, value});
    Erase(&values_of_key_, key, value);
    // Value data goes away with the last key of the value, so a later insertion starts from zeros
    // again. The result for the key list is ignored because no data is stored per key.
    if (Erase(&keys_of_value_, value, key)) value_data_.erase(value);
  }

  // Uses find rather than the index operator, so that asking about an unknown key does not create
  // an empty list that the comparison with the walks would trip over.
  size_t ListLength(const std::string& key) const {
    auto found = values_of_key_.find(key);
    return found == values_of_key_.end() ? 0 : found->second.size();
  }
  size_t ValueListLength(const std::string& value) const {
    auto found = keys_of_value_.find(value);
    return found == keys_of_value_.end() ? 0 : found->second.size();
  }

  const std::map<std::string, std::vector<std::string>>& values_of_key() const {
    return values_of_key_;
  }
  const std::map<std::string, std::vector<std::string>>& keys_of_value() const {
    return keys_of_value_;
  }
  // Throws when the pair is missing, so callers establish that it exists first.
  const std::string& payload(const std::string& key, const std::string& value) const {
    return payloads_.at({key, value});
  }
  const std::string& value_data(const std::string& value) const { return value_data_.at(value); }

 private:
  // Removes `item` from the list of `owner`; true when the list became empty and went away.
  static bool Erase(std::map<std::string, std::vector<std::string>>* lists,
                    const std::string& owner, const std::string& item) {
    std::vector<std::string>& list = (*lists)[owner];
    list.erase(std::find(list.begin(), list.end(), item));
    if (!list.empty()) return false;
    // An empty list must not stay in the map: HasValue and the final comparison in CheckWalk both
    // take a present owner to mean at least one entry.
    lists->erase(owner);
    return true;
  }

  MutableLayout layout_;
  std::map<std::string, std::vector<std::string>> values_of_key_;
  std::map<std::string, std::vector<std::string>> keys_of_value_;
  std::map<std::pair<std::string, std::string>, std::string> payloads_;
  std::map<std::string, std::string> value_data_;
};

// One entry as an iterator reports it.
struct Seen {
  std::string node_string;
  std::string partner;
  uint64_t id = 0;
  uint64_t index = 0;
  uint64_t count = 0;
};

// Applies each random edit to the dictionary and to the model, then compares the two through
// iterators, ids and lookups. The whole run is repeated for every layout in the parameter list.
class MutableDictionaryModelTest : public ::testing::TestWithParam<MutableLayout> {
 protected:
  // The fixed seed makes a failing step number reproducible.
  MutableDictionaryModelTest() : layout_(GetParam()), model_(layout_), random_(20240611) {
    dictionary_ = NewEmptyMutableDictionary(layout_);
    editor_ = dictionary_->NewEditor();
    // A small pool over three letters yields closely related strings that are hit again and again,
    // the larger pool spreads the trie out. Repeated strings do no harm; they are just picked more
    // often.
    for (int i = 0; i < 40; ++i) keys_.push_back(RandomString(&random_, "abc", 3));
    for (int i = 0; i < 260; ++i) keys_.push_back(RandomString(&random_, "abcdefghijklmnop", 7));
    for (int i = 0; i < 30; ++i) values_.push_back(RandomString(&random_, "xyz", 3));
    for (int i = 0; i < 200; ++i) values_.push_back(RandomString(&random_, "qrstuvwxyz", 6));
  }

  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    // The list must not be empty: `size() - 1` would wrap around to the largest index.
    return items[std::uniform_int_distribution<size_t>(0, items.size() - 1)(random_)];
  }

  // A pair that exists with the given odds, when there is one.
  std::pair<std::string, std::string> PickPair(int existing_in_four) {
    // The remainder runs from 0 to 3, so an argument of 1 takes an existing pair one time in four
    // and 3 takes one three times in four. The fallback below may still happen to hit an existing
    // pair.
    if (model_.size() > 0 && static_cast<int>(random_() % 4) < existing_in_four) {
      // Draws a key first and one of its values second, so the choice is even among keys, not
      // among entries.
      const auto& [key, values] =
          *std::next(model_.values_of_key().begin(),
                     static_cast<long>(random_() % model_.values_of_key().size()));
      return {key, Pick(values)};
    }
    return {Pick(keys_), Pick(values_)};
  }

  void Reload() {
    // The editor works on the dictionary about to be replaced, so it is dropped first and a new
    // one is taken from the reloaded dictionary.
    editor_.reset();
    ASSERT_NO_FATAL_FAILURE(ReloadThroughRegistry(&dictionary_));
    editor_ = dictionary_->NewEditor();
    ASSERT_NE(editor_, nullptr);
  }

  void Step() {
    // Of ten outcomes four insert, two remove, three rewrite in different ways and one tries
    // refused edits. Insertions outweigh removals so that the content grows.
    const uint32_t operation = random_() % 10;
    // Insertions mostly add, the other edits mostly meet an entry.
    auto [key, value] = PickPair(operation < 4 ? 1 : 3);
    const bool exists = model_.Has(key, value);
    std::string payload = RandomBytes(&random_, layout_.payload_size);
    std::string value_data = RandomBytes(&random_, layout_.value_data_size);
    const MemoryChunk payload_chunk = ChunkOf(payload);
    const MemoryChunk value_data_chunk = ChunkOf(value_data);
    // One edit in eight comes without a payload and one in four without value data, to exercise
    // the "not given" paths of both.
    const bool give_payload = random_() % 8 != 0;
    const bool give_value_data = random_() % 4 != 0;
    const MemoryChunk* p = give_payload ? &payload_chunk : nullptr;
    const MemoryChunk* d = give_value_data ? &value_data_chunk : nullptr;
    const std::string* mp = give_payload ? &payload : nullptr;
    const std::string* md = give_value_data ? &value_data : nullptr;
    // A new pair needs a free place in two lists, the key's and the value's, and each holds at
    // most 511. Rewriting an existing pair takes no place and is accepted even when a list is
    // full.
    const bool fits =
        exists || (model_.ListLength(key) < 511 && model_.ValueListLength(value) < 511);
    switch (operation) {
      case 0:
      case 1:
      case 2:
      case 3:
        ASSERT_EQ(editor_->Insert(key, value, p, d), fits) << key << " " << value;
        if (fits) model_.Write(key, value, mp, md);
        break;
      case 4:
        // Unlike Insert, Update must refuse a missing pair. For an existing one the two have the
        // same effect, so the model uses Write for both.
        ASSERT_EQ(editor_->Update(key, value, p, d), exists);
        if (exists) model_.Write(key, value, mp, md);
        break;
      case 5:
        ASSERT_EQ(editor_->UpdatePayload(key, value, &payload_chunk), exists);
        if (exists) model_.Write(key, value, &payload, nullptr);
        break;
      case 6: {
        // The length runs from 0 up to and including the full size. The `+ 1` also avoids a
        // division by zero in layouts without value data.
        const std::string prefix = value_data.substr(0, random_() % (value_data.size() + 1));
        const MemoryChunk prefix_chunk = ChunkOf(prefix);
        // Value data belongs to the value alone, so it can be updated even when the picked key is
        // not paired with that value.
        const bool present = model_.HasValue(value);
        ASSERT_EQ(editor_->UpdateValueData(value, &prefix_chunk), present);
        if (present) model_.WriteValueDataPrefix(value, prefix);
        break;
      }
      case 7:
      case 8:
        ASSERT_EQ(editor_->RemoveValue(key, value), exists);
        if (exists) model_.Remove(key, value);
        break;
      default: {
        // Refused edits change nothing.
        const MemoryChunk wrong = ChunkOf(payload + "!");
        // One byte too many is wrong in every layout, also where the payload size is 0. The model
        // is not touched in this branch, so the count check after the step and the next full check
        // would reveal an edit that slipped through.
        EXPECT_FALSE(editor_->Insert(key, value, &wrong, d));
        EXPECT_FALSE(editor_->UpdatePayload(key, value, &wrong));
        const MemoryChunk long_data = ChunkOf(value_data + "!");
        EXPECT_FALSE(editor_->Insert(key, value, p, &long_data));
        EXPECT_FALSE(editor_->UpdateValueData(value, &long_data));
        // The explicit length of 3 keeps the NUL inside the key; such a key has to be refused.
        EXPECT_FALSE(editor_->Insert(std::string("a\0b", 3), value, p, d));
        break;
      }
    }
  }

  // Every entry through one kind of iterator, checked against the model; fills `ids` with the
  // node id seen for each string.
  void CheckWalk(bool keys, std::map<std::string, uint32_t>* ids) {
    // Type 1 walks everything below the given text, so extending by the empty string covers the
    // whole side.
    DictionaryInterface::IteratorPtr it =
        keys ? dictionary_->NewKeyIterator(1) : dictionary_->NewValueIterator(1);
    ASSERT_NE(it, nullptr);
    MutableDictionaryInterface::IteratorBase* base = AsMutableIterator(it.get());
    ASSERT_NE(base, nullptr);
    const auto& lists = keys ? model_.values_of_key() : model_.keys_of_value();
    std::map<std::string, std::vector<std::string>> walked;
    std::string previous;
    size_t entries = 0;
    // An extension that fails counts as a walk without entries. The comparisons after the loop
    // then hold only if the model is empty too.
    if (it->Extend("", 0)) {
      for (; !it->Done(); it->Next(), ++entries) {
        std::string key;
        std::string value;
        MemoryChunk payload;
        MemoryChunk value_data;
        uint64_t id = 0;
        ASSERT_TRUE(it->GetKey(&key));
        ASSERT_TRUE(it->GetValue(&value));
        ASSERT_TRUE(it->GetPayload(&payload));
        ASSERT_TRUE(it->GetValueData(&value_data));
        ASSERT_TRUE(it->GetId(&id));
        const std::string& node = keys ? key : value;
        const std::string& partner = keys ? value : key;
        // All entries of one node come together.
        if (node != previous) {
          ASSERT_EQ(walked.count(node), 0u) << node;
        }
        previous = node;
        // The index is the position within the node's own list, so it must equal the number of
        // partners collected so far. Hence the check comes before the push.
        ASSERT_EQ(base->GetEntryIndex(), walked[node].size());
        walked[node].push_back(partner);
        ASSERT_TRUE(model_.Has(key, value)) << key << " " << value;
        EXPECT_EQ(TextOf(payload), model_.payload(key, value));
        EXPECT_EQ(TextOf(value_data), model_.value_data(value));
        uint16_t fingerprint = 0;
        // The call succeeds only in layouts that keep value fingerprints. The fingerprint is that
        // of the value, even when the walk goes over keys.
        EXPECT_EQ(it->GetFingerprint(&fingerprint), layout_.value_fingerprints);
        if (layout_.value_fingerprints) {
          EXPECT_EQ(fingerprint, Crc16(value));
        }
        // Looking up the node cannot throw here, because the model was just shown to have the
        // pair.
        ASSERT_EQ(base->GetEntryCount(), lists.at(node).size());
        CheckId(id, keys, key, value, lists.at(node).size());
        (*ids)[node] = static_cast<uint32_t>(id);
      }
    }
    EXPECT_EQ(entries, model_.size());
    // Compares the order inside each list as well as the content, so a list that lost its
    // insertion order fails here although its entries are all present.
    EXPECT_EQ(walked, lists);
  }

  void CheckId(uint64_t id, bool key_side, const std::string& key, const std::string& value,
               size_t count) {
    // Bit 47 of an entry id tells the side: 1 for ids from key iterators, 0 for ids from value
    // iterators. The lookups below must give the same answers for both.
    EXPECT_EQ((id >> 47) & 1, key_side ? 1u : 0u);
    std::string text;
    ASSERT_TRUE(dictionary_->GetKeyById(id, &text));
    EXPECT_EQ(text, key);
    ASSERT_TRUE(dictionary_->GetValueById(id, &text));
    EXPECT_EQ(text, value);
    MemoryChunk chunk;
    ASSERT_TRUE(dictionary_->GetPayloadById(id, &chunk));
    EXPECT_EQ(TextOf(chunk), model_.payload(key, value));
    ASSERT_TRUE(dictionary_->GetValueDataById(id, &chunk));
    EXPECT_EQ(TextOf(chunk), model_.value_data(value));
    uint16_t fingerprint = 0;
    EXPECT_EQ(dictionary_->GetFingerprintById(id, &fingerprint), layout_.value_fingerprints);
    // Counts the list of the node that the id names: the values of a key on the key side, the keys
    // of a value on the value side.
    EXPECT_EQ(dictionary_->GetValueEntryCount(id), count);
    // The lookup by strings has to arrive at the same payload as the lookup by id.
    ASSERT_TRUE(dictionary_->FindPayload(key, value, &chunk));
    EXPECT_EQ(TextOf(chunk), model_.payload(key, value));
  }

  void CheckAll() {
    ASSERT_EQ(dictionary_->GetNumEntries(), model_.size());
    std::map<std::string, uint32_t> key_ids;
    std::map<std::string, uint32_t> value_ids;
    CheckWalk(true, &key_ids);
    CheckWalk(false, &value_ids);
    for (const auto& [key, id] : key_ids) {
      auto seen = seen_key_ids_.find(key);
      // Compares with the id from the last check in which the key was present, so a key that was
      // removed and came back at another node counts as changed too.
      if (seen != seen_key_ids_.end() && seen->second != id) ++changed_ids_;
      seen_key_ids_[key] = id;
    }
  }

  MutableLayout layout_;
  // Must stay declared after the layout: members are initialized in declaration order and the
  // model copies the layout.
  Model model_;
  std::mt19937 random_;
  std::unique_ptr<MutableDictionary> dictionary_;
  // Declared after the dictionary and therefore destroyed before it.
  DictionaryInterface::EditorPtr editor_;
  std::vector<std::string> keys_;
  std::vector<std::string> values_;
  std::map<std::string, uint32_t> seen_key_ids_;
  int changed_ids_ = 0;
};

TEST_P(MutableDictionaryModelTest, AgreesWithModelThroughEditsSavesAndReloads) {
  ASSERT_NE(editor_, nullptr);
  constexpr int kSteps = 6000;
  for (int step = 1; step <= kSteps; ++step) {
    ASSERT_NO_FATAL_FAILURE(Step()) << "step " << step;
    // This cheap check runs after every step and pins a wrong count to the edit that caused it;
    // the full walks are left to every 250th step.
    ASSERT_EQ(dictionary_->GetNumEntries(), model_.size()) << "step " << step;
    if (step % 250 == 0) {
      ASSERT_NO_FATAL_FAILURE(CheckAll()) << "step " << step;
    }
    // Reloads happen at 700, 1400 and so on up to 5600. At step 3500 both intervals meet, so the
    // content is checked directly before and after the reload.
    if (step % 700 == 0) {
      ASSERT_NO_FATAL_FAILURE(Reload());
      ASSERT_NO_FATAL_FAILURE(CheckAll()) << "after reload at step " << step;
    }
  }
  // Guards against a run that passes only because the dictionary stayed almost empty.
  EXPECT_GT(model_.size(), 100u);
  // Node ids did change under the run (nodes moved or came back elsewhere), and the entries
  // followed them.
  EXPECT_GT(changed_ids_, 0);
}

// The layouts vary the trie type, leave out payloads or value data, and turn each kind of
// fingerprint on and off independently.
INSTANTIATE_TEST_SUITE_P(
    Layouts, MutableDictionaryModelTest,
    ::testing::Values(MutableLayout{6, 0, false, false, "DATrie"},
                      MutableLayout{6, 4, true, true, "VariableValueLengthTrie"},
                      MutableLayout{0, 2, false, true, "VariableValueLengthTrie"},
                      MutableLayout{3, 0, true, false, "VariableValueLengthTrie"}),
    [](const auto& info) {
      // Builds a distinct name from letters and digits, as the test framework requires: the first
      // layout becomes "DAP6D0", the second "VaP6D4KV".
      const MutableLayout& l = info.param;
      return l.trie_type.substr(0, 2) + "P" + std::to_string(l.payload_size) + "D" +
             std::to_string(l.value_data_size) + (l.key_fingerprints ? "K" : "") +
             (l.value_fingerprints ? "V" : "");
    });

}  // namespace
}  // namespace i18n_input::engine::hmm
