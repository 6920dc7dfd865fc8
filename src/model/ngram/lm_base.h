// The interface of an n-gram language model: words are u32 ids, and every cost operation returns
// a log probability (0 is certainty, more negative is less likely). A reader supplies the
// primitive operations; the sentence, batch and history operations below are built from them.
//
// History states are u64 handles naming an n-gram context. Readers without real histories answer
// 0 from the history getters and false from `FindHistory`; the history wrappers then score the
// word on its own and write one FATAL line.
//
// Every operation is const: a loaded model is shared by all engines without a lock.
#ifndef KEYLATTICE_MODEL_NGRAM_LM_BASE_H_
#define KEYLATTICE_MODEL_NGRAM_LM_BASE_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class LMBase {
 public:
  using History = uint64_t;

  // Word buffers of the history wrappers up to this many entries live on the stack.
  static constexpr int kStackWords = 64;

  virtual ~LMBase() = default;

  virtual std::string GetName() const = 0;
  // The unknown word id for a word that the model does not hold.
  virtual uint32_t GetWordId(const std::string& word) const = 0;
  // Empty when the id names no word.
  virtual std::string GetWord(uint32_t id) const = 0;
  virtual int GetVocabularySize() const = 0;
  virtual uint32_t GetMaxWordId() const = 0;
  virtual uint32_t GetSentenceBeginId() const = 0;
  virtual uint32_t GetSentenceEndId() const = 0;
  virtual uint32_t GetUnknownWordId() const = 0;
  virtual uint32_t GetExcludedWordId() const = 0;
  virtual uint32_t GetReservedWordId5() const = 0;
  virtual History GetInitialHistory() const = 0;
  virtual History GetSentenceStartHistory() const = 0;

  // The log probability of words[count - 1] after the words before it. `match_order` (may be
  // null) says how much of the n-gram was found: 2 a bigram entry, 1 the unigram, 0 nothing.
  virtual float LookupNGram(const uint32_t* words, int count, History* new_history,
                            int* match_order) const = 0;
  virtual bool FindHistory(History history, uint32_t* words, int* count) const = 0;
  virtual History GetHistory(const uint32_t* words, int count) const = 0;
  virtual int GetOrder() const = 0;
  virtual int GetHistoryOrder() const = 0;

  virtual History ExtendHistory(History history, uint32_t word) const;
  virtual void LookupNGramNextWords(const uint32_t* words, int count, void* results) const;
  virtual void SetParameter(const std::string& name, const std::string& value) const;
  // Empties `stats`.
  virtual void GetStats(std::map<std::string, double>* stats) const;
  virtual bool SupportsNextWords() const = 0;
  virtual void BeginBatch() const {}

  // Resizes `ids` to the words and maps each; nothing for a null `ids`.
  virtual void GetWordIds(const std::vector<std::string>& words, std::vector<uint32_t>* ids) const;
  virtual void GetWords(const std::vector<uint32_t>& ids, std::vector<std::string>* words) const;
  // "[1 2 3]" for a known history, "[*UNKNOWN HISTORY 0x...*]" otherwise.
  virtual std::string HistoryToString(const History* history) const;

  // The cost of `word` after the context that `history` names.
  virtual float LookupNGramWithHistory(const History* history, uint32_t word, History* new_history,
                                       int* match_order) const;
  virtual void LookupNGramNextWordsWithHistory(const History* history, void* results) const;
  virtual void LookupNextWordsWithHistory(const History* history, int max_results,
                                          int* result_count, std::vector<uint32_t>* ids,
                                          std::vector<float>* log_probs,
                                          std::vector<int>* match_orders) const;
  // The likely successors of the context, best first; `max_results` 0 means all.
  virtual void LookupNextWords(const uint32_t* context, int count, int max_results,
                               int* result_count, std::vector<uint32_t>* ids,
                               std::vector<float>* log_probs,
                               std::vector<int>* match_orders) const = 0;

  // The summed cost of the words, optionally after the sentence start and before its end.
  virtual float GetSentenceCost(const uint32_t* words, int count, bool with_begin,
                                bool with_end) const;
  // Each n-gram is a text of words separated by spaces.
  virtual void LookupNGrams(const std::vector<std::string>& ngrams, std::vector<float>* costs,
                            std::vector<int>* match_orders) const;
  virtual float LookupNGramString(const std::string& ngram, int* match_order) const;
  virtual void ResetStaticCache() const;
};

#endif  // KEYLATTICE_MODEL_NGRAM_LM_BASE_H_
