// The merge that the generation model's token iterator makes for every token of every
// keystroke: all matches of a prefix in a main, a secondary and a user-role dictionary, merged
// into one record per word. Run for growing numbers of matches, beside the bare walk of the same
// three dictionaries' iterators, so that the merge's own cost per entry and its allocations show.
// Words that two members share must be fetched to be compared (once per record and merge); with
// no shared words the merge fetches none.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/log_sink.h"
#include "bench/allocation_counter.h"
#include "config/setting_manager.h"
#include "data/data_manager.h"
#include "dictionary/static_dictionary_builder.h"
#include "model/generation/generation_model.h"
#include "proto/setting.pb.h"
#include "storage/persister.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr char kOwner[] = "owner";
constexpr char kUser[] = "user";
constexpr int kWordsPerKey = 8;

MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  chunk.Resize(bytes.size());
  std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  return chunk;
}

// A dictionary of `words` words under keys "a" + a number, every `stride`-th word of the list,
// each word named `prefix` + its number.
MemoryChunk DictionaryImage(int words, int stride, const std::string& prefix) {
  std::vector<std::string> keys, values, value_data;
  for (int i = 0; i < words; i += stride) {
    keys.push_back("a" + std::to_string(i / kWordsPerKey));
    values.push_back(prefix + std::to_string(i));
    value_data.push_back(std::string(1, static_cast<char>(i % 200)) + "\1\0\0\0\0\0\0");
  }
  std::vector<DictionaryBuilderInterface::Entry> entries(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    entries[i].key = keys[i];
    entries[i].value = values[i];
    entries[i].payload = ChunkOf(std::string(1, static_cast<char>(i % 100)));
    entries[i].value_data = ChunkOf(value_data[i]);
  }
  DictionaryBuilderInterface::Options options;
  options.key_trie_options.trie_type = "MarisaTrie";
  options.value_trie_options.trie_type = "MarisaTrie";
  const ScopedLogCapture quiet;
  std::unique_ptr<DictionaryInterface> dictionary =
      StaticDictionaryBuilder().Build(options, &entries);
  MemoryChunk image;
  MemoryChunkStoragePersister writer(&image);
  dictionary->Save(&writer);
  writer.Close();
  return image;
}

// Entries for every word in the main dictionary, for half of them in the secondary one and for a
// quarter in the third; shared or not, the words of the three.
struct Fixture {
  Fixture(int words, bool shared) {
    const auto add = [&](const char* id, int stride) {
      data.AddData(id, DataEnrollment(proto::DataInfo::STATIC_DICTIONARY,
                                      DictionaryImage(words, stride, shared ? "word" : id)));
    };
    add("main", 1);
    add("secondary", 2);
    add("user", 4);
    proto::DictionaryDataSetting setting;
    for (const auto& [kind, id] : {std::pair{1, "main"}, {3, "secondary"}, {2, "user"}}) {
      auto* item = setting.add_item();
      item->set_kind(static_cast<proto::DictionaryDataSetting::Item::DictionaryKind>(kind));
      item->set_data_id(id);
    }
    settings.EnrollSetting(kOwner, kUser, kDictionaryDataSettingType, setting.SerializeAsString());
    model = std::make_unique<GenerationModel>(&data, &settings, kOwner, kUser,
                                              kDictionaryDataSettingType);
    model->RefreshData();
  }

  DataManager data;
  SettingManager settings;
  std::unique_ptr<GenerationModel> model;
};

void BM_MergeOfAPrefix(benchmark::State& state) {
  Fixture fixture(static_cast<int>(state.range(0)), state.range(1) != 0);
  auto iterator = fixture.model->NewTokenIterator(DictionaryInterface::kPrefixMatch);
  EntryData entry;
  int64_t records = 0;
  // The first merge sizes the iterator's lists; the measured ones reuse them.
  iterator->Extend(GenerationModel::kAnyCategory, "a", 1);
  const uint64_t before = bench::AllocationCount();
  for (auto _ : state) {
    iterator->Reset();
    iterator->Extend(GenerationModel::kAnyCategory, "a", 1);
    for (; !iterator->Done(); iterator->Next()) {
      iterator->GetCurrent(&entry);
      benchmark::DoNotOptimize(entry.score);
      ++records;
    }
  }
  state.counters["records"] =
      static_cast<double>(records) / static_cast<double>(state.iterations());
  state.counters["allocations"] = benchmark::Counter(
      static_cast<double>(bench::AllocationCount() - before), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * 7 / 4);
}

// The same entries read straight from the members' iterators, without merging.
void BM_MemberWalkOfAPrefix(benchmark::State& state) {
  Fixture fixture(static_cast<int>(state.range(0)), true);
  std::vector<DictionaryInterface::IteratorPtr> iterators;
  for (uint32_t i = 0; i < fixture.model->GetNumDictionaries(); ++i) {
    iterators.push_back(
        fixture.model->GetDictionary(i)->NewKeyIterator(DictionaryInterface::kPrefixMatch));
  }
  MemoryChunk payload, value_data;
  uint64_t id;
  uint16_t fingerprint;
  for (auto& iterator : iterators) iterator->Extend("a", 1);
  const uint64_t before = bench::AllocationCount();
  for (auto _ : state) {
    for (auto& iterator : iterators) {
      iterator->Reset();
      iterator->Extend("a", 1);
      for (; !iterator->Done(); iterator->Next()) {
        iterator->GetId(&id);
        iterator->GetFingerprint(&fingerprint);
        iterator->GetPayload(&payload);
        iterator->GetValueData(&value_data);
        benchmark::DoNotOptimize(id + fingerprint);
      }
    }
  }
  state.counters["allocations"] = benchmark::Counter(
      static_cast<double>(bench::AllocationCount() - before), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * 7 / 4);
}

BENCHMARK(BM_MergeOfAPrefix)
    ->ArgNames({"words", "shared"})
    ->ArgsProduct({benchmark::CreateRange(16, 4096, 4), {0, 1}});
BENCHMARK(BM_MemberWalkOfAPrefix)->RangeMultiplier(4)->Range(16, 4096);

}  // namespace
}  // namespace i18n_input::engine::hmm
