/*
 * Shows an inner mutable dictionary of use counts as a dictionary of scores, and can replace it by
 * empty content. Lookups test loaded_, forward to the inner dictionary and, for payloads and value
 * data, decode the stored counts and turn them into a quantized score through ScoreIndex.
 * Iterators are inner ones put inside wrappers that get a pointer back to this dictionary, so it
 * must outlive them. CreateEmpty installs the editor, the inner dictionary and the encoder
 * together, and the two subclasses differ only in the classes they name and create.
 */
#include "user/user_dictionary.h"

#include <new>
#include <utility>
#include <vector>

#include "base/fast_log.h"
#include "base/logging.h"
#include "user/mutable_dictionary.h"
#include "user/mutable_dictionary_builder.h"
#include "user/mutable_dictionary_format.h"
#include "user/single_trie_mutable_dictionary.h"
#include "user/user_dictionary_iterators.h"

namespace i18n_input::engine::hmm {
namespace {

using mutable_dictionary::CopyToChunk;

constexpr char kDefiningHeader[] = "user/user_dictionary.h";
// The trie kinds of new content: every node value of any length, over a double-array trie.
constexpr char kTrieType[] = "VariableValueLengthTrie";
constexpr char kInnerTrieType[] = "DATrie";

UserDictionary* NewDoubleTrieUserDictionary() { return new DoubleTrieUserDictionary; }
UserDictionary* NewSingleTrieUserDictionary() { return new SingleTrieUserDictionary; }

const UserDictionaryRegisterer::Registration kDoubleTrieRegistration =
    UserDictionaryRegisterer::Register(DoubleTrieUserDictionary::kClassName, kDefiningHeader,
                                       NewPermanentCallback(&NewDoubleTrieUserDictionary));
const UserDictionaryRegisterer::Registration kSingleTrieRegistration =
    UserDictionaryRegisterer::Register(SingleTrieUserDictionary::kClassName, kDefiningHeader,
                                       NewPermanentCallback(&NewSingleTrieUserDictionary));

// Wraps an inner iterator; null for none, or when memory runs out.
template <typename Wrapper, typename Inner>
auto Wrap(const UserDictionary* dictionary, Inner inner)
    -> ReleasedPtr<typename Inner::element_type> {
  // `inner` is held by value, so it is released even when the wrapper cannot be allocated.
  if (inner == nullptr) return nullptr;
  return ReleasedPtr<typename Inner::element_type>(new (std::nothrow)
                                                       Wrapper(dictionary, std::move(inner)));
}

DictionaryBuilderInterface::TrieOptions NewContentTrieOptions() {
  DictionaryBuilderInterface::TrieOptions options;
  options.trie_type = kTrieType;
  options.inner_trie_type = kInnerTrieType;
  return options;
}

}  // namespace

// The inner iterator must not be null, as it is moved to the root right here. Members are
// initialized in declaration order, so inner_ has to stay declared before started_.
UserDictionary::EntryIterator::EntryIterator(IteratorPtr inner,
                                             const PayloadEncoderInterface* encoder)
    : inner_(std::move(inner)), encoder_(encoder), started_(inner_->Extend("", 0)) {}

bool UserDictionary::EntryIterator::GetFields(PayloadFields* fields) {
  return inner_->GetPayload(&payload_) && encoder_->DecodeFields(payload_, fields);
}

bool UserDictionary::EntryIterator::Get(CompactionEntry* entry) {
  entry->key.clear();
  entry->value.clear();
  return GetKey(&entry->key) && GetValue(&entry->value) && GetFields(&entry->fields);
}

UserDictionary::UserDictionary() = default;
UserDictionary::~UserDictionary() = default;

uint32_t UserDictionary::GetNumEntries() const { return loaded_ ? inner_->GetNumEntries() : 0; }

uint32_t UserDictionary::GetTokenCategory() const {
  return loaded_ ? inner_->GetTokenCategory() : 0;
}

DictionaryInterface::IteratorPtr UserDictionary::NewKeyIterator(uint32_t type) const {
  if (!loaded_) return nullptr;
  return Wrap<user_dictionary::KeyIterator>(this, inner_->NewKeyIterator(type));
}

DictionaryInterface::IteratorPtr UserDictionary::NewValueIterator(uint32_t type) const {
  if (!loaded_) return nullptr;
  return Wrap<user_dictionary::ValueIterator>(this, inner_->NewValueIterator(type));
}

DictionaryInterface::IteratorPtr UserDictionary::NewEntriesOfValueIterator(uint32_t type) const {
  if (!loaded_) return nullptr;
  return Wrap<user_dictionary::TraverseByEntryValueIterator>(this, inner_->NewValueIterator(type));
}

DictionaryInterface::BFSIteratorPtr UserDictionary::NewBFSKeyIterator(
    const TrieInterface::BFSIteratorOptions& options) const {
  if (!loaded_) return nullptr;
  return Wrap<user_dictionary::BFSKeyIterator>(this, inner_->NewBFSKeyIterator(options));
}

// The inner iterator is handed over without a wrapper, which is why pairs with count 0 come
// through. The encoder is passed as a bare pointer, so the walk must end before CreateEmpty
// replaces encoder_.
std::unique_ptr<UserDictionary::EntryIterator> UserDictionary::NewEntryIterator() const {
  if (!loaded_) return nullptr;
  IteratorPtr inner = inner_->NewKeyIterator(kPrefixMatch);
  if (inner == nullptr) return nullptr;
  return std::unique_ptr<EntryIterator>(new (std::nothrow)
                                            EntryIterator(std::move(inner), encoder_.get()));
}

bool UserDictionary::GetKeyById(uint64_t id, std::string* key) const {
  return loaded_ && inner_->GetKeyById(id, key);
}

// Looks only at the string, not the count, so unlike GetPayloadById it has no test here that hides
// a removed pair.
bool UserDictionary::GetValueById(uint64_t id, std::string* value) const {
  return loaded_ && inner_->GetValueById(id, value);
}

bool UserDictionary::GetFingerprintById(uint64_t id, uint16_t* fingerprint) const {
  return loaded_ && inner_->GetFingerprintById(id, fingerprint);
}

// Only the count is decoded. A count of 0 has no score, so GetEntryScore makes the lookup of a
// removed pair fail.
bool UserDictionary::GetPayloadById(uint64_t id, MemoryChunk* payload) const {
  if (!loaded_ || payload == nullptr) return false;
  MemoryChunk stored;
  uint32_t count = 0;
  return inner_->GetPayloadById(id, &stored) &&
         encoder_->Decode(stored, &count, nullptr, nullptr, nullptr, nullptr, nullptr) &&
         GetEntryScore(count, payload);
}

bool UserDictionary::GetValueDataById(uint64_t id, MemoryChunk* value_data) const {
  if (!loaded_ || value_data == nullptr || mutable_dictionary::IsKeySideId(id)) return false;
  int64_t sum = 0;
  return SumValueCounts(id, &sum) && GetValueScore(sum, value_data);
}

bool UserDictionary::SumValueCounts(uint64_t value_id, int64_t* sum) const {
  const uint32_t node = mutable_dictionary::EntryNode(value_id);
  // A bare 32-bit node id leaves bit 47 clear, which makes it an id in the value role.
  const uint32_t entries = inner_->GetValueEntryCount(node);
  MemoryChunk stored;
  *sum = 0;
  // Ranks count only entries in the value role, so i runs from 0 to the count less one. Counts are
  // added in 64 bits: two of 3000000000 give 6000000000, too much for 32 bits. On failure `sum`
  // holds only a partial total, which the caller must not use.
  for (uint32_t i = 0; i < entries; ++i) {
    uint32_t count = 0;
    uint32_t kind = 0;
    if (!inner_->GetPayloadById(mutable_dictionary::MakeEntryId(node, i, false), &stored) ||
        !encoder_->Decode(stored, &count, nullptr, nullptr, nullptr, nullptr, &kind) ||
        kind == user_dictionary::kDerivedKind) {
      return false;
    }
    *sum += count;
  }
  return true;
}

bool UserDictionary::DecodePayload(const MemoryChunk& payload, PayloadFields* fields) const {
  return encoder_ != nullptr && encoder_->DecodeFields(payload, fields);
}

// With a count of 5, a total of 90 and a smoothing of 10 the probability is 5 / 100 = 0.05, and
// about 3.0 is quantized. A total of 5 with a smoothing of -5 gives a denominator of 0 and no
// score. Indexes compare fairly only when taken at the same total and smoothing.
bool UserDictionary::ScoreIndex(int64_t count, uint32_t* index) const {
  const int64_t total = GetTotalCount();
  if (count <= 0 || total == 0) return false;
  const double denominator =
      static_cast<double>(total) + smoothing_.load(std::memory_order_relaxed);
  // A smoothing that cancels the total leaves no probability to score by.
  if (!(denominator > 0.0)) return false;
  const float probability = static_cast<float>(static_cast<double>(count) / denominator);
  *index = quantizer_.Quantize(-FastLog(probability));
  return true;
}

bool UserDictionary::GetEntryScore(int64_t count, MemoryChunk* out) const {
  uint32_t index = 0;
  if (out == nullptr || !ScoreIndex(count, &index)) return false;
  const char byte = static_cast<char>(index);
  return CopyToChunk(&byte, 1, out);
}

bool UserDictionary::GetValueScore(int64_t count, MemoryChunk* out) const {
  uint32_t index = 0;
  if (out == nullptr || !ScoreIndex(count, &index)) return false;
  char bytes[4];
  mutable_dictionary::StoreU32(bytes, index);
  return CopyToChunk(bytes, sizeof(bytes), out);
}

bool UserDictionary::GetPropertyPayload(MemoryChunk* out) const {
  if (out == nullptr) return true;
  const std::string& property = metadata_.property();
  // A property that is set but has no bytes counts as none, so the caller's chunk keeps its size.
  if (metadata_.has_property() && !property.empty()) {
    return CopyToChunk(property.data(), property.size(), out);
  }
  if (out->size() > 0) out->Zero();
  return true;
}

int64_t UserDictionary::GetTotalCount() const { return loaded_ ? metadata_.total_count() : 0; }

int64_t UserDictionary::GetLastSyncTime() const { return loaded_ ? metadata_.last_sync_time() : 0; }

void UserDictionary::SetLastSyncTime(int64_t time) {
  if (loaded_) metadata_.set_last_sync_time(time);
}

void UserDictionary::SetPropertyPayload(const MemoryChunk& property) {
  if (!loaded_) return;
  try {
    metadata_.set_property(property.data(), property.size());
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory while setting the user dictionary property.";
  }
}

// Everything that can fail is done on locals first, so an early return or a bad_alloc leaves the
// old content in place. metadata_ is changed field by field rather than replaced, which is what
// keeps the property.
bool UserDictionary::CreateEmpty(uint32_t token_category) {
  try {
    DictionaryBuilderInterface::Options options;
    options.key_trie_options = NewContentTrieOptions();
    options.value_trie_options = NewContentTrieOptions();
    options.comparator = CompareBuilderEntries;
    options.payload_size = kPayloadSize;
    options.value_data_size = 0;
    options.value_fingerprints = true;
    options.token_category = token_category;
    std::vector<DictionaryBuilderInterface::Entry> no_entries;
    std::unique_ptr<DictionaryInterface> built =
        BuildWithRegisteredBuilder(GetInnerDictionaryTypeName(), options, &no_entries);
    // For a moment two pointers own one object. `built` lets go only after the cast has succeeded;
    // on a failed cast it still owns the object and deletes it.
    std::unique_ptr<MutableDictionaryInterface> inner(
        dynamic_cast<MutableDictionaryInterface*>(built.get()));
    if (inner == nullptr) return false;
    built.release();
    EditorPtr editor = inner->NewEditor();
    auto encoder = std::make_unique<user_dictionary::PayloadEncoderV21>();
    if (editor == nullptr) return false;
    // The old editor borrows from the old inner dictionary, so it is replaced first, while that
    // dictionary still exists. The new one works on the object behind `inner`, which stays at the
    // same address when the pointer is moved.
    editor_ = std::move(editor);
    inner_ = std::move(inner);
    encoder_ = std::move(encoder);
    // New content is encoded in the current layout, so a save needs no re-encoding even when the
    // content replaced came from an old file.
    legacy_payloads_ = false;
    metadata_.set_total_count(0);
    metadata_.set_last_sync_time(0);
    loaded_ = true;
    return true;
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory while creating an empty user dictionary.";
    return false;
  }
}

std::unique_ptr<MutableDictionaryInterface> DoubleTrieUserDictionary::NewInnerDictionary() const {
  return std::unique_ptr<MutableDictionaryInterface>(new (std::nothrow) MutableDictionary);
}

// Must name the class that NewInnerDictionary creates, because CreateEmpty builds by this name
// while NewInnerDictionary makes the object directly.
const char* DoubleTrieUserDictionary::GetInnerDictionaryTypeName() const {
  return MutableDictionary::kClassName;
}

// Gives null when the allocation fails, so a caller has to test the result.
std::unique_ptr<MutableDictionaryInterface> SingleTrieUserDictionary::NewInnerDictionary() const {
  return std::unique_ptr<MutableDictionaryInterface>(new (std::nothrow)
                                                         SingleTrieMutableDictionary);
}

const char* SingleTrieUserDictionary::GetInnerDictionaryTypeName() const {
  return SingleTrieMutableDictionary::kClassName;
}

}  // namespace i18n_input::engine::hmm
