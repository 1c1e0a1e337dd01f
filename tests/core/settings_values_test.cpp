/*
 * Checks that font scales and overdue days snap to the nearest offered value, and how a scale is
 * written as text.
 */
#include "core/settings_values.h"

#include <gtest/gtest.h>

using namespace ravelto;

TEST(SettingsValues, NearestOfferedAndStoredText)
{
    // 1.2 is 0.05 away from 1.15 but 0.1 away from 1.3.
    EXPECT_DOUBLE_EQ(nearestFontScale(1.2), 1.15);
    EXPECT_DOUBLE_EQ(nearestFontScale(0.5), 1.0);
    EXPECT_DOUBLE_EQ(nearestFontScale(9), 1.3);
    EXPECT_EQ(nearestOverdueDays(11), 7); // equally near 7 and 15: the smaller
    EXPECT_EQ(nearestOverdueDays(12), 15);
    EXPECT_EQ(nearestOverdueDays(60), 60);
    // What the text-size buttons store.
    EXPECT_EQ(fontScaleText(1.0), QStringLiteral("1.0"));
    EXPECT_EQ(fontScaleText(1.15), QStringLiteral("1.15"));
    EXPECT_EQ(fontScaleText(1.3), QStringLiteral("1.3"));
}
