/*
 * Prepares a complete data set for tests in memory, with no files on disk. The SyllableWorld
 * constructor serialises a dictionary and two expanders, wraps each as a typed item and enrols it
 * in data_manager under an id. It then lists those ids in setting_manager for one owner and user,
 * which is how managers built on the pair find the data. The setters enrol a whole new list for a
 * user, and the tests call RefreshData on their managers after such a change.
 */
#include "tests/user/key_generator_fixtures.h"

#include <gtest/gtest.h>

#include <utility>

#include "base/utf8.h"
#include "proto/data.pb.h"
#include "proto/setting.pb.h"
#include "proto/token_expander_metadata.pb.h"
#include "tests/storage/image_test_util.h"
#include "token/dictionary/token_dictionary_builder.h"
#include "token/token_key.h"
#include "tools/data/typed_item_writer.h"
#include "tools/token/token_expander_writer.h"

namespace i18n_input::engine::hmm::testing {
namespace {

using engine::testing::ChunkOf;
using engine::testing::WrittenBy;
using ExpanderType = proto::TokenExpanderMetaData;

struct SyllableEntry {
  const char* text;
  uint32_t id;
};

// The ids are neither contiguous nor in alphabetical order: 1 to 4, then 7 and 8.
constexpr SyllableEntry kSyllables[] = {{"ni", kNi}, {"hao", kHao}, {"ma", kMa},
                                        {"n", kN},   {"li", kLi},   {"mo", kMo}};

std::string IdList(const std::vector<std::string>& ids) {
  proto::DataIdList list;
  for (const std::string& id : ids) list.add_data_id(id);
  return list.SerializeAsString();
}

// An in-memory expander image of `type` over the world's language.
std::string ExpanderItem(ExpanderType::ExpanderType type,
                         const std::vector<InMemoryExpanderSource>& sources) {
  ExpanderType metadata;
  metadata.set_type(type);
  metadata.set_category(kSyllableCategory);
  metadata.set_language(kSyllableLanguage);
  // The source tables need to list only the exceptions: hao has no alternatives entry and so
  // stands for itself.
  metadata.set_identity_when_missing(true);
  return TypedItemBytes("InMemoryTokenExpander", InMemoryTokenExpanderImage(metadata, sources));
}

}  // namespace

TokenValue Syllable(uint32_t id) {
  return TokenValue{TokenKeyOf(id), id, static_cast<int16_t>(kSyllableLanguage), false};
}

std::string TokenKeyOf(uint32_t id) {
  std::string key;
  // The key is appended to what the string already holds, so it has to start empty.
  AppendTokenKey(id, &key);
  return key;
}

uint32_t CharacterId(const std::string& character) {
  // The size is counted in bytes, 3 for each of the four characters. The category must be the one
  // ExpanderItem declares, as these ids are the sources of the reverse expander.
  return MakeCodePointTokenId(
      FirstCodepoint(character.data(), static_cast<int32_t>(character.size())), kSyllableCategory);
}

std::unique_ptr<TokenDictionaryInterface> BuildSyllableDictionary() {
  TokenDictionaryBuilderInterface::Options options;
  options.category = kSyllableCategory;
  options.language = kSyllableLanguage;
  std::vector<TokenDictionaryBuilderInterface::Entry> entries;
  for (const SyllableEntry& syllable : kSyllables) {
    // The trie keeps token strings reversed.
    const std::string text = syllable.text;
    // For example, "hao" is stored as "oah" with id 2.
    entries.push_back(
        {ReverseUTF8(text.data(), static_cast<int32_t>(text.size())), syllable.id, 0, {}});
  }
  return TokenDictionaryBuilder().Build(options, &entries);
}

SyllableWorld::SyllableWorld() {
  const std::unique_ptr<TokenDictionaryInterface> dictionary = BuildSyllableDictionary();
  EXPECT_NE(dictionary, nullptr);
  const std::string image =
      WrittenBy([&](StoragePersisterInterface* writer) { return dictionary->Save(writer); });
  EXPECT_TRUE(data_manager.AddData(
      kTokensId, DataEnrollment(proto::DataInfo::TOKEN_DICTIONARY,
                                ChunkOf(TypedItemBytes(dictionary->GetTypeName(), image)))));

  // Scores are natural logarithms: 0 stands for 1 and -3 for about 0.050. The last character is
  // the one with two readings, for tests that weigh conversions against each other.
  const std::string reverse =
      ExpanderItem(ExpanderType::REVERSE_CONVERSION_EXPANDER,
                   {{CharacterId(kNiCharacter), {{kNi, 0.0f}}},
                    {CharacterId(kHaoCharacter), {{kHao, 0.0f}}},
                    {CharacterId(kMaCharacter), {{kMa, 0.0f}}},
                    {CharacterId(kNiOrNCharacter), {{kNi, 0.0f}, {kN, -3.0f}}}});
  // Each source lists itself at 0, so the original syllable outranks its alternatives. Both ni and
  // n lead to li, which lets a typed li match either reading.
  const std::string alternatives =
      ExpanderItem(ExpanderType::ALTERNATIVE_TOKEN_EXPANDER, {{kNi, {{kNi, 0.0f}, {kLi, -1.0f}}},
                                                              {kMa, {{kMa, 0.0f}, {kMo, -2.0f}}},
                                                              {kN, {{kN, 0.0f}, {kLi, -0.2f}}}});
  EXPECT_TRUE(data_manager.AddData(
      kReverseId, DataEnrollment(proto::DataInfo::TOKEN_EXPANDER, ChunkOf(reverse))));
  EXPECT_TRUE(data_manager.AddData(
      kAlternativesId, DataEnrollment(proto::DataInfo::TOKEN_EXPANDER, ChunkOf(alternatives))));
  SetTokenDictionaries({kTokensId});
  SetExpanders({kReverseId, kAlternativesId});
}

// The list is not added to: to use a second dictionary as well, name kTokensId again beside it.
void SyllableWorld::SetTokenDictionaries(const std::vector<std::string>& ids,
                                         const std::string& user) {
  EXPECT_TRUE(
      setting_manager.EnrollSetting(kOwner, user, kTokenDictionaryIdsSettingType, IdList(ids)));
}

void SyllableWorld::SetExpanders(const std::vector<std::string>& ids, const std::string& user) {
  EXPECT_TRUE(
      setting_manager.EnrollSetting(kOwner, user, kTokenExpanderIdsSettingType, IdList(ids)));
}

void SyllableWorld::SetAccessorSetting(const proto::MutableDictionaryAccessorSetting& setting,
                                       const std::string& user) {
  EXPECT_TRUE(setting_manager.EnrollSetting(kOwner, user, kMutableDictionaryAccessorSettingType,
                                            setting.SerializeAsString()));
}

void SyllableWorld::EnrollUserDictionary(const std::string& id, DataType type,
                                         const std::string& file) {
  DataEnrollment enrollment(type, ChunkOf(file));
  // The category is set separately because the enrollment's constructor takes just the type and
  // the bytes.
  enrollment.token_category = kSyllableCategory;
  EXPECT_TRUE(data_manager.AddData(id, enrollment));
}

}  // namespace i18n_input::engine::hmm::testing
