#include "config/setting_client.h"

#include <string>
#include <utility>
#include <vector>

#include "config/setting_manager.h"
#include "gtest/gtest.h"
#include "tests/proto/wire_bytes.h"

namespace i18n_input::engine::hmm {
namespace {

using testing::LengthField;

constexpr SettingType kDecoder = kDecoderSettingType;
constexpr SettingType kModel = kGenerationModelSettingType;
constexpr SettingType kWatched[] = {kDecoder, kTokenDictionaryIdsSettingType, kModel};

// The real store, counting the lookups that clients make.
class CountingSettingManager : public SettingManager {
 public:
  SettingRef GetSetting(const std::string& owner_id, const std::string& user_id,
                        SettingType type) const override {
    ++lookups;
    return SettingManager::GetSetting(owner_id, user_id, type);
  }
  mutable int lookups = 0;
};

// Records every change it is told about, together with what the client then holds.
class RecordingDelegate : public SettingDelegate {
 public:
  struct Change {
    SettingType type;
    std::string value;
    bool client_holds_it;
    bool operator==(const Change&) const = default;
  };

  void OnSettingChanged(SettingType type, const std::string& value) override {
    const std::string* held = client->GetSetting(type);
    const bool holds = held != nullptr ? *held == value : value.empty();
    changes.push_back({type, value, holds});
  }

  std::vector<Change> TakeChanges() { return std::exchange(changes, {}); }

  SettingClient* client = nullptr;
  std::vector<Change> changes;
};

class SettingClientTest : public ::testing::Test {
 protected:
  SettingClientTest() { delegate_.client = &client_; }

  CountingSettingManager manager_;
  RecordingDelegate delegate_;
  SettingClient client_{&manager_, "o", "u", kWatched, &delegate_};
};

TEST_F(SettingClientTest, FirstRefreshReportsTheTypesThatHaveValuesInWatchedOrder) {
  ASSERT_TRUE(manager_.EnrollSetting("o", "u", kModel, "model"));
  ASSERT_TRUE(manager_.EnrollSetting("o", kDefaultUserId, kDecoder, "decoder"));
  EXPECT_EQ(client_.GetSetting(kDecoder), nullptr);  // Nothing is fetched before a refresh.

  EXPECT_TRUE(client_.Refresh());
  EXPECT_EQ(delegate_.TakeChanges(), (std::vector<RecordingDelegate::Change>{
                                         {kDecoder, "decoder", true}, {kModel, "model", true}}));
  EXPECT_EQ(*client_.GetSetting(kModel), "model");
  EXPECT_EQ(client_.GetSetting(kTokenDictionaryIdsSettingType), nullptr);
  EXPECT_EQ(client_.GetSetting(kTokenExpanderIdsSettingType), nullptr);  // Not watched.
}

TEST_F(SettingClientTest, LaterRefreshesLookOnlyAtMissingAndStaleValues) {
  ASSERT_TRUE(manager_.EnrollSetting("o", "u", kDecoder, "decoder"));
  ASSERT_TRUE(manager_.EnrollSetting("o", "u", kModel, "model"));
  client_.Refresh();
  delegate_.TakeChanges();

  manager_.lookups = 0;
  EXPECT_FALSE(client_.Refresh());
  EXPECT_EQ(manager_.lookups, 1);  // Only the type without a value.
  EXPECT_TRUE(delegate_.changes.empty());

  ASSERT_TRUE(manager_.RemoveSetting("o", "u", kDecoder));
  ASSERT_TRUE(manager_.EnrollSetting("o", "u", kModel, "model 2"));
  manager_.lookups = 0;
  EXPECT_TRUE(client_.Refresh());
  EXPECT_EQ(manager_.lookups, 3);
  EXPECT_EQ(delegate_.TakeChanges(), (std::vector<RecordingDelegate::Change>{
                                         {kDecoder, "", true}, {kModel, "model 2", true}}));
  EXPECT_EQ(client_.GetSetting(kDecoder), nullptr);
}

TEST_F(SettingClientTest, IdenticalBytesTakeTheNewValueWithoutACallback) {
  const std::string ids = LengthField(1, "a");
  ASSERT_TRUE(manager_.EnrollSettingScheme("o", "u", LengthField(2, ids)));
  client_.Refresh();
  delegate_.TakeChanges();
  const std::string* before = client_.GetSetting(kTokenDictionaryIdsSettingType);

  ASSERT_TRUE(manager_.EnrollSettingScheme("o", "u", LengthField(2, ids)));
  EXPECT_FALSE(client_.Refresh());
  EXPECT_TRUE(delegate_.changes.empty());
  const std::string* after = client_.GetSetting(kTokenDictionaryIdsSettingType);
  ASSERT_NE(after, nullptr);
  EXPECT_NE(after, before);  // The value of the new holder, not of the stale one.
  EXPECT_EQ(*after, ids);
  manager_.lookups = 0;
  client_.Refresh();
  EXPECT_EQ(manager_.lookups, 2);  // The new holder is not stale.
}

TEST_F(SettingClientTest, ChangeUserLooksAtEveryTypeAndReportsTheDifferences) {
  ASSERT_TRUE(manager_.EnrollSetting("o", kDefaultUserId, kDecoder, "shared"));
  ASSERT_TRUE(manager_.EnrollSetting("o", "u", kModel, "u's model"));
  ASSERT_TRUE(manager_.EnrollSetting("o", "v", kTokenDictionaryIdsSettingType, "v's ids"));
  client_.Refresh();
  delegate_.TakeChanges();

  manager_.lookups = 0;
  EXPECT_FALSE(client_.ChangeUser("u"));
  EXPECT_EQ(manager_.lookups, 3);
  EXPECT_TRUE(delegate_.changes.empty());

  EXPECT_TRUE(client_.ChangeUser("v"));
  EXPECT_EQ(client_.user_id(), "v");
  EXPECT_EQ(delegate_.TakeChanges(),
            (std::vector<RecordingDelegate::Change>{
                {kTokenDictionaryIdsSettingType, "v's ids", true}, {kModel, "", true}}));
  EXPECT_EQ(*client_.GetSetting(kDecoder), "shared");
}

TEST(SettingClientWithoutTypesTest, NeverReportsAChange) {
  SettingManager manager;
  ASSERT_TRUE(manager.EnrollSetting("o", "u", kDecoder, "decoder"));
  RecordingDelegate delegate;
  SettingClient client(&manager, "o", "u", {}, &delegate);
  delegate.client = &client;
  EXPECT_FALSE(client.Refresh());
  EXPECT_FALSE(client.ChangeUser("v"));
  EXPECT_TRUE(delegate.changes.empty());
  EXPECT_EQ(client.GetSetting(kDecoder), nullptr);
}

TEST(ParseDataIdListTest, ReadsTheIdsInOrder) {
  struct Case {
    const char* name;
    std::string value;
    bool parses;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {"empty value", "", true, {}},
      {"two ids", LengthField(1, "lm") + LengthField(1, "lm2"), true, {"lm", "lm2"}},
      {"empty id", LengthField(1, ""), true, {""}},
      {"cut short",
       "\x0a\x03"
       "ab",
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> ids = {"left over"};
    EXPECT_EQ(ParseDataIdList(c.value, &ids), c.parses);
    EXPECT_EQ(ids, c.ids);
  }
}

}  // namespace
}  // namespace i18n_input::engine::hmm
