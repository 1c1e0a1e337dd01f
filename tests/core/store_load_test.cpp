#include "store_fixture.h"

using namespace ravelto;

TEST_F(StoreTest, EmptyDatabaseLoadsEmptyAndNotifiesOnce)
{
    EXPECT_FALSE(store->loaded());
    store->loadAll();
    EXPECT_TRUE(store->loaded());
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(store->revision(), 0u);
    EXPECT_TRUE(store->buildings().isEmpty());
    EXPECT_TRUE(store->itemShares().isEmpty());
    EXPECT_TRUE(store->invoiceTemplates().isEmpty());
    EXPECT_TRUE(store->settings().isEmpty());
    EXPECT_TRUE(customCategories().isEmpty());
    ASSERT_TRUE(store->attachmentsPath().has_value());
    EXPECT_EQ(*store->attachmentsPath(), db->attachmentsDir());
}
