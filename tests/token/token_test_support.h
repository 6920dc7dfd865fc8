// Fixtures of the token dictionary tests: built dictionaries, their images and data items, and a
// data manager and setting manager that serve them.
#ifndef KEYLATTICE_TESTS_TOKEN_TOKEN_TEST_SUPPORT_H_
#define KEYLATTICE_TESTS_TOKEN_TOKEN_TEST_SUPPORT_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/setting_manager.h"
#include "config/setting_type.h"
#include "data/data_manager.h"
#include "gtest/gtest.h"
#include "proto/setting.pb.h"
#include "tests/storage/image_test_util.h"
#include "token/dictionary/token_dictionary_builder.h"
#include "token/dictionary/token_dictionary_interface.h"
#include "tools/data/typed_item_writer.h"

namespace i18n_input::engine::hmm::testing {

using TokenEntry = TokenDictionaryBuilderInterface::Entry;
using TokenOptions = TokenDictionaryBuilderInterface::Options;

inline TokenOptions MakeTokenOptions(int32_t category, bool case_sensitive, int32_t language) {
  TokenOptions options;
  options.category = category;
  options.case_sensitive = case_sensitive;
  options.language = language;
  return options;
}

inline std::unique_ptr<TokenDictionaryInterface> BuildTrieTokenDictionary(
    const TokenOptions& options, std::vector<TokenEntry> entries) {
  return TokenDictionaryBuilder().Build(options, &entries);
}

using engine::testing::ChunkOf;

// The data item of a dictionary: its type name, then its image.
inline std::string ItemOf(const TokenDictionaryInterface& dictionary) {
  bool saved = false;
  const std::string image = engine::testing::WrittenBy(
      [&](StoragePersisterInterface* writer) { return dictionary.Save(writer); }, &saved);
  EXPECT_TRUE(saved);
  return TypedItemBytes(dictionary.GetTypeName(), image);
}

inline std::string DataIdListOf(const std::vector<std::string>& ids) {
  proto::DataIdList list;
  for (const std::string& id : ids) list.add_data_id(id);
  return list.SerializeAsString();
}

// A data manager and a setting manager for one owner and user.
struct TokenDataWorld {
  static constexpr char kOwner[] = "owner";
  static constexpr char kUser[] = "user";

  // Enrols the dictionary's item, in memory, under `data_id`.
  void Enroll(const std::string& data_id, const TokenDictionaryInterface& dictionary) {
    EnrollItem(data_id, ItemOf(dictionary));
  }
  void EnrollItem(const std::string& data_id, const std::string& item) {
    ASSERT_TRUE(data_manager.AddData(
        data_id, DataEnrollment(proto::DataInfo::TOKEN_DICTIONARY, ChunkOf(item))));
  }
  void SetIds(const std::vector<std::string>& ids,
              SettingType type = kTokenDictionaryIdsSettingType, const std::string& user = kUser) {
    ASSERT_TRUE(setting_manager.EnrollSetting(kOwner, user, type, DataIdListOf(ids)));
  }

  DataManager data_manager;
  SettingManager setting_manager;
};

}  // namespace i18n_input::engine::hmm::testing

#endif  // KEYLATTICE_TESTS_TOKEN_TOKEN_TEST_SUPPORT_H_
