#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decoder/correction/korean_correction_model.h"
#include "decoder/correction/latin_correction_model.h"

namespace i18n_input::engine::hmm {
namespace {

// An input lattice typed key by key, with the corrector's levels as one level a vertex.
class ModelBench {
 public:
  ModelBench() { lattice_.set_edge_limit(16); }

  // One alternative ending at the next vertex after `start`.
  void Add(int start, const std::string& text, float score, bool confident = true,
           uint32_t language = kAnyLanguage, uint32_t type = kKeyedInput) {
    lattice_.AddEdge(InputEdge(confident, type, text, text, start, start + 1, score, score,
                               kAnyCategory, language));
  }
  // The model's pass at `vertex`, mapping the vertex to the last level it appended.
  void Generate(CorrectionModelInterface* model, int vertex) {
    model->GenerateCorrections(lattice_, separators_, vertex_to_level_, vertex, &levels_);
    vertex_to_level_.resize(static_cast<size_t>(vertex) + 1, -1);
    vertex_to_level_[static_cast<size_t>(vertex)] = static_cast<int32_t>(levels_.size()) - 1;
  }
  std::vector<std::string> Texts(int level) const {
    std::vector<std::string> texts;
    for (const CorrectionEdge& correction : levels_[static_cast<size_t>(level)]) {
      texts.push_back(correction.text);
    }
    return texts;
  }
  const CorrectionEdge* Find(int level, const std::string& text) const {
    for (const CorrectionEdge& correction : levels_[static_cast<size_t>(level)]) {
      if (correction.text == text) return &correction;
    }
    return nullptr;
  }
  // Deletes the input from `vertex` on, as the corrector does with its levels.
  void Truncate(int vertex) {
    lattice_.Truncate(vertex);
    levels_.resize(static_cast<size_t>(vertex_to_level_[static_cast<size_t>(vertex) - 1]) + 1);
    vertex_to_level_.resize(static_cast<size_t>(vertex));
  }

  InputLattice lattice_;
  SeparatorManager separators_;
  std::vector<int32_t> vertex_to_level_{0};
  CorrectionLevels levels_{1};
};

proto::CorrectionModelSetting Setting(float cost, const std::string& characters) {
  proto::CorrectionModelSetting setting;
  setting.set_correction_cost(cost);
  setting.set_characters(characters);
  setting.set_latin_first_corrections(false);
  return setting;
}

TEST(KoreanCorrectionModelTest, CopiesKoreanKeysAndOffersOneInsertionAfterThem) {
  ModelBench bench;
  bench.Add(0, "ㅎ", -0.5f);
  bench.Add(0, "ㅗ", -2.0f, /*confident=*/false, kKoreanLanguage);
  bench.Add(0, "x", -0.5f, true, /*language=*/5);
  bench.Add(0, "ㅎ", -0.5f, true, kKoreanLanguage, kBulkTokenInput);
  KoreanCorrectionModel model(Setting(-3.0f, "ㅏㅏㅡ"));
  bench.Generate(&model, 1);

  ASSERT_EQ(bench.levels_.size(), 3u);
  EXPECT_EQ(bench.vertex_to_level_[1], 2);
  ASSERT_EQ(bench.Texts(1), (std::vector<std::string>{"ㅎ", "ㅗ"}));
  const CorrectionEdge& typed = bench.levels_[1][0];
  EXPECT_EQ(typed.start, 0);
  EXPECT_EQ(typed.end, 1);
  EXPECT_EQ(typed.edits, 0u);
  EXPECT_TRUE(typed.from_input);
  EXPECT_FLOAT_EQ(typed.score, -0.5f);
  const CorrectionEdge& unsure = bench.levels_[1][1];
  EXPECT_EQ(unsure.edits, 1u);
  EXPECT_EQ(unsure.input_ref, 1u);
  EXPECT_EQ(unsure.language, static_cast<uint32_t>(kKoreanLanguage));

  // The pass-through, then every character in order, duplicates kept.
  ASSERT_EQ(bench.Texts(2), (std::vector<std::string>{"", "ㅏ", "ㅏ", "ㅡ"}));
  for (const CorrectionEdge& insertion : bench.levels_[2]) {
    EXPECT_EQ(insertion.start, 1);
    EXPECT_EQ(insertion.end, 2);
    EXPECT_FALSE(insertion.from_input);
    EXPECT_EQ(insertion.category, kAnyCategory);
    EXPECT_EQ(insertion.edits, insertion.text.empty() ? 0u : 1u);
    EXPECT_FLOAT_EQ(insertion.score, insertion.text.empty() ? 0.0f : -3.0f);
  }

  // Only copies stand on input.
  InputPathPairs path;
  EXPECT_TRUE(model.GetInputPath(bench.lattice_, bench.separators_, unsure, &path));
  EXPECT_EQ(path, (InputPathPairs{{1, 1}}));
  EXPECT_FALSE(model.GetInputPath(bench.lattice_, bench.separators_, bench.levels_[2][1], &path));
  EXPECT_TRUE(path.empty());

  // The next vertex starts its copies at this vertex's insertion level.
  bench.Add(1, "ㅏ", -0.5f);
  bench.Generate(&model, 2);
  EXPECT_EQ(bench.levels_[3][0].start, 2);
}

TEST(KoreanCorrectionModelTest, NothingToCopyGivesOneEmptyLevel) {
  ModelBench bench;
  bench.Add(0, "x", -0.5f, true, /*language=*/5);
  KoreanCorrectionModel model(Setting(-3.0f, "ㅏ"));
  bench.Generate(&model, 1);
  ASSERT_EQ(bench.levels_.size(), 2u);
  EXPECT_TRUE(bench.levels_[1].empty());

  // Without characters the insertion level holds the pass-through alone.
  ModelBench plain;
  plain.Add(0, "ㅎ", -0.5f);
  KoreanCorrectionModel bare(Setting(-3.0f, ""));
  plain.Generate(&bare, 1);
  EXPECT_EQ(plain.Texts(2), (std::vector<std::string>{""}));
}

TEST(LatinCorrectionModelTest, OneEditAlternativesOfTheLastTwoCharacters) {
  ModelBench bench;
  bench.Add(0, "a", -1.0f);
  bench.Add(1, "b", -0.5f);
  LatinCorrectionModel model(Setting(-4.0f, "abc"));
  bench.Generate(&model, 1);
  bench.Generate(&model, 2);

  EXPECT_EQ(bench.Texts(2), (std::vector<std::string>{"a", "ba", "ab", "bb", "cb"}));
  const CorrectionEdge* removal = bench.Find(2, "a");
  ASSERT_NE(removal, nullptr);
  EXPECT_EQ(removal->start, 0);
  EXPECT_FLOAT_EQ(removal->score, -5.0f);
  const CorrectionEdge* swap = bench.Find(2, "ba");
  ASSERT_NE(swap, nullptr);
  EXPECT_EQ(swap->start, 0);
  EXPECT_FLOAT_EQ(swap->score, -5.5f);
  const CorrectionEdge* insertion = bench.Find(2, "cb");
  ASSERT_NE(insertion, nullptr);
  EXPECT_EQ(insertion->start, 1);
  EXPECT_FLOAT_EQ(insertion->score, -4.5f);
  for (const CorrectionEdge& correction : bench.levels_[2]) {
    EXPECT_EQ(correction.edits, 1u);
    EXPECT_EQ(correction.input_vertex, 2);
  }

  // A swap stands on both characters, an insertion on the typed one.
  InputPathPairs path;
  EXPECT_TRUE(model.GetInputPath(bench.lattice_, bench.separators_, *swap, &path));
  EXPECT_EQ(path, (InputPathPairs{{2, 0}, {1, 0}}));
  EXPECT_TRUE(model.GetInputPath(bench.lattice_, bench.separators_, *insertion, &path));
  EXPECT_EQ(path, (InputPathPairs{{2, 0}}));

  // Unconfident input alone gives an empty level.
  bench.Add(2, "c", -0.5f, /*confident=*/false);
  bench.Generate(&model, 3);
  EXPECT_TRUE(bench.levels_[3].empty());
}

TEST(LatinCorrectionModelTest, SubstitutionsSkipWhatTheInputOffers) {
  ModelBench bench;
  bench.Add(0, "a", -1.0f);
  bench.Add(1, "b", -0.5f);
  bench.Add(1, "c", -2.0f, /*confident=*/false);
  proto::CorrectionModelSetting setting = Setting(-4.0f, "abcd");
  setting.set_latin_first_corrections(true);
  LatinCorrectionModel model(setting);
  bench.Generate(&model, 1);
  bench.Generate(&model, 2);

  // At the word start every other character replaces the typed one.
  for (const char* text : {"b", "c", "d"}) {
    const CorrectionEdge* substitution = bench.Find(1, text);
    ASSERT_NE(substitution, nullptr) << text;
    EXPECT_EQ(substitution->start, 0);
  }
  EXPECT_EQ(bench.Find(1, "a"), nullptr);
  // Inside the word the replacement keeps the character before; b and c are typed here.
  EXPECT_NE(bench.Find(2, "aa"), nullptr);
  EXPECT_NE(bench.Find(2, "ad"), nullptr);
  EXPECT_EQ(bench.Find(2, "ac"), nullptr);
  EXPECT_FLOAT_EQ(bench.Find(2, "ad")->score, -5.5f);
}

proto::CorrectionModelSetting CaseSetting() {
  proto::CorrectionModelSetting setting = Setting(-4.0f, "");
  setting.set_latin_second_corrections(true);
  setting.set_extra_correction_cost(-2.0f);
  return setting;
}

TEST(LatinCorrectionModelTest, CaseChangesSpellTheWordInUpperCase) {
  ModelBench bench;
  bench.Add(0, "A", -1.0f);
  bench.Add(1, "b", -0.5f);
  LatinCorrectionModel model(CaseSetting());
  bench.Generate(&model, 1);
  bench.Generate(&model, 2);

  // At the word start the lower-case letter; "A" needs no change and is not offered.
  ASSERT_EQ(bench.Texts(1), (std::vector<std::string>{"a"}));
  EXPECT_FLOAT_EQ(bench.levels_[1][0].score, -1.0f);
  // After the removal and the swap, the word so far and the changed letter alone.
  ASSERT_EQ(bench.Texts(2), (std::vector<std::string>{"A", "bA", "AB", "B"}));
  const CorrectionEdge& word = bench.levels_[2][2];
  EXPECT_EQ(word.start, 0);
  EXPECT_EQ(word.edits, 1u);
  EXPECT_FLOAT_EQ(word.score, -3.5f);
  EXPECT_FLOAT_EQ(bench.levels_[2][3].score, -2.5f);
  EXPECT_EQ(bench.levels_[2][3].start, 1);

  // The word's spelling stands on the whole word.
  InputPathPairs path;
  EXPECT_TRUE(model.GetInputPath(bench.lattice_, bench.separators_, word, &path));
  EXPECT_EQ(path, (InputPathPairs{{2, 0}, {1, 0}}));
}

TEST(LatinCorrectionModelTest, DeletedCharactersLeaveTheWordSpelling) {
  ModelBench bench;
  bench.Add(0, "a", -1.0f);
  bench.Add(1, "b", -1.0f);
  bench.Add(2, "c", -1.0f);
  LatinCorrectionModel model(CaseSetting());
  for (int v = 1; v <= 3; ++v) bench.Generate(&model, v);
  EXPECT_NE(bench.Find(3, "ABC"), nullptr);

  // Delete "c" and type "d": the spelling continues from "AB".
  bench.Truncate(3);
  bench.Add(2, "d", -1.0f);
  bench.Generate(&model, 3);
  EXPECT_NE(bench.Find(3, "ABD"), nullptr);
  EXPECT_EQ(bench.Find(3, "ABCD"), nullptr);

  // Delete back to "a" and type "e".
  bench.Truncate(2);
  bench.Add(1, "e", -1.0f);
  bench.Generate(&model, 2);
  const CorrectionEdge* word = bench.Find(2, "AE");
  ASSERT_NE(word, nullptr);
  EXPECT_FLOAT_EQ(word->score, -4.0f);
}

TEST(CorrectionModelRegistryTest, ModelsAreCreatedByClassName) {
  const proto::CorrectionModelSetting setting;
  EXPECT_NE(CorrectionModelRegisterer::Create("KoreanCorrectionModel", setting), nullptr);
  EXPECT_NE(CorrectionModelRegisterer::Create("LatinCorrectionModel", setting), nullptr);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
