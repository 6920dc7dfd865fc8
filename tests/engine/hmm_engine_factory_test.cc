// The factory: the managers it lends, and the engines and accessors it makes over them.
#include <memory>

#include "config/data_manager_interface.h"
#include "engine/hmm_engine_factory.h"
#include "engine/hmm_engine_interface.h"
#include "gtest/gtest.h"
#include "tests/support/engine_fixtures.h"
#include "user/accessor_interface.h"

namespace i18n_input::engine::hmm {
namespace {

using testing::Composition;
using testing::EngineWorld;
using testing::PinyinEngineWorld;
using testing::TypeKeys;

TEST(HmmEngineFactoryTest, LendsTheSameManagersOnEveryCall) {
  HmmEngineFactory factory;
  DataManagerInterface* data_manager = factory.GetDataManager();
  ASSERT_NE(data_manager, nullptr);
  EXPECT_EQ(factory.GetDataManager(), data_manager);
  ASSERT_NE(factory.GetSettingManager(), nullptr);
  EXPECT_EQ(factory.GetSettingManager(), factory.GetSettingManager());
  // An accessor without a data id makes its own dictionary; one with an unknown id still exists.
  EXPECT_NE(factory.CreateDictionaryAccessor("owner", "user"), nullptr);
  EXPECT_NE(factory.CreateDictionaryAccessor("owner", "user", "no_such_dictionary"), nullptr);
}

TEST(HmmEngineFactoryTest, EnginesOfOneOwnerAndUserAreIndependentAndShareTheirData) {
  EngineWorld world = PinyinEngineWorld();
  auto first = world.CreateEngine();
  auto second = world.CreateEngine();
  const auto model = world.data_manager().GetLanguageModel(world.fixture().language_model_id());
  ASSERT_TRUE(model);
  // The data manager, each engine's delegate and the test hold the one shared model.
  EXPECT_EQ(model.holder()->ref_count(), 4);
  EXPECT_EQ(TypeKeys(*first, "nihao"), 5);
  EXPECT_EQ(second->GetDecodingRange().end, 0);
  EXPECT_EQ(TypeKeys(*second, "ni"), 2);
  EXPECT_EQ(Composition(*first), "你好");
  EXPECT_EQ(Composition(*second), "你");
  first.reset();
  EXPECT_EQ(model.holder()->ref_count(), 3);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
