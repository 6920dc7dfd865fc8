// The learning operations of the user dictionary, and compaction. Every write encodes a whole
// payload in the scratch chunk first and goes through one editor call, and the total count
// changes only after that call succeeded.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "user/user_dictionary.h"
#include "user/user_dictionary_clock.h"

namespace i18n_input::engine::hmm {
namespace {

using user_dictionary::kDerivedKind;
using Fields = UserDictionary::PayloadFields;

// The share of the maximum that compaction keeps.
constexpr float kCompactionRatio = 0.9f;

// The counted part of an entry: derived entries count nothing.
int64_t CountedPart(const Fields& fields) { return fields.kind == kDerivedKind ? 0 : fields.count; }

// A removal the application has already seen: nothing remembers it any more.
bool IsForgotten(const UserDictionary::CompactionEntry& entry) {
  return entry.fields.count == 0 && !entry.fields.modified;
}

// The order of compaction, best kept first: forgotten removals last; then the more recent day;
// then canonical keys; then the larger count.
bool CompactionEntryLess(const UserDictionary::CompactionEntry& a,
                         const UserDictionary::CompactionEntry& b) {
  if (IsForgotten(a) != IsForgotten(b)) return !IsForgotten(a);
  if (a.fields.day != b.fields.day) return a.fields.day > b.fields.day;
  if (a.fields.canonical != b.fields.canonical) return a.fields.canonical;
  return a.fields.count > b.fields.count;
}

// Runs a learning operation, turning a lack of memory into a failed one.
template <typename Operation>
bool Guarded(Operation operation) {
  try {
    return operation();
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory while changing a user dictionary.";
    return false;
  }
}

}  // namespace

bool UserDictionary::ReadFields(TextSpan key, TextSpan value, PayloadFields* fields) {
  return inner_->FindPayload(key, value, &payload_) && encoder_->DecodeFields(payload_, fields);
}

bool UserDictionary::WriteFields(TextSpan key, TextSpan value, const PayloadFields& fields,
                                 bool insert) {
  if (!encoder_->EncodeFields(fields, &payload_)) return false;
  return insert ? editor_->Insert(key, value, &payload_, nullptr)
                : editor_->UpdatePayload(key, value, &payload_);
}

void UserDictionary::AdjustTotalCount(int64_t old_count, int64_t new_count) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  const int64_t total = metadata_.total_count();
  const int64_t change = new_count - old_count;
  const int64_t adjusted = change > 0 && total > kMax - change ? kMax : total + change;
  metadata_.set_total_count(std::max<int64_t>(0, adjusted));
}

bool UserDictionary::InsertOrUpdate(TextSpan key, TextSpan value, int32_t count, bool modified,
                                    bool canonical, bool value_key, int32_t kind) {
  if (!loaded_ || count < 0 || (modified && count == 0)) return false;
  return Guarded([&] {
    PayloadFields stored;
    const bool exists = ReadFields(key, value, &stored);
    if (!exists) stored = PayloadFields{.count = 0, .kind = kDerivedKind};
    if (exists && int64_t{stored.kind} < kind) return true;
    if (count == 0) return RemoveEntry(key, value, /*keep=*/false);
    if (int64_t{stored.kind} == kind && int64_t{stored.count} >= count) return true;
    PayloadFields written{.count = 0,
                          .modified = modified,
                          .canonical = canonical,
                          .value_key = value_key,
                          .day = user_dictionary::Today(),
                          .kind = static_cast<uint32_t>(kind)};
    written.count = kind == static_cast<int32_t>(kDerivedKind)
                        ? 1
                        : std::min(static_cast<uint32_t>(count), encoder_->GetMaxCount());
    if (!WriteFields(key, value, written, /*insert=*/true)) return false;
    if (kind != static_cast<int32_t>(kDerivedKind)) {
      AdjustTotalCount(CountedPart(stored), written.count);
    }
    return true;
  });
}

bool UserDictionary::ChangeCount(TextSpan key, TextSpan value, int64_t delta, bool value_key,
                                 int32_t kind) {
  PayloadFields stored;
  if (!ReadFields(key, value, &stored)) return false;
  const bool derived_request = kind == static_cast<int32_t>(kDerivedKind);
  if (derived_request && stored.kind < kDerivedKind) return true;
  int64_t count = stored.kind == kDerivedKind && !derived_request ? delta : stored.count + delta;
  count = std::clamp<int64_t>(count, 0, encoder_->GetMaxCount());
  if (derived_request) count = count > 0 ? 1 : 0;
  const int64_t new_kind = std::min<int64_t>(kind, stored.kind);
  if (count == stored.count && new_kind == stored.kind) return true;
  const PayloadFields written{.count = static_cast<uint32_t>(count),
                              .modified = true,
                              .canonical = stored.canonical,
                              .value_key = value_key,
                              .day = user_dictionary::Today(),
                              .kind = static_cast<uint32_t>(new_kind)};
  if (!WriteFields(key, value, written, /*insert=*/false)) return false;
  if (new_kind != kDerivedKind) AdjustTotalCount(CountedPart(stored), count);
  return true;
}

bool UserDictionary::AddCount(TextSpan key, TextSpan value, int32_t n, bool canonical,
                              bool value_key, int32_t kind) {
  if (!loaded_ || n < 1) return false;
  return Guarded([&] {
    return ChangeCount(key, value, n, value_key, kind) ||
           InsertOrUpdate(key, value, n, /*modified=*/true, canonical, value_key, kind);
  });
}

bool UserDictionary::DecreaseCount(TextSpan key, TextSpan value, int32_t n, bool value_key,
                                   int32_t kind) {
  if (!loaded_ || n < 1) return false;
  return Guarded([&] { return ChangeCount(key, value, -int64_t{n}, value_key, kind); });
}

bool UserDictionary::RemoveEntry(TextSpan key, TextSpan value, bool keep) {
  PayloadFields stored;
  if (!ReadFields(key, value, &stored)) return false;
  bool written = false;
  if (keep) {
    if (stored.count == 0) return false;
    PayloadFields removed = stored;
    removed.count = 0;
    removed.modified = true;
    removed.day = user_dictionary::Today();
    written = WriteFields(key, value, removed, /*insert=*/false);
  } else {
    written = editor_->RemoveValue(key, value);
  }
  if (written) AdjustTotalCount(CountedPart(stored), 0);
  return written;
}

bool UserDictionary::Remove(TextSpan key, TextSpan value) {
  return loaded_ && Guarded([&] { return RemoveEntry(key, value, /*keep=*/true); });
}

bool UserDictionary::MarkUnmodified(TextSpan key, TextSpan value, const uint32_t* count) {
  PayloadFields stored;
  if (!ReadFields(key, value, &stored)) return false;
  if (count != nullptr && stored.count != *count) return false;
  if (stored.count == 0) return RemoveEntry(key, value, /*keep=*/false);
  if (!stored.modified) return true;
  stored.modified = false;
  return WriteFields(key, value, stored, /*insert=*/false);
}

bool UserDictionary::MarkAsUnmodified(TextSpan key, TextSpan value) {
  return loaded_ && Guarded([&] { return MarkUnmodified(key, value, nullptr); });
}

bool UserDictionary::MarkAsUnmodifiedIfCount(TextSpan key, TextSpan value, uint32_t count) {
  return loaded_ && Guarded([&] { return MarkUnmodified(key, value, &count); });
}

bool UserDictionary::Clear() {
  if (!loaded_) return false;
  // Emptied in place: decoders that share the dictionary keep iterators over the inner
  // dictionary from one pass to the next, so it must stay the same object.
  return Guarded([&] {
    std::vector<std::pair<std::string, std::string>> pairs;
    {
      std::unique_ptr<EntryIterator> entries = NewEntryIterator();
      if (entries == nullptr) return false;
      std::string key;
      std::string value;
      for (; !entries->Done(); entries->Next()) {
        if (entries->GetKey(&key) && entries->GetValue(&value)) pairs.emplace_back(key, value);
      }
    }
    bool cleared = true;
    for (const auto& [key, value] : pairs) cleared = editor_->RemoveValue(key, value) && cleared;
    metadata_.set_total_count(0);
    metadata_.set_last_sync_time(0);
    // Emptied content is new content: from now on it keeps kinds and own-character keys, as
    // content made empty does, even when what it held came from a file of major 0 or 1.
    if (legacy_payloads_ && cleared && inner_->GetNumEntries() == 0) {
      encoder_ = std::make_unique<user_dictionary::PayloadEncoderV21>();
      legacy_payloads_ = false;
    }
    return cleared;
  });
}

bool UserDictionary::Compact(uint64_t max_entries) {
  if (!loaded_) return false;
  if (GetNumEntries() < max_entries) return true;
  return Guarded([&] {
    std::unique_ptr<EntryIterator> pairs = NewEntryIterator();
    if (pairs == nullptr) return false;
    const auto kept = static_cast<uint64_t>(static_cast<float>(max_entries) * kCompactionRatio);
    // The stored number of entries is not checked at load, so the walk alone sizes the list.
    std::vector<CompactionEntry> entries;
    for (; !pairs->Done(); pairs->Next()) {
      CompactionEntry entry;
      if (pairs->Get(&entry)) entries.push_back(std::move(entry));
    }
    pairs.reset();
    if (entries.size() <= kept) return true;
    std::partial_sort(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(kept),
                      entries.end(), CompactionEntryLess);
    for (auto entry = entries.begin() + static_cast<std::ptrdiff_t>(kept); entry != entries.end();
         ++entry) {
      RemoveEntry(entry->key, entry->value, /*keep=*/false);
    }
    return true;
  });
}

}  // namespace i18n_input::engine::hmm
