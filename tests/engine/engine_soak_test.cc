// A long seeded session of a keyboard user: keys typed one by one, candidate lists filled and
// chosen from, words committed and predicted after, words learned and forgotten through a
// dictionary accessor that persists the dictionary to a file, data and settings refreshed, users
// switched and engines and accessors made anew. Once it has warmed up, the heap in use and the
// open descriptors of the process must stay level, however long it runs.
//
// The default run takes seconds; KEYLATTICE_SOAK_KEYS sets the number of keystrokes of each
// script (a million for the full soak).
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "decoder/input/input_edge.h"
#include "jni/replacing_file_persister.h"
#include "tests/data/data_test_support.h"
#include "tests/support/engine_fixtures.h"
#include "tests/support/test_files.h"

// The sanitizer's allocator keeps freed blocks in quarantine and gives mallinfo2 none of its
// figures, so the heap check runs only without it; the descriptor check runs always.
#if defined(__SANITIZE_ADDRESS__)
#define KEYLATTICE_SOAK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEYLATTICE_SOAK_ADDRESS_SANITIZER 1
#endif
#endif

namespace i18n_input::engine::hmm::testing {
namespace {

constexpr int32_t kEnd = HmmEngineInterface::kDefaultVertex;
constexpr int64_t kDefaultKeys = 6000;
// How much the heap in use may differ between the first and the last sample.
constexpr int64_t kHeapBound = 256 * 1024;
#ifdef KEYLATTICE_SOAK_ADDRESS_SANITIZER
constexpr bool kHeapFiguresHold = false;
#else
constexpr bool kHeapFiguresHold = true;
#endif
constexpr int kSamples = 8;
constexpr int32_t kLongestInput = 16;

using Script = EngineScript;

std::vector<Script> Scripts() { return EngineScripts(); }

int64_t SoakKeys() {
  const char* keys = std::getenv("KEYLATTICE_SOAK_KEYS");
  if (keys == nullptr) return kDefaultKeys;
  const int64_t value = std::strtoll(keys, nullptr, 10);
  return value > 0 ? value : kDefaultKeys;
}

int64_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

struct Sample {
  int64_t keys;
  int64_t heap;
  int64_t descriptors;
};

class Session {
 public:
  Session(const Script& script, uint32_t seed)
      : script_(script),
        world_(script.make()),
        base_setting_(world_.decoder_setting()),
        random_(seed) {
    world_.AddUser("guest");
    engine_ = world_.CreateEngine();
    accessor_ = world_.CreateAccessor();
  }

  // Runs until `keys` keystrokes are typed.
  void Run(int64_t keys) {
    while (keys_ < keys) Step();
  }

  // Brings the session to the same resting point before a sample: the world's own setting and
  // user, refreshed, with an empty input and lists.
  void Rest() {
    world_.SetDecoderSetting(base_setting_);
    engine_->ResetUserId(EngineWorld::kUser);
    accessor_->ResetUserId(EngineWorld::kUser, world_.user_dictionary_id());
    engine_->RefreshData();
    accessor_->RefreshData();
    engine_->Reset();
    engine_->FillCandidateList({0, kEnd});
  }

  int64_t keys() const { return keys_; }
  int64_t persisted() const { return persisted_; }

 private:
  int32_t Uniform(int32_t low, int32_t high) {
    return std::uniform_int_distribution<int32_t>(low, high)(random_);
  }
  size_t Word() { return Uniform(0, script_.words.size() - 1); }

  void Step() {
    const int32_t choice = Uniform(0, 99);
    if (choice < 60) {
      TypeWord();
    } else if (choice < 75) {
      Choose();
    } else if (choice < 82) {
      CommitAndPredict();
    } else if (choice < 90) {
      Learn();
    } else if (choice < 93) {
      Persist();
    } else if (choice < 96) {
      Refresh();
    } else if (choice < 98) {
      ChangeUser();
    } else {
      Renew();
    }
  }

  // A word typed key by key, the lists filled as a keyboard fills them after each key.
  void TypeWord() {
    // A user commits or clears long input; a composition of a few words is as long as it gets.
    if (Uniform(0, 2) == 0 || engine_->GetDecodingRange().end > kLongestInput) {
      engine_->Delete({0, kEnd});
    }
    const std::string& typed = script_.typed[Uniform(0, script_.typed.size() - 1)];
    for (size_t i = 0; i < typed.size();) {
      uint32_t code_point = 0;
      const int32_t length = std::max(
          1,
          DecodeUTF8CharN(typed.data() + i, static_cast<int32_t>(typed.size() - i), &code_point));
      const ScoredInput input{typed.substr(i, length), -static_cast<float>(Uniform(0, 20)) / 10.0f};
      i += length;
      engine_->Append({&input, 1}, 0);
      ++keys_;
      engine_->FillCandidateList({engine_->GetConvertedSegmentsRange().end, kEnd});
      if (Uniform(0, 3) == 0) engine_->FillTokenCandidateList({0, kEnd});
    }
  }

  // A candidate or a token candidate chosen, then what is left committed or dropped.
  void Choose() {
    if (Uniform(0, 1) == 0) {
      if (engine_->FillCandidateList({engine_->GetConvertedSegmentsRange().end, kEnd}) &&
          engine_->GetCandidateCount() > 0) {
        const int32_t index = Uniform(0, engine_->GetCandidateCount() - 1);
        if (Uniform(0, 5) == 0) {
          engine_->DeleteCandidate(index);
        } else {
          engine_->HighlightCandidate(index);
          engine_->SelectCandidate(index);
        }
      }
    } else if (engine_->FillTokenCandidateList({0, kEnd}) &&
               engine_->GetTokenCandidateCount() > 0) {
      engine_->SelectTokenCandidate(Uniform(0, engine_->GetTokenCandidateCount() - 1));
    }
    if (Uniform(0, 2) == 0) engine_->Reset();
  }

  void CommitAndPredict() {
    engine_->Delete({0, kEnd});
    for (int32_t i = Uniform(1, 3); i > 0; --i) {
      const ScoredInput text{script_.words[Word()], 0.0f};
      engine_->Append({&text, 1}, static_cast<int32_t>(kTargetTokenInput));
    }
    engine_->SetSeparator(kEnd, 2);
    engine_->FillPredictionCandidateList();
    if (engine_->GetPredictionCandidateCount() > 0) {
      engine_->GetPredictionCandidateString(0);
    }
  }

  void Learn() {
    const size_t word = Word();
    switch (Uniform(0, 3)) {
      case 0:
        accessor_->InsertOrUpdate(script_.word_tokens[word], script_.words[word], Uniform(1, 20),
                                  true);
        break;
      case 1:
        accessor_->AddCount(script_.word_tokens[word], script_.words[word], Uniform(1, 5));
        break;
      case 2:
        accessor_->DecreaseCount(script_.word_tokens[word], script_.words[word], Uniform(1, 5));
        break;
      default:
        accessor_->RemoveByValue(script_.words[word]);
    }
  }

  void Persist() {
    ReplacingFilePersister persister;
    ASSERT_TRUE(persister.Open(folder_.File("user.dict")));
    ASSERT_TRUE(accessor_->Persist(&persister));
    ASSERT_TRUE(persister.Close());
    ++persisted_;
  }

  // Data enrolled again and a changed decoder setting, followed by the engine and the accessor.
  void Refresh() {
    if (Uniform(0, 1) == 0) world_.EnrollData();
    if (Uniform(0, 1) == 0) {
      proto::DecoderSetting setting = world_.decoder_setting();
      setting.set_max_candidates(Uniform(0, 1) == 0 ? 1024 : Uniform(1, 8));
      setting.set_predict_without_separator(Uniform(0, 1) == 0);
      world_.SetDecoderSetting(setting);
    }
    engine_->RefreshData();
    accessor_->RefreshData();
  }

  void ChangeUser() {
    const std::string user = Uniform(0, 1) == 0 ? "guest" : EngineWorld::kUser;
    engine_->ResetUserId(user);
    accessor_->ResetUserId(user, world_.user_dictionary_id(user));
  }

  // An engine or an accessor closed and opened again, as when the keyboard restarts.
  void Renew() {
    if (Uniform(0, 1) == 0) {
      engine_ = world_.CreateEngine();
    } else {
      accessor_ = world_.CreateAccessor();
    }
  }

  const Script& script_;
  EngineWorld world_;
  const proto::DecoderSetting base_setting_;
  std::mt19937 random_;
  engine::testing::ScopedTempDir folder_;
  std::unique_ptr<HmmEngineInterface> engine_;
  std::unique_ptr<MutableDictionaryAccessorInterface> accessor_;
  int64_t keys_ = 0;
  int64_t persisted_ = 0;
};

class EngineSoakTest : public ::testing::TestWithParam<int> {};

TEST_P(EngineSoakTest, HeapAndDescriptorsStayLevel) {
  const Script script = Scripts()[GetParam()];
  const int64_t keys = SoakKeys();
  // The first quarter warms the session up: caches fill and the dictionary reaches its words.
  const int64_t warm_up = keys / 4;
  const int64_t interval = std::max<int64_t>(1, (keys - warm_up) / kSamples);

  Session session(script, 0x50a6 + GetParam());
  session.Run(warm_up);
  std::vector<Sample> samples;
  for (int i = 0; i <= kSamples; ++i) {
    if (i > 0) session.Run(warm_up + i * interval);
    ASSERT_FALSE(HasFatalFailure());
    session.Rest();
    samples.push_back({session.keys(), HeapInUse(), OpenDescriptorCount()});
  }
  std::string figures;
  for (const Sample& sample : samples) {
    figures += std::to_string(sample.keys) + " keys: heap " + std::to_string(sample.heap) + " B, " +
               std::to_string(sample.descriptors) + " descriptors\n";
  }
  RecordProperty("samples", figures);
  std::printf("%s (%lld persists)\n%s", script.name.c_str(),
              static_cast<long long>(session.persisted()), figures.c_str());

  const Sample& first = samples.front();
  const Sample& last = samples.back();
  EXPECT_GT(session.persisted(), 0);
  EXPECT_EQ(last.descriptors, first.descriptors) << figures;
  if (kHeapFiguresHold) {
    EXPECT_LE(last.heap - first.heap, kHeapBound) << figures;
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, EngineSoakTest, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return Scripts()[info.param].name;
                         });

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
