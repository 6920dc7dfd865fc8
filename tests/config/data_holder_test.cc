#include "config/data_holder.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace i18n_input::engine::hmm {
namespace {

class Item {
 public:
  virtual ~Item() = default;
};

// Counts its own destruction, so that a test sees when the holder deletes it.
class TrackedItem : public Item {
 public:
  explicit TrackedItem(int* destroyed) : destroyed_(destroyed) {}
  ~TrackedItem() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

TEST(DataHolderTest, LastReferenceDeletesTheObjectThroughItsBase) {
  int destroyed = 0;
  DataRef<Item> first = DataRef<Item>::Make(std::make_unique<TrackedItem>(&destroyed));
  ASSERT_TRUE(first);
  DataHolder<Item>* holder = first.holder();
  EXPECT_EQ(holder->ref_count(), 1);

  DataRef<Item> second = first.Share();
  EXPECT_EQ(second.holder(), holder);
  EXPECT_EQ(second.get(), first.get());
  EXPECT_EQ(holder->ref_count(), 2);

  first.Reset();
  EXPECT_FALSE(first);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(holder->ref_count(), 1);

  DataRef<Item> moved = std::move(second);
  EXPECT_FALSE(second);  // NOLINT(bugprone-use-after-move): a moved reference is empty
  EXPECT_EQ(holder->ref_count(), 1);

  moved = DataRef<Item>();
  EXPECT_EQ(destroyed, 1);
}

TEST(DataHolderTest, WithdrawalIsSeenByEveryReference) {
  int destroyed = 0;
  DataRef<Item> first = DataRef<Item>::Make(std::make_unique<TrackedItem>(&destroyed));
  const DataRef<Item> second = first.Share();
  EXPECT_FALSE(second.withdrawn());
  first.holder()->Withdraw();
  EXPECT_TRUE(first.withdrawn());
  EXPECT_TRUE(second.withdrawn());
  first.Reset();
  EXPECT_EQ(destroyed, 0);
}

TEST(DataHolderTest, EmptyReferencesHoldNothing) {
  const DataRef<Item> none = DataRef<Item>::Make(std::unique_ptr<TrackedItem>());
  EXPECT_FALSE(none);
  EXPECT_EQ(none.get(), nullptr);
  EXPECT_FALSE(none.withdrawn());
  EXPECT_FALSE(none.Share());
}

}  // namespace
}  // namespace i18n_input::engine::hmm
