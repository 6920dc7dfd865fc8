// What the dictionary accessor tests share: entries and stored pairs as one line each.
#ifndef KEYLATTICE_TESTS_USER_ACCESSOR_TEST_UTIL_H_
#define KEYLATTICE_TESTS_USER_ACCESSOR_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/string_util.h"
#include "user/accessor_interface.h"
#include "user/user_dictionary.h"

namespace i18n_input::engine::hmm::testing {

// "[tokens in word order] value count C kind K", then " canonical" and " modified" when set.
inline std::string DescribeEntry(const MutableDictionaryAccessorInterface::Entry& entry) {
  std::string tokens;
  for (const std::string& token : entry.tokens) tokens += (tokens.empty() ? "" : " ") + token;
  return FormatString("[%s] %s count %d kind %d%s%s", tokens.c_str(), entry.value.c_str(),
                      entry.count, entry.kind, entry.canonical ? " canonical" : "",
                      entry.modified ? " modified" : "");
}

// The entries that the export of `mode` gives, which must succeed.
inline std::vector<std::string> Exported(MutableDictionaryAccessorInterface* accessor,
                                         int32_t mode = 0) {
  std::vector<MutableDictionaryAccessorInterface::Entry> entries;
  EXPECT_TRUE(accessor->ExportEntries(mode, &entries));
  std::vector<std::string> described;
  for (const auto& entry : entries) described.push_back(DescribeEntry(entry));
  return described;
}

// Every stored pair as "key bytes in hex: value".
inline std::vector<std::string> StoredPairs(const UserDictionary& dictionary) {
  std::vector<std::string> pairs;
  const std::unique_ptr<UserDictionary::EntryIterator> entries = dictionary.NewEntryIterator();
  if (entries == nullptr) return pairs;
  for (UserDictionary::CompactionEntry entry; !entries->Done(); entries->Next()) {
    if (!entries->Get(&entry)) continue;
    std::string hex;
    for (const char byte : entry.key) hex += FormatString("%02x", static_cast<uint8_t>(byte));
    pairs.push_back(hex + ": " + entry.value);
  }
  return pairs;
}

}  // namespace i18n_input::engine::hmm::testing

#endif  // KEYLATTICE_TESTS_USER_ACCESSOR_TEST_UTIL_H_
