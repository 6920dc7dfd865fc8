#include "config/setting_manager.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/log_sink.h"
#include "config/setting_client.h"
#include "gtest/gtest.h"
#include "tests/proto/wire_bytes.h"

namespace i18n_input::engine::hmm {
namespace {

using testing::LengthField;
using testing::VarintField;

constexpr SettingType kDecoder = kDecoderSettingType;

// A serialized SettingScheme holding `field` with the sub-message bytes `payload`.
std::string SchemeWith(int field, const std::string& payload) {
  return LengthField(field, payload);
}

TEST(SettingManagerTest, LookupsFallBackToTheDefaultUser) {
  SettingManager manager;
  ASSERT_TRUE(manager.EnrollSetting("o", kDefaultUserId, kDecoder, "d"));

  SettingRef fallback = manager.GetSetting("o", "u", kDecoder);
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(fallback->value(), "d");
  EXPECT_EQ(fallback, manager.GetSetting("o", kDefaultUserId, kDecoder));
  EXPECT_FALSE(manager.HasSetting("o", "u", kDecoder));
  EXPECT_TRUE(manager.HasSetting("o", kDefaultUserId, kDecoder));

  ASSERT_TRUE(manager.EnrollSetting("o", "u", kDecoder, "own"));
  EXPECT_EQ(manager.GetSetting("o", "u", kDecoder)->value(), "own");
  EXPECT_EQ(manager.GetSetting("other owner", "u", kDecoder), nullptr);
  EXPECT_EQ(manager.GetSetting("o", kDefaultUserId, kGenerationModelSettingType), nullptr);
}

TEST(SettingManagerTest, TypeZeroIsRefusedAndOtherTypesAreKept) {
  SettingManager manager;
  EXPECT_FALSE(manager.EnrollSetting("o", "u", kNoSettingType, "x"));
  EXPECT_FALSE(manager.HasSetting("o", "u", kNoSettingType));
  EXPECT_FALSE(manager.RemoveSetting("o", "u", kNoSettingType));
  EXPECT_EQ(manager.GetSetting("o", "u", kNoSettingType), nullptr);

  ASSERT_TRUE(manager.EnrollSetting("o", "u", 99, std::string("\0x", 2)));
  EXPECT_EQ(manager.GetSetting("o", "u", 99)->value(), std::string("\0x", 2));
  EXPECT_TRUE(manager.RemoveSetting("o", "u", 99));
  EXPECT_TRUE(manager.RemoveSetting("o", "u", 99));  // Not stored any more: still true.
  EXPECT_FALSE(manager.HasSetting("o", "u", 99));
}

TEST(SettingManagerTest, LentValuesOutliveTheirReplacementAndRemoval) {
  SettingManager manager;
  ASSERT_TRUE(manager.EnrollSetting("o", "u", kDecoder, "first"));
  SettingRef first = manager.GetSetting("o", "u", kDecoder);
  ASSERT_TRUE(manager.EnrollSetting("o", "u", kDecoder, "second"));
  SettingRef second = manager.GetSetting("o", "u", kDecoder);
  EXPECT_TRUE(first->stale());
  EXPECT_EQ(first->value(), "first");
  EXPECT_FALSE(second->stale());

  ASSERT_TRUE(manager.RemoveSetting("o", "u", kDecoder));
  EXPECT_TRUE(second->stale());
  EXPECT_EQ(second->value(), "second");
  EXPECT_EQ(manager.GetSetting("o", "u", kDecoder), nullptr);
}

TEST(SettingManagerTest, SchemeStoresItsFieldsAndRemovesTheAbsentTypes) {
  SettingManager manager;
  for (SettingType type = kFirstSchemeSettingType; type <= kLastSchemeSettingType; ++type) {
    ASSERT_TRUE(manager.EnrollSetting("o", "u", type, "old"));
    ASSERT_TRUE(manager.EnrollSetting("o", kDefaultUserId, type, "default"));
    ASSERT_TRUE(manager.EnrollSetting("p", "u", type, "other owner"));
  }
  ASSERT_TRUE(manager.EnrollSetting("o", "u", 99, "not a scheme type"));
  SettingRef old_decoder = manager.GetSetting("o", "u", kDecoder);

  const std::string decoder = VarintField(24, 3) + VarintField(38, 1);
  ASSERT_TRUE(
      manager.EnrollSettingScheme("o", "u", LengthField(1, "label") + SchemeWith(10, decoder)));

  EXPECT_EQ(manager.GetSetting("o", "u", kDecoder)->value(), decoder);
  EXPECT_TRUE(old_decoder->stale());
  for (SettingType type = kFirstSchemeSettingType; type <= kLastSchemeSettingType; ++type) {
    SCOPED_TRACE(type);
    EXPECT_EQ(manager.HasSetting("o", "u", type), type == kDecoder);
    EXPECT_EQ(manager.GetSetting("o", kDefaultUserId, type)->value(), "default");
    EXPECT_EQ(manager.GetSetting("p", "u", type)->value(), "other owner");
  }
  EXPECT_TRUE(manager.HasSetting("o", "u", 99));
  // With its own value removed, the user falls back to the default user's.
  EXPECT_EQ(manager.GetSetting("o", "u", kGenerationModelSettingType)->value(), "default");
}

TEST(SettingManagerTest, EverySchemeFieldBecomesItsSettingType) {
  SettingManager manager;
  // Each sub-message carries a field that no schema defines, which every message keeps as it is.
  std::string scheme;
  for (int field = 2; field <= 15; ++field) scheme += SchemeWith(field, VarintField(100, field));
  ASSERT_TRUE(manager.EnrollSettingScheme("o", "u", scheme));
  for (int field = 2; field <= 15; ++field) {
    SCOPED_TRACE(field);
    SettingRef value = manager.GetSetting("o", "u", field + kSchemeFieldToSettingType);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->value(), VarintField(100, field));
  }
}

TEST(SettingManagerTest, EmptySubMessagesAreStoredAsEmptyValues) {
  SettingManager manager;
  ASSERT_TRUE(manager.EnrollSettingScheme("o", "u", SchemeWith(13, "") + SchemeWith(2, "")));
  EXPECT_TRUE(manager.HasSetting("o", "u", kMutableDictionaryAccessorSettingType));
  EXPECT_EQ(manager.GetSetting("o", "u", kMutableDictionaryAccessorSettingType)->value(), "");
  EXPECT_TRUE(manager.HasSetting("o", "u", kTokenDictionaryIdsSettingType));
  EXPECT_FALSE(manager.HasSetting("o", "u", kTokenExpanderIdsSettingType));
}

TEST(SettingManagerTest, SchemeThatDoesNotParseChangesNothing) {
  SettingManager manager;
  ASSERT_TRUE(manager.EnrollSetting("o", "u", kDecoder, "kept"));
  SettingRef kept = manager.GetSetting("o", "u", kDecoder);

  const std::string broken[] = {
      "\x0a\x05"
      "ab",                                       // a label longer than the input
      SchemeWith(10, "\x08"),                     // a decoder setting cut inside a varint
      SchemeWith(3, VarintField(1, 1)) + "\x07",  // an invalid wire type after a good field
  };
  for (const std::string& bytes : broken) {
    ScopedLogCapture log;
    EXPECT_FALSE(manager.EnrollSettingScheme("o", "u", bytes));
    EXPECT_EQ(log.messages(), std::vector<std::string>{"Parsing from setting scheme failed."});
  }
  EXPECT_EQ(manager.GetSetting("o", "u", kDecoder), kept);
  EXPECT_FALSE(kept->stale());
  EXPECT_FALSE(manager.HasSetting("o", "u", kTokenExpanderIdsSettingType));
}

// Counts the changes a client reports, checking each value as its owner would.
class ParsingDelegate : public SettingDelegate {
 public:
  void OnSettingChanged(SettingType type, const std::string& value) override {
    std::vector<std::string> ids;
    if (type == kTokenDictionaryIdsSettingType && !value.empty() && !ParseDataIdList(value, &ids)) {
      failed = true;
    }
    ++changes;
  }
  int changes = 0;
  bool failed = false;
};

// Writers enrol schemes and single settings while readers look values up, read their bytes and
// their stale flags, and drop them on their own threads; one reader refreshes a setting client.
TEST(SettingManagerTest, ConcurrentEnrollingAndReading) {
  SettingManager manager;
  constexpr int kRounds = 300;
  std::atomic<bool> failed{false};
  std::atomic<int> writers_left{2};
  ParsingDelegate delegate;
  constexpr SettingType kWatched[] = {kTokenDictionaryIdsSettingType, kDecoder, 99};
  SettingClient client(&manager, "o", "u", kWatched, &delegate);
  std::vector<std::thread> threads;
  for (int writer = 0; writer < 2; ++writer) {
    threads.emplace_back([&manager, &failed, &writers_left, writer] {
      const std::string user = writer == 0 ? "u" : kDefaultUserId;
      for (int round = 0; round < kRounds; ++round) {
        const std::string ids = LengthField(1, "id" + std::to_string(round));
        const std::string scheme = round % 2 == 0
                                       ? SchemeWith(2, ids) + SchemeWith(10, VarintField(24, round))
                                       : SchemeWith(10, VarintField(24, round));
        if (!manager.EnrollSettingScheme("o", user, scheme)) failed = true;
        if (!manager.EnrollSetting("o", user, 99, ids)) failed = true;
        if (round % 7 == 0) manager.RemoveSetting("o", user, 99);
      }
      --writers_left;
    });
  }
  for (int reader = 0; reader < 3; ++reader) {
    threads.emplace_back([&manager, &failed] {
      for (int round = 0; round < kRounds; ++round) {
        for (SettingType type : {kDecoder, kTokenDictionaryIdsSettingType, SettingType{99}}) {
          SettingRef value = manager.GetSetting("o", "u", type);
          if (value == nullptr) continue;
          // A stored value is never empty here; seeing it whole is what matters.
          if (value->value().empty()) failed = true;
          (void)value->stale();
          manager.HasSetting("o", "u", type);
        }
      }
    });
  }
  threads.emplace_back([&client, &writers_left] {
    for (int round = 0; round < kRounds || writers_left > 0; ++round) {
      client.Refresh();
      if (round % 10 == 0) client.ChangeUser(round % 20 == 0 ? "u" : "w");
    }
  });
  for (std::thread& thread : threads) thread.join();
  // The client was made before the first write, so however the threads ran, it has seen the
  // settings change by the time it reads them once more.
  client.ChangeUser("u");
  client.Refresh();
  EXPECT_FALSE(failed);
  EXPECT_FALSE(delegate.failed);
  EXPECT_GT(delegate.changes, 0);
  SettingRef last = manager.GetSetting("o", "u", kDecoder);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->value(), VarintField(24, kRounds - 1));
}

}  // namespace
}  // namespace i18n_input::engine::hmm
