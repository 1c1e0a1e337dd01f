#include "kit/fonts.h"

#include <QFontDatabase>
#include <QImage>
#include <gtest/gtest.h>

using namespace ravelto::ui;

TEST(BundledAssets, FontsAndLogoAreEmbedded)
{
    ASSERT_TRUE(loadBundledFonts());
    const QStringList families = QFontDatabase::families();
    EXPECT_TRUE(families.contains(kTextFontFamily));
    EXPECT_TRUE(families.contains(kIconFontFamily));
    // Qt 6.4 shows a variable font at one weight only: the static weights must all be there.
    EXPECT_GE(QFontDatabase::styles(kTextFontFamily).size(), 6);

    const QImage logo(QStringLiteral(":/assets/icon/logo.png"));
    ASSERT_FALSE(logo.isNull());
    EXPECT_GE(logo.width(), 512);
}
