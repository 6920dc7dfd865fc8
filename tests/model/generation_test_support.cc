/*
 * Turns plain word lists into static dictionary images with the real builder, enrols them in the
 * data manager and hands the model its settings as serialized bytes. The setting helpers all end
 * in SetRawSetting, which only stores; Refreshed is the step that makes the model read what was
 * stored. MixedScore stands apart from this path and recomputes a score in double precision, as a
 * reference for the tests.
 */
#include "tests/model/generation_test_support.h"

#include <cmath>
#include <cstring>

#include "base/log_sink.h"
#include "dictionary/dictionary_interface.h"
#include "dictionary/static_dictionary_builder.h"
#include "storage/persister.h"
#include "user/user_dictionary.h"

namespace i18n_input::engine::hmm::testing {
namespace {

// Copies the bytes into a chunk of its own, so the string may go away afterwards. Empty input
// gives an empty chunk.
MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  if (!bytes.empty() && chunk.Resize(bytes.size())) {
    std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  }
  return chunk;
}

// Writes the word lowest byte first, whatever the machine's byte order: ValueWord(5) becomes 05
// followed by seven zero bytes. A word of 0 gives no bytes at all, which stands for an entry
// without value data.
std::string BytesOf(uint64_t word) {
  std::string bytes;
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>(word >> (8 * i)));
  return word == 0 ? std::string() : bytes;
}

}  // namespace

// Returns an empty string if building, saving or closing fails, so a caller must not take the
// result for an image unchecked.
std::string BuildStaticImage(const std::vector<WordEntry>& entries,
                             const DictionaryOptions& options) {
  std::vector<std::string> value_data;
  value_data.reserve(entries.size());
  std::vector<DictionaryBuilderInterface::Entry> built;
  for (const WordEntry& entry : entries) {
    value_data.push_back(BytesOf(entry.value_data));
    DictionaryBuilderInterface::Entry& out = built.emplace_back();
    out.key = entry.key;
    out.value = entry.word;
    // The payload is exactly one byte, which covers quantizer indexes 0 to 255.
    out.payload = ChunkOf(std::string(1, static_cast<char>(entry.entry_index)));
    out.value_data = ChunkOf(value_data.back());
  }
  DictionaryBuilderInterface::Options build_options;
  build_options.key_trie_options.trie_type = "MarisaTrie";
  build_options.value_trie_options.trie_type = "MarisaTrie";
  build_options.token_category = options.token_category;
  build_options.read_only_flag = options.read_only ? 1 : 0;
  // Declared outside the block so that the dictionary survives the end of the log capture.
  std::unique_ptr<DictionaryInterface> dictionary;
  {
    const ScopedLogCapture quiet;  // the builder reports what it built
    dictionary = StaticDictionaryBuilder().Build(build_options, &built);
  }
  if (dictionary == nullptr) return "";
  MemoryChunk image;
  MemoryChunkStoragePersister writer(&image);
  // The image is read only after Close has succeeded. If Save fails, Close isn't called.
  if (!dictionary->Save(&writer) || !writer.Close()) return "";
  // Built from pointer and length because the image may contain zero bytes.
  return std::string(image.data(), image.size());
}

double MixedScore(double count_times_rate, double main, double secondary, double user,
                  double user_log_weight) {
  // The user's share grows with the count: a product of 0.0002 gives x of about 0.00007, and 1000
  // gives 1000 / 1003, about 0.997.
  const double x = count_times_rate / (count_times_rate + 3.0);
  const double w_main = std::exp(double{WordScoreInterpolator::kMainLogWeight});
  const double w_secondary = std::exp(double{WordScoreInterpolator::kSecondaryLogWeight});
  const auto probability = [](double score) {
    return std::exp(score == EntryData::kNoScore ? -23.0 : score);
  };
  // A missing user score is floored without adding the weight, so the weight of a dictionary
  // matters only for words that have a user score.
  const double user_term =
      user == EntryData::kNoScore ? std::exp(-23.0) : std::exp(user + user_log_weight);
  return std::log((1 - x) * (w_main * probability(main) + w_secondary * probability(secondary)) +
                  x * user_term);
}

// The model keeps pointers to both managers. They are declared before it in the class, so they are
// built first and destroyed last; that order has to stay.
GenerationFixture::GenerationFixture()
    : model_(std::make_unique<GenerationModel>(&data_, &settings_, kOwner, kUser,
                                               kDictionaryDataSettingType)) {}

GenerationFixture::~GenerationFixture() = default;

void GenerationFixture::AddDictionary(const std::string& id, const std::vector<WordEntry>& entries,
                                      const DictionaryOptions& options) {
  data_.AddData(id, DataEnrollment(proto::DataInfo::STATIC_DICTIONARY,
                                   ChunkOf(BuildStaticImage(entries, options))));
}

// The reference kept in user_dictionaries_ holds the dictionary for as long as the fixture lives,
// so the raw pointer stays usable. The result is null if the data manager gives something other
// than a UserDictionary.
UserDictionary* GenerationFixture::AddUserDictionary(const std::string& id) {
  data_.AddData(id, DataEnrollment(proto::DataInfo::DOUBLE_TRIE_USER_DICTIONARY, MemoryChunk()));
  DataRef<DictionaryInterface>& dictionary =
      user_dictionaries_.emplace_back(data_.GetDictionary(id));
  return dynamic_cast<UserDictionary*>(dictionary.get());
}

// The order of the list sets the member indexes that the tests check. Kinds are cast by number, so
// the model's constants and the proto enumerators must keep equal values.
void GenerationFixture::SetMembers(const std::vector<std::pair<uint32_t, std::string>>& members) {
  proto::DictionaryDataSetting setting;
  for (const auto& [kind, id] : members) {
    auto* item = setting.add_item();
    item->set_kind(static_cast<proto::DictionaryDataSetting::Item::DictionaryKind>(kind));
    item->set_data_id(id);
  }
  SetRawSetting(kDictionaryDataSettingType, setting.SerializeAsString());
}

void GenerationFixture::SetGenerationSetting(const proto::GenerationModelSetting& setting) {
  SetRawSetting(kGenerationModelSettingType, setting.SerializeAsString());
}

void GenerationFixture::SetRawSetting(SettingType type, const std::string& value) {
  // Inside the class kUser is the user's name, which hides the dictionary kind of the same name in
  // the namespace.
  settings_.EnrollSetting(kOwner, kUser, type, value);
}

GenerationModel& GenerationFixture::Refreshed() {
  model_->RefreshData();
  return *model_;
}

}  // namespace i18n_input::engine::hmm::testing
