// Where the shared painters put their texts: a row reads from its leading icon
// towards its trailing amount in either direction, whatever direction the
// painter itself was given (a list's viewport hands its own to the delegate).
#include "core/format.h"
#include "kit/components.h"
#include "kit/fonts.h"
#include "kit/painters.h"
#include "kit/text_cache.h"
#include "kit/theme.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <array>
#include <functional>
#include <gtest/gtest.h>

using namespace ravelto::ui;

namespace {

class PaintersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(loadBundledFonts());
        applyThemeToApplication(buildTheme(false, false, 1.0));
    }
};

// Paints onto white and gives the bounds of the pixels that pass `ink`.
QRect inkBounds(const QSize &size, Qt::LayoutDirection painterDirection,
                const std::function<void(QPainter &)> &paint, const std::function<bool(const QColor &)> &ink)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setLayoutDirection(painterDirection);
        paint(p);
    }
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (ink(image.pixelColor(x, y)))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

bool darkInk(const QColor &c)
{
    return c.lightness() < 128 && c.hslSaturation() < 60;
}

} // namespace

TEST_F(PaintersTest, ATextLineStandsWhereTheRowReadsWhateverThePainterDirection)
{
    struct Case {
        bool rtl;
        Qt::Alignment align;
        const char *side; // where its ink must be: left, right or centre
    };
    const Case cases[] = {
        {true, Qt::AlignLeading, "right"},  {true, Qt::AlignTrailing, "left"},
        {false, Qt::AlignLeading, "left"},  {false, Qt::AlignTrailing, "right"},
        {true, Qt::AlignHCenter, "centre"}, {false, Qt::AlignHCenter, "centre"},
    };
    const QFont font = currentTheme().font(TextRole::title);
    for (const Case &c : cases) {
        for (const Qt::LayoutDirection painter : {Qt::LeftToRight, Qt::RightToLeft}) {
            SCOPED_TRACE(testing::Message()
                         << "rtl " << c.rtl << " align " << int(c.align) << " painter " << int(painter));
            const QRect ink = inkBounds(
                QSize(400, 30), painter,
                [&](QPainter &p) {
                    paintTextLine(p, QRectF(0, 0, 400, 30), QStringLiteral("واریز ماهانه"), font, Qt::black,
                                  c.align, c.rtl);
                },
                darkInk);
            ASSERT_FALSE(ink.isEmpty());
            EXPECT_LT(ink.width(), 200);
            if (QLatin1String(c.side) == QLatin1String("right"))
                EXPECT_GE(ink.right(), 394);
            else if (QLatin1String(c.side) == QLatin1String("left"))
                EXPECT_LE(ink.left(), 5);
            else
                EXPECT_NEAR(ink.center().x(), 200, 4);
        }
    }
}

// A struck-out line (a paid unit's name) is struck where its words are, in either
// direction of the text and of the painter, shortened or not: no line runs apart
// from the text.
TEST_F(PaintersTest, AStruckOutLineIsStruckAcrossItsWordsOnly)
{
    QFont font = currentTheme().font(14, 600);
    font.setStrikeOut(true);
    QFont plain = font;
    plain.setStrikeOut(false);
    for (const bool rtl : {true, false}) {
        for (const Qt::LayoutDirection painter : {Qt::LeftToRight, Qt::RightToLeft}) {
            for (const double room : {600.0, 90.0}) {
                SCOPED_TRACE(testing::Message()
                             << "rtl " << rtl << " painter " << int(painter) << " room " << room);
                const QString text =
                    rtl ? QStringLiteral("واحد ۲ — مریم احمدی") : QStringLiteral("Unit 2 - Maryam");
                const auto paint = [&](const QFont &f) {
                    return inkBounds(
                        QSize(700, 30), painter,
                        [&](QPainter &p) {
                            p.translate(50, 0);
                            paintTextLine(p, QRectF(0, 0, room, 30), text_cache::elided(text, f, room), f,
                                          QColor(0, 0, 0, 160), Qt::AlignLeading, rtl);
                        },
                        [](const QColor &c) { return c.lightness() < 200; });
                };
                const QRect words = paint(plain);
                const QRect struck = paint(font);
                ASSERT_FALSE(words.isEmpty());
                EXPECT_GE(struck.left(), words.left() - 2);
                EXPECT_LE(struck.right(), words.right() + 2);
            }
        }
    }
}

// A ledger or fund row: the icon at the start, the title and date right beside
// it, the amount at the end; in right to left all of it mirrored.
TEST_F(PaintersTest, ARowsTitleStartsBesideItsLeadingIcon)
{
    const QColor iconColour(0x10, 0xB9, 0x81);
    const QColor amountColour(0x0E, 0xA5, 0xE9);
    for (const bool rtl : {true, false}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        const QRectF row(0, 0, 700, 68);
        double leading = 0;
        double trailing = 0;
        const auto paintRow = [&](QPainter &p) {
            const QRectF content = rowContentRect(row);
            leading = paintLeadingIcon(p, content, QStringLiteral("arrow_downward"), iconColour, rtl);
            trailing = paintTrailingAmount(p, content, QStringLiteral("+ ۲۰،۰۰۰،۰۰۰"), amountColour, rtl);
            paintRowTexts(p, content, leading, trailing, QStringLiteral("موجودی اولیه صندوق"),
                          QStringLiteral("۱۲ خرداد ۱۴۰۳"), rtl);
        };
        const auto amountInk = [&](const QColor &c) {
            return c.hslSaturation() > 120 && qAbs(c.hslHue() - amountColour.hslHue()) < 12;
        };
        const auto iconInk = [&](const QColor &c) {
            return c.hslSaturation() > 60 && qAbs(c.hslHue() - iconColour.hslHue()) < 12;
        };
        // The painter takes the row's own direction, as a list's viewport gives it.
        const Qt::LayoutDirection direction = rtl ? Qt::RightToLeft : Qt::LeftToRight;
        const QRect text = inkBounds(row.size().toSize(), direction, paintRow, darkInk);
        const QRect amount = inkBounds(row.size().toSize(), direction, paintRow, amountInk);
        const QRect icon = inkBounds(row.size().toSize(), direction, paintRow, iconInk);
        ASSERT_FALSE(text.isEmpty());
        ASSERT_FALSE(amount.isEmpty());
        ASSERT_FALSE(icon.isEmpty());
        // 12 between the icon's box (40) and the texts; the glyphs' bearings add a pixel or two.
        if (rtl) {
            EXPECT_GE(icon.left(), 700 - 16 - 40);
            EXPECT_NEAR(text.right(), 700 - 16 - 40 - 12, 4);
            EXPECT_LE(amount.left(), 16 + 2);
            EXPECT_GT(text.left(), amount.right() + 12);
        } else {
            EXPECT_LE(icon.right(), 16 + 40);
            EXPECT_NEAR(text.left(), 16 + 40 + 12, 4);
            EXPECT_GE(amount.right(), 700 - 16 - 2);
            EXPECT_LT(text.right(), amount.left() - 12);
        }
    }
}

namespace {

// The ink of an image, cut to its bounds, as a mask.
QImage inkMask(const QImage &image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (darkInk(image.pixelColor(x, y)))
                bounds |= QRect(x, y, 1, 1);
    QImage mask(bounds.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < bounds.height(); ++y)
        for (int x = 0; x < bounds.width(); ++x)
            mask.setPixel(x, y, darkInk(image.pixelColor(bounds.x() + x, bounds.y() + y)) ? 0xFFFFFFFF : 0);
    return mask;
}

// The share of ink pixels two masks disagree on, at the best of a few small shifts.
double inkMismatch(const QImage &a, const QImage &b)
{
    double best = 1;
    for (int dx = -2; dx <= 2; ++dx)
        for (int dy = -2; dy <= 2; ++dy) {
            int ink = 0, differ = 0;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x) {
                    const bool inA = qGray(a.pixel(x, y)) > 0;
                    const int bx = x + dx, by = y + dy;
                    const bool inB =
                        bx >= 0 && by >= 0 && bx < b.width() && by < b.height() && qGray(b.pixel(bx, by)) > 0;
                    ink += inA || inB;
                    differ += inA != inB;
                }
            if (ink > 0)
                best = qMin(best, double(differ) / ink);
        }
    return best;
}

} // namespace

// A signed amount in a label (which takes its direction from its text) and in a
// painted row (which takes the row's) reads alike: the sign on the same side.
TEST_F(PaintersTest, ASignedAmountReadsAlikeInALabelAndInAPaintedRow)
{
    for (const qint64 amount : {qint64(234'567), qint64(-1'500)}) {
        SCOPED_TRACE(amount);
        const QString text = ravelto::formatSignedAmount(amount);
        QWidget host;
        host.setLayoutDirection(Qt::RightToLeft);
        auto *label = new TextLabel(text, TextRole::amount, &host);
        label->setColor(Qt::black);
        label->adjustSize();
        host.resize(label->size());
        QImage shot(label->size(), QImage::Format_ARGB32);
        shot.fill(Qt::white);
        label->render(&shot);

        QImage painted(label->size() + QSize(20, 0), QImage::Format_ARGB32);
        painted.fill(Qt::white);
        {
            QPainter p(&painted);
            paintTextLine(p, QRectF(QPointF(0, 0), painted.size()), text, label->font(), Qt::black,
                          Qt::AlignHCenter, true);
        }
        const QImage inLabel = inkMask(shot);
        const QImage inRow = inkMask(painted);
        ASSERT_FALSE(inRow.isNull());
        EXPECT_NEAR(inLabel.width(), inRow.width(), 2);
        EXPECT_LT(inkMismatch(inLabel, inRow), 0.2);
    }
}

namespace {

// The share of pixels two images differ on by more than a faint edge would.
double pixelMismatch(const QImage &a, const QImage &b)
{
    int differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q)) > 60)
                ++differ;
        }
    return double(differ) / (a.width() * a.height());
}

} // namespace

// A card and a badge are drawn from kept pixmaps: wherever they fall within a pixel
// they cover what the painter itself would have drawn there.
TEST_F(PaintersTest, KeptShapesStandWhereThePainterWouldDrawThem)
{
    for (const bool highContrast : {false, true}) {
        applyThemeToApplication(buildTheme(false, highContrast, 1.0));
        const Theme &t = currentTheme();
        for (const double offset : {0.0, 0.25, 0.5, 0.8}) {
            SCOPED_TRACE(testing::Message() << "high contrast " << highContrast << " offset " << offset);
            const QRectF card(10 + offset, 6 + offset, 220.5, 64);
            QImage kept(260, 90, QImage::Format_ARGB32);
            kept.fill(Qt::black);
            {
                QPainter p(&kept);
                p.translate(0.5, 0); // a list row's painter is often moved
                paintCard(p, card.translated(-0.5, 0));
            }
            QImage drawn(kept.size(), QImage::Format_ARGB32);
            drawn.fill(Qt::black);
            {
                QPainter p(&drawn);
                p.setRenderHint(QPainter::Antialiasing);
                const double w = t.highContrast ? qMax(1.0, t.cardBorderWidth) : 0;
                p.setPen(w > 0 ? QPen(t.cardBorder, w) : QPen(Qt::NoPen));
                p.setBrush(t.surfaceColor);
                p.drawRoundedRect(card.adjusted(w / 2, w / 2, -w / 2, -w / 2), t.cardRadius, t.cardRadius);
            }
            EXPECT_LT(pixelMismatch(kept, drawn), 0.002);
        }
    }
    // A new look keeps what the other drew and draws in its own colours.
    applyThemeToApplication(buildTheme(true, false, 1.0));
    QImage dark(60, 40, QImage::Format_ARGB32);
    dark.fill(Qt::black);
    {
        QPainter p(&dark);
        paintCard(p, QRectF(0, 0, 60, 40), 8);
    }
    EXPECT_EQ(dark.pixelColor(30, 20), currentTheme().surfaceColor);
}

// A large card is kept as its corners and one pixel between them and drawn in nine
// pieces: at every device pixel ratio, size and place within the pixel it looks as
// the card drawn from one image of its full size does, its middle is its surface,
// nothing spills around it, and its straight edges are alike all along (no seam).
TEST_F(PaintersTest, ALargeShapeIsDrawnWholeFromItsCorners)
{
    for (const bool highContrast : {false, true}) {
        applyThemeToApplication(buildTheme(false, highContrast, 1.0));
        const Theme &t = currentTheme();
        const double border = t.highContrast ? qMax(1.0, t.cardBorderWidth) : 0;
        for (const double ratio : {1.0, 1.25, 1.5, 2.0})
            for (const QSizeF size :
                 {QSizeF(600, 240), QSizeF(240, 600), QSizeF(420.5, 400), QSizeF(60, 2400)})
                for (const double offset : {0.0, 0.3, 0.55}) {
                    SCOPED_TRACE(testing::Message()
                                 << "high contrast " << highContrast << " ratio " << ratio << " size "
                                 << size.width() << "x" << size.height() << " offset " << offset);
                    const QRectF card(QPointF(10 + offset, 8 + offset), size);
                    const QSize pixels = ((size + QSizeF(24, 24)) * ratio).toSize();
                    const auto paint = [&](bool whole) {
                        keepShapesWholeForTesting(whole);
                        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
                        image.setDevicePixelRatio(ratio);
                        image.fill(Qt::black);
                        QPainter p(&image);
                        p.setRenderHint(QPainter::Antialiasing);
                        p.translate(0.5, 0); // a list row's painter is often moved
                        paintCard(p, card.translated(-0.5, 0));
                        p.end();
                        keepShapesWholeForTesting(false);
                        return image;
                    };
                    const QImage kept = paint(false);
                    const QImage whole = paint(true);
                    // The rasteriser's own rounding moves a channel by a level or two.
                    const auto near = [](QRgb a, QRgb b) {
                        return qAbs(qRed(a) - qRed(b)) <= 4 && qAbs(qGreen(a) - qGreen(b)) <= 4 &&
                               qAbs(qBlue(a) - qBlue(b)) <= 4 && qAbs(qAlpha(a) - qAlpha(b)) <= 4;
                    };
                    int apart = 0;
                    for (int y = 0; y < kept.height(); ++y)
                        for (int x = 0; x < kept.width(); ++x)
                            if (!near(kept.pixel(x, y), whole.pixel(x, y)))
                                ++apart;
                    EXPECT_EQ(apart, 0);

                    // In device pixels: the card's edges, and how far in its corners and its border reach.
                    const double left = card.left() * ratio, right = card.right() * ratio;
                    const double top = card.top() * ratio, bottom = card.bottom() * ratio;
                    const double corner = (t.cardRadius + 2) * ratio, edge = (border + 2) * ratio;
                    const QRgb surface = t.surfaceColor.rgba();
                    int wrong = 0;
                    for (int y = 0; y < kept.height(); ++y)
                        for (int x = 0; x < kept.width(); ++x) {
                            const double cx = x + 0.5, cy = y + 0.5;
                            const bool across = cx > left + edge && cx < right - edge && cy > top + corner &&
                                                cy < bottom - corner;
                            const bool along = cx > left + corner && cx < right - corner && cy > top + edge &&
                                               cy < bottom - edge;
                            const bool outside =
                                cx < left - 2 || cx > right + 2 || cy < top - 2 || cy > bottom + 2;
                            if ((across || along) && !near(kept.pixel(x, y), surface))
                                ++wrong;
                            if (outside && kept.pixel(x, y) != qRgb(0, 0, 0))
                                ++wrong;
                        }
                    EXPECT_EQ(wrong, 0);
                    // Across the top and the bottom edge, between the corners, every column alike;
                    // across the sides every row.
                    const auto uneven = [&](bool columns) {
                        const double from = columns ? left : top, to = columns ? right : bottom;
                        const int first = int(std::ceil(from + corner)), last = int(std::floor(to - corner));
                        int count = 0;
                        for (const double edgeAt :
                             columns ? std::array{top, bottom} : std::array{left, right})
                            for (int across = int(edgeAt - edge - 2); across <= int(edgeAt + edge + 2);
                                 ++across)
                                for (int along = first + 1; along < last; ++along) {
                                    const QPoint at = columns ? QPoint(along, across) : QPoint(across, along);
                                    const QPoint alike =
                                        columns ? QPoint(first, across) : QPoint(across, first);
                                    if (kept.pixel(at) != kept.pixel(alike))
                                        ++count;
                                }
                        return count;
                    };
                    EXPECT_EQ(uneven(true), 0);
                    EXPECT_EQ(uneven(false), 0);
                }
    }
}

// A label of one line draws its kept layout where QLabel itself would draw the words.
TEST_F(PaintersTest, AOneLineLabelDrawsWhereQLabelDoes)
{
    const struct {
        const char *text;
        Qt::Alignment align;
    } cases[] = {
        {"پرداخت نشده", Qt::AlignLeft | Qt::AlignVCenter},
        {"پرداخت نشده", Qt::AlignHCenter | Qt::AlignVCenter},
        {"۱۲،۵۰۰", Qt::AlignLeft | Qt::AlignVCenter},
        {"Ravelto 1.0", Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignTop},
        {"واحد ۱۲ — مریم احمدی", Qt::AlignLeft | Qt::AlignBottom},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        QWidget host;
        host.setLayoutDirection(Qt::RightToLeft);
        auto *label = new TextLabel(QString::fromUtf8(c.text), TextRole::body, &host);
        auto *plain = new QLabel(QString::fromUtf8(c.text), &host);
        plain->setTextFormat(Qt::PlainText);
        plain->setFont(label->font());
        plain->setPalette(label->palette());
        for (QLabel *l : {static_cast<QLabel *>(label), plain}) {
            l->setAlignment(c.align);
            l->resize(300, 44);
        }
        host.resize(300, 44);
        host.show();
        QImage mine(300, 44, QImage::Format_ARGB32);
        mine.fill(Qt::white);
        label->render(&mine);
        QImage qt(300, 44, QImage::Format_ARGB32);
        qt.fill(Qt::white);
        plain->render(&qt);
        EXPECT_LT(pixelMismatch(mine, qt), 0.004);
    }
}
