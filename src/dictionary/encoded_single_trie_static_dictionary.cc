/*
 * Puts a token encoding over a static dictionary whose value strings are stored encoded while its
 * keys stay plain. Load reads the inner dictionary and then the encoding behind it, and sets both
 * members together, so the other methods test only `dictionary_` before they use either. Queries
 * and iterators go to the inner dictionary: value strings are decoded on the way out, and the text
 * of value searches is encoded on the way in. Until a Load succeeds, queries answer null, 0 or
 * false, except that IsReadOnly answers true.
 */
#include "dictionary/encoded_single_trie_static_dictionary.h"

#include <climits>
#include <new>
#include <utility>

#include "base/logging.h"
#include "dictionary/forwarded_bfs_queries.h"
#include "dictionary/trie_image.h"
#include "storage/framing.h"

namespace i18n_input::engine::hmm {
namespace {

// Replaces *out (when given) by the decoded text of `encoded`.
bool DecodeText(const TokenEncodingInterface& encoding, const std::string& encoded,
                std::string* out) {
  // Decoding into a local leaves *out untouched on failure. With a null `out` the text is still
  // decoded, so the result tells whether it can be.
  std::string decoded;
  if (encoded.size() > INT_MAX ||
      !encoding.Decode(encoded.data(), static_cast<int>(encoded.size()), &decoded)) {
    return false;
  }
  if (out != nullptr) *out = std::move(decoded);
  return true;
}

bool EncodeText(const TokenEncodingInterface& encoding, const char* text, uint64_t length,
                std::string* out) {
  // The length is tested before the cast, since the encoding takes an int; longer text fails
  // without reaching it.
  return length <= INT_MAX && encoding.Encode(text, static_cast<int>(length), out);
}

// Forwards what both iterator forms share to the inner iterator, which it owns, and decodes the
// value strings it hands out.
template <typename Interface>
class DecodingIterator : public Interface {
 public:
  DecodingIterator(ReleasedPtr<Interface> inner, const TokenEncodingInterface* encoding,
                   bool encodes_search)
      : inner_(std::move(inner)), encoding_(encoding), encodes_search_(encodes_search) {}

  bool GetKey(std::string* key) override { return inner_->GetKey(key); }
  bool GetValue(std::string* value) override {
    // Cleared up front because DecodeText leaves its output alone on failure, and the caller would
    // otherwise keep the previous entry's text.
    if (value != nullptr) value->clear();
    std::string encoded;
    return inner_->GetValue(&encoded) && DecodeText(*encoding_, encoded, value);
  }
  bool GetPayload(MemoryChunk* payload) override { return inner_->GetPayload(payload); }
  bool GetValueData(MemoryChunk* value_data) override { return inner_->GetValueData(value_data); }
  bool GetId(uint64_t* id) override { return inner_->GetId(id); }
  bool GetFingerprint(uint16_t* fingerprint) override {
    return inner_->GetFingerprint(fingerprint);
  }
  bool Done() override { return inner_->Done(); }
  void Next() override { inner_->Next(); }

 protected:
  Interface& inner() { return *inner_; }
  const TokenEncodingInterface& encoding() const { return *encoding_; }
  // Value searches match encoded text; key searches plain text.
  bool encodes_search() const { return encodes_search_; }
  // Reused between searches.
  std::string scratch_;

 private:
  ReleasedPtr<Interface> inner_;
  // Borrowed from the dictionary, whose Load replaces the encoding, so an iterator must be
  // released before its dictionary is loaded again or destroyed.
  const TokenEncodingInterface* encoding_;
  bool encodes_search_;
};

// What is not overridden falls to the interface's defaults: GetNextBytes says that it can't tell,
// and ReadKeyEntries reads one entry a call.
class DictionaryIteratorWrapper final : public DecodingIterator<DictionaryInterface::Iterator> {
 public:
  using DecodingIterator::DecodingIterator;

  // Text that the encoding cannot hold matches nothing, and the search stays as it was.
  bool Extend(const char* bytes, uint64_t length) override {
    if (!encodes_search()) return inner().Extend(bytes, length);
    scratch_.clear();
    // Failing before the inner iterator is touched keeps its depth, so the caller must not Pop for
    // a refused extension.
    if (!EncodeText(encoding(), bytes, length, &scratch_)) return false;
    return inner().Extend(scratch_.data(), scratch_.size());
  }
  // Each successful Extend is one inner extension however many bytes the encoding makes of it, so
  // Pop and GetDepth need no translation.
  bool Pop() override { return inner().Pop(); }
  uint64_t GetDepth() override { return inner().GetDepth(); }
  void Reset() override { inner().Reset(); }
};

class DictionaryBFSIteratorWrapper final
    : public ForwardedBFSQueries<DecodingIterator<DictionaryInterface::BFSIterator>> {
 public:
  using ForwardedBFSQueries::ForwardedBFSQueries;

  // An edge whose text the encoding cannot hold extends nothing.
  void Expand(const BFSExpandEdge& edge) override {
    if (!encodes_search()) {
      inner().Expand(edge);
      return;
    }
    scratch_.clear();
    if (!EncodeText(encoding(), edge.text.data(), edge.text.size(), &scratch_)) return;
    // The copy carries the edge's other fields over unchanged. Its text is a view of `scratch_`,
    // which the next encoded Expand overwrites.
    BFSExpandEdge encoded = edge;
    encoded.text = TextSpan(scratch_.data(), scratch_.size());
    inner().Expand(encoded);
  }
  bool MoveToLevel(int32_t level) override { return inner().MoveToLevel(level); }
};

template <typename Wrapper, typename Inner>
ReleasedPtr<typename Inner::element_type> Wrap(Inner inner, const TokenEncodingInterface* encoding,
                                               bool encodes_search) {
  // An inner null, as for an unsupported match kind, must stay null: a wrapper around it would
  // look usable and then dereference null.
  if (inner == nullptr) return nullptr;
  return ReleasedPtr<typename Inner::element_type>(
      new Wrapper(std::move(inner), encoding, encodes_search));
}

}  // namespace

EncodedSingleTrieStaticDictionary::EncodedSingleTrieStaticDictionary() = default;

EncodedSingleTrieStaticDictionary::~EncodedSingleTrieStaticDictionary() = default;

uint64_t EncodedSingleTrieStaticDictionary::Load(const MemoryChunk& image) {
  try {
    // Everything is read into locals, so an image refused at any step, or a failed allocation,
    // leaves the loaded dictionary as it was.
    auto dictionary = std::make_unique<SingleTrieStaticDictionary>();
    uint64_t pos = dictionary->Load(image);
    if (pos == 0) return 0;
    std::string type_name;
    // Moves `pos` past the type name to where the encoding's own data begins.
    if (!ReadTypeName(image.data(), image.size(), &pos, kDictionaryAlignment, &type_name)) {
      return 0;
    }
    size_t position = pos;
    std::unique_ptr<TokenEncodingInterface> encoding =
        LoadTokenEncoding(image, type_name, kDictionaryAlignment, &position);
    if (encoding == nullptr) return 0;
    // Nothing can fail from here on, so the two members change as a pair. The old dictionary and
    // encoding are destroyed here.
    dictionary_ = std::move(dictionary);
    encoding_ = std::move(encoding);
    // The end of the encoding, counted from the start of the image: if the dictionary takes 4096
    // bytes and the encoding ends at 4160, the result is 4160.
    return position;
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory while loading the dictionary.";
    return 0;
  }
}

bool EncodedSingleTrieStaticDictionary::Save(StoragePersisterInterface* writer) const {
  // The order must match Load, which expects the encoding right behind the dictionary. If the
  // second step fails, the dictionary has already gone to the writer.
  return dictionary_ != nullptr && dictionary_->Save(writer) &&
         SaveTokenEncoding(*encoding_, writer);
}

uint64_t EncodedSingleTrieStaticDictionary::GetSerializedSize() const {
  if (dictionary_ == nullptr) return 0;
  // The type name is counted with its 4-byte length, then padded. With an alignment of 8, a name
  // of 18 characters takes 4 + 18 = 22 bytes, rounded up to 24. The encoding's data is padded
  // separately.
  return dictionary_->GetSerializedSize() +
         RoundUpToAlignment(sizeof(uint32_t) + encoding_->GetTypeName().size(),
                            kDictionaryAlignment) +
         RoundUpToAlignment(encoding_->GetSerializedSize(), kDictionaryAlignment);
}

uint32_t EncodedSingleTrieStaticDictionary::GetNumEntries() const {
  return dictionary_ == nullptr ? 0 : dictionary_->GetNumEntries();
}

uint32_t EncodedSingleTrieStaticDictionary::GetTokenCategory() const {
  return dictionary_ == nullptr ? 0 : dictionary_->GetTokenCategory();
}

bool EncodedSingleTrieStaticDictionary::IsReadOnly() const {
  return dictionary_ == nullptr || dictionary_->IsReadOnly();
}

DictionaryInterface::IteratorPtr EncodedSingleTrieStaticDictionary::NewKeyIterator(
    uint32_t type) const {
  if (dictionary_ == nullptr) return nullptr;
  // The false leaves the search text plain, as keys are not encoded; GetValue on this iterator
  // still decodes.
  return Wrap<DictionaryIteratorWrapper>(dictionary_->NewKeyIterator(type), encoding_.get(), false);
}

DictionaryInterface::IteratorPtr EncodedSingleTrieStaticDictionary::NewValueIterator(
    uint32_t type) const {
  if (dictionary_ == nullptr) return nullptr;
  // The true has each Extend encode its text first, since the inner value strings can only be
  // matched in encoded form.
  return Wrap<DictionaryIteratorWrapper>(dictionary_->NewValueIterator(type), encoding_.get(),
                                         true);
}

DictionaryInterface::BFSIteratorPtr EncodedSingleTrieStaticDictionary::NewBFSKeyIterator(
    const TrieInterface::BFSIteratorOptions& options) const {
  if (dictionary_ == nullptr) return nullptr;
  return Wrap<DictionaryBFSIteratorWrapper>(dictionary_->NewBFSKeyIterator(options),
                                            encoding_.get(), false);
}

DictionaryInterface::BFSIteratorPtr EncodedSingleTrieStaticDictionary::NewBFSValueIterator(
    const TrieInterface::BFSIteratorOptions& options) const {
  if (dictionary_ == nullptr) return nullptr;
  return Wrap<DictionaryBFSIteratorWrapper>(dictionary_->NewBFSValueIterator(options),
                                            encoding_.get(), true);
}

bool EncodedSingleTrieStaticDictionary::GetKeyById(uint64_t id, std::string* key) const {
  return dictionary_ != nullptr && dictionary_->GetKeyById(id, key);
}

bool EncodedSingleTrieStaticDictionary::GetValueById(uint64_t id, std::string* value) const {
  // An unloaded dictionary, an unknown id and undecodable text all leave the string empty.
  if (value != nullptr) value->clear();
  std::string encoded;
  return dictionary_ != nullptr && dictionary_->GetValueById(id, &encoded) &&
         DecodeText(*encoding_, encoded, value);
}

bool EncodedSingleTrieStaticDictionary::GetPayloadById(uint64_t id, MemoryChunk* payload) const {
  return dictionary_ != nullptr && dictionary_->GetPayloadById(id, payload);
}

bool EncodedSingleTrieStaticDictionary::GetValueDataById(uint64_t id,
                                                         MemoryChunk* value_data) const {
  // Value data passes through as stored; the encoding covers only the value's text.
  return dictionary_ != nullptr && dictionary_->GetValueDataById(id, value_data);
}

bool EncodedSingleTrieStaticDictionary::GetFingerprintById(uint64_t id,
                                                           uint16_t* fingerprint) const {
  return dictionary_ != nullptr && dictionary_->GetFingerprintById(id, fingerprint);
}

}  // namespace i18n_input::engine::hmm
