// Texts that shrink to fit their room: in whole pixels, never below the legible
// floor, siblings at one size; and where a label does not fit even at the floor,
// its row stands one under the other instead.

#include "kit/button_row.h"
#include "kit/components.h"
#include "kit/fonts.h"
#include "kit/icons.h"
#include "kit/kit_style.h"
#include "kit/painters.h"
#include "kit/segmented_choice.h"
#include "kit/text_cache.h"
#include "kit/theme.h"

#include <QApplication>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace ravelto::ui;

namespace {

class FittedText : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(loadBundledFonts());
        applyThemeToApplication(buildTheme(false, false, GetParam()));
    }
    void TearDown() override { applyThemeToApplication(buildTheme(false, false, 1.0)); }
    int floor() const { return qRound(11 * GetParam()); }
};

const QString kLong = QStringLiteral("خروجی اکسل گزارش ساختمان (CSV)");
const QString kShort = QStringLiteral("صندوق");

TEST_P(FittedText, AFontShrinksInWholePixelsToTheFloorAndSaysWhenItStillDoesNotFit)
{
    const QFont natural = currentTheme().font(15, 600);
    const double needed = text_cache::advance(kLong, natural);
    EXPECT_EQ(legibleFloorPixels(), floor());

    // Room enough: the font as given, no pixel size of its own.
    const FittedFont roomy = fitFont(natural, kLong, needed + 1);
    EXPECT_TRUE(roomy.fits);
    EXPECT_EQ(roomy.font, natural);

    // A little less room: the largest whole size that fits, below the natural one.
    const FittedFont fitted = fitFont(natural, kLong, needed * 0.85);
    EXPECT_TRUE(fitted.fits);
    ASSERT_GT(fitted.font.pixelSize(), 0);
    EXPECT_LT(fitted.font.pixelSize(), fontPixels(natural));
    EXPECT_GE(fitted.font.pixelSize(), floor());
    EXPECT_LE(text_cache::advance(kLong, fitted.font), needed * 0.85);
    EXPECT_GT(text_cache::advance(kLong, atPixelSize(natural, fitted.font.pixelSize() + 1)), needed * 0.85)
        << "one pixel larger would still have fitted";

    // Far too little: the floor, and it says the text does not fit there.
    const FittedFont tight = fitFont(natural, kLong, needed * 0.2);
    EXPECT_FALSE(tight.fits);
    EXPECT_EQ(tight.font.pixelSize(), floor());

    // A text designed at or below the floor does not shrink at all.
    const QFont small = atPixelSize(natural, floor() - 1);
    const FittedFont kept = fitFont(small, kLong, 10);
    EXPECT_FALSE(kept.fits);
    EXPECT_EQ(kept.font.pixelSize(), floor() - 1);
}

TEST_P(FittedText, ButtonsOfARowTakeOneSizeAndStackWhereTheFloorIsNotEnough)
{
    ButtonRow row;
    row.setLayoutDirection(Qt::RightToLeft);
    auto *wide = new QPushButton(kLong);
    auto *narrow = new QPushButton(kShort);
    for (QPushButton *b : {wide, narrow}) {
        b->setIcon(makeIcon(QStringLiteral("savings"), Qt::black, 18));
        b->setIconSize(QSize(18, 18));
        row.addButton(b);
    }
    const auto layOut = [&](int width) {
        row.resize(width, row.heightForWidth(width));
        row.show();
        QApplication::processEvents();
    };
    const int natural = int(fontPixels(KitStyle::naturalButtonFont(wide)));

    // Wide: the theme's own size for both, side by side.
    layOut(1200);
    EXPECT_FALSE(row.arrangementAt(1200).stacked);
    EXPECT_EQ(wide->property("fittedPixelSize").toInt(), 0);
    EXPECT_EQ(narrow->property("fittedPixelSize").toInt(), 0);
    EXPECT_EQ(wide->y(), narrow->y());

    // Find a width where the long label needs a smaller size but fits above the floor.
    int width = 1200;
    ButtonRow::Arrangement a = row.arrangementAt(width);
    while (width > 100 && (a.stacked || a.pixelSize == 0 || a.pixelSize >= natural - 1)) {
        width -= 4;
        a = row.arrangementAt(width);
    }
    ASSERT_GT(a.pixelSize, 0) << "no width fitted the long label smaller";
    ASSERT_FALSE(a.stacked);
    layOut(width);
    // The short label takes the long one's size, not its own: the row reads as one.
    EXPECT_EQ(KitStyle::buttonFont(wide).pixelSize(), a.pixelSize);
    EXPECT_EQ(KitStyle::buttonFont(narrow).pixelSize(), a.pixelSize);
    EXPECT_EQ(wide->width(), narrow->width());
    EXPECT_GE(a.pixelSize, floor());

    // Too narrow for the long label even at the floor: one under the other, each the
    // row's width, and the row asks the height of two.
    const int tight =
        2 * KitStyle::pushButtonSize(wide, atPixelSize(KitStyle::naturalButtonFont(wide), floor()), true)
                .width() -
        40;
    layOut(tight);
    ASSERT_TRUE(row.arrangementAt(tight).stacked);
    EXPECT_GE(row.heightForWidth(tight), 2 * row.heightForWidth(1200) - 2);
    EXPECT_EQ(wide->width(), row.width());
    EXPECT_EQ(narrow->width(), row.width());
    EXPECT_NE(wide->y(), narrow->y());
    EXPECT_GE(KitStyle::buttonFont(wide).pixelSize() <= 0 ? natural : KitStyle::buttonFont(wide).pixelSize(),
              floor());

    // Room again: back to the theme's size.
    layOut(1200);
    EXPECT_EQ(wide->property("fittedPixelSize").toInt(), 0);
    EXPECT_EQ(narrow->property("fittedPixelSize").toInt(), 0);
}

TEST_P(FittedText, SegmentsNeverStackAndAskTheWidthTheirLabelsNeedAtTheFloor)
{
    SegmentedChoice choice(
        {{QStringLiteral("عادی"), {}}, {QStringLiteral("بزرگ"), {}}, {QStringLiteral("خیلی بزرگ"), {}}},
        false);
    const int least = choice.minimumSizeHint().width();
    const int height = choice.heightForWidth(1000);
    // At its least width its labels fit at the floor, one row high.
    const ButtonRow::Arrangement a = choice.arrangementAt(least);
    EXPECT_FALSE(a.stacked);
    EXPECT_TRUE(a.pixelSize == 0 || a.pixelSize >= floor());
    EXPECT_EQ(choice.heightForWidth(least), height);
    EXPECT_FALSE(choice.arrangementAt(least / 2).stacked);
}

TEST_P(FittedText, AmountsFittedTogetherShareTheSizeTheLongestNeeds)
{
    const MoneyStyle style{16, std::nullopt, 700};
    const qint64 longest = 1234567890123;
    const double needed = moneyTextSize(longest, style).width();
    bool fits = false;
    const MoneyStyle fitted = fitMoneyStyle(longest, style, needed * 0.8, &fits);
    EXPECT_TRUE(fits);
    EXPECT_GE(fitted.pixelSize, floor());
    EXPECT_LE(moneyTextSize(longest, fitted).width(), needed * 0.8);
    // Never below the floor: there it says it does not fit, and its least width is there.
    const MoneyStyle tight = fitMoneyStyle(longest, style, needed * 0.2, &fits);
    EXPECT_FALSE(fits);
    EXPECT_EQ(tight.pixelSize, floor());
    // Room enough: unchanged.
    EXPECT_EQ(fitMoneyStyle(longest, style, needed + 1).pixelSize, 0);

    QWidget holder;
    auto *big = new MoneyText(longest, 16, std::nullopt, 700, &holder);
    auto *small = new MoneyText(5, 16, std::nullopt, 700, &holder);
    MoneyText::fitTogether({big, small});
    EXPECT_LE(big->minimumSizeHint().width(), moneyTextSize(longest, tight).width() + 1);
    const auto give = [&](int width) {
        big->setGeometry(0, 0, width, 40);
        small->setGeometry(width, 0, width, 40);
    };
    give(int(needed * 0.8));
    ASSERT_GT(big->paintedStyle().pixelSize, 0) << "the long amount should need a smaller size";
    EXPECT_EQ(small->paintedStyle().pixelSize, big->paintedStyle().pixelSize);
    give(int(needed) + 2);
    EXPECT_EQ(big->paintedStyle().pixelSize, 0);
    EXPECT_EQ(small->paintedStyle().pixelSize, 0);
}

// A button asks the size its row measured it at (pushButtonSize, in the kit's
// fractional advances), whatever its label, icon or fitted size: Qt's own measure in
// whole pixels made a button a pixel narrower than its row gave it room for, and
// its label, painted in the kit's measure, lost its last pixel.
TEST_P(FittedText, AButtonAsksTheWidthItsRowMeasuredItAt)
{
    const QString labels[] = {kLong,
                              kShort,
                              QStringLiteral("ثبت و واحد بعدی"),
                              QStringLiteral("فاکتور جدید"),
                              QStringLiteral("دسته جدید"),
                              QStringLiteral("کارت جدید"),
                              QStringLiteral("ارسال یادآوری"),
                              QStringLiteral("خروجی PDF")};
    for (const QString &label : labels) {
        for (const bool icon : {false, true}) {
            for (const int fitted : {0, floor(), floor() + 2}) {
                SCOPED_TRACE(label.toStdString() + (icon ? " with an icon" : "") + " at " +
                             std::to_string(fitted));
                QPushButton button(label);
                if (icon) {
                    button.setIcon(makeIcon(QStringLiteral("savings"), Qt::black, 18));
                    button.setIconSize(QSize(18, 18));
                }
                if (fitted > 0)
                    button.setProperty("fittedPixelSize", fitted);
                button.setFont(KitStyle::buttonFont(&button));
                EXPECT_EQ(button.sizeHint().width(),
                          KitStyle::pushButtonSize(&button, KitStyle::buttonFont(&button), false).width());
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(TextScales, FittedText, ::testing::Values(1.0, 1.3),
                         [](const auto &info) { return info.param == 1.0 ? "normal" : "largest"; });

} // namespace
