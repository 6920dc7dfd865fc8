#include "model/ngram/lm_base.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <new>

#include "base/logging.h"
#include "base/string_util.h"

namespace {

using i18n_input::engine::FormatString;

// A word buffer of `size` entries (at least one): on the stack up to `LMBase::kStackWords`,
// allocated beyond.
class WordBuffer {
 public:
  explicit WordBuffer(int size) {
    size_ = std::max(size, 1);
    if (size_ > LMBase::kStackWords) heap_.resize(size_);
  }
  uint32_t* data() { return heap_.empty() ? stack_.data() : heap_.data(); }
  int size() const { return size_; }

 private:
  int size_;
  std::array<uint32_t, LMBase::kStackWords> stack_{};
  std::vector<uint32_t> heap_;
};

// The words of a history into `buffer`, and their number. A history that the model does not know
// gives no words, after the FATAL line that `check_text` opens.
int FindHistoryWords(const LMBase& model, const LMBase::History* history, WordBuffer* buffer,
                     const char* check_text, bool with_handle) {
  const LMBase::History handle = history != nullptr ? *history : model.GetInitialHistory();
  int count = 0;
  if (!model.FindHistory(handle, buffer->data(), &count)) {
    std::string line = std::string("Check failed: ") + check_text + ". ";
    if (with_handle) {
      line += FormatString(": history=%llx not found", static_cast<unsigned long long>(handle));
    }
    LOG(FATAL) << line;
    return 0;
  }
  return std::clamp(count, 0, buffer->size());
}

// `text` cut at spaces, empty pieces dropped, appended to `words`.
void AppendWords(const std::string& text, std::vector<std::string>* words) {
  std::string::size_type start = 0;
  while (start < text.size()) {
    std::string::size_type end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) words->emplace_back(text, start, end - start);
    start = end + 1;
  }
}

}  // namespace

LMBase::History LMBase::ExtendHistory(History history, uint32_t word) const {
  try {
    WordBuffer buffer(GetOrder() + 1);
    int count = 0;
    FindHistory(history, buffer.data(), &count);
    count = std::clamp(count, 0, buffer.size() - 1);
    buffer.data()[count++] = word;
    const int order = GetHistoryOrder();
    const int kept = count >= order ? std::max(order - 1, 0) : count;
    return GetHistory(buffer.data() + (count - kept), kept);
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory extending a history.";
    return GetInitialHistory();
  }
}

void LMBase::LookupNGramNextWords(const uint32_t* /*words*/, int /*count*/,
                                  void* /*results*/) const {
  LOG(FATAL) << "LookupNGramNextWords not implemented";
}

void LMBase::SetParameter(const std::string& name, const std::string& value) const {
  LOG(FATAL) << "Cannot set parameter " << name << " ( " << value << " ) ";
}

void LMBase::GetStats(std::map<std::string, double>* stats) const {
  CHECK(stats);
  if (stats != nullptr) stats->clear();
}

void LMBase::GetWordIds(const std::vector<std::string>& words, std::vector<uint32_t>* ids) const {
  if (ids == nullptr) return;
  ids->resize(words.size(), 0);
  for (size_t i = 0; i < words.size(); ++i) (*ids)[i] = GetWordId(words[i]);
}

void LMBase::GetWords(const std::vector<uint32_t>& ids, std::vector<std::string>* words) const {
  if (words == nullptr) return;
  words->resize(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) (*words)[i] = GetWord(ids[i]);
}

std::string LMBase::HistoryToString(const History* history) const {
  const History handle = history != nullptr ? *history : GetInitialHistory();
  WordBuffer buffer(GetOrder());
  int count = 0;
  if (!FindHistory(handle, buffer.data(), &count)) {
    return FormatString("[*UNKNOWN HISTORY 0x%llx*]", static_cast<unsigned long long>(handle));
  }
  count = std::clamp(count, 0, buffer.size());
  std::string text = "[";
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ' ';
    text += std::to_string(buffer.data()[i]);
  }
  return text + "]";
}

float LMBase::LookupNGramWithHistory(const History* history, uint32_t word, History* new_history,
                                     int* match_order) const {
  WordBuffer buffer(GetOrder() + 1);
  int count = FindHistoryWords(*this, history, &buffer,
                               "FindHistory(old_history, words.get(), &nwords)", true);
  count = std::min(count, buffer.size() - 1);
  buffer.data()[count++] = word;
  return LookupNGram(buffer.data(), count, new_history, match_order);
}

void LMBase::LookupNGramNextWordsWithHistory(const History* history, void* results) const {
  WordBuffer buffer(GetOrder());
  const int count = FindHistoryWords(*this, history, &buffer,
                                     "FindHistory(lm_history, words.get(), &nwords)", false);
  LookupNGramNextWords(buffer.data(), count, results);
}

void LMBase::LookupNextWordsWithHistory(const History* history, int max_results, int* result_count,
                                        std::vector<uint32_t>* ids, std::vector<float>* log_probs,
                                        std::vector<int>* match_orders) const {
  WordBuffer buffer(GetOrder());
  const int count = FindHistoryWords(*this, history, &buffer,
                                     "FindHistory(lm_history, words.get(), &nwords)", false);
  LookupNextWords(buffer.data(), count, max_results, result_count, ids, log_probs, match_orders);
}

float LMBase::GetSentenceCost(const uint32_t* words, int nwords, bool with_begin,
                              bool with_end) const {
  CHECK(words);
  CHECK_GE(nwords, 0);
  if (nwords > 0 && words == nullptr) return 0.0f;
  History history = with_begin ? GetSentenceStartHistory() : GetInitialHistory();
  double sum = 0.0;
  for (int i = 0; i < nwords; ++i)
    sum += LookupNGramWithHistory(&history, words[i], &history, nullptr);
  if (with_end) sum += LookupNGramWithHistory(&history, GetSentenceEndId(), nullptr, nullptr);
  return static_cast<float>(sum);
}

void LMBase::LookupNGrams(const std::vector<std::string>& ngrams, std::vector<float>* costs,
                          std::vector<int>* match_orders) const {
  if (costs == nullptr) {
    CHECK_FAILED(costs);
    return;
  }
  try {
    costs->resize(ngrams.size());
    if (match_orders != nullptr) match_orders->resize(ngrams.size(), 0);
    std::vector<std::string> words;
    std::vector<int> counts;
    counts.reserve(ngrams.size());
    for (const std::string& ngram : ngrams) {
      const size_t oldsize = words.size();
      AppendWords(ngram, &words);
      CHECK_GT(words.size(), oldsize);
      counts.push_back(static_cast<int>(words.size() - oldsize));
    }
    BeginBatch();
    std::vector<uint32_t> ids;
    GetWordIds(words, &ids);
    size_t pos = 0;
    for (size_t i = 0; i < ngrams.size(); ++i) {
      int order = 0;
      (*costs)[i] = LookupNGram(ids.data() + pos, counts[i], nullptr, &order);
      if (match_orders != nullptr) (*match_orders)[i] = order;
      pos += counts[i];
    }
    CHECK_EQ(pos, ids.size());
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory looking up n-grams.";
  }
}

float LMBase::LookupNGramString(const std::string& ngram, int* match_order) const {
  std::vector<float> costs;
  std::vector<int> nwordsfoundlist;
  try {
    LookupNGrams({ngram}, &costs, &nwordsfoundlist);
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory looking up an n-gram.";
  }
  CHECK_EQ(costs.size(), 1u);
  CHECK_EQ(nwordsfoundlist.size(), 1u);
  if (costs.size() != 1 || nwordsfoundlist.size() != 1) return 0.0f;
  if (match_order != nullptr) *match_order = nwordsfoundlist[0];
  return costs[0];
}

void LMBase::ResetStaticCache() const { LOG(FATAL) << "ResetStaticCache() is not implemented."; }
