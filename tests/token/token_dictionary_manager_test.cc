/*
 * Checks the manager that presents several token dictionaries as one. The fixture enrolls small
 * dictionaries under short ids, writes a list of ids into a setting, and has the manager bind them
 * through RefreshData. The tests then follow tokens through the members: how ids and keys are
 * routed, how both walks merge results, and how the member list reacts to changed settings, other
 * users and removed data. Lists, logs and data belong to one world per test, so the order of the
 * SetIds, Enroll and RefreshData calls decides what a manager sees.
 */
#include "token/dictionary/token_dictionary_manager.h"

#include <string>
#include <vector>

#include "base/log_sink.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/token/fake_token_dictionary.h"
#include "tests/token/token_test_support.h"
#include "token/token_key.h"
#include "tools/data/typed_item_writer.h"

namespace i18n_input::engine::hmm {
namespace {

using testing::BuildTrieTokenDictionary;
using ::testing::ElementsAre;
using testing::FakeTokenDictionary;
using testing::FakeTokenDictionaryContents;
using ::testing::IsEmpty;
using testing::MakeTokenOptions;
using testing::TokenDataWorld;

std::string FakeItem(const FakeTokenDictionaryContents& contents) {
  return TypedItemBytes(FakeTokenDictionary::kTypeName, FakeTokenDictionary::ImageOf(contents));
}

class TokenDictionaryManagerTest : public ::testing::Test {
 protected:
  // Trie dictionaries: "a" (1, 9) with "x" and "ab"; "b" (1, 35) with "x" and "q"; "c" also
  // (1, 9); "d" (2, 9).
  void SetUp() override {
    // The indices differ where tests must tell members apart: "x" is 0x10000001 in "a", 0x10000003
    // in "b" and 0x20000009 in "d".
    world_.Enroll("a", *BuildTrieTokenDictionary(MakeTokenOptions(1, true, 9),
                                                 {{"x", 1, 0, {}}, {"ab", 2, 0, {}}}));
    world_.Enroll("b", *BuildTrieTokenDictionary(MakeTokenOptions(1, true, 35),
                                                 {{"x", 3, 0, {}}, {"q", 4, 0, {}}}));
    world_.Enroll("c",
                  *BuildTrieTokenDictionary(MakeTokenOptions(1, true, 9), {{"other", 1, 0, {}}}));
    world_.Enroll("d", *BuildTrieTokenDictionary(MakeTokenOptions(2, true, 9), {{"x", 9, 0, {}}}));
  }

  // A manager that has been given `ids` through its setting.
  std::unique_ptr<TokenDictionaryManager> Manager(const std::vector<std::string>& ids,
                                                  bool corrector = false) {
    // This writes the list that the new manager follows, so calling the helper again, or SetIds
    // later in a test, also changes what an earlier manager finds at its next refresh.
    world_.SetIds(
        ids, corrector ? kCorrectorTokenDictionaryIdsSettingType : kTokenDictionaryIdsSettingType);
    auto manager = std::make_unique<TokenDictionaryManager>(
        &world_.data_manager, &world_.setting_manager, TokenDataWorld::kOwner,
        TokenDataWorld::kUser, corrector);
    // The first refresh reports a change if there is a list to bind, and none for an empty list.
    EXPECT_EQ(manager->RefreshData(), !ids.empty());
    return manager;
  }

  // The ids of what a depth-first push of `text` gives, in order.
  static std::vector<uint32_t> Pushed(const TokenDictionaryInterface& dictionary,
                                      const std::string& text, bool target = false) {
    auto iterator = dictionary.NewIterator();
    const bool pushed =
        target ? iterator->PushTargetToken(-1, 26, text) : iterator->Push(-1, 26, text);
    std::vector<uint32_t> ids;
    // An empty result can mean a refused push or an accepted one that ends on a mere prefix. Tests
    // that need the difference use the iterator directly.
    if (!pushed) return ids;
    for (; !iterator->Done(); iterator->Next()) {
      TokenValue value;
      EXPECT_TRUE(iterator->GetTokenValue(&value));
      ids.push_back(value.id);
    }
    return ids;
  }

  TokenDataWorld world_;
};

TEST_F(TokenDictionaryManagerTest, OneMemberPerCategoryAndLanguage) {
  auto manager = Manager({"a", "c"});
  // Both have category 1 and language 9, and the one listed first keeps the place.
  EXPECT_EQ(manager->member_count(), 1u);
  EXPECT_EQ(manager->GetCategory(), 1);
  EXPECT_EQ(manager->GetLanguage(), 9);
  // "c" was given back: the data manager's own reference and ours are all.
  DataRef<TokenDictionaryInterface> c = world_.data_manager.GetTokenDictionary("c");
  EXPECT_EQ(c.holder()->ref_count(), 2);
  EXPECT_THAT(Pushed(*manager, "x"), ElementsAre(0x10000001u));
  EXPECT_THAT(Pushed(*manager, "other"), IsEmpty());
}

TEST_F(TokenDictionaryManagerTest, RoutesTokensByCategoryAndLanguage) {
  auto manager = Manager({"b", "a"});
  EXPECT_EQ(manager->GetCategory(), 1);
  // The members agree on category 1 but not on the language, so no single language can be given.
  EXPECT_EQ(manager->GetLanguage(), kAnyLanguage);
  EXPECT_EQ(manager->GetTypeName(), "TokenDictionaryManager");

  std::string text;
  // A code-point token goes to the member of its category with the smallest language.
  TokenValue code_point{"", MakeCodePointTokenId(0xe9, 1), 35, false};
  ASSERT_TRUE(manager->GetTokenString(code_point, &text));
  EXPECT_EQ(text, "\xc3\xa9");
  ASSERT_TRUE(manager->GetTokenKey(&code_point));
  // 0xe9 is 233, and 233 * 2 + 1 is 467. As a varint that is 0xd3 (the low 7 bits, 83, with the
  // continuation bit) and then 3.
  EXPECT_EQ(code_point.text, "\xd3\x03");
  // Another token goes to the member of exactly its category and language.
  EXPECT_TRUE(manager->GetTokenString(TokenValue{"", 0x10000004u, 35, false}, &text));
  EXPECT_EQ(text, "q");
  // Index 4 exists in "b" alone. Language 9 leads to "a", which lacks it, and no member has
  // language 26; neither case falls back to "b".
  EXPECT_FALSE(manager->GetTokenString(TokenValue{"", 0x10000004u, 9, false}, &text));
  EXPECT_FALSE(manager->GetTokenString(TokenValue{"", 0x10000004u, 26, false}, &text));
  TokenValue none{"", 0x10000004u, 26, false};
  EXPECT_FALSE(manager->GetTokenKey(&none));
  EXPECT_FALSE(manager->GetTokenString(TokenValue{"", MakeCodePointTokenId('a', 3)}, &text));
}

TEST_F(TokenDictionaryManagerTest, ParseTokenKeyLetsMembersOfTheCategoryTakeTurns) {
  auto manager = Manager({"a", "b", "d"});
  EXPECT_EQ(manager->GetCategory(), kAnyCategory);
  // "ab" of (1, 9), "q" of (1, 35), "x" of (1, 9).
  std::string key;
  // The key holds indices 2, 4 and 1 as the bytes 0x04, 0x08 and 0x02. "a" has 1 and 2, "b" has 3
  // and 4, so the parse must pass from "a" to "b" and back.
  for (uint32_t id : {0x10000002u, 0x10000004u, 0x10000001u}) AppendTokenKey(id, &key);
  std::vector<std::string> tokens;
  std::vector<uint32_t> languages;
  int32_t pos = 0;
  ASSERT_TRUE(manager->ParseTokenKey(1, key, &pos, &tokens, &languages));
  EXPECT_THAT(tokens, ElementsAre("ab", "q", "x"));
  EXPECT_THAT(languages, ElementsAre(9u, 35u, 9u));

  // A key does not say which category it belongs to, so the caller has to name a real one, even
  // though the manager itself answers kAnyCategory here.
  for (int32_t category : {kAnyCategory, kNoCategory}) {
    pos = 0;
    EXPECT_FALSE(manager->ParseTokenKey(category, key, &pos, &tokens, &languages));
  }
  // An index that no member of the category holds.
  std::string bad = key;
  AppendTokenKey(0x10000077u, &bad);
  tokens.clear();
  languages.clear();
  pos = 0;
  EXPECT_FALSE(manager->ParseTokenKey(1, bad, &pos, &tokens, &languages));
  // The parse stops before the value that failed, at byte 3, and keeps the three tokens found
  // until then.
  EXPECT_EQ(pos, static_cast<int32_t>(key.size()));
  EXPECT_EQ(tokens.size(), 3u);
}

TEST_F(TokenDictionaryManagerTest, DepthFirstWalkMergesMembers) {
  auto manager = Manager({"a", "b", "d"});
  // A source push keeps every member's token, in member order.
  EXPECT_THAT(Pushed(*manager, "x"), ElementsAre(0x10000001u, 0x10000003u, 0x20000009u));
  // A target push keeps one token per category and key.
  const uint32_t e1 = MakeCodePointTokenId(0xe9, 1);
  const uint32_t e2 = MakeCodePointTokenId(0xe9, 2);
  // "a" and "b" both offer the character in category 1 and the second is dropped; the one from "d"
  // stays because its category makes it another id.
  EXPECT_THAT(Pushed(*manager, "\xc3\xa9", true), ElementsAre(e1, e2));

  auto iterator = manager->NewIterator();
  EXPECT_TRUE(iterator->Done());
  // Before the first push there is nothing to pop or flush.
  EXPECT_FALSE(iterator->Pop());
  EXPECT_FALSE(iterator->Flush());
  EXPECT_FALSE(iterator->Push(1, 9, "zz"));  // no member accepts
  EXPECT_FALSE(iterator->Push(5, 26, "x"));  // no member of the category
  // A push that no member accepts must not count as a level, or a later Pop would undo nothing.
  EXPECT_EQ(iterator->GetDepth(), 0);
  ASSERT_TRUE(iterator->Push(1, 26, "a"));
  EXPECT_EQ(iterator->GetDepth(), 1);
  EXPECT_TRUE(iterator->Done());  // "a" is only a prefix in "a"
  ASSERT_TRUE(iterator->Push(1, 26, "b"));
  EXPECT_EQ(iterator->GetDepth(), 2);
  TokenValue value;
  ASSERT_TRUE(iterator->GetTokenValue(&value));
  EXPECT_EQ(value.id, 0x10000002u);
  EXPECT_EQ(value.language, 9);
  EXPECT_EQ(iterator->GetScore(), 0.0f);
  iterator->Next();
  EXPECT_TRUE(iterator->Done());
  EXPECT_FALSE(iterator->GetTokenValue(&value));
  ASSERT_TRUE(iterator->Pop());
  ASSERT_TRUE(iterator->Pop());
  EXPECT_EQ(iterator->GetDepth(), 0);
  // After popping to the start every member takes pushes again.
  ASSERT_TRUE(iterator->Push(2, 26, "x"));
  EXPECT_TRUE(iterator->Flush());
  ASSERT_TRUE(iterator->GetTokenValue(&value));
  EXPECT_EQ(value.id, 0x20000009u);
  iterator->Reset();
  EXPECT_EQ(iterator->GetDepth(), 0);
  EXPECT_TRUE(iterator->Done());
}

TEST_F(TokenDictionaryManagerTest, WithoutMembers) {
  auto manager = Manager({});
  EXPECT_EQ(manager->member_count(), 0u);
  EXPECT_EQ(manager->GetCategory(), kNoCategory);
  EXPECT_EQ(manager->GetLanguage(), kAnyLanguage);
  // With no member to ask, the answer is true.
  EXPECT_TRUE(manager->IsUsingReversedToken());
  EXPECT_EQ(manager->NewBFSIterator(), nullptr);
  auto iterator = manager->NewIterator();
  // Unlike the breadth-first walk, the depth-first one exists without members and refuses what is
  // pushed.
  ASSERT_NE(iterator, nullptr);
  EXPECT_TRUE(iterator->Done());
  EXPECT_FALSE(iterator->Push(-1, 26, "x"));
  EXPECT_FALSE(iterator->PushTargetToken(-1, 26, "x"));
  EXPECT_EQ(manager->Load(MemoryChunk()), 0u);
  EXPECT_EQ(manager->GetSerializedSize(), 0u);
}

TEST_F(TokenDictionaryManagerTest, BadSettingsAndIdsAreLogged) {
  {
    ScopedLogCapture log;
    auto manager = Manager({"a", "missing"});
    EXPECT_EQ(manager->member_count(), 1u);
    EXPECT_THAT(log.messages(), ::testing::Contains("Unknown token dictionary data id : missing"));

    // Cleared so that the next check sees the messages of the reload alone.
    log.Clear();
    manager->ReloadFromSetting("\xff\xff");
    EXPECT_THAT(log.messages(), ElementsAre("Unable to parse dictionary setting string."));
    // A setting that cannot be parsed drops the members already bound instead of keeping the old
    // list.
    EXPECT_EQ(manager->member_count(), 0u);
    // Category and language keep what they were.
    EXPECT_EQ(manager->GetCategory(), 1);
    EXPECT_EQ(manager->GetLanguage(), 9);
  }

  // Members that disagree on reversal: one line per such member, the first member's flag.
  FakeTokenDictionaryContents forward{3, 9, false, false, {"k"}};
  FakeTokenDictionaryContents reversed{3, 35, true, false, {"k"}};
  FakeTokenDictionaryContents reversed_too{3, 46, true, false, {"k"}};
  world_.EnrollItem("forward", FakeItem(forward));
  world_.EnrollItem("reversed", FakeItem(reversed));
  world_.EnrollItem("reversed_too", FakeItem(reversed_too));
  ScopedLogCapture log;
  auto manager = Manager({"reversed", "forward", "reversed_too"});
  // Members are ordered by category and language, not by their place in the list. "forward" (3, 9)
  // comes first although it is listed second, so its false is the answer and the members of
  // languages 35 and 46 cause one line each. In list order the flag would be true, with a single
  // line.
  EXPECT_FALSE(manager->IsUsingReversedToken());
  EXPECT_THAT(log.messages(), ElementsAre("All underlying token dictionaries must have the same "
                                          "IsUsingReversedToken setting.",
                                          "All underlying token dictionaries must have the same "
                                          "IsUsingReversedToken setting."));
}

TEST_F(TokenDictionaryManagerTest, MembersWithoutADepthFirstWalkTakeNoPart) {
  world_.EnrollItem("walkless", FakeItem({1, 46, true, false, {"x"}}));
  auto manager = Manager({"walkless", "a"});
  EXPECT_EQ(manager->member_count(), 2u);
  // "walkless" holds an "x" too and counts as a member, but the manager's walk has to pass over it
  // and still reach "a".
  EXPECT_THAT(Pushed(*manager, "x"), ElementsAre(0x10000001u));
}

TEST_F(TokenDictionaryManagerTest, FollowsSettingChangesUsersAndWithdrawal) {
  auto manager = Manager({"a"});
  EXPECT_FALSE(manager->RefreshData());  // nothing changed
  EXPECT_THAT(Pushed(*manager, "q"), IsEmpty());

  world_.SetIds({"b"});
  EXPECT_TRUE(manager->RefreshData());
  EXPECT_EQ(manager->GetLanguage(), 35);
  EXPECT_THAT(Pushed(*manager, "q"), ElementsAre(0x10000004u));

  // Another user's list; the first user's stays.
  world_.SetIds({"d"}, kTokenDictionaryIdsSettingType, "other");
  EXPECT_FALSE(manager->ResetUserId("other"));  // no member was withdrawn
  // The category moved from 1 to 2 although the call answered false, so that answer does not tell
  // whether the members changed.
  EXPECT_EQ(manager->GetCategory(), 2);
  EXPECT_FALSE(manager->ResetUserId(TokenDataWorld::kUser));
  EXPECT_EQ(manager->GetCategory(), 1);

  // "b" is enrolled again with other content: the old one is withdrawn, and the manager binds the
  // new one at its next refresh. Until then it keeps serving the old one.
  world_.Enroll("b", *BuildTrieTokenDictionary(MakeTokenOptions(1, true, 35), {{"r", 5, 0, {}}}));
  EXPECT_THAT(Pushed(*manager, "q"), ElementsAre(0x10000004u));
  // The setting is the same as before; the withdrawal of the old data is enough for a refresh to
  // rebind.
  EXPECT_TRUE(manager->RefreshData());
  EXPECT_THAT(Pushed(*manager, "q"), IsEmpty());
  EXPECT_THAT(Pushed(*manager, "r"), ElementsAre(0x10000005u));

  // A removed id disappears at the next refresh.
  ASSERT_TRUE(world_.data_manager.RemoveData("b"));
  EXPECT_TRUE(manager->RefreshData());
  // The id is still in the setting, but nothing is enrolled under it any more.
  EXPECT_EQ(manager->member_count(), 0u);
}

TEST_F(TokenDictionaryManagerTest, WithdrawnMemberWithoutASettingIsKept) {
  TokenDictionaryManager manager(&world_.data_manager, &world_.setting_manager,
                                 TokenDataWorld::kOwner, TokenDataWorld::kUser, false);
  // The list is handed over directly and no setting is written, so the refresh below notices the
  // withdrawal but finds no list to reload from.
  manager.ReloadFromSetting(testing::DataIdListOf({"a"}));
  ASSERT_TRUE(world_.data_manager.RemoveData("a"));
  ScopedLogCapture log;
  EXPECT_FALSE(manager.RefreshData());
  EXPECT_THAT(log.messages(), ElementsAre("Unable to get token dictionary data setting."));
  EXPECT_EQ(manager.member_count(), 1u);
  // The member still answers after its removal from the data manager, because the manager holds a
  // reference to it.
  EXPECT_THAT(Pushed(manager, "x"), ElementsAre(0x10000001u));
}

TEST_F(TokenDictionaryManagerTest, TheCorrectorWatchesItsOwnList) {
  world_.SetIds({"a"});
  auto corrector = Manager({"d"}, true);
  // Category 2 can come only from "d"; following the ordinary list would give 1.
  EXPECT_EQ(corrector->GetCategory(), 2);
}

TEST_F(TokenDictionaryManagerTest, BreadthFirstWalkMergesMembers) {
  world_.EnrollItem("f1", FakeItem({1, 9, true, false, {"ab", "x"}}));
  world_.EnrollItem("f2", FakeItem({1, 35, true, false, {"ab"}}));
  world_.EnrollItem("f3", FakeItem({2, 9, true, false, {"zz"}}));
  // f1 already holds category 1 and language 9, the pair that "a" has too. In member order f1 is
  // number 0, f2 is 1 and f3 is 2.
  auto manager = Manager({"f1", "f2", "f3", "a"});  // "a" has no breadth-first walk
  auto iterator = manager->NewBFSIterator();
  ASSERT_NE(iterator, nullptr);
  EXPECT_TRUE(iterator->Done());

  auto expand = [&](uint32_t from, uint32_t to, const char* text, uint32_t input_type,
                    int32_t category = -1) {
    BFSExpandEdge edge;
    edge.source_level = from;
    edge.target_level = to;
    edge.text = text;
    edge.edge_id = to * 10;
    // Every edge may also begin a token at its own source level, which is how the target character
    // gets the span from 1 to 2 while "ab" spans 0 to 2.
    edge.start_at_root = true;
    edge.input_type = input_type;
    // The default -1 turns into the largest unsigned value here and leaves the edge open to all
    // categories.
    edge.category = static_cast<uint32_t>(category);
    iterator->Expand(edge);
  };
  expand(0, 1, "a", BFSExpandEdge::kSourceToken);
  expand(1, 2, "b", BFSExpandEdge::kSourceToken);
  expand(1, 2, "\xc3\xa9", BFSExpandEdge::kTargetToken, 1);  // reaches f1 and f2 only
  iterator->MoveToLevel(2);

  std::vector<std::pair<uint32_t, int16_t>> tokens;
  std::vector<uint64_t> handles;
  for (; !iterator->Done(); iterator->Next()) {
    TokenValue value;
    ASSERT_TRUE(iterator->GetTokenValue(&value));
    tokens.emplace_back(value.id, value.language);
    uint64_t handle = 0;
    ASSERT_TRUE(iterator->GetCurrentNode(&handle));
    handles.push_back(handle);
  }
  // Both "ab"s; the target character once, from the first member that has it.
  const uint32_t e1 = MakeCodePointTokenId(0xe9, 1);
  EXPECT_THAT(tokens, ElementsAre(std::pair(0x10000001u, int16_t{9}), std::pair(e1, int16_t{9}),
                                  std::pair(0x10000001u, int16_t{35})));
  ASSERT_EQ(handles.size(), 3u);
  // The top 16 bits of a handle are the member's number, so equal nodes of two members stay apart
  // and a handle can be led back to its member.
  EXPECT_EQ(handles[0] >> 48, 0u);
  EXPECT_EQ(handles[2] >> 48, 1u);
  std::pair<uint32_t, uint32_t> info;
  ASSERT_TRUE(iterator->GetNodeInfo(handles[2], &info));
  EXPECT_EQ(info, std::pair(0u, 2u));
  ASSERT_TRUE(iterator->GetNodeInfo(handles[1], &info));
  EXPECT_EQ(info, std::pair(1u, 2u));
  std::vector<std::pair<uint32_t, uint32_t>> path;
  ASSERT_TRUE(iterator->GetEdgePath(handles[1], &path));
  // Each step pairs the level reached with the edge id, which the helper sets to ten times the
  // target level.
  EXPECT_THAT(path, ElementsAre(std::pair(2u, 20u)));
  float score = -1;
  EXPECT_TRUE(iterator->GetNodeScore(handles[0], &score));
  EXPECT_FALSE(iterator->GetNodeInfo(uint64_t{7} << 48, &info));  // no such member

  // An edge ending at or below the current level unpositions the walk.
  iterator->MoveToLevel(2);
  EXPECT_FALSE(iterator->Done());
  expand(1, 2, "x", BFSExpandEdge::kSourceToken);
  // The new edge adds to level 2, where the walk stands, so its results must be collected again by
  // another MoveToLevel.
  EXPECT_TRUE(iterator->Done());
  iterator->MoveToLevel(2);
  EXPECT_FALSE(iterator->Done());
  // Level 3 lies beyond the current level, so nothing is lost and the walk answers 2 and keeps its
  // place. Going back to 1 removes the level it stands on, hence -1, and level 2 stays empty
  // afterwards.
  EXPECT_EQ(iterator->Rollback(3), 2);
  EXPECT_FALSE(iterator->Done());
  EXPECT_EQ(iterator->Rollback(1), -1);
  EXPECT_TRUE(iterator->Done());
  iterator->MoveToLevel(2);
  EXPECT_TRUE(iterator->Done());
}

}  // namespace
}  // namespace i18n_input::engine::hmm
