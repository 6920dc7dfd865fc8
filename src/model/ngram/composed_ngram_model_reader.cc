/*
 * Combines a base language model with sub-models that each own a range of word ids. The base model
 * knows a sub-model by a token id, which stands in for any word of that range. LoadModelFromBuffer
 * builds the parts from one image, and lookups then use RangeIndexOf to pick the model: a
 * sub-model when the context holds one of its words, otherwise the base, joined by a sub-model
 * when just the last word is in a range. The history variant unpacks its context and goes through
 * the same LookupNGram.
 */
#include "model/ngram/composed_ngram_model_reader.h"

#include <algorithm>
#include <array>
#include <new>
#include <utility>

#include "base/logging.h"
#include "model/ngram/bigram_model_reader.h"
#include "model/ngram/language_model_utils.h"
#include "storage/framing.h"

namespace i18n_input::engine::hmm {
namespace {

const LanguageModelRegistration kRegistration("ComposedNGramModelReader",
                                              "ComposedNGramModelReader", __FILE__,
                                              &NewComposedNGramModelReader);

// The image's head, then one record per sub-model, as stored (u32 each, little-endian).
struct Header {
  uint32_t num_sub_models;
  // Part offsets count from the start of the whole image, not from the end of the records.
  uint32_t base_offset;
  uint32_t base_size;
};
struct PartRecord {
  uint32_t offset;
  uint32_t size;
  // Both ends of the range belong to the sub-model.
  uint32_t first_word_id;
  uint32_t last_word_id;
  uint32_t token_id;
};
constexpr uint64_t kHeaderSize = sizeof(Header);
constexpr uint64_t kRecordSize = sizeof(PartRecord);
// The structs are copied directly from image bytes, so padding or a new field would shift the
// records; this pins the stored sizes.
static_assert(kHeaderSize == 12 && kRecordSize == 20);

// How many composed loads are running on this thread, one inside the other. A part may name the
// image that holds it, so nesting is bounded here rather than by the image.
thread_local int composed_nesting = 0;

// Counts by scope, so each return path of a load, failed or not, gives its level back.
class NestingScope {
 public:
  NestingScope() { ++composed_nesting; }
  ~NestingScope() { --composed_nesting; }
  NestingScope(const NestingScope&) = delete;
  NestingScope& operator=(const NestingScope&) = delete;
};

// The part at (offset, size) of the image: the reader its type name names, or a bare bigram
// model; null when it does not load.
std::unique_ptr<LanguageModelReaderBase> LoadPart(const MemoryChunk& image, uint32_t offset,
                                                  uint32_t size) {
  const MemoryChunk part = image.SubChunk(offset, size);
  uint64_t pos = 0;
  std::unique_ptr<LanguageModelReaderBase> reader =
      CreateLanguageModelByTypeName(part, kModelAlignment, &pos);
  // A null reader here means the part did not load by type name, so it is tried as a bare bigram
  // image next.
  if (reader != nullptr) return reader;
  reader = std::make_unique<BigramModelReader>();
  if (reader->LoadModelFromBuffer(part) == 0) return nullptr;
  return reader;
}

// A word list on the stack for the usual short n-grams.
class WordList {
 public:
  explicit WordList(int size) {
    // The heap list is sized only when the stack cannot hold the words, and data() relies on its
    // emptiness to choose. The resize can throw std::bad_alloc, which LookupNGram catches.
    if (size > static_cast<int>(stack_.size())) heap_.resize(size);
  }
  uint32_t* data() { return heap_.empty() ? stack_.data() : heap_.data(); }

 private:
  // Left uninitialized, so the user must write each position before reading it.
  std::array<uint32_t, LMBase::kStackWords> stack_;
  std::vector<uint32_t> heap_;
};

}  // namespace

LanguageModelReaderBase* NewComposedNGramModelReader() { return new ComposedNGramModelReader(); }

ComposedNGramModelReader::ComposedNGramModelReader() = default;
ComposedNGramModelReader::ComposedNGramModelReader(proto::ComposedNGramModelParams params)
    : params_(std::move(params)) {}
ComposedNGramModelReader::~ComposedNGramModelReader() = default;

bool ComposedNGramModelReader::LoadModelFromFile(const std::string& /*path*/) {
  LOG(INFO) << "[ComposedNGramModelReader::LoadModelFromFile] "
            << "Starting loading composed ngram model.";
  LOG(ERROR) << "[ComposedNGramModelReader::LoadModelFromFile] "
             << "Failed to load composed ngram model.";
  return false;
}

uint64_t ComposedNGramModelReader::LoadModelFromBuffer(const MemoryChunk& image) {
  // Tested before the scope object exists, so a refused load does not touch the counter.
  if (composed_nesting >= kMaxNesting) return 0;
  const NestingScope scope;
  const char* data = image.data();
  const uint64_t size = image.size();
  if (size == 0 || size % kModelAlignment != 0 || size < kHeaderSize) return 0;
  const auto header = LoadUnaligned<Header>(data);
  const uint32_t num_sub_models = header.num_sub_models;
  // The product is 64-bit because kRecordSize is, so a large count cannot wrap. Three sub-models
  // need 12 + 60 = 72 bytes. This must precede the reserves and record reads below.
  if (size < kHeaderSize + kRecordSize * num_sub_models) return 0;

  std::unique_ptr<LanguageModelReaderBase> base =
      LoadPart(image, header.base_offset, header.base_size);
  if (base == nullptr) return 0;
  // One part that fails rejects the whole image, and the locals then free what was already loaded
  // without changing the members.
  std::vector<std::unique_ptr<LanguageModelReaderBase>> sub_models;
  std::vector<SubModelRange> ranges;
  sub_models.reserve(num_sub_models);
  ranges.reserve(num_sub_models);
  for (uint32_t i = 0; i < num_sub_models; ++i) {
    const auto record = LoadUnaligned<PartRecord>(data + kHeaderSize + kRecordSize * i);
    // Ranges and sub-models grow in step, because an index found in ranges_ is used directly in
    // sub_models_.
    ranges.push_back({record.first_word_id, record.last_word_id, record.token_id});
    sub_models.push_back(LoadPart(image, record.offset, record.size));
    if (sub_models.back() == nullptr) return 0;
  }
  std::vector<uint32_t> tokens;
  tokens.reserve(ranges.size());
  for (const SubModelRange& range : ranges) tokens.push_back(range.token_id);
  // IsToken does a binary search and needs this order. Sub-models may share a token, hence the
  // removal of duplicates.
  std::sort(tokens.begin(), tokens.end());
  tokens.erase(std::unique(tokens.begin(), tokens.end()), tokens.end());

  base_ = std::move(base);
  sub_models_ = std::move(sub_models);
  ranges_ = std::move(ranges);
  tokens_ = std::move(tokens);
  // Borrowed from base_, which stays the owner.
  delegate_ = base_.get();
  return size;
}

// The base model is asked first, then the sub-models in stored order. A sub-model's answer counts
// as a hit when it differs from the base model's unknown id.
uint32_t ComposedNGramModelReader::GetWordId(const std::string& word) const {
  if (base_ == nullptr) return WordIDTable::kNoId;
  const uint32_t unknown = base_->GetUnknownWordId();
  if (const uint32_t id = base_->GetWordId(word); id != unknown) return id;
  for (const auto& sub_model : sub_models_) {
    if (const uint32_t id = sub_model->GetWordId(word); id != unknown) return id;
  }
  return unknown;
}

std::string ComposedNGramModelReader::GetWord(uint32_t id) const {
  if (base_ == nullptr) return {};
  std::string word = base_->GetWord(id);
  // An empty string means the id was not found, so the search stops at the first model that gives
  // text.
  for (size_t i = 0; word.empty() && i < sub_models_.size(); ++i)
    word = sub_models_[i]->GetWord(id);
  return word;
}

bool ComposedNGramModelReader::IsDistinctWord(uint32_t id) const {
  // Before a load, any id but the excluded one counts as distinct.
  return base_ != nullptr ? base_->IsDistinctWord(id) : id != GetExcludedWordId();
}

// Where ranges overlap, the one stored first wins.
int ComposedNGramModelReader::RangeIndexOf(uint32_t word) const {
  for (size_t i = 0; i < ranges_.size(); ++i) {
    if (ranges_[i].first_word_id <= word && word <= ranges_[i].last_word_id) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// The earliest word inside any range decides, even if a later word belongs to another sub-model.
int ComposedNGramModelReader::RangeIndexOf(const uint32_t* words, int count) const {
  for (int i = 0; i < count; ++i) {
    if (const int index = RangeIndexOf(words[i]); index >= 0) return index;
  }
  return -1;
}

bool ComposedNGramModelReader::IsToken(uint32_t id) const {
  return std::binary_search(tokens_.begin(), tokens_.end(), id);
}

float ComposedNGramModelReader::LookupNGram(const uint32_t* words, int count, History* aux,
                                            int* match_order) const {
  if (base_ == nullptr || count < 1) {
    if (match_order != nullptr) *match_order = 0;
    return 0.0f;
  }
  // The last word is left out of this test, and a single word has no context at all, so it moves
  // on to the target test.
  if (const int context = RangeIndexOf(words, count - 1); context >= 0) {
    return sub_models_[context]->LookupNGram(words, count, aux, match_order);
  }
  const int target = RangeIndexOf(words[count - 1]);
  if (target < 0) return base_->LookupNGram(words, count, aux, match_order);
  try {
    WordList with_token(count);
    std::copy(words, words + count - 1, with_token.data());
    // Say a range 5000 to 5999 has token 40 and the words are {12, 5003}. The base scores {12,
    // 40}, the sub-model scores {12, 5003}, and with -3 and -2 the result is -5.
    with_token.data()[count - 1] = ranges_[target].token_id;
    const float token_cost = base_->LookupNGram(with_token.data(), count, aux, match_order);
    return token_cost + sub_models_[target]->LookupNGram(words, count, aux, match_order);
  } catch (const std::bad_alloc&) {
    // The base lookup may have set the match order before the failure, so it is reset.
    if (match_order != nullptr) *match_order = 0;
    return kNoModelScore;
  }
}

// Returns 0 when the configured width is absent, out of range, or too wide for the context of this
// order. At 16 bits and order 4, three context words need 48 bits. The width is bounded before the
// multiplication, which keeps the product small.
int ComposedNGramModelReader::PackedWordBits() const {
  if (!params_.common().has_value_2()) return 0;
  const int64_t bits = params_.common().value_2();
  if (bits < 1 || bits > kMaxHistoryWordBits) return 0;
  return bits * (GetOrder() - 1) <= kMaxHistoryWordBits ? static_cast<int>(bits) : 0;
}

float ComposedNGramModelReader::LookupNGramWithHistory(const History* history, uint32_t word,
                                                       History* new_history,
                                                       int* /*match_order*/) const {
  const int bits = PackedWordBits();
  // At one bit or more per word, a history yields at most kMaxHistoryWordBits words; the extra
  // slot is for the new word.
  std::array<uint32_t, kMaxHistoryWordBits + 1> words;
  int count =
      history != nullptr ? UnpackHistory(*history, bits, words.data(), kMaxHistoryWordBits) : 0;
  words[count++] = word;
  const float cost = LookupNGram(words.data(), count, nullptr, nullptr);
  if (new_history != nullptr) {
    // The new history keeps the newest order - 1 words. With order 3 and three words, kept is 2
    // and packing starts at the second word; with order 1 it is empty.
    const int kept = std::min(count, std::max(GetOrder() - 1, 0));
    *new_history = PackHistory(words.data() + count - kept, kept, bits);
  }
  return cost;
}

void ComposedNGramModelReader::LookupNextWords(const uint32_t* context, int count, int max_results,
                                               int* result_count, std::vector<uint32_t>* ids,
                                               std::vector<float>* log_probs,
                                               std::vector<int>* match_orders) const {
  // Set before any test, so the early returns below report no results.
  if (result_count != nullptr) *result_count = 0;
  if (count <= 0 || context == nullptr || base_ == nullptr) return;
  // Older context is dropped: 5 words at order 3 leave the last 2. A sub-model word further back
  // therefore has no say in the choice.
  const int kept = std::min(count, std::max(GetOrder() - 1, 0));
  const uint32_t* recent = context + (count - kept);
  if (const int index = RangeIndexOf(recent, kept); index >= 0) {
    if (sub_models_[index]->SupportsNextWords()) {
      sub_models_[index]->LookupNextWords(recent, kept, max_results, result_count, ids, log_probs,
                                          match_orders);
    }
    // The base model is not consulted for such a context, even when the sub-model offers no next
    // words.
    return;
  }
  if (ids == nullptr || log_probs == nullptr || !base_->SupportsNextWords()) return;
  // A reader may append to the lists or leave them untouched when it finds nothing, so they must
  // start empty.
  ids->clear();
  log_probs->clear();
  if (match_orders != nullptr) match_orders->clear();
  int found = 0;
  base_->LookupNextWords(recent, kept, max_results, &found, ids, log_probs, match_orders);
  // Sub-model tokens stand for whole models, never for a word to offer.
  size_t size = std::min({static_cast<size_t>(std::max(found, 0)), ids->size(), log_probs->size()});
  // The loop covers just the entries present in all the lists, whatever count the base reported.
  if (match_orders != nullptr) size = std::min(size, match_orders->size());
  size_t out = 0;
  for (size_t i = 0; i < size; ++i) {
    // Kept entries slide down in place, and out never passes i, so nothing unread is overwritten.
    // With token 40, the ids {7, 40, 9} become {7, 9}.
    if (IsToken((*ids)[i])) continue;
    (*ids)[out] = (*ids)[i];
    (*log_probs)[out] = (*log_probs)[i];
    if (match_orders != nullptr) (*match_orders)[out] = (*match_orders)[i];
    ++out;
  }
  ids->resize(out);
  log_probs->resize(out);
  if (match_orders != nullptr) match_orders->resize(out);
  // This is the count after the tokens are gone, so it can be below max_results even when the base
  // filled its quota.
  if (result_count != nullptr) *result_count = static_cast<int>(out);
}

}  // namespace i18n_input::engine::hmm
