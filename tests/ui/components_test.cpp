/*
 * Checks the shared interface pieces in `ravelto::ui` against fixed expectations: colours and
 * avatar texts derived from data, category and icon lookups, page padding, and the behaviour of
 * painted widgets. Pure lookups are compared with literal tables, while widgets are asked for
 * their geometry, rendered into a `QImage` and read back by pixel, or driven with simulated mouse,
 * key and wheel events. The current theme and the published custom categories are application-wide
 * state, so tests that touch them run on the `ThemedTest` fixture, which sets the theme before the
 * body and restores both afterwards. Plain `TEST` cases that need glyphs load the bundled fonts
 * themselves. Widgets must be shown, and for keyboard tests their window made active, before focus
 * and events reach them.
 */
#include "core/clock.h"
#include "core/records.h"
#include "kit/category_style.h"
#include "kit/comp_unit.h"
#include "kit/components.h"
#include "kit/fonts.h"
#include "kit/icons.h"
#include "kit/layout.h"
#include "kit/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QRawFont>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <functional>
#include <gtest/gtest.h>

using namespace ravelto;
using namespace ravelto::ui;

namespace {

// Alpha is part of the text, so an opaque colour reads `#FF6366F1` and a lost or changed alpha
// shows up in the comparison.
QString hex(const QColor &c)
{
    return c.name(QColor::HexArgb).toUpper();
}

// Fields not passed here keep the defaults of `Unit`; tests that depend on the owner or manager
// flags must set them explicitly.
Unit unitWith(const QString &id, const QString &numbers, const QString &name = {})
{
    Unit u;
    u.id = id;
    u.unitNumber = numbers;
    u.name = name;
    return u;
}

// Brackets a test with a known theme and no custom categories. Any test that calls
// `applyThemeToApplication` or `publishCustomCategories` belongs on this fixture, otherwise its
// changes leak into whichever test runs next.
class ThemedTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so font-dependent measurements are
    // not made with a substitute font.
    void SetUp() override
    {
        ASSERT_TRUE(loadBundledFonts());
        applyThemeToApplication(buildTheme(false, false, 1.0));
    }
    // Runs even when the body stops at a failed `ASSERT`, so a test may switch contrast or text
    // scale and return early without undoing it.
    void TearDown() override
    {
        applyThemeToApplication(buildTheme(false, false, 1.0));
        publishCustomCategories({});
    }
};

} // namespace

// ---- unit colours and avatars ----

TEST(UnitColor, FollowsTheThirtyOneBitHash)
{
    const QList<QColor> &palette = unitPalette();
    // Must be fatal: the loop below indexes the palette with values up to 9.
    ASSERT_EQ(palette.size(), 10);
    // Reference values from an independent computation; each UUID also tells apart the
    // usual slips: a signed 32-bit hash, its absolute value, or 32 bits kept instead of 31.
    const struct {
        const char *id;
        int index;
    } cases[] = {
        {"", 0},
        {"abc", 4},
        {"d23f0824-128b-4f33-8c5c-7fd0a6a3a450", 5},
        {"9531985d-5d9d-49f8-9818-e811892f902b", 6},
        {"36f675cc-81e7-4ef5-a8e2-5d940ed90475", 8},
        {"6b4cb242-4a23-4596-a217-beaddbc496cb", 7},
        {"c9a5e2d4-1b3f-4a6c-8d7e-2f1a3b5c7d9e", 9},
    };
    for (const auto &c : cases) {
        const Unit unit = unitWith(QString::fromLatin1(c.id), {});
        EXPECT_EQ(unitColorIndex(unit.id), c.index) << c.id;
        EXPECT_EQ(unitColor(unit), palette[c.index]) << c.id;
    }
    // The loop compares against the palette itself and would still pass if a palette entry
    // changed. These two lines pin actual colours: the empty id gives entry 0 and "abc" gives
    // entry 4.
    EXPECT_EQ(hex(unitColor(unitWith({}, {}))), QStringLiteral("#FF6366F1"));
    EXPECT_EQ(hex(unitColor(unitWith(QStringLiteral("abc"), {}))), QStringLiteral("#FFEC4899"));
}

// Complements the fixed cases with random ids: the index must stay in range, repeat for the same
// id and favour no colour.
TEST(UnitColor, RandomIdsSpreadOverThePalette)
{
    int buckets[10] = {};
    const int n = 5000;
    for (int i = 0; i < n; ++i) {
        const QString id = newId();
        const int index = unitColorIndex(id);
        // Fatal range checks come before the increment, because an index outside 0 to 9 would
        // write past `buckets`.
        ASSERT_GE(index, 0);
        ASSERT_LT(index, 10);
        EXPECT_EQ(unitColorIndex(id), index); // stable
        ++buckets[index];
    }
    // With 5000 ids a bucket expects 500, and the limits are 400 and 600. The standard deviation
    // is about 21 (the root of 5000 * 0.1 * 0.9), so an even spread stays well inside and chance
    // failures are very rare.
    for (int b = 0; b < 10; ++b) {
        EXPECT_GT(buckets[b], n / 10 * 0.8) << "bucket " << b;
        EXPECT_LT(buckets[b], n / 10 * 1.2) << "bucket " << b;
    }
}

// Walks the fallback chain: first unit number, then first letter of the name, then a question
// mark. Numbers come out in Persian digits whatever digits were stored.
TEST(UnitAvatar, TextFromNumbersThenNameThenQuestionMark)
{
    // The Arabic comma separates numbers just as the Latin one does, and the first number is kept
    // whole: "12، 14" gives twelve, not one.
    EXPECT_EQ(unitAvatarText(unitWith(QStringLiteral("u"), QStringLiteral("12، 14"))), QStringLiteral("۱۲"));
    // The empty piece before the comma is skipped, so " ,7" still yields seven, and the name is
    // ignored while a number exists.
    EXPECT_EQ(unitAvatarText(unitWith(QStringLiteral("u"), QStringLiteral(" ,7"), QStringLiteral("رضا"))),
              QStringLiteral("۷"));
    EXPECT_EQ(unitAvatarText(unitWith(QStringLiteral("u"), {}, QStringLiteral("   مریم"))),
              QStringLiteral("م"));
    // Separators and blanks alone count as no number, and a blank name as no name.
    EXPECT_EQ(unitAvatarText(unitWith(QStringLiteral("u"), QStringLiteral(" , "), QStringLiteral("  "))),
              QStringLiteral("؟"));
    // A letter outside the basic plane is kept whole.
    EXPECT_EQ(unitAvatarText(unitWith(QStringLiteral("u"), {}, QString::fromUtf8("\xF0\x9D\x90\x80x"))),
              QString::fromUtf8("\xF0\x9D\x90\x80"));

    ASSERT_TRUE(loadBundledFonts());
    // The second argument is a radius: 18 gives a 36 by 36 widget. The colour follows the id
    // "abc", palette entry 4, not the unit number.
    UnitAvatar avatar(unitWith(QStringLiteral("abc"), QStringLiteral("3")), 18);
    EXPECT_EQ(avatar.size(), QSize(36, 36));
    EXPECT_EQ(avatar.color(), QColor::fromRgb(0xEC4899));
}

// Checks the order as well as the content of the tags: the occupancy tag is first and the manager
// tag, when present, follows it.
TEST(UnitRoleTags, OwnerOrTenantThenManager)
{
    Unit u;
    u.isOwner = true;
    u.isManager = false;
    QList<RoleTag> tags = unitRoleTags(u);
    ASSERT_EQ(tags.size(), 1);
    EXPECT_EQ(tags[0], (RoleTag{QStringLiteral("مالک"), QStringLiteral("key"), QColor::fromRgb(0x10B981)}));

    // There is no untagged state: a unit that is not marked as owner is shown as tenant.
    u.isOwner = false;
    u.isManager = true;
    tags = unitRoleTags(u);
    ASSERT_EQ(tags.size(), 2);
    EXPECT_EQ(tags[0],
              (RoleTag{QStringLiteral("مستاجر"), QStringLiteral("vpn_key_off"), QColor::fromRgb(0xF59E0B)}));
    EXPECT_EQ(tags[1], (RoleTag{QStringLiteral("مدیر"), QStringLiteral("admin_panel_settings"),
                                QColor::fromRgb(0x6366F1)}));
    for (const RoleTag &tag : tags)
        EXPECT_TRUE(hasIcon(tag.icon)) << tag.icon.toStdString();
}

// ---- categories ----

TEST_F(ThemedTest, CategoryLookupsBuiltInCustomAndFallback)
{
    CustomCategory lift;
    lift.id = QStringLiteral("cat_1");
    lift.label = QStringLiteral("نگهبانی");
    lift.icon = QStringLiteral("security");
    lift.color = 0xFF112233;
    // Label and colour must survive although the icon key is unknown; just the icon falls back to
    // `receipt_long`.
    CustomCategory unknownIcon;
    unknownIcon.id = QStringLiteral("cat_2");
    unknownIcon.label = QStringLiteral("صورتی");
    unknownIcon.icon = QStringLiteral("no-such-key");
    unknownIcon.color = 0xFFEC4899;
    CustomCategory shadow; // uses the key of a built-in category
    shadow.id = QStringLiteral("water");
    shadow.label = QStringLiteral("آب دیگر");
    shadow.icon = QStringLiteral("bolt");
    shadow.color = 0xFF000000;
    publishCustomCategories({lift, unknownIcon, shadow});

    // Expected results with the custom categories in place. "water" keeps its built-in label, icon
    // and colour despite the custom entry with that key, while a deleted or empty key resolves to
    // the "other" category.
    const struct {
        const char *key;
        const char *label;
        const char *icon;
        QRgb color;
    } cases[] = {
        {"water", "قبض آب", "water_drop", 0xFF0EA5E9},
        {"electricity", "قبض برق", "bolt", 0xFFF59E0B},
        {"gas", "قبض گاز", "local_fire_department", 0xFFF97316},
        {"cleaning", "نظافت", "cleaning_services", 0xFF14B8A6},
        {"repairs", "تعمیرات", "build", 0xFF8B5CF6},
        {"elevator", "آسانسور", "elevator", 0xFF6366F1},
        {"charge", "شارژ ساختمان", "account_balance_wallet", 0xFF10B981},
        {"insurance", "بیمه ساختمان", "shield", 0xFF64748B},
        {"other", "متفرقه", "receipt_long", 0xFFEC4899},
        {"cat_1", "نگهبانی", "security", 0xFF112233},
        {"cat_2", "صورتی", "receipt_long", 0xFFEC4899},
        {"cat_deleted", "متفرقه", "receipt_long", 0xFFEC4899},
        {"", "متفرقه", "receipt_long", 0xFFEC4899},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(categoryByKey(QString::fromLatin1(c.key)).label, QString::fromUtf8(c.label));
        const CategoryStyle style = categoryStyle(QString::fromLatin1(c.key));
        EXPECT_EQ(style.icon, QString::fromLatin1(c.icon));
        EXPECT_EQ(style.color.rgba(), c.color);
        EXPECT_TRUE(hasIcon(style.icon));
    }
    // A translucent stored colour keeps its alpha.
    EXPECT_EQ(colorFromArgb(0x80FF0000).alpha(), 0x80);
    // Converting there and back must be lossless in all four channels, since colours are stored as
    // plain ARGB integers.
    EXPECT_EQ(argbFromColor(colorFromArgb(0x80123456)), 0x80123456);

    QStringList keys;
    for (const CategoryInfo &c : pickerCategories())
        keys << c.key;
    // The picker lists the built-in categories except "other", then the custom ones in published
    // order, then "other" at the end. A custom category that reuses a built-in key is still
    // listed, hence "water" twice.
    EXPECT_EQ(
        keys.join(QLatin1Char(',')),
        QStringLiteral(
            "water,electricity,gas,cleaning,repairs,elevator,charge,insurance,cat_1,cat_2,water,other"));
    // Publishing replaces the whole custom set, so an empty list leaves the nine built-in
    // categories.
    publishCustomCategories({});
    EXPECT_EQ(pickerCategories().size(), 9);
    EXPECT_EQ(pickerCategories().last().key, QStringLiteral("other"));
}

TEST_F(ThemedTest, CategoryIconSizesFromItsSide)
{
    CategoryIcon icon(QStringLiteral("gas"), 40);
    EXPECT_EQ(icon.size(), QSize(40, 40));
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    // Leaving out `DrawWindowBackground` keeps the widget's background from being filled in, so
    // the white of the image shows wherever the icon itself paints nothing.
    icon.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // The centre holds the orange glyph, a corner is left out by the rounding.
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));
    const QColor centre = image.pixelColor(20, 20);
    // White has equal red and blue, so a centre left blank would fail this as well as a wrong
    // colour would.
    EXPECT_GT(centre.red(), centre.blue());
}

// ---- icons ----

TEST(Icons, NamesResolveToGlyphsOfTheIconFont)
{
    ASSERT_TRUE(loadBundledFonts());
    EXPECT_FALSE(iconGlyph(QStringLiteral("edit")).isEmpty());
    // The `_rounded` suffix makes no difference to the lookup; both spellings reach the same
    // glyph.
    EXPECT_EQ(iconGlyph(QStringLiteral("edit_rounded")), iconGlyph(QStringLiteral("edit")));
    EXPECT_TRUE(iconGlyph(QStringLiteral("no_such_icon")).isEmpty());
    EXPECT_EQ(iconGlyph(QStringLiteral("water_drop")), QString(QChar(0xE798)));

    QFont font(kIconFontFamily);
    font.setPixelSize(24);
    const QRawFont raw = QRawFont::fromFont(font);
    ASSERT_TRUE(raw.isValid());
    // Font matching can silently substitute another family. Checking the name makes sure the glyph
    // tests below question the icon font itself.
    EXPECT_EQ(raw.familyName(), kIconFontFamily);
    // Every key of the category icon map, in the editor's order, and every glyph it names.
    const QStringList expected = {
        QStringLiteral("receipt"),   QStringLiteral("water"),    QStringLiteral("bolt"),
        QStringLiteral("fire"),      QStringLiteral("clean"),    QStringLiteral("build"),
        QStringLiteral("elevator"),  QStringLiteral("wallet"),   QStringLiteral("shield"),
        QStringLiteral("park"),      QStringLiteral("garage"),   QStringLiteral("camera"),
        QStringLiteral("wifi"),      QStringLiteral("paint"),    QStringLiteral("plumbing"),
        QStringLiteral("lightbulb"), QStringLiteral("security"), QStringLiteral("pool"),
        QStringLiteral("pest"),      QStringLiteral("people"),   QStringLiteral("door"),
        QStringLiteral("phone")};
    EXPECT_EQ(categoryIconKeys(), expected);
    EXPECT_EQ(iconForKey(QStringLiteral("camera")), QStringLiteral("videocam"));
    EXPECT_EQ(iconForKey(QStringLiteral("people")), QStringLiteral("groups"));
    // An unknown key gives the generic receipt icon rather than an empty name, so callers get
    // something to draw.
    EXPECT_EQ(iconForKey(QStringLiteral("nope")), QStringLiteral("receipt_long"));
    for (const QString &key : expected) {
        const QString glyph = iconGlyph(iconForKey(key));
        ASSERT_FALSE(glyph.isEmpty()) << key.toStdString();
        // Takes the full code point instead of the first UTF-16 unit, which would be half a
        // character for a glyph beyond the basic plane. The assertion above guarantees that there
        // is a first element.
        EXPECT_TRUE(raw.supportsCharacter(glyph.toUcs4().first())) << key.toStdString();
    }
}

TEST(Icons, EveryCodePointOfTheTableIsTheGlyphItsNameSpells)
{
    // The font also draws an icon from its name as a ligature: a mistyped code point in
    // the table would draw some other icon (or none), which the ligature shows.
    ASSERT_TRUE(loadBundledFonts());
    QFont font(kIconFontFamily);
    font.setPixelSize(24);
    const QRawFont raw = QRawFont::fromFont(font);
    ASSERT_TRUE(raw.isValid());
    const QStringList names = iconNames();
    EXPECT_TRUE(names.contains(QStringLiteral("filter_alt_off")));
    for (const QString &name : names) {
        // `QTextLayout` shapes the text, which is what applies the ligature; glyph runs are
        // available once a line has been created and the layout ended.
        QTextLayout layout(name, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QList<quint32> spelled;
        for (const QGlyphRun &run : layout.glyphRuns())
            spelled += run.glyphIndexes();
        // This lookup maps characters to glyphs without shaping, so it shows what the table's code
        // point selects by itself, independent of the ligature path above.
        const QList<quint32> drawn = raw.glyphIndexesForString(iconGlyph(name));
        ASSERT_EQ(drawn.size(), 1) << name.toStdString();
        // Index 0 is the font's missing-glyph box. Without this check, two missing glyphs would
        // compare as equal and pass.
        EXPECT_NE(drawn[0], 0u) << name.toStdString();
        EXPECT_EQ(spelled, drawn) << name.toStdString();
    }
}

TEST(Icons, DrawnAsOneSquareGlyphNotAsText)
{
    ASSERT_TRUE(loadBundledFonts());
    // The canvas is five times as wide as the icon, so a name drawn as text would have room to
    // spread and be noticed.
    QImage image(120, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter p(&image);
        drawIcon(p, QRectF(0, 0, 120, 40), QStringLiteral("water_drop"), Qt::black, 24);
    }
    // Both limits start outside the opposite edge, so the first dark pixel sets them both, and
    // `right` stays at -1 if nothing was drawn.
    int left = 120, right = -1;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                left = qMin(left, x);
                right = qMax(right, x);
            }
    ASSERT_GE(right, 0) << "nothing drawn";
    // A glyph of 24 is at most 24 wide; the name spelled out would be far wider.
    EXPECT_LE(right - left + 1, 24);
}

// ---- layout ----

TEST(Layout, PagePaddingAndWideWindows)
{
    // The sides fit (width - 880) / 2 held between 20 and 4000: 1000 gives 60, 940 gives 30, 900
    // would give 10 and is raised to 20, and 20000 would give 9560 and is cut to 4000.
    const struct {
        int width, side;
    } cases[] = {{1000, 60}, {900, 20}, {920, 20}, {940, 30}, {400, 20}, {1880, 500}, {20000, 4000}};
    for (const auto &c : cases) {
        const QMargins m = pagePaddingForWidth(c.width);
        EXPECT_EQ(m.left(), c.side) << c.width;
        EXPECT_EQ(m.right(), c.side) << c.width;
        EXPECT_EQ(m.top(), 12);
        EXPECT_EQ(m.bottom(), 100);
    }
    // Explicit top and bottom values replace the defaults of 12 and 100; the sides still come from
    // the width.
    EXPECT_EQ(pagePaddingForWidth(1000, 0, 24), QMargins(60, 0, 60, 24));
    EXPECT_FALSE(isWideWidth(999));
    EXPECT_TRUE(isWideWidth(1000));

    // The inner widget is never resized, so these answers must come from the width of its window:
    // 1200 gives (1200 - 880) / 2 = 160.
    QWidget window;
    auto *inner = new QWidget(&window);
    window.resize(1200, 700);
    EXPECT_EQ(pagePadding(inner).left(), 160);
    EXPECT_TRUE(isWideLayout(inner));
    window.resize(800, 700);
    EXPECT_FALSE(isWideLayout(inner));
}

// ---- badges, tags, money ----

TEST_F(ThemedTest, StatusBadgeFillAndBorderFollowHighContrast)
{
    const QColor colours[] = {status::kDebt, status::kPartial, status::kAllPaid, status::kSettled,
                              status::kInactive};
    for (const QColor &colour : colours) {
        StatusBadge badge(QStringLiteral("تسویه شده"), colour);
        EXPECT_EQ(badge.label(), QStringLiteral("تسویه شده"));
        // `rgb()` leaves the alpha out, so the hue is compared here and the translucency
        // separately on the next line, with a tolerance for rounded alpha.
        EXPECT_EQ(badge.fillColor().rgb(), colour.rgb());
        EXPECT_NEAR(badge.fillColor().alphaF(), 0.13, 0.005);
        EXPECT_EQ(badge.borderWidth(), 0.0);
    }
    EXPECT_EQ(hex(status::kDebt), QStringLiteral("#FFEF4444"));
    EXPECT_EQ(hex(status::kPartial), QStringLiteral("#FFF59E0B"));
    EXPECT_EQ(hex(status::kAllPaid), QStringLiteral("#FF0EA5E9"));
    EXPECT_EQ(hex(status::kSettled), QStringLiteral("#FF10B981"));
    EXPECT_EQ(hex(status::kInactive), QStringLiteral("#FF9CA3AF"));

    StatusBadge badge(QStringLiteral("پرداخت نشده"), status::kDebt, QStringLiteral("error_outline"));
    const QSize normal = badge.sizeHint();
    const QFontMetrics fm(currentTheme().font(12, 700));
    // A lower bound, not an exact size: 39 pixels beyond the text in width and 10 beyond the line
    // height.
    EXPECT_GE(normal.width(), 10 + 13 + 6 + fm.horizontalAdvance(badge.label()) + 10);
    EXPECT_GE(normal.height(), fm.height() + 10);

    // The same badge object is asked again, so its colours and border must be taken from the theme
    // in force now and not from the one it was created under.
    applyThemeToApplication(buildTheme(false, true, 1.0));
    EXPECT_NEAR(badge.fillColor().alphaF(), 0.20, 0.005);
    EXPECT_EQ(badge.borderColor(), status::kDebt);
    EXPECT_DOUBLE_EQ(badge.borderWidth(), 1.2);

    // Larger text makes the pill larger.
    applyThemeToApplication(buildTheme(false, false, 1.4));
    EXPECT_GT(badge.sizeHint().width(), normal.width());
    EXPECT_GT(badge.sizeHint().height(), normal.height());
}

// Checks the two runs of an amount, the number and the smaller currency word, for text, colour and
// combined width.
TEST_F(ThemedTest, MoneyTextRunsAndColours)
{
    const Theme &t = currentTheme();
    const struct {
        qint64 amount;
        const char *text;
    } amounts[] = {{1234567, "۱،۲۳۴،۵۶۷"}, {-5, "۵-"}, {0, "۰"}};
    // The expected strings hold the minus after the digits; `drawTabularNumber` is what puts it on
    // the left when painting. Without an explicit colour the amount uses `onSurface`, and the
    // currency word uses the same colour at 60 percent.
    for (const auto &a : amounts) {
        MoneyText plain(a.amount, 16);
        EXPECT_EQ(plain.amountText(), QString::fromUtf8(a.text));
        EXPECT_EQ(plain.amountColor(), t.scheme.onSurface);
        EXPECT_EQ(plain.currencyColor().rgb(), t.scheme.onSurface.rgb());
        EXPECT_NEAR(plain.currencyColor().alphaF(), 0.6, 0.005);
    }
    EXPECT_EQ(MoneyText::currencyText(), QStringLiteral(" تومان"));

    MoneyText debt(-250000, 15, status::kDebt, 700);
    EXPECT_EQ(debt.amountColor(), status::kDebt);
    EXPECT_EQ(debt.currencyColor().rgb(), status::kDebt.rgb());
    EXPECT_NEAR(debt.currencyColor().alphaF(), 0.6, 0.005);

    // One line, as wide as both runs.
    const QFontMetricsF big(t.font(15, 700));
    // The currency word is set at 0.72 of the amount's size, here 10.8 for an amount of 15, in the
    // same weight.
    const QFontMetricsF small(t.font(15 * 0.72, 700));
    EXPECT_NEAR(debt.sizeHint().width(),
                tabularNumberWidth(debt.amountText(), t.font(15, 700)) +
                    small.horizontalAdvance(MoneyText::currencyText()),
                2);
    EXPECT_LE(debt.sizeHint().height(), qCeil(big.height()) + 1);

    // Tabular figures: amounts of as many digits are as wide, whatever the digits
    // (Vazirmatn's own Persian digits differ in width).
    EXPECT_NE(big.horizontalAdvance(QStringLiteral("۱۱۱")), big.horizontalAdvance(QStringLiteral("۳۳۳")));
    EXPECT_EQ(MoneyText(111111, 15).sizeHint().width(), MoneyText(333333, 15).sizeHint().width());
    EXPECT_EQ(MoneyText(-100, 15).sizeHint().width(), MoneyText(-999, 15).sizeHint().width());
}

TEST_F(ThemedTest, TabularNumberPutsTheMinusAtTheLeft)
{
    const QFont font = currentTheme().font(30, 700);
    QImage image(300, 60, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setPen(Qt::black);
        drawTabularNumber(p, QPointF(10, 45), QStringLiteral("۵-"), font);
    }
    // The minus is drawn first, left of the digit: the leftmost ink is a flat stroke.
    int leftmost = 300;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 300; ++x)
            if (qGray(image.pixel(x, y)) < 128)
                leftmost = qMin(leftmost, x);
    ASSERT_LT(leftmost, 300);
    // Counts dark rows one column in from the leftmost ink, past its antialiased edge. A minus
    // fills just a few rows there, whereas the side of a digit would be taller.
    int inkRows = 0;
    for (int y = 0; y < 60; ++y)
        if (qGray(image.pixel(leftmost + 1, y)) < 128)
            ++inkRows;
    EXPECT_LE(inkRows, 6);
}

// ---- month filter ----

TEST_F(ThemedTest, MonthFilterLabelsAndTaps)
{
    // Keys are year * 100 + month, so 140312 is month 12 of 1403. Chips keep the order given. The
    // year is written on the first month and where it changes, so 140402 after 140401 goes without
    // it.
    const QList<MonthChip> chips = monthFilterChips({140312, 140401, 140402}, {});
    QStringList labels;
    for (const MonthChip &c : chips)
        labels << c.label;
    EXPECT_EQ(labels, (QStringList{QStringLiteral("همه"), QStringLiteral("اسفند ۱۴۰۳"),
                                   QStringLiteral("فروردین ۱۴۰۴"), QStringLiteral("اردیبهشت")}));
    EXPECT_FALSE(chips[0].monthKey.has_value());
    EXPECT_EQ(chips[2].monthKey, 140401);

    // The second argument maps month keys to counts. A count of 12 is appended to the label, while
    // a count of 0 is left out entirely.
    const QList<MonthChip> counted = monthFilterChips({140402, 140401}, {{140401, 12}, {140402, 0}});
    EXPECT_EQ(counted[1].label, QStringLiteral("اردیبهشت ۱۴۰۴"));
    EXPECT_EQ(counted[2].label, QStringLiteral("فروردین ۱۲"));
    EXPECT_EQ(counted[2].count, QStringLiteral("۱۲")); // drawn lighter, apart from a year before it
    EXPECT_TRUE(counted[1].count.isEmpty());

    QList<std::optional<int>> taps;
    // Chip 0 is the "all" chip and reports an empty optional; months start at index 1, so the
    // selected 140401 is chip 2.
    MonthFilterBar bar({140312, 140401}, 140401, {}, [&taps](std::optional<int> key) { taps << key; });
    ASSERT_EQ(bar.chipCount(), 3);
    EXPECT_EQ(bar.chipText(1), QStringLiteral("اسفند ۱۴۰۳"));
    EXPECT_FALSE(bar.isChipSelected(0));
    EXPECT_TRUE(bar.isChipSelected(2));
    bar.resize(400, bar.height());
    bar.show();
    // Asks for the rectangle at the moment of the click, because chip positions shift when the row
    // scrolls.
    const auto tap = [&bar](int chip) {
        QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.chipRect(chip).center());
    };
    tap(2); // the selected chip reports again
    tap(0);
    tap(1);
    // A press that leaves its chip before the release is no tap.
    QTest::mousePress(&bar, Qt::LeftButton, {}, bar.chipRect(1).center());
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, bar.chipRect(0).center());
    // Three and not four: the press and release on different chips must not have reported. Being
    // fatal, it also protects the indexing below.
    ASSERT_EQ(taps.size(), 3);
    EXPECT_EQ(taps[0], 140401);
    EXPECT_FALSE(taps[1].has_value());
    EXPECT_EQ(taps[2], 140312);

    // New data replaces months and selection together; an empty selection marks the "all" chip.
    bar.setData({140401}, std::nullopt, {});
    ASSERT_EQ(bar.chipCount(), 2);
    EXPECT_TRUE(bar.isChipSelected(0));
}

// The chips stand in a right-to-left row from the right edge, each followed by a 6
// gap; Tab goes from chip to chip and on out of the row, Space or Enter reports the
// chip it is on, and a chip reached off the edge scrolls into sight, as the wheel does.
TEST_F(ThemedTest, MonthFilterKeyboardAndScrolling)
{
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(&window);
    auto *before = new QLineEdit(&window);
    column->addWidget(before);
    QList<std::optional<int>> taps;
    QList<int> months;
    // Months run from 140312 down to 140301 behind the "all" chip, so chip n stands for month 13 -
    // n and there are 13 chips.
    for (int m = 12; m >= 1; --m)
        months << 140300 + m;
    auto *bar = new MonthFilterBar(
        months, std::nullopt, {}, [&taps](std::optional<int> key) { taps << key; }, &window);
    column->addWidget(bar);
    auto *after = new QLineEdit(&window);
    column->addWidget(after);
    window.resize(300, 200);
    window.show();
    // Keyboard focus moves between widgets only in an active window, so activation and pending
    // events come before any key is sent.
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    ASSERT_EQ(bar->chipCount(), 13);

    // `QRect::right()` is left + width - 1, which explains the -1 here and in the gap on the next
    // line.
    EXPECT_EQ(bar->chipRect(0).right(), bar->width() - 1);
    EXPECT_EQ(bar->chipRect(0).left() - bar->chipRect(1).right() - 1, 6);
    EXPECT_EQ(bar->scrollOffset(), 0);

    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(bar->hasFocus());
    EXPECT_EQ(bar->focusedChip(), 0);
    QTest::keyClick(bar, Qt::Key_Tab);
    QTest::keyClick(bar, Qt::Key_Tab);
    EXPECT_EQ(bar->focusedChip(), 2);
    QTest::keyClick(bar, Qt::Key_Space);
    QTest::keyClick(bar, Qt::Key_Left); // towards the end of a right-to-left row
    QTest::keyClick(bar, Qt::Key_Return);
    // Two Tabs led from chip 0 to chip 2, month 140311, and Left moved on to chip 3, month 140310.
    ASSERT_EQ(taps.size(), 2);
    EXPECT_EQ(taps[0], 140311);
    EXPECT_EQ(taps[1], 140310);

    // The last chip: off the left edge until reached, then whole in sight.
    const int last = bar->chipCount() - 1;
    // Chip rectangles are in the bar's own coordinates with scrolling applied, so a negative left
    // edge means hidden beyond the left side.
    EXPECT_LT(bar->chipRect(last).left(), 0);
    // The focused chip is read once as the start value: from chip 3 to chip 12 takes nine Tabs.
    for (int i = bar->focusedChip(); i < last; ++i)
        QTest::keyClick(bar, Qt::Key_Tab);
    EXPECT_EQ(bar->focusedChip(), last);
    EXPECT_GT(bar->scrollOffset(), 0);
    EXPECT_GE(bar->chipRect(last).left(), 0);
    EXPECT_TRUE(bar->rect().contains(bar->chipRect(last)));
    QTest::keyClick(bar, Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    // Going backwards enters the row at its last chip, the mirror image of Tab entering at the
    // first.
    QTest::keyClick(after, Qt::Key_Backtab);
    EXPECT_EQ(bar->focusedChip(), last);

    // The wheel scrolls back to the start and no further.
    QWheelEvent wheel(QPointF(10, 10), bar->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 12000),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // `sendEvent` handles the event before it returns, so the offset can be read at once. A delta
    // of 12000 is 100 notches of 120, meant to overshoot the start of the row.
    QApplication::sendEvent(bar, &wheel);
    EXPECT_EQ(bar->scrollOffset(), 0);
    EXPECT_EQ(bar->chipRect(0).right(), bar->width() - 1);
}

// A bar measures its chips only as far as it is asked: the row it shows must not
// depend on what was asked first, nor keep the sizes of an earlier look.
TEST_F(ThemedTest, MonthFilterChipsStandInOneRowWhateverIsAskedFirst)
{
    QList<int> months; // five years, as an old building shows them
    QMap<int, int> counts;
    // Counts down from 140412 to 140001: i = 11 gives 140401 and i = 12 gives 140312. The counts
    // cycle from 1 to 13, so labels differ in length and none is dropped as zero.
    for (int i = 0; i < 60; ++i) {
        const int key = (1404 - i / 12) * 100 + 12 - i % 12;
        months << key;
        counts[key] = 1 + i % 13;
    }
    using Ask = std::function<void(MonthFilterBar &)>;
    // Builds a new bar, applies the two actions in order, then reads all chip rectangles and the
    // size hint. Copies are returned, as the bar is gone afterwards.
    const auto rowOf = [&](const Ask &first, const Ask &then) {
        MonthFilterBar bar(months, std::nullopt, counts, {});
        bar.setLayoutDirection(Qt::RightToLeft);
        bar.resize(360, bar.height());
        first(bar);
        then(bar);
        QList<QRect> rects;
        for (int i = 0; i < bar.chipCount(); ++i)
            rects << bar.chipRect(i);
        return std::pair{rects, bar.sizeHint()};
    };
    const Ask nothing = [](MonthFilterBar &) {};
    // The reference row: chips asked for strictly from first to last on an untouched bar.
    const auto [inOrder, hint] = rowOf(nothing, nothing);
    ASSERT_EQ(inOrder.size(), 61);
    EXPECT_EQ(inOrder[0].right(), 359);
    for (int i = 0; i + 1 < inOrder.size(); ++i)
        EXPECT_EQ(inOrder[i].left() - inOrder[i + 1].right() - 1, 6) << i;
    struct Case {
        const char *name;
        Ask first;
    };
    // Each case makes a different request before the in-order reading; the values returned are
    // ignored, since just the effect on later answers matters.
    const Case cases[] = {
        {"the last chip first", [](MonthFilterBar &b) { b.chipRect(b.chipCount() - 1); }},
        {"a chip in the middle first", [](MonthFilterBar &b) { b.chipRect(30); }},
        {"painted first",
         [](MonthFilterBar &b) {
             QImage image(b.size(), QImage::Format_ARGB32_Premultiplied);
             b.render(&image);
         }},
        {"its size first", [](MonthFilterBar &b) { b.sizeHint(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto [rects, size] = rowOf(c.first, nothing);
        EXPECT_EQ(rects, inOrder);
        EXPECT_EQ(size, hint);
    }

    // Partly measured, then a larger text size: every chip as a bar made in the new look.
    const Ask larger = [](MonthFilterBar &) {
        // Ignores the bar it is given: the theme is application-wide, and the bar has to notice
        // the change by itself once events are processed.
        applyThemeToApplication(buildTheme(false, false, 1.3));
        QCoreApplication::processEvents();
    };
    // Must come before the fresh bar: it leaves the application at text scale 1.3, and the fresh
    // bar is then created in that look.
    const auto [switched, switchedHint] = rowOf([](MonthFilterBar &b) { b.chipRect(3); }, larger);
    const auto [fresh, freshHint] = rowOf(nothing, nothing);
    // Guards the comparison below: if the scale changed nothing, a bar holding on to old sizes
    // would pass too.
    EXPECT_NE(fresh, inOrder);
    EXPECT_EQ(switched, fresh);
    EXPECT_EQ(switchedHint, freshHint);
}

// ---- empty state, shortcuts, skeleton ----

TEST_F(ThemedTest, EmptyStateButtonOnlyWithLabelAndCallback)
{
    int calls = 0;
    EmptyState full(QStringLiteral("apartment"), QStringLiteral("خالی"), QStringLiteral("پیام"),
                    QStringLiteral("افزودن"), [&calls] { ++calls; });
    ASSERT_NE(full.actionButton(), nullptr);
    EXPECT_EQ(full.actionButton()->text(), QStringLiteral("افزودن"));
    ASSERT_NE(full.messageLabel(), nullptr);
    full.show();
    QTest::mouseClick(full.actionButton(), Qt::LeftButton);
    EXPECT_EQ(calls, 1);

    EmptyState noCallback(QStringLiteral("apartment"), QStringLiteral("خالی"), {}, QStringLiteral("افزودن"));
    EXPECT_EQ(noCallback.actionButton(), nullptr);
    EXPECT_EQ(noCallback.messageLabel(), nullptr);
    EmptyState noLabel(QStringLiteral("apartment"), QStringLiteral("خالی"), QStringLiteral("پیام"), {},
                       [] {});
    EXPECT_EQ(noLabel.actionButton(), nullptr);
}

// Guards the height that `TextLabel` keeps per width: after any change that affects measuring, the
// kept answer must be given up. The steps pile up on one label, so later ones are checked on top
// of earlier ones.
TEST_F(ThemedTest, AWrappedLabelsHeightFollowsEveryChangeAtAWidthItWasMeasuredAt)
{
    const QString shortText = QStringLiteral("سهم واحدها");
    TextLabel label(shortText, 13, 400);
    label.setWordWrap(true);
    label.show();
    struct Step {
        const char *name;
        std::function<void(TextLabel &)> change;
    };
    const QString longText = QStringLiteral(
        "جزئیات، سهم واحدها و پرداخت‌ها همین‌جا نمایش داده می‌شود و متن در چند خط می‌شکند.");
    // Order matters twice: the steps accumulate, and the check below relies on "line height" being
    // at index 2. A step inserted before it would require changing `s >= 2`.
    const Step steps[] = {
        {"longer text", [&](TextLabel &l) { l.setPlainText(longText); }},
        {"larger size", [](TextLabel &l) { l.setRole(TextRole::headline); }},
        {"line height", [](TextLabel &l) { l.setLineHeight(1.7); }},
        {"larger text scale", [](TextLabel &) { applyThemeToApplication(buildTheme(false, false, 1.3)); }},
        {"margins", [](TextLabel &l) { l.setContentsMargins(30, 6, 30, 6); }},
        {"indent", [](TextLabel &l) { l.setIndent(40); }},
        {"one line", [](TextLabel &l) { l.setWordWrap(false); }},
    };
    const int widths[] = {140, 260};
    for (qsizetype s = 0; s < qsizetype(std::size(steps)); ++s) {
        SCOPED_TRACE(steps[s].name);
        int before[2];
        // Measuring before the change fills the kept answers for both widths, so a stale one would
        // be exposed afterwards.
        for (int i = 0; i < 2; ++i)
            before[i] = label.heightForWidth(widths[i]);
        steps[s].change(label);
        QCoreApplication::processEvents();
        // What the label answers is what a label made afresh with every change so far
        // answers, and QLabel's own while its lines are of the font's height.
        TextLabel fresh(shortText, 13, 400);
        fresh.setWordWrap(true);
        // Replays the steps up to and including the current one on a label that has never been
        // measured, giving the expected height without any kept answer.
        for (qsizetype k = 0; k <= s; ++k)
            steps[k].change(fresh);
        // From the line height step onwards the label no longer uses the font's natural line
        // spacing, so `QLabel`'s own result stops being a valid reference.
        const bool ownLineHeight = s >= 2;
        bool moved = false;
        for (int i = 0; i < 2; ++i) {
            // Asked twice: the second answer is the kept one.
            label.heightForWidth(widths[i]);
            EXPECT_EQ(label.heightForWidth(widths[i]), fresh.heightForWidth(widths[i])) << widths[i];
            if (!ownLineHeight) {
                EXPECT_EQ(label.heightForWidth(widths[i]), label.QLabel::heightForWidth(widths[i]))
                    << widths[i];
            }
            moved = moved || label.heightForWidth(widths[i]) != before[i];
        }
        EXPECT_TRUE(moved); // the step changes what the label measures
    }
}

// Follows one shortcut through three focus positions: where the scope puts it at first, on the
// wrapped child, and on a sibling outside.
TEST_F(ThemedTest, ShortcutScopeActsOnlyWithFocusInside)
{
    auto *plain = new QWidget;
    // With no shortcuts there is nothing to scope, so the widget comes back unwrapped and remains
    // the caller's to delete.
    EXPECT_EQ(ShortcutScope::wrap(plain, {}), plain);
    delete plain;

    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    int fired = 0;
    auto *child = new QLineEdit;
    QWidget *scope =
        ShortcutScope::wrap(child, {{QKeySequence(Qt::CTRL | Qt::Key_N), [&fired] { ++fired; }}});
    ASSERT_NE(scope, child);
    auto *outside = new QLineEdit;
    layout->addWidget(scope);
    layout->addWidget(outside);
    window.show();
    QApplication::setActiveWindow(&window);
    // The focus checks depend on a window that is really active, so the test stops here if
    // activation fails.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QCoreApplication::processEvents();
    // The scope took the focus when it was first shown.
    EXPECT_TRUE(scope->hasFocus() || scope->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(fired, 1);
    child->setFocus();
    QTest::keyClick(child, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(fired, 2);
    outside->setFocus();
    QTest::keyClick(outside, Qt::Key_N, Qt::ControlModifier);
    // Still two: the same keys pressed in a sibling of the scope must not trigger it.
    EXPECT_EQ(fired, 2);
}

TEST_F(ThemedTest, SkeletonAnimatesOnlyWhileShown)
{
    SkeletonList list(3, 72);
    // A row takes its height plus 12, so three rows of 72 make 252.
    EXPECT_EQ(list.height(), 3 * (72 + 12));
    EXPECT_FALSE(list.isAnimating());
    list.show();
    EXPECT_TRUE(list.isAnimating());
    // Starting from the opposite extremes lets the first sample set both values. Sampling every 30
    // ms for a second gives about thirty readings of the fade.
    double low = 1, high = 0;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 1000) {
        QTest::qWait(30);
        low = qMin(low, list.opacity());
        high = qMax(high, list.opacity());
    }
    // The small allowance is for floating-point rounding at the ends of the 0.35 to 0.8 range.
    EXPECT_GE(low, 0.35 - 1e-9);
    EXPECT_LE(high, 0.8 + 1e-9);
    EXPECT_GT(high - low, 0.2); // it really fades
    list.hide();
    EXPECT_FALSE(list.isAnimating());
}

TEST_F(ThemedTest, LabelsFollowAChangeOfThemeAndTextSize)
{
    TextLabel label(QStringLiteral("عنوان"), 15, 700);
    label.setOpacity(0.6);
    label.show();
    const double small = label.font().pointSizeF();
    // `rgb()` ignores alpha, so the opacity of 0.6 set above does not disturb the colour
    // comparison.
    EXPECT_EQ(label.palette().color(QPalette::WindowText).rgb(), currentTheme().scheme.onSurface.rgb());

    applyThemeToApplication(buildTheme(true, false, 1.3));
    QCoreApplication::processEvents();
    // Comparing the ratio with the size noted earlier tests the scaling without depending on how
    // 15 is converted to points.
    EXPECT_NEAR(label.font().pointSizeF() / small, 1.3, 1e-6);
    EXPECT_EQ(label.font().weight(), QFont::Bold);
    const QColor now = label.palette().color(QPalette::WindowText);
    EXPECT_EQ(now.rgb(), currentTheme().scheme.onSurface.rgb());
    // The opacity belongs to the label, not to the old colour, so it must be applied again to the
    // new theme's text colour.
    EXPECT_NEAR(now.alphaF(), 0.6, 0.01);
}
