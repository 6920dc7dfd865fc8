#include "decoder/correction/auto_corrector.h"

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "base/callback.h"

#include "tools/token/forward_token_dictionary_writer.h"

namespace i18n_input::engine::hmm {
namespace {

// A corrector dictionary: every token may become a correction edge except those named `plain`.
std::unique_ptr<TokenDictionaryInterface> CorrectorDictionary(
    const std::vector<std::string>& keys, const std::vector<std::string>& plain = {}) {
  ForwardTokenDictionaryContents contents;
  contents.metadata.set_category(0);
  contents.metadata.set_language(kAnyLanguage);
  std::vector<std::string> sorted = keys;
  std::sort(sorted.begin(), sorted.end());
  uint32_t id = 1;
  for (const std::string& key : sorted) {
    const bool correctable = std::find(plain.begin(), plain.end(), key) == plain.end();
    contents.tokens.push_back({key, id++ | (correctable ? kCorrectableTokenBit : 0u), 0,
                               static_cast<uint32_t>(key.size())});
  }
  return LoadedForwardTokenDictionary(contents);
}

// (start, end, token text, edits).
using Correction = std::tuple<int, int, std::string, int>;

class CorrectorBench {
 public:
  CorrectorBench(const TokenDictionaryInterface* dictionary, const std::string& model,
                 const std::string& characters, int32_t threshold, bool fewest_edits = false)
      : dictionary_(dictionary) {
    input_.set_edge_limit(16);
    tokens_.set_edge_limit(64);
    proto::CorrectorSetting setting;
    setting.set_correction_model(model);
    setting.set_max_correction_cost(threshold);
    setting.set_track_correction_counts(fewest_edits);
    setting.mutable_correction_model_setting()->set_correction_cost(-3.0f);
    setting.mutable_correction_model_setting()->set_characters(characters);
    setting.mutable_correction_model_setting()->set_latin_first_corrections(false);
    corrector_ = std::make_unique<AutoCorrector>(input_, separators_, dictionary, &paths_, &tokens_,
                                                 setting);
  }

  // Types one key at the next vertex and corrects there.
  int Type(const std::string& text, float score = -0.5f, bool confident = true) {
    const int start = input_.vertex_count() == 0 ? 0 : input_.GetLastVertex();
    input_.AddEdge(InputEdge(confident, kKeyedInput, text, text, start, start + 1, score, score));
    corrector_->CorrectAt(start + 1);
    return start + 1;
  }
  // Deletes the input from `vertex` on, as the token decoder does.
  void Truncate(int vertex) {
    input_.Truncate(vertex);
    tokens_.Truncate(vertex);
    paths_.Truncate(vertex);
    corrector_->Truncate(vertex);
  }
  std::vector<Correction> At(int vertex) const {
    std::vector<Correction> found;
    for (const TokenEdge& edge : tokens_.GetEdges(vertex)) {
      EXPECT_TRUE(edge.corrected);
      EXPECT_FALSE(edge.confident);
      found.emplace_back(edge.start, edge.end, Text(edge), edge.correction);
    }
    std::sort(found.begin(), found.end());
    return found;
  }
  const TokenEdge* Find(int vertex, const std::string& text) const {
    for (const TokenEdge& edge : tokens_.GetEdges(vertex)) {
      if (Text(edge) == text) return &edge;
    }
    return nullptr;
  }
  // The text of an edge's token.
  std::string Text(const TokenEdge& edge) const {
    std::string text;
    EXPECT_TRUE(dictionary_->GetTokenString(edge.output, &text));
    return text;
  }
  // The texts of the input edges behind a token edge, last first.
  std::vector<std::string> InputTexts(const TokenEdge& edge) const {
    std::vector<std::string> texts;
    int vertex = edge.end;
    for (const int16_t position : paths_.GetPath(edge.end, edge.path_offset, edge.path_length)) {
      const InputEdge* input = input_.GetEdge(vertex, position);
      if (input == nullptr) break;
      texts.push_back(input->text);
      vertex = input->start;
    }
    return texts;
  }

  const TokenDictionaryInterface* dictionary_;
  InputLattice input_;
  SeparatorManager separators_;
  EdgePathStore paths_;
  TokenLattice tokens_;
  std::unique_ptr<AutoCorrector> corrector_;
};

const char kKorean[] = "KoreanCorrectionModel";
const char kLatin[] = "LatinCorrectionModel";

TEST(AutoCorrectorTest, KoreanTokensThroughUnsureAndInsertedKeys) {
  const auto dictionary = CorrectorDictionary({"ㅎㅏ", "ㅎㅏㄴ", "ㄴㅏ"});
  CorrectorBench bench(dictionary.get(), kKorean, "ㅏ", /*threshold=*/1);
  bench.Type("ㅎ");
  // ㅏ inserted after ㅎ makes 하; ㄴ typed then makes 한, one edit each.
  EXPECT_EQ(bench.At(1), (std::vector<Correction>{{0, 1, "ㅎㅏ", 1}}));
  bench.Type("ㄴ");
  EXPECT_EQ(bench.At(2), (std::vector<Correction>{{0, 2, "ㅎㅏㄴ", 1}, {1, 2, "ㄴㅏ", 1}}));
  const TokenEdge* han = bench.Find(2, "ㅎㅏㄴ");
  ASSERT_NE(han, nullptr);
  // Inserted keys stand on no input: the path holds the two typed keys.
  EXPECT_EQ(bench.InputTexts(*han), (std::vector<std::string>{"ㄴ", "ㅎ"}));
  // Both take the insertion score and a token score; 한 also takes the score of ㅎ.
  ASSERT_NE(bench.Find(2, "ㄴㅏ"), nullptr);
  EXPECT_FLOAT_EQ(han->score - bench.Find(2, "ㄴㅏ")->score, -0.5f);
  EXPECT_FLOAT_EQ(han->second_score, -1.0f);

  // Two edits are over the threshold.
  bench.Type("ㄱ");
  EXPECT_TRUE(bench.At(3).empty());
}

TEST(AutoCorrectorTest, PathsWithoutEditsGiveNoCorrection) {
  const auto dictionary = CorrectorDictionary({"ㅎㅏ"});
  CorrectorBench bench(dictionary.get(), kKorean, "", /*threshold=*/2);
  bench.Type("ㅎ");
  bench.Type("ㅏ");
  EXPECT_TRUE(bench.At(2).empty());
  // An unsure key is one edit.
  CorrectorBench unsure(dictionary.get(), kKorean, "", /*threshold=*/2);
  unsure.Type("ㅎ");
  unsure.Type("ㅏ", -2.0f, /*confident=*/false);
  EXPECT_EQ(unsure.At(2), (std::vector<Correction>{{0, 2, "ㅎㅏ", 1}}));
}

TEST(AutoCorrectorTest, OnlyCorrectableTokensAndTheBestOfEachText) {
  const auto dictionary = CorrectorDictionary({"a", "b", "ab", "ba", "cb"}, {"ab"});
  CorrectorBench bench(dictionary.get(), kLatin, "abc", /*threshold=*/1);
  bench.Type("a", -1.0f);
  bench.Type("b", -0.5f);
  // Removal of b gives a, the swap ba, the insertions ab (not correctable) and cb; bb is no
  // token. The insertion of b before a at vertex 1 reaches only the prefix "ba".
  EXPECT_EQ(bench.At(2),
            (std::vector<Correction>{{0, 2, "a", 1}, {0, 2, "ba", 1}, {1, 2, "cb", 1}}));
  const TokenEdge* a = bench.Find(2, "a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(bench.InputTexts(*a), (std::vector<std::string>{"b", "a"}));
  // The removal takes the score of a, the insertion that of b.
  EXPECT_FLOAT_EQ(a->score - bench.Find(2, "cb")->score, -0.5f);
  EXPECT_FLOAT_EQ(a->second_score, -1.5f);
}

TEST(AutoCorrectorTest, DuplicateTextsFromOneStartKeepTheBest) {
  const auto dictionary = CorrectorDictionary({"ㅎ"});
  CorrectorBench bench(dictionary.get(), kKorean, "", /*threshold=*/1);
  bench.input_.AddEdge(InputEdge(false, kKeyedInput, "ㅎ", "", 0, 1, -3.0f, -3.0f));
  bench.input_.AddEdge(InputEdge(false, kKeyedInput, "ㅎ", "", 0, 1, -1.0f, -1.0f));
  bench.corrector_->CorrectAt(1);
  ASSERT_EQ(bench.At(1), (std::vector<Correction>{{0, 1, "ㅎ", 1}}));
  EXPECT_GT(bench.Find(1, "ㅎ")->score, -2.0f);
}

TEST(AutoCorrectorTest, PassesThatDoNothing) {
  const auto dictionary = CorrectorDictionary({"ㅎ"});
  // Threshold 0 switches correction off; a negative one counts as 0.
  for (const int32_t threshold : {0, -1}) {
    CorrectorBench bench(dictionary.get(), kKorean, "", threshold);
    bench.Type("ㅎ", -1.0f, /*confident=*/false);
    EXPECT_TRUE(bench.At(1).empty()) << threshold;
  }
  CorrectorBench bench(dictionary.get(), kKorean, "", 1);
  bench.input_.AddEdge(InputEdge(false, kKeyedInput, "ㅎ", "", 0, 1, -1.0f, -1.0f));
  bench.corrector_->CorrectAt(0);
  bench.corrector_->CorrectAt(2);
  EXPECT_EQ(bench.corrector_->levels().size(), 1u);
  // Without a dictionary, or with a model of no such name, nothing is corrected either.
  CorrectorBench no_dictionary(nullptr, kKorean, "", 1);
  no_dictionary.Type("ㅎ", -1.0f, false);
  EXPECT_TRUE(no_dictionary.At(1).empty());
  CorrectorBench no_model(dictionary.get(), "NoSuchModel", "", 1);
  EXPECT_FALSE(no_model.corrector_->has_model());
  no_model.Type("ㅎ", -1.0f, false);
  EXPECT_TRUE(no_model.At(1).empty());
}

TEST(AutoCorrectorTest, PrunesPathsCostingMoreThanTheThreshold) {
  CorrectorBench bench(nullptr, kKorean, "", /*threshold=*/1);
  EXPECT_TRUE(bench.corrector_->ShouldPrune(0, 0, 2.0f));
  EXPECT_FALSE(bench.corrector_->ShouldPrune(0, 0, 1.0f));
}

TEST(AutoCorrectorTest, FewestEditsDropCorrectionsWhereTypedTokensReach) {
  const auto dictionary = CorrectorDictionary({"ㅎㅏ", "ㅏ"});
  for (const bool fewest : {false, true}) {
    CorrectorBench bench(dictionary.get(), kKorean, "", /*threshold=*/1, fewest);
    bench.Type("ㅎ");
    // The token decoder reached vertex 2 from 0 with the typed keys.
    bench.input_.AddEdge(InputEdge(false, kKeyedInput, "ㅏ", "", 1, 2, -2.0f, -2.0f));
    TokenEdge typed;
    typed.start = 0;
    typed.end = 2;
    typed.output.id = kCorrectableTokenBit | 7;
    bench.tokens_.AddEdge(typed);
    bench.corrector_->CorrectAt(2);
    size_t corrections = 0;
    for (const TokenEdge& edge : bench.tokens_.GetEdges(2)) corrections += edge.corrected;
    EXPECT_EQ(corrections, fewest ? 0u : 2u) << fewest;
  }
}

// A model that copies each typed key and offers, beside it, to skip the key: a correction without
// text from the key's start.
class SkipKeyCorrectionModel : public CorrectionModelInterface {
 public:
  static constexpr char kClassName[] = "SkipKeyCorrectionModel";

  void GenerateCorrections(const InputLattice& lattice, const SeparatorManager& /*separators*/,
                           const std::vector<int32_t>& vertex_to_level, int32_t vertex,
                           CorrectionLevels* levels) override {
    const int32_t level = static_cast<int32_t>(levels->size());
    CorrectionLevel& corrections = levels->emplace_back();
    const std::span<const InputEdge> edges = lattice.GetEdges(vertex);
    for (uint32_t i = 0; i < edges.size(); ++i) {
      CorrectionEdge copy;
      copy.start = LevelOfVertex(vertex_to_level, edges[i].start);
      copy.end = level;
      copy.input_vertex = vertex;
      copy.input_ref = i;
      copy.text = edges[i].text;
      copy.from_input = true;
      CorrectionEdge skip = copy;
      skip.text.clear();
      skip.edits = 1;
      corrections.push_back(copy);
      corrections.push_back(skip);
    }
  }
  bool GetInputPath(const InputLattice& /*lattice*/, const SeparatorManager& /*separators*/,
                    const CorrectionEdge& correction, InputPathPairs* out) const override {
    *out = {{correction.input_vertex, correction.input_ref}};
    return true;
  }
};

CorrectionModelInterface* NewSkipKeyModel(const proto::CorrectionModelSetting& /*setting*/) {
  return new SkipKeyCorrectionModel;
}

const CorrectionModelRegisterer::Registration kSkipKeyRegistration =
    CorrectionModelRegisterer::Register(SkipKeyCorrectionModel::kClassName, __FILE__,
                                        NewPermanentCallback(&NewSkipKeyModel));

TEST(AutoCorrectorTest, AfterASeparatorACorrectionWithoutTextStartsNoPath) {
  // Typing "ab" and skipping the b reads "a" over both keys, unless a separator stands where
  // the b begins.
  const auto dictionary = CorrectorDictionary({"a"});
  for (const bool separated : {false, true}) {
    SCOPED_TRACE(separated);
    CorrectorBench bench(dictionary.get(), SkipKeyCorrectionModel::kClassName, "", 1);
    bench.Type("a");
    if (separated) {
      ASSERT_TRUE(bench.separators_.Set(1, SeparatorManager::kSeparator));
    }
    bench.Type("b");
    const std::vector<Correction> expected =
        separated ? std::vector<Correction>{} : std::vector<Correction>{{0, 2, "a", 1}};
    EXPECT_EQ(bench.At(2), expected);
  }
}

TEST(AutoCorrectorTest, DeletingAndTypingAgainCorrectsAsBefore) {
  const auto dictionary = CorrectorDictionary({"ㅎㅏ", "ㅎㅏㄴ", "ㄴㅏ"});
  CorrectorBench bench(dictionary.get(), kKorean, "ㅏ", /*threshold=*/1);
  bench.Type("ㅎ");
  bench.Type("ㄴ");
  const std::vector<Correction> before = bench.At(2);
  ASSERT_FALSE(before.empty());
  bench.Type("ㅏ");
  bench.Truncate(2);
  EXPECT_EQ(bench.corrector_->levels().size(), 3u);
  bench.Type("ㄱ");
  bench.Truncate(2);
  bench.Truncate(1);
  EXPECT_EQ(bench.corrector_->levels().size(), 1u);
  bench.Type("ㅎ");
  bench.Type("ㄴ");
  EXPECT_EQ(bench.At(2), before);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
