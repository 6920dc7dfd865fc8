// Every reader over randomly damaged images: a load may fail, but no load or look-up may read
// outside the image or loop (the sanitizer builds watch the reads).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/log_sink.h"
#include "model/ngram/array_bigram_model_reader.h"
#include "model/ngram/class_ngram_model_reader.h"
#include "model/ngram/composed_ngram_model_reader.h"
#include "tests/model/small_models.h"

namespace i18n_input::engine::hmm {
namespace {

using testing::ChunkOf;

struct Kind {
  const char* name;
  std::function<std::unique_ptr<LanguageModelReaderBase>()> make;
  std::string image;
};

// Calls the look-ups on a model that may hold damaged tables and checks no result: a wrong answer
// is acceptable here, while a crash, an endless loop or a bad read caught by a sanitizer is not.
void Exercise(const LanguageModelReaderBase& model) {
  std::vector<uint32_t> ids;
  std::vector<float> log_probs;
  std::vector<int> orders;
  int count = 0;
  // Each value is paired with word ids 0, 3, 6 and so on up to 108; the last one is the top of the
  // uint32_t range.
  for (uint32_t prev : {0u, 1u, 3u, 4u, 6u, 7u, 100u, 101u, 0x800101u, 0xffffffffu}) {
    for (uint32_t word = 0; word < 110; word += 3) {
      const uint32_t words[] = {prev, word};
      model.LookupNGram(words, 2, nullptr, nullptr);
      model.LookupNGram(&word, 1, nullptr, nullptr);
    }
    model.LookupNextWords(&prev, 1, 0, &count, &ids, &log_probs, &orders);
    model.GetWord(prev);
  }
  model.GetWordId("cat");
  model.GetWordId(std::string(WordIDTable::kClassPrefix) + "1");
}

TEST(DamagedImagesTest, LoadsAndLookupsStayInsideTheImage) {
  const Kind kKinds[] = {
      {"array", [] { return std::make_unique<ArrayBigramModelReader>(); },
       testing::SmallArrayImage()},
      {"bigram", [] { return std::make_unique<BigramModelReader>(); }, testing::SmallBigramImage()},
      {"class", [] { return std::make_unique<ClassNGramModelReader>(); },
       testing::SmallClassImage()},
      {"composed", [] { return std::make_unique<ComposedNGramModelReader>(); },
       testing::SmallComposedImage()},
  };
  const ScopedLogCapture quiet;
  // The fixed seed repeats the same damage on each run. One generator serves the kinds in turn, so
  // reordering them or changing the trial count changes the damage that later kinds get.
  std::mt19937 random(11);
  for (const Kind& kind : kKinds) {
    int loaded = 0;
    for (int trial = 0; trial < 400; ++trial) {
      std::string image = kind.image;
      // Writes one to four bytes. A position can repeat and a new byte can equal the old one, so
      // an image may stay undamaged.
      for (int flips = 1 + static_cast<int>(random() % 4); flips > 0; --flips) {
        image[random() % image.size()] = static_cast<char>(random());
      }
      std::unique_ptr<LanguageModelReaderBase> model = kind.make();
      // A zero result means the load was refused, and such a model is not queried.
      if (model->LoadModelFromBuffer(ChunkOf(image)) == 0) continue;
      ++loaded;
      Exercise(*model);
    }
    // Most damage lands in tables that are only read, not checked, at load.
    EXPECT_GT(loaded, 100) << kind.name;
  }
}

}  // namespace
}  // namespace i18n_input::engine::hmm
