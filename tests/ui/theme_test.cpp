#include "kit/fonts.h"
#include "kit/kit_style.h"
#include "kit/theme.h"

#include <QApplication>
#include <QFontInfo>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>

using namespace ravelto::ui;

namespace {

QString hex(const QColor &c)
{
    return c.name(QColor::HexArgb).toUpper();
}

} // namespace

// One sample role of each group per variant, read straight from the scheme table.
TEST(ThemeScheme, RolesFollowTheFourVariants)
{
    struct Case {
        bool dark, highContrast;
        const char *primary, *onPrimary, *surface, *onSurface, *inverseSurface, *outlineVariant,
            *surfaceContainerHighest, *errorContainer;
    };
    const Case cases[] = {
        {false, false, "#FF5A5892", "#FFFFFFFF", "#FFFCF8FF", "#FF1B1B21", "#FF313036", "#FFC8C5D0",
         "#FFE5E1E9", "#FFFFDAD6"},
        {true, false, "#FFC3C0FF", "#FF2B2A60", "#FF131318", "#FFE5E1E9", "#FFE5E1E9", "#FF47464F",
         "#FF35343A", "#FF93000A"},
        {false, true, "#FF27255B", "#FFFFFFFF", "#FFFCF8FF", "#FF000000", "#FF313036", "#FF494851",
         "#FFC8C5CD", "#FF98000A"},
        {true, true, "#FFF1EEFF", "#FF000000", "#FF131318", "#FFFFFFFF", "#FFE5E1E9", "#FFC4C1CC",
         "#FF47464C", "#FFFFAEA4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "dark=" << c.dark << " highContrast=" << c.highContrast);
        const Theme t = buildTheme(c.dark, c.highContrast, 1.0);
        EXPECT_EQ(t.dark, c.dark);
        EXPECT_EQ(t.highContrast, c.highContrast);
        EXPECT_EQ(hex(t.scheme.primary), c.primary);
        EXPECT_EQ(hex(t.scheme.onPrimary), c.onPrimary);
        EXPECT_EQ(hex(t.scheme.surface), c.surface);
        EXPECT_EQ(hex(t.scheme.onSurface), c.onSurface);
        EXPECT_EQ(hex(t.scheme.inverseSurface), c.inverseSurface);
        EXPECT_EQ(hex(t.scheme.outlineVariant), c.outlineVariant);
        EXPECT_EQ(hex(t.scheme.surfaceContainerHighest), c.surfaceContainerHighest);
        EXPECT_EQ(hex(t.scheme.errorContainer), c.errorContainer);
        EXPECT_EQ(t.snackBackground, t.scheme.inverseSurface);
        EXPECT_EQ(t.snackText, t.scheme.inverseOnSurface);
    }
}

TEST(ThemeScheme, FixedColoursPerVariant)
{
    struct Case {
        bool dark, highContrast;
        const char *page, *surface, *field, *divider, *border;
    };
    const Case cases[] = {
        {false, false, "#FFF4F5FB", "#FFFFFFFF", "#FFF1F2F9", "#FFE8E9F3", "#00000000"},
        {true, false, "#FF15161E", "#FF1E2029", "#FF262835", "#1AFFFFFF", "#00000000"},
        {false, true, "#FFFFFFFF", "#FFFFFFFF", "#FFF1F2F9", "#61000000", "#8A000000"},
        {true, true, "#FF000000", "#FF111111", "#FF262835", "#62FFFFFF", "#8AFFFFFF"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "dark=" << c.dark << " highContrast=" << c.highContrast);
        const Theme t = buildTheme(c.dark, c.highContrast, 1.0);
        EXPECT_EQ(hex(t.pageBackground), c.page);
        EXPECT_EQ(hex(t.surfaceColor), c.surface);
        EXPECT_EQ(hex(t.fieldFill), c.field);
        EXPECT_EQ(hex(t.divider), c.divider);
        EXPECT_EQ(hex(t.cardBorder).right(8), QString::fromLatin1(c.border).right(8));
        EXPECT_EQ(t.cardBorderWidth, c.highContrast ? 1.0 : 0.0);
    }
}

// In high contrast a text in a colour of its own stands out from the card (or the tint
// it sits on) at least 7:1 and keeps its hue; in the other looks it is as given.
TEST(ThemeScheme, OwnColouredTextsReadInHighContrast)
{
    const QColor colours[] = {status::kDebt,     status::kPartial, status::kAllPaid,  status::kSettled,
                              status::kInactive, QColor(0x25D366), QColor(Qt::black), QColor(Qt::white)};
    for (const bool dark : {false, true})
        for (const bool contrast : {false, true}) {
            const Theme t = buildTheme(dark, contrast);
            for (const QColor &c : colours) {
                const QColor read = readableTextColor(c, t);
                SCOPED_TRACE(c.name().toStdString() + (dark ? " dark" : " light") + (contrast ? " hc" : ""));
                if (!contrast) {
                    EXPECT_EQ(read, c);
                    continue;
                }
                EXPECT_GE(contrastRatio(read, t.surfaceColor), 7.0);
                if (contrastRatio(c, t.surfaceColor) >= 7.0) {
                    EXPECT_EQ(read, c); // already dark (light) enough
                }
                if (c == status::kDebt) {
                    EXPECT_GT(read.red(), read.green() + 40); // still red
                }
                // Against a tint of its own colour too.
                const QColor tint = QColor::fromRgbF(float(t.surfaceColor.redF() * 0.8 + c.redF() * 0.2),
                                                     float(t.surfaceColor.greenF() * 0.8 + c.greenF() * 0.2),
                                                     float(t.surfaceColor.blueF() * 0.8 + c.blueF() * 0.2));
                EXPECT_GE(contrastRatio(readableTextColor(c, t, tint), tint), 7.0);
            }
        }
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(status::kDebt, Qt::white), 3.76, 0.01);
}

TEST(ThemeMetrics, TextScaleMultipliesEverySizeAndFont)
{
    const Theme base = buildTheme(false, false, 1.0);
    EXPECT_EQ(base.cardRadius, 20);
    EXPECT_EQ(base.dialogRadius, 24);
    EXPECT_EQ(base.sheetRadius, 28);
    EXPECT_EQ(base.fieldRadius, 14);
    EXPECT_EQ(base.buttonRadius, 14);
    EXPECT_EQ(base.fabRadius, 18);
    EXPECT_EQ(base.chipRadius, 12);
    EXPECT_EQ(base.snackRadius, 14);
    EXPECT_EQ(base.listRowRadius, 16);
    EXPECT_EQ(base.buttonMinWidth, 64);
    EXPECT_EQ(base.buttonMinHeight, 50);
    EXPECT_EQ(base.fieldPaddingH, 16);
    EXPECT_EQ(base.fieldPaddingV, 14);
    EXPECT_DOUBLE_EQ(base.fieldFocusWidth, 1.6);
    EXPECT_EQ(base.appBarTitleSize, 17);
    EXPECT_EQ(base.buttonTextSize, 15);

    const Theme big = buildTheme(true, true, 1.5);
    EXPECT_DOUBLE_EQ(big.textScale, 1.5);
    EXPECT_DOUBLE_EQ(big.cardRadius, 30);
    EXPECT_DOUBLE_EQ(big.buttonMinHeight, 75);
    EXPECT_DOUBLE_EQ(big.buttonTextSize, 22.5);
    EXPECT_DOUBLE_EQ(big.cardBorderWidth, 1.5);
    EXPECT_DOUBLE_EQ(big.scaled(10), 15);
    EXPECT_EQ(big.scaledInt(13), 20);

    // Fonts handed out by the theme grow by the same factor and name Vazirmatn.
    ASSERT_TRUE(loadBundledFonts());
    const QFont small = base.font(16, 700);
    const QFont large = big.font(16, 700);
    EXPECT_EQ(small.family(), kTextFontFamily);
    EXPECT_EQ(QFontInfo(small).family(), kTextFontFamily);
    EXPECT_EQ(small.weight(), QFont::Bold);
    EXPECT_NEAR(large.pointSizeF() / small.pointSizeF(), 1.5, 1e-9);
    EXPECT_NEAR(QFontInfo(base.font(20)).pixelSize(), 20, 1);
    EXPECT_EQ(QFontInfo(base.iconFont(24)).family(), kIconFontFamily);

    // A scale of zero or below would make every size vanish: it reads as 1; a
    // non-finite one too, and a huge one is held where sizes still fit an int.
    EXPECT_DOUBLE_EQ(buildTheme(false, false, 0).textScale, 1.0);
    EXPECT_DOUBLE_EQ(buildTheme(false, false, std::nan("")).textScale, 1.0);
    EXPECT_DOUBLE_EQ(buildTheme(false, false, -HUGE_VAL).textScale, 1.0);
    const Theme huge = buildTheme(false, false, 1e300);
    EXPECT_DOUBLE_EQ(huge.textScale, 4.0);
    EXPECT_EQ(huge.scaledInt(13), 52);
    EXPECT_DOUBLE_EQ(buildTheme(false, false, HUGE_VAL).textScale, 1.0);
}

TEST(ThemeMode, OnlyExactNamesChoose)
{
    EXPECT_EQ(themeModeFromSetting(QStringLiteral("light")), ThemeMode::light);
    EXPECT_EQ(themeModeFromSetting(QStringLiteral("dark")), ThemeMode::dark);
    for (const char *other : {"system", "Dark", "", "blue"})
        EXPECT_EQ(themeModeFromSetting(QString::fromLatin1(other)), ThemeMode::system) << other;
    EXPECT_TRUE(isDarkMode(ThemeMode::dark));
    EXPECT_FALSE(isDarkMode(ThemeMode::light));
}

TEST(ThemeApplication, AppliesPaletteFontStyleAndCurrentTheme)
{
    const Theme dark = buildTheme(true, true, 1.2);
    applyThemeToApplication(dark);
    EXPECT_TRUE(highContrastActive());
    EXPECT_TRUE(currentTheme().dark);
    EXPECT_DOUBLE_EQ(currentTheme().textScale, 1.2);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), dark.pageBackground);
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), dark.scheme.primary);
    EXPECT_EQ(QApplication::font().family(), kTextFontFamily);
    EXPECT_NEAR(QApplication::font().pointSizeF(), dark.font(14).pointSizeF(), 1e-9);
    // The kit's style draws every control; no application style sheet is set.
    EXPECT_NE(qobject_cast<KitStyle *>(QApplication::style()), nullptr);
    EXPECT_TRUE(qApp->styleSheet().isEmpty());

    QPushButton button(QStringLiteral("تایید"));
    setButtonVariant(&button, ButtonVariant::filled);
    button.ensurePolished();
    EXPECT_EQ(button.property("variant").toString(), QStringLiteral("filled"));
    EXPECT_GE(button.sizeHint().height(), 50 * 1.2 - 1);

    applyThemeToApplication(buildTheme(false, false, 1.0));
    EXPECT_FALSE(highContrastActive());
    EXPECT_FALSE(currentTheme().dark);
}

namespace {

// Counts what a widget hears of the theme, and draws a filled button.
struct Listener : QWidget {
    int polishes = 0;
    int paletteChanges = 0;
    QPushButton *button;
    Listener()
    {
        button = new QPushButton(QStringLiteral("ثبت"), this);
        setButtonVariant(button, ButtonVariant::filled);
        button->setGeometry(0, 0, 120, 50);
        resize(120, 50);
    }
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::Polish || e->type() == QEvent::StyleChange)
            ++polishes;
        if (e->type() == QEvent::PaletteChange || e->type() == QEvent::ApplicationPaletteChange)
            ++paletteChanges;
        return QWidget::event(e);
    }
    // Beside the label, which stands centred: its fill, not a glyph's stroke.
    QColor buttonFill() const { return button->grab().toImage().pixelColor(14, 25); }
};

} // namespace

// The same look again leaves every widget alone; new colours reach them as a
// palette (no widget polished again) before applyThemeToApplication returns; a
// new text size polishes them again.
TEST(ThemeApplication, ColoursRepaintAndOnlyNewSizesPolish)
{
    ASSERT_TRUE(loadBundledFonts());
    applyThemeToApplication(buildTheme(false, false, 1.0));
    Listener widget;
    widget.move(600, 400); // away from the pointer: no hover
    widget.show();
    QCoreApplication::processEvents();
    ASSERT_FALSE(widget.button->underMouse());
    EXPECT_EQ(widget.buttonFill(), buildTheme(false, false, 1.0).scheme.primary);
    widget.polishes = 0;
    widget.paletteChanges = 0;
    for (int i = 0; i < 5; ++i)
        applyThemeToApplication(buildTheme(false, false, 1.0));
    QCoreApplication::processEvents();
    EXPECT_EQ(widget.polishes, 0);
    EXPECT_EQ(widget.paletteChanges, 0);

    for (const bool highContrast : {false, true}) {
        SCOPED_TRACE(highContrast);
        const Theme dark = buildTheme(true, highContrast, 1.0);
        applyThemeToApplication(dark);
        EXPECT_GT(widget.paletteChanges, 0);
        EXPECT_EQ(widget.palette().color(QPalette::Window), dark.pageBackground);
        EXPECT_EQ(widget.buttonFill(), dark.scheme.primary);
        EXPECT_EQ(widget.polishes, 0);
    }

    applyThemeToApplication(buildTheme(true, true, 1.2));
    QCoreApplication::processEvents();
    EXPECT_GT(widget.polishes, 0);
    EXPECT_NEAR(widget.button->sizeHint().height(), 50 * 1.2, 1);
    EXPECT_TRUE(sameLook(buildTheme(true, false, 1.1), buildTheme(true, false, 1.1)));
    EXPECT_FALSE(sameLook(buildTheme(true, false, 1.1), buildTheme(true, false, 1.2)));
    applyThemeToApplication(buildTheme(false, false, 1.0));
}

namespace {

// Where the text of a line edit is drawn: the mean x of its ink as a share of the width.
double inkCentre(QWidget &edit)
{
    const QImage image = edit.grab().toImage();
    const QColor fill = image.pixelColor(image.width() / 2, 6);
    double sum = 0;
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 4; x < image.width() - 4; ++x)
            if (qAbs(image.pixelColor(x, y).lightness() - fill.lightness()) > 60) {
                sum += x;
                ++count;
            }
    return count ? sum / count / image.width() : -1;
}

} // namespace

// Amounts are digits alone, which carry no direction: in a right-to-left window they
// still sit on the right, like Persian text; a left-to-right field and an explicit
// centre are left alone, and a field that turns left to right gets the left back.
TEST(ThemeApplication, RightToLeftLineEditsAlignToTheRight)
{
    ASSERT_TRUE(loadBundledFonts());
    applyThemeToApplication(buildTheme(false, false, 1.0));
    struct Case {
        const char *text;
        Qt::LayoutDirection direction;
        std::optional<Qt::Alignment> alignment;
        double low, high; // where the ink's centre must lie
    };
    const Case cases[] = {
        {"1234567", Qt::RightToLeft, std::nullopt, 0.7, 1.0},
        {"۱٬۲۳۴٬۵۶۷", Qt::RightToLeft, std::nullopt, 0.7, 1.0},
        {"علی رضایی", Qt::RightToLeft, std::nullopt, 0.7, 1.0},
        {"1234567", Qt::LeftToRight, std::nullopt, 0.0, 0.3},
        {"1234567", Qt::RightToLeft, Qt::AlignHCenter, 0.4, 0.6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QWidget page;
        page.setLayoutDirection(c.direction);
        auto *edit = new QLineEdit(QString::fromUtf8(c.text), &page);
        if (c.alignment)
            edit->setAlignment(*c.alignment);
        edit->setGeometry(0, 0, 320, 52);
        page.resize(320, 52);
        page.show();
        const double centre = inkCentre(*edit);
        EXPECT_GE(centre, c.low);
        EXPECT_LE(centre, c.high);
    }

    QWidget page;
    page.setLayoutDirection(Qt::RightToLeft);
    auto *edit = new QLineEdit(QStringLiteral("250000"), &page);
    edit->setGeometry(0, 0, 320, 52);
    page.show();
    EXPECT_GE(inkCentre(*edit), 0.7);
    page.setLayoutDirection(Qt::LeftToRight);
    EXPECT_LE(inkCentre(*edit), 0.3);

    // Multi-line notes: Persian text and digits alike on the right.
    for (const char *text : {"یادداشت چندخطی", "1234"}) {
        SCOPED_TRACE(text);
        QWidget notesPage;
        notesPage.setLayoutDirection(Qt::RightToLeft);
        auto *notes = new QPlainTextEdit(QString::fromUtf8(text), &notesPage);
        notes->setGeometry(0, 0, 320, 70);
        notesPage.resize(320, 70);
        notesPage.show();
        EXPECT_GE(inkCentre(*notes), 0.7);
    }
}

// A button with a short label takes the least size of its variant, border included:
// filled, tonal and outlined 64 x 50, text buttons 64 x 40, all grown by the text scale.
TEST(ThemeApplication, ButtonsOfEveryVariantHaveTheirLeastSize)
{
    ASSERT_TRUE(loadBundledFonts());
    for (const double scale : {1.0, 1.2}) {
        applyThemeToApplication(buildTheme(false, false, scale));
        const QPair<ButtonVariant, QSize> cases[] = {{ButtonVariant::filled, {64, 50}},
                                                     {ButtonVariant::tonal, {64, 50}},
                                                     {ButtonVariant::outlined, {64, 50}},
                                                     {ButtonVariant::text, {64, 40}}};
        for (const auto &[variant, least] : cases) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << " variant " << int(variant));
            QPushButton button(QStringLiteral("ب"));
            setButtonVariant(&button, variant);
            button.ensurePolished();
            EXPECT_NEAR(button.sizeHint().width(), least.width() * scale, 1);
            EXPECT_NEAR(button.sizeHint().height(), least.height() * scale, 1);
        }
    }
    applyThemeToApplication(buildTheme(false, false, 1.0));
}
