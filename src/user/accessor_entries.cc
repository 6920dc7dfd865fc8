// The entry operations of the dictionary accessor: keys for a word, and what is stored, counted,
// removed and exported under them.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "base/utf8.h"
#include "token/dictionary/token_lookup.h"
#include "token/out_of_memory.h"
#include "user/accessor.h"

namespace i18n_input::engine::hmm {
namespace {

// The count written under a key of score `score`: the count times the score, truncated, and at
// least 1. A count of 0 stays 0, and a negative one stays as it is, for the dictionary to refuse.
int32_t ScaledCount(int32_t count, float score) {
  if (count <= 0) return count;
  // The product is taken in float: 5 uses under a score of 0.5 give 2.5 and are written as 2, and
  // 3 uses under 0.1 give 0.3 and are written as 1.
  const float scaled = static_cast<float>(count) * score;
  // Negated so that a NaN product also ends at 1 instead of reaching the cast.
  if (!(scaled >= 1.0f)) return 1;
  // 2147483648 is 2^31, one past the int32_t range, where the cast would be undefined. A count of
  // 2147483647 already rounds up to it in float, so even a score of 1 needs this limit.
  if (scaled >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(scaled);
}

// The language id of every token when a caller gives none.
std::vector<int32_t> UnknownLanguages(const std::vector<std::string>& tokens) {
  // The length must match the tokens, or the key generator refuses both. A token dictionary whose
  // own language is kAnyLanguage refuses these ids too, so non-empty tokens get no key from it
  // without real languages.
  return std::vector<int32_t>(tokens.size(), kAnyLanguage);
}

// The kind of a word stored under its own characters: as strong as a typed key when nothing was
// typed, derived otherwise.
uint32_t ValueKeyKind(const std::vector<std::string>& tokens) {
  return tokens.empty() ? user_dictionary::kTypedKind : user_dictionary::kDerivedKind;
}

bool ExcludedFromExport(int32_t mode, const MutableDictionaryAccessorInterface::Entry& entry) {
  using Accessor = MutableDictionaryAccessorInterface;
  return ((mode & Accessor::kExportModifiedOnly) != 0 && !entry.modified) ||
         ((mode & Accessor::kExportCanonicalOnly) != 0 && !entry.canonical) ||
         ((mode & Accessor::kExportWithoutDerived) != 0 &&
          static_cast<uint32_t>(entry.kind) == user_dictionary::kDerivedKind);
}

// The tokens read backwards: their order and every token's characters.
void ReverseTokens(MutableDictionaryAccessorInterface::Entry* entry) {
  // With the characters turned as well, the joined text reads exactly backwards: {"ab", "cd"}
  // becomes {"dc", "ba"}. The language ids turn along so that each stays at its token's index.
  std::reverse(entry->tokens.begin(), entry->tokens.end());
  std::reverse(entry->language_ids.begin(), entry->language_ids.end());
  for (std::string& token : entry->tokens) {
    token = ReverseUTF8(token.data(), static_cast<int32_t>(token.size()));
  }
}

}  // namespace

// A key is the bare concatenation of the token texts, with no separator added, so export has to
// split it again. The list "b", "a" gives "ba" in forward token order and "ab" otherwise; the
// decoder in ExportedEntry is passed the same property and must agree with this.
std::string MutableDictionaryAccessor::JoinKey(const ScoredKey& key) const {
  std::string joined;
  if (property_.forward_token_order()) {
    for (const TokenValue& token : key.tokens) joined += token.text;
  } else {
    for (auto token = key.tokens.rbegin(); token != key.tokens.rend(); ++token) {
      joined += token->text;
    }
  }
  return joined;
}

std::vector<std::string> MutableDictionaryAccessor::JoinKeys(
    const std::vector<ScoredKey>& keys) const {
  std::vector<std::string> joined;
  joined.reserve(keys.size());
  for (const ScoredKey& key : keys) joined.push_back(JoinKey(key));
  return joined;
}

// Segments the word without stripping, so characters that GenerateFromValue would drop still count
// here. On failure `key` is left untouched.
bool MutableDictionaryAccessor::ValueKey(const std::string& value, std::string* key) const {
  ScoredKey characters;
  // A word with a character that has no token gets no key at all, rather than the key of the
  // characters that have one.
  if (!key_generator_->SegmentValue(value, false, &characters.tokens)) return false;
  *key = JoinKey(characters);
  return true;
}

// Finds the one key that stands for an entry when it is marked. Without tokens that is the word's
// own key, available only while store_value_key_ is set; variants derived from the tokens are not
// considered.
bool MutableDictionaryAccessor::EntryKey(const std::vector<std::string>& tokens,
                                         const std::vector<int32_t>& language_ids,
                                         const std::string& value, std::string* key) {
  if (tokens.empty()) return store_value_key_ && ValueKey(value, key);
  const std::vector<ScoredKey> exact = key_generator_->GenerateExactKeys(tokens, language_ids);
  if (exact.size() != 1) return false;
  *key = JoinKey(exact.front());
  return true;
}

MutableDictionaryAccessor::WordKeys MutableDictionaryAccessor::KeysOfWord(
    std::vector<ScoredKey> generated, const std::string& value) const {
  WordKeys keys;
  // The strings must be joined before the next line moves `generated` away. Both lists then share
  // their indices, which StoreUnderKeys and ChangeCounts rely on.
  keys.stored = JoinKeys(generated);
  keys.generated = std::move(generated);
  keys.has_own = store_value_key_ && ValueKey(value, &keys.own);
  return keys;
}

// Both callers hold the dictionary's write lock. The result is true only when there was at least
// one key and each store succeeded.
bool MutableDictionaryAccessor::StoreUnderKeys(const WordKeys& keys, const std::string& value,
                                               int32_t count, bool modified) {
  bool stored = !keys.generated.empty();
  for (size_t i = 0; i < keys.generated.size(); ++i) {
    const ScoredKey& key = keys.generated[i];
    // The call stands left of && so that it runs even after an earlier key has failed; the other
    // way round, one failure would skip the remaining keys.
    stored = dictionary_->InsertOrUpdate(keys.stored[i], value, ScaledCount(count, key.score),
                                         modified, key.canonical, false, key.kind) &&
             stored;
  }
  return stored;
}

bool MutableDictionaryAccessor::InsertOrUpdate(const std::vector<std::string>& tokens,
                                               const std::vector<int32_t>& language_ids,
                                               const std::string& value, int32_t count,
                                               bool modified, bool is_fully_match) {
  // mutex_ is taken before the dictionary's mutex here and in the other entry operations; mixing
  // the order could deadlock. It is held exclusively because key generation moves expander
  // iterators that the generator keeps between calls.
  MutexLock lock(&mutex_);
  if (!ready_) return false;
  return UnlessOutOfMemory(false, [&] {
    const WordKeys keys = KeysOfWord(
        key_generator_->GenerateForInitialKey(tokens, language_ids, value, is_fully_match), value);
    WriteLockGuard guard(dictionary_->mutex());
    const bool stored = StoreUnderKeys(keys, value, count, modified);
    // The own key gets the unscaled count and is tried even when a token key failed. The last flag
    // marks it as a value key, which export returns without tokens.
    const bool own_stored =
        keys.has_own && dictionary_->InsertOrUpdate(keys.own, value, count, modified, false, true,
                                                    ValueKeyKind(tokens));
    return tokens.empty() ? own_stored : stored;
  });
}

bool MutableDictionaryAccessor::InsertOrUpdate(const std::vector<std::string>& tokens,
                                               const std::string& value, int32_t count,
                                               bool modified) {
  return InsertOrUpdate(tokens, UnknownLanguages(tokens), value, count, modified, true);
}

bool MutableDictionaryAccessor::InsertOrUpdate(const std::string& value, int32_t count,
                                               bool modified) {
  MutexLock lock(&mutex_);
  if (!ready_ || count < 0) return false;
  return UnlessOutOfMemory(false, [&] {
    // With no typed tokens, the keys come from converting each character back to source tokens.
    // One character that cannot be converted leaves no keys, and the result is then false even if
    // the own key is stored.
    const WordKeys keys = KeysOfWord(key_generator_->GenerateFromValue(value), value);
    WriteLockGuard guard(dictionary_->mutex());
    const bool stored = StoreUnderKeys(keys, value, count, modified);
    // The word's own key does not decide the result here.
    if (keys.has_own) {
      dictionary_->InsertOrUpdate(keys.own, value, count, modified, false, true,
                                  user_dictionary::kDerivedKind);
    }
    return stored;
  });
}

// Common body of adding and decreasing. Each call scales on its own with a floor of 1, so the
// split of calls matters: at a score of 0.5, one change by 3 moves the count by 1, while three
// changes by 1 move it by 3.
bool MutableDictionaryAccessor::ChangeCounts(const std::vector<std::string>& tokens,
                                             const std::vector<int32_t>& language_ids,
                                             const std::string& value, int32_t count,
                                             bool is_fully_match, bool increase) {
  // Checked before readiness, so a change by 0 succeeds even on an accessor that is not ready.
  if (count == 0) return true;
  MutexLock lock(&mutex_);
  if (!ready_ || count < 0) return false;
  return UnlessOutOfMemory(false, [&] {
    const WordKeys keys = KeysOfWord(
        key_generator_->GenerateForInitialKey(tokens, language_ids, value, is_fully_match), value);
    WriteLockGuard guard(dictionary_->mutex());
    const auto change = [&](const std::string& key, int32_t n, bool canonical, bool value_key,
                            uint32_t kind) {
      return increase ? dictionary_->AddCount(key, value, n, canonical, value_key, kind)
                      : dictionary_->DecreaseCount(key, value, n, value_key, kind);
    };
    // Stops at the first key that fails.
    bool changed = !keys.generated.empty();
    // Keys changed before the failing one keep their new counts, since nothing is rolled back.
    for (size_t i = 0; i < keys.generated.size() && changed; ++i) {
      const ScoredKey& key = keys.generated[i];
      changed =
          change(keys.stored[i], ScaledCount(count, key.score), key.canonical, false, key.kind);
    }
    const bool own_changed =
        keys.has_own && change(keys.own, count, false, true, ValueKeyKind(tokens));
    return tokens.empty() ? own_changed : changed;
  });
}

bool MutableDictionaryAccessor::AddCount(const std::vector<std::string>& tokens,
                                         const std::vector<int32_t>& language_ids,
                                         const std::string& value, int32_t count,
                                         bool is_fully_match) {
  return ChangeCounts(tokens, language_ids, value, count, is_fully_match, true);
}

bool MutableDictionaryAccessor::AddCount(const std::vector<std::string>& tokens,
                                         const std::string& value, int32_t count) {
  return AddCount(tokens, UnknownLanguages(tokens), value, count, true);
}

bool MutableDictionaryAccessor::DecreaseCount(const std::vector<std::string>& tokens,
                                              const std::vector<int32_t>& language_ids,
                                              const std::string& value, int32_t count) {
  return ChangeCounts(tokens, language_ids, value, count, true, false);
}

bool MutableDictionaryAccessor::DecreaseCount(const std::vector<std::string>& tokens,
                                              const std::string& value, int32_t count) {
  return DecreaseCount(tokens, UnknownLanguages(tokens), value, count);
}

// Common body of the marks. Only the key from EntryKey is touched, so a modified entry of the same
// word under a derived key stays modified and can still appear in a modified-only export.
bool MutableDictionaryAccessor::MarkEntryUnmodified(const std::vector<std::string>& tokens,
                                                    const std::vector<int32_t>& language_ids,
                                                    const std::string& value,
                                                    std::optional<int32_t> count) {
  MutexLock lock(&mutex_);
  if (!ready_) return false;
  return UnlessOutOfMemory(false, [&] {
    std::string key;
    if (!EntryKey(tokens, language_ids, value, &key)) return false;
    WriteLockGuard guard(dictionary_->mutex());
    // A count of 0 is still a condition, unlike no count at all, so the test is on the optional
    // and not on its value.
    return count.has_value()
               ? dictionary_->MarkAsUnmodifiedIfCount(key, value, static_cast<uint32_t>(*count))
               : dictionary_->MarkAsUnmodified(key, value);
  });
}

bool MutableDictionaryAccessor::MarkAsUnmodified(const std::vector<std::string>& tokens,
                                                 const std::vector<int32_t>& language_ids,
                                                 const std::string& value) {
  return MarkEntryUnmodified(tokens, language_ids, value, std::nullopt);
}

bool MutableDictionaryAccessor::MarkAsUnmodified(const std::vector<std::string>& tokens,
                                                 const std::string& value) {
  return MarkAsUnmodified(tokens, UnknownLanguages(tokens), value);
}

bool MutableDictionaryAccessor::MarkAsUnmodifiedIfCount(const std::vector<std::string>& tokens,
                                                        const std::vector<int32_t>& language_ids,
                                                        const std::string& value, int32_t count) {
  return MarkEntryUnmodified(tokens, language_ids, value, count);
}

bool MutableDictionaryAccessor::MarkAsUnmodifiedIfCount(const std::vector<std::string>& tokens,
                                                        const std::string& value, int32_t count) {
  return MarkAsUnmodifiedIfCount(tokens, UnknownLanguages(tokens), value, count);
}

bool MutableDictionaryAccessor::RemoveByTokenAndValue(const std::vector<std::string>& tokens,
                                                      const std::vector<int32_t>& language_ids,
                                                      const std::string& value) {
  // RemoveByValue locks mutex_ itself, so the hand-over has to come before this method takes it.
  if (tokens.empty()) return RemoveByValue(value);
  MutexLock lock(&mutex_);
  if (!ready_) return false;
  return UnlessOutOfMemory(false, [&] {
    const std::vector<ScoredKey> exact = key_generator_->GenerateExactKeys(tokens, language_ids);
    const std::vector<std::string> exact_keys = JoinKeys(exact);

    WriteLockGuard guard(dictionary_->mutex());
    bool removed = !exact.empty();
    for (const std::string& key : exact_keys) removed = dictionary_->Remove(key, value) && removed;
    // Every key derived from the tokens goes too; those results do not count.
    const std::vector<ScoredKey> derived =
        key_generator_->GenerateForInitialKey(tokens, language_ids, value, true);
    // The exact key may be among these again; as the result is not looked at, a second removal
    // cannot turn success into failure.
    for (const std::string& key : JoinKeys(derived)) dictionary_->Remove(key, value);
    return removed;
  });
}

bool MutableDictionaryAccessor::RemoveByTokenAndValue(const std::vector<std::string>& tokens,
                                                      const std::string& value) {
  return RemoveByTokenAndValue(tokens, UnknownLanguages(tokens), value);
}

// Asks the dictionary under which keys the word is stored instead of generating them, so it also
// reaches keys that the current settings or expanders would no longer produce.
bool MutableDictionaryAccessor::RemoveByValue(const std::string& value) {
  MutexLock lock(&mutex_);
  if (!ready_) return false;
  return UnlessOutOfMemory(false, [&] {
    std::vector<std::string> keys;
    {
      // Keys are gathered first because removing them would change the dictionary under the
      // iterator. The block must end before the write lock is requested, which would otherwise
      // wait for this read lock. The iterator, declared after the guard, is destroyed while the
      // lock is still held.
      ReadLockGuard guard(dictionary_->mutex());
      DictionaryInterface::IteratorPtr entries =
          dictionary_->NewEntriesOfValueIterator(DictionaryInterface::kExactMatch);
      if (entries == nullptr || !entries->Extend(value.data(), value.size())) return false;
      std::string key;
      for (; !entries->Done(); entries->Next()) {
        if (entries->GetKey(&key)) keys.push_back(key);
      }
    }
    if (keys.empty()) return false;
    WriteLockGuard guard(dictionary_->mutex());
    // Another user of the dictionary may have removed a key between the two locks, so single
    // results are ignored; having found a key is enough for success.
    for (const std::string& key : keys) dictionary_->Remove(key, value);
    return true;
  });
}

bool MutableDictionaryAccessor::ExportEntries(int32_t mode, std::vector<Entry>* out) {
  // Shared access is enough here because the repair step calls only GenerateExactKeys, which does
  // not touch the expander iterators that GenerateFromValue and GenerateForInitialKey move.
  ReadLockGuard lock(&mutex_);
  if (!ready_ || out == nullptr) return false;
  return UnlessOutOfMemory(false, [&] {
    ReadLockGuard guard(dictionary_->mutex());
    const std::unique_ptr<UserDictionary::EntryIterator> pairs = dictionary_->NewEntryIterator();
    if (pairs == nullptr) return false;
    // Per language of the first token, whether its keys are exported backwards.
    std::map<int32_t, bool> reversed_by_language;
    UserDictionary::CompactionEntry pair;
    for (; !pairs->Done(); pairs->Next()) {
      Entry entry;
      // The failing entry is appended ahead of the filter, so it can be one that `mode` would have
      // left out. It carries the value and flags if only the split failed, and bare defaults if
      // the pair could not be read.
      if (!pairs->Get(&pair) || !ExportedEntry(pair, &entry)) {
        out->push_back(std::move(entry));
        return false;
      }
      if (ExcludedFromExport(mode, entry)) continue;
      RepairExportedTokens(pair.key, &reversed_by_language, &entry);
      out->push_back(std::move(entry));
    }
    return true;
  });
}

bool MutableDictionaryAccessor::ExportedEntry(const UserDictionary::CompactionEntry& pair,
                                              Entry* entry) const {
  entry->value = pair.value;
  entry->count = static_cast<int32_t>(pair.fields.count);
  entry->modified = pair.fields.modified;
  entry->canonical = pair.fields.canonical;
  entry->kind = static_cast<int32_t>(pair.fields.kind);
  // Such a key spells the word itself and has no typed tokens to recover, so tokens and
  // language_ids stay empty.
  if (pair.fields.value_key) return true;
  std::vector<uint32_t> languages;
  if (!DecodeTokenKey(token_dictionary_manager_.get(), pair.key, property_.forward_token_order(),
                      &entry->tokens, &languages)) {
    return false;
  }
  entry->language_ids.assign(languages.begin(), languages.end());
  return true;
}

// Puts the tokens into the direction in which they were typed, decided by a round trip: the
// reading that generates the stored key again is taken. The answer is remembered for the first
// token's language, and later pairs of the same export follow it without a test.
void MutableDictionaryAccessor::RepairExportedTokens(const std::string& key,
                                                     std::map<int32_t, bool>* reversed_by_language,
                                                     Entry* entry) {
  // Entries stored under their own characters have no tokens, and front() on an empty list is
  // undefined.
  if (entry->tokens.empty()) return;
  const int32_t language = entry->language_ids.front();
  if (const auto known = reversed_by_language->find(language);
      known != reversed_by_language->end()) {
    if (known->second) ReverseTokens(entry);
    return;
  }
  // The tokens type the key again when their exact key is the stored one.
  const auto types_key = [&](const Entry& candidate) {
    const std::vector<ScoredKey> exact =
        key_generator_->GenerateExactKeys(candidate.tokens, candidate.language_ids);
    return exact.size() == 1 && JoinKey(exact.front()) == key;
  };
  if (types_key(*entry)) {
    (*reversed_by_language)[language] = false;
    return;
  }
  // Tried on a copy, so that the entry keeps its first reading when the reversed one fails as
  // well.
  Entry reversed = *entry;
  ReverseTokens(&reversed);
  // If neither reading gives the key, nothing is remembered, and the next pair of this language is
  // tested afresh.
  if (types_key(reversed)) {
    (*reversed_by_language)[language] = true;
    entry->tokens = std::move(reversed.tokens);
    entry->language_ids = std::move(reversed.language_ids);
  }
}

}  // namespace i18n_input::engine::hmm
