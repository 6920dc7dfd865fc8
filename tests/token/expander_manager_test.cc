#include "token/expander/token_expander_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/log_sink.h"
#include "config/setting_manager.h"
#include "data/data_manager.h"
#include "proto/setting.pb.h"
#include "tests/token/expander_test_support.h"
#include "tools/data/typed_item_writer.h"
#include "tools/token/token_expander_writer.h"

namespace i18n_input::engine::hmm::testing {
namespace {

using ::testing::ElementsAre;

constexpr char kOwner[] = "engine";
constexpr char kUser[] = "user";

std::string IdList(const std::vector<std::string>& ids) {
  proto::DataIdList list;
  for (const std::string& id : ids) list.add_data_id(id);
  return list.SerializeAsString();
}

// In-memory expanders of any category and language, enrolled under their ids.
class TokenExpanderManagerTest : public ::testing::Test {
 protected:
  void Enroll(const std::string& id, int32_t type,
              const std::vector<InMemoryExpanderSource>& sources,
              bool identity_when_missing = false) {
    const std::string image = InMemoryTokenExpanderImage(
        Metadata(type, kAnyCategory, kAnyLanguage, identity_when_missing), sources);
    ASSERT_TRUE(data_manager_.AddData(
        id, DataEnrollment(proto::DataInfo::TOKEN_EXPANDER,
                           ChunkOf(TypedItemBytes("InMemoryTokenExpander", image)))));
  }

  void SetIds(const std::vector<std::string>& ids, const std::string& user = kUser) {
    ASSERT_TRUE(
        setting_manager_.EnrollSetting(kOwner, user, kTokenExpanderIdsSettingType, IdList(ids)));
  }

  // The chain of `types` over `source`.
  std::vector<Expansion> Chain(const std::vector<int32_t>& types, const TokenValue& source) {
    const ReleasedPtr<TokenExpanderManager::ManagerIterator> iterator = manager_.NewIterator(types);
    EXPECT_NE(iterator, nullptr);
    return ExpandAll(iterator.get(), source);
  }

  DataManager data_manager_;
  SettingManager setting_manager_;
  TokenExpanderManager manager_{&data_manager_, &setting_manager_, kOwner, kUser};
};

TEST_F(TokenExpanderManagerTest, ChainsTheTypesInTheOrderAsked) {
  Enroll("first", 1, {{1, {{2, -1.0f}, {3, -2.0f}}}});
  Enroll("second", 2, {{2, {{4, -0.5f}}}, {3, {{4, -0.25f}, {5, -3.0f}}}});
  SetIds({"second", "first"});
  manager_.RefreshData();
  const TokenValue source = Token(1, kAnyLanguage, "one", true);

  // 1 -> 2 (-1.0), 3 (-2.0); then 2 -> 4 (-1.5), 3 -> 4 (-2.25), 5 (-5.0): 4 keeps the larger.
  EXPECT_THAT(Chain({1, 2}, source), ElementsAre(Expansion{"", 4, kAnyLanguage, false, -1.5f},
                                                 Expansion{"", 5, kAnyLanguage, false, -5.0f}));
  // The second expander accepts 1 and has nothing for it.
  EXPECT_TRUE(Chain({2, 1}, source).empty());
  // No expander of the types asked for: the source itself, all four fields, with 0.0.
  EXPECT_THAT(Chain({}, source), ElementsAre(Expanded(source, 0.0f)));
  EXPECT_THAT(Chain({3, 4}, source), ElementsAre(Expanded(source, 0.0f)));
  // A source that an expander accepts and has no entry for is dropped.
  EXPECT_TRUE(Chain({1, 2}, Token(9, 5, "nine")).empty());
}

TEST_F(TokenExpanderManagerTest, SourcesThatNoExpanderAcceptsPassThrough) {
  const std::string image =
      InMemoryTokenExpanderImage(Metadata(1, 3, 7), {{CategoryBits(3) | 1, {{2, -1.0f}}}});
  ASSERT_TRUE(data_manager_.AddData(
      "narrow", DataEnrollment(proto::DataInfo::TOKEN_EXPANDER,
                               ChunkOf(TypedItemBytes("InMemoryTokenExpander", image)))));
  SetIds({"narrow"});
  manager_.RefreshData();
  const TokenValue other_category = Token(CategoryBits(2) | 1, 7, "x", true);
  const TokenValue other_language = Token(CategoryBits(3) | 1, 8, "y");
  EXPECT_THAT(Chain({1}, other_category), ElementsAre(Expanded(other_category, 0.0f)));
  EXPECT_THAT(Chain({1}, other_language), ElementsAre(Expanded(other_language, 0.0f)));
  EXPECT_THAT(Chain({1}, Token(CategoryBits(3) | 1, 7)),
              ElementsAre(Expansion{"", 2, 7, false, -1.0f}));
}

TEST_F(TokenExpanderManagerTest, ExpanderNamedTwiceRunsTwice) {
  Enroll("step", 1, {{1, {{2, -1.0f}}}, {2, {{3, -0.5f}}}});
  SetIds({"step", "step"});
  manager_.RefreshData();
  EXPECT_THAT(Chain({1}, Token(1)), ElementsAre(Expansion{"", 3, kAnyLanguage, false, -1.5f}));
  // A type asked for twice chains its expanders twice as well.
  SetIds({"step"});
  manager_.RefreshData();
  EXPECT_THAT(Chain({1, 1}, Token(1)), ElementsAre(Expansion{"", 3, kAnyLanguage, false, -1.5f}));
}

TEST_F(TokenExpanderManagerTest, SkipsExpandersThatCannotServe) {
  Enroll("good", 1, {{1, {{2, -1.0f}}}});
  Enroll("untyped", 0, {{1, {{3, -1.0f}}}});
  ASSERT_TRUE(data_manager_.AddData(
      "broken", DataEnrollment(proto::DataInfo::TOKEN_EXPANDER, ChunkOf("not an item"))));
  SetIds({"missing", "untyped", "broken", "good"});
  ScopedLogCapture log;
  manager_.RefreshData();
  EXPECT_TRUE(log.Contains("Could not find token expander interface with id missing"));
  EXPECT_TRUE(log.Contains("Could not find token expander interface with id broken"));
  EXPECT_TRUE(log.Contains("The type of token expander untypedis invalid."));
  EXPECT_THAT(Chain({0, 1}, Token(1)), ElementsAre(Expansion{"", 2, kAnyLanguage, false, -1.0f}));

  // A value that does not parse leaves the manager with nothing, not with what it held.
  ASSERT_TRUE(setting_manager_.EnrollSetting(kOwner, kUser, kTokenExpanderIdsSettingType, "\xff"));
  log.Clear();
  manager_.RefreshData();
  EXPECT_THAT(log.messages(), ElementsAre("Parse token expansion setting failed."));
  EXPECT_THAT(Chain({1}, Token(1)), ElementsAre(Expansion{"", 1, kAnyLanguage, false, 0.0f}));
}

TEST_F(TokenExpanderManagerTest, FollowsSettingChangesAndWithdrawal) {
  Enroll("a", 1, {{1, {{10, -1.0f}}}});
  Enroll("b", 1, {{1, {{20, -1.0f}}}});
  const auto expanded_to = [](uint32_t id) {
    return ElementsAre(Expansion{"", id, kAnyLanguage, false, -1.0f});
  };
  const auto unchanged = ElementsAre(Expansion{"", 1, kAnyLanguage, false, 0.0f});

  // Nothing is loaded before the first refresh, nor while the setting has no value.
  EXPECT_THAT(Chain({1}, Token(1)), unchanged);
  manager_.RefreshData();
  EXPECT_THAT(Chain({1}, Token(1)), unchanged);

  SetIds({"a"});
  manager_.RefreshData();
  EXPECT_THAT(Chain({1}, Token(1)), expanded_to(10));

  // A new value is seen at the next refresh.
  SetIds({"b"});
  EXPECT_THAT(Chain({1}, Token(1)), expanded_to(10));
  manager_.RefreshData();
  EXPECT_THAT(Chain({1}, Token(1)), expanded_to(20));

  // An item enrolled again is withdrawn: the old expander serves until the refresh asks again.
  Enroll("b", 1, {{1, {{30, -1.0f}}}});
  EXPECT_THAT(Chain({1}, Token(1)), expanded_to(20));
  manager_.RefreshData();
  EXPECT_THAT(Chain({1}, Token(1)), expanded_to(30));

  // A removed item is no longer found.
  ASSERT_TRUE(data_manager_.RemoveData("b"));
  EXPECT_THAT(Chain({1}, Token(1)), expanded_to(30));
  {
    ScopedLogCapture log;
    manager_.RefreshData();
    EXPECT_TRUE(log.Contains("Could not find token expander interface with id b"));
  }
  EXPECT_THAT(Chain({1}, Token(1)), unchanged);

  // A removed setting leaves the manager with nothing.
  SetIds({"a"});
  manager_.RefreshData();
  EXPECT_THAT(Chain({1}, Token(1)), expanded_to(10));
  ASSERT_TRUE(setting_manager_.RemoveSetting(kOwner, kUser, kTokenExpanderIdsSettingType));
  manager_.RefreshData();
  EXPECT_THAT(Chain({1}, Token(1)), unchanged);
}

TEST_F(TokenExpanderManagerTest, ResetUserIdReadsTheOtherUsersSetting) {
  Enroll("a", 1, {{1, {{10, -1.0f}}}});
  Enroll("b", 1, {{1, {{20, -1.0f}}}});
  SetIds({"a"});
  SetIds({"b"}, kDefaultUserId);
  manager_.RefreshData();
  EXPECT_THAT(Chain({1}, Token(1)), ElementsAre(Expansion{"", 10, kAnyLanguage, false, -1.0f}));
  // A user without a setting of its own gets the default user's.
  manager_.ResetUserId("stranger");
  EXPECT_THAT(Chain({1}, Token(1)), ElementsAre(Expansion{"", 20, kAnyLanguage, false, -1.0f}));
  manager_.ResetUserId(kUser);
  EXPECT_THAT(Chain({1}, Token(1)), ElementsAre(Expansion{"", 10, kAnyLanguage, false, -1.0f}));
}

// A member that gives, for each source it accepts, a scripted list of expansions.
class ScriptedMember : public TokenExpanderInterface::Iterator {
 public:
  // Sources with this id are refused.
  static constexpr uint32_t kRefused = 99;

  explicit ScriptedMember(std::vector<std::pair<TokenValue, float>> script)
      : script_(std::move(script)) {}

  bool Expand(const TokenValue& source) override {
    position_ = source.id == kRefused ? script_.size() : 0;
    return source.id != kRefused;
  }
  bool GetValue(TokenValue* target, float* score) override {
    if (Done()) return false;
    *target = script_[position_].first;
    *score = script_[position_].second;
    return true;
  }
  void Next() override { ++position_; }
  bool Done() override { return position_ >= script_.size(); }

 private:
  std::vector<std::pair<TokenValue, float>> script_;
  size_t position_ = 0;
};

TEST(ManagerIteratorTest, CarriedTokenKeepsAnEqualTokenInsertedBeforeIt) {
  // Pass one turns the source into 5 (-4.0) and the refused 99 (0.0). In pass two, 5 (the first
  // in order) expands to 99 (-9.0); the carried 99 comes after it and changes nothing.
  std::vector<TokenExpanderInterface::IteratorPtr> members;
  members.emplace_back(new ScriptedMember({{Token(5), -4.0f}, {Token(99), 0.0f}}));
  members.emplace_back(new ScriptedMember({{Token(99), -5.0f}}));
  TokenExpanderManager::ManagerIterator iterator(std::move(members));
  EXPECT_THAT(ExpandAll(&iterator, Token(1)),
              ElementsAre(Expansion{"", 99, kAnyLanguage, false, -9.0f}));
}

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
