// The kit's part in a layout that settles: text measured once (text_cache.h), the
// heights a widget keeps per width, and scroll areas that keep their bar's room.

#include "kit/components.h"
#include "kit/fonts.h"
#include "kit/layout.h"
#include "kit/painters.h"
#include "kit/record_list_view.h"
#include "kit/text_cache.h"
#include "kit/theme.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringListModel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace ravelto::ui;

namespace {

class LayoutKit : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(loadBundledFonts());
        applyThemeToApplication(buildTheme(false, false, 1.0));
    }
    void TearDown() override { applyThemeToApplication(buildTheme(false, false, 1.0)); }
};

QRect inkBounds(const QImage &image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

double pixelMismatch(const QImage &a, const QImage &b)
{
    int differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (qAbs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 60)
                ++differ;
    return double(differ) / (a.width() * a.height());
}

// Counts what the application delivers and, past a bound, lets nothing through, so
// a relayout that re-posts itself inside one turn of the loop returns to the test.
class EventBound : public QObject {
public:
    explicit EventBound(qint64 most) : m_most(most) { qApp->installEventFilter(this); }
    ~EventBound() override { qApp->removeEventFilter(this); }
    qint64 events = 0;
    bool tripped() const { return events > m_most; }

protected:
    bool eventFilter(QObject *, QEvent *) override { return ++events > m_most; }

private:
    qint64 m_most;
};

// A list of six rows painted by `Rows` that fills `window`, in a column of its own.
template <class Rows> RecordListView *sixRowsFilling(QWidget &window, QStringListModel &model)
{
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto *list = new RecordListView(&window);
    model.setStringList(QStringList(6, QStringLiteral("واحد")));
    list->setModel(&model);
    list->setItemDelegate(new Rows(list));
    column->addWidget(list);
    return list;
}

} // namespace

TEST_F(LayoutKit, WrappedTextBreaksOnceAndKeepsItsLines)
{
    const QFont font = currentTheme().font(14);
    const QString sentence = QStringLiteral(
        "اولین ساختمان خود را بسازید، سپس واحدها و هزینه‌ها را مدیریت کنید.");
    const double whole = text_cache::advance(sentence, font);
    const struct {
        const char *name;
        QString text;
        double width;
        int maxLines;
        text_cache::Breaks breaks;
        int lines;
        bool cut;
    } cases[] = {
        {"fits", sentence, whole + 1, 0, text_cache::Breaks::words, 1, false},
        {"wraps", sentence, whole / 2.5, 0, text_cache::Breaks::words, 3, false},
        {"cut by the limit", sentence, whole / 2.5, 2, text_cache::Breaks::wordsOrAnywhere, 2, true},
        {"line ends", QStringLiteral("خط اول\nخط دوم"), 1000, 0, text_cache::Breaks::words, 2, false},
        {"line ends past the limit", QStringLiteral("یک\nدو\nسه"), 1000, 2, text_cache::Breaks::words, 2,
         true},
        {"a word wider than the line", QStringLiteral("۱۲۳۴۵۶۷۸۹۰۱۲۳۴۵۶۷۸۹۰"), 40, 0,
         text_cache::Breaks::wordsOrAnywhere, 0, false},
        {"empty", QString(), 100, 0, text_cache::Breaks::words, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const text_cache::Wrapped w = text_cache::wrapped(c.text, font, c.width, c.maxLines, c.breaks);
        if (c.lines > 0)
            EXPECT_EQ(w.lines.size(), c.lines);
        EXPECT_EQ(w.cut, c.cut);
        ASSERT_EQ(w.widths.size(), w.lines.size());
        for (qsizetype i = 0; i < w.lines.size(); ++i) {
            // Every line but a word too long for any line stays inside the width.
            if (c.breaks == text_cache::Breaks::wordsOrAnywhere || w.lines[i].contains(QLatin1Char(' ')))
                EXPECT_LE(w.widths[i], c.width + 0.5) << i;
            EXPECT_FALSE(w.lines[i].isEmpty()) << i;
        }
        if (c.cut)
            EXPECT_TRUE(w.lines.last().endsWith(QChar(0x2026)) || c.text.contains(QLatin1Char('\n')));
        EXPECT_DOUBLE_EQ(w.height(), w.lines.isEmpty() ? 0 : w.lineTop(w.lines.size() - 1) + w.lineHeight);
        // Asked again, it is what was kept: no new shaping.
        const quint64 before = text_cache::shapings();
        const text_cache::Wrapped again = text_cache::wrapped(c.text, font, c.width, c.maxLines, c.breaks);
        EXPECT_EQ(text_cache::shapings(), before);
        EXPECT_EQ(again.lines, w.lines);
    }
    // A word wider than the line is broken inside it, or left whole past the width.
    const QString word = QStringLiteral("۱۲۳۴۵۶۷۸۹۰۱۲۳۴۵۶۷۸۹۰");
    EXPECT_GT(text_cache::wrapped(word, font, 40, 0, text_cache::Breaks::wordsOrAnywhere).lines.size(), 1);
    EXPECT_EQ(text_cache::wrapped(word, font, 40, 0, text_cache::Breaks::words).lines.size(), 1);
    // The painted rows' helper is the same lines.
    EXPECT_EQ(wrapLines(sentence, font, whole / 2.5, 2),
              text_cache::wrapped(sentence, font, whole / 2.5, 2).lines);
}

TEST_F(LayoutKit, ANewTextSizeForgetsWhatWasLaidOut)
{
    const QFont font = currentTheme().font(14);
    text_cache::wrapped(QStringLiteral("شارژ ماهانه"), font, 50);
    EXPECT_GT(text_cache::size(), 0);
    applyThemeToApplication(buildTheme(true, false, 1.0)); // colours only: everything kept
    EXPECT_GT(text_cache::size(), 0);
    applyThemeToApplication(buildTheme(true, false, 1.3));
    EXPECT_EQ(text_cache::size(), 0);
}

TEST_F(LayoutKit, HeightsAreKeptPerWidthUntilForgottenOrANewLook)
{
    HeightsByWidth heights;
    int computed = 0;
    const auto at = [&](int width) {
        return heights.at(width, [&](int w) {
            ++computed;
            return 1000 / w;
        });
    };
    // A pass asks a few widths, over and over.
    for (int pass = 0; pass < 3; ++pass)
        for (const int w : {100, 200, 250, 500})
            EXPECT_EQ(at(w), 1000 / w);
    EXPECT_EQ(computed, 4);
    at(50); // a fifth width takes the place of the oldest
    at(100);
    EXPECT_EQ(computed, 6);
    heights.forget();
    at(200);
    EXPECT_EQ(computed, 7);
    applyThemeToApplication(buildTheme(false, true, 1.0));
    at(200);
    EXPECT_EQ(computed, 8);
}

// A wrapped label measures and draws its lines through the cache where QLabel would
// lay them out again for every width and paint: same height, same place.
TEST_F(LayoutKit, AWrappedLabelMeasuresAndDrawsAsQLabelDoes)
{
    const struct {
        const char *text;
        Qt::Alignment align;
        int width;
    } cases[] = {
        {"واحدهای ساختمان را با نام ساکن، شماره موبایل و تعداد نفرات اضافه کنید.",
         Qt::AlignLeft | Qt::AlignTop, 220},
        {"واحدهای ساختمان را با نام ساکن، شماره موبایل و تعداد نفرات اضافه کنید.",
         Qt::AlignHCenter | Qt::AlignTop, 160},
        {"اولین ساختمان خود را بسازید،\nسپس واحدها و هزینه‌ها را مدیریت کنید.",
         Qt::AlignHCenter | Qt::AlignVCenter, 300},
        {"Ravelto 1.0 — data stays on this device", Qt::AlignLeft | Qt::AlignTop, 140},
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
            l->setWordWrap(true);
            l->setAlignment(c.align);
        }
        EXPECT_NEAR(label->heightForWidth(c.width), plain->heightForWidth(c.width), 1);
        const int height = plain->heightForWidth(c.width) + 10;
        for (QLabel *l : {static_cast<QLabel *>(label), plain})
            l->resize(c.width, height);
        host.resize(c.width, height);
        host.show();
        QImage mine(c.width, height, QImage::Format_ARGB32);
        mine.fill(Qt::white);
        label->render(&mine);
        QImage qt(c.width, height, QImage::Format_ARGB32);
        qt.fill(Qt::white);
        plain->render(&qt);
        // The same lines in the same places: the ink covers the same box (each line is
        // shaped on its own, so a glyph may fall a fraction of a pixel aside).
        const QRect a = inkBounds(mine), b = inkBounds(qt);
        EXPECT_LE(qAbs(a.left() - b.left()), 1);
        EXPECT_LE(qAbs(a.right() - b.right()), 1);
        EXPECT_LE(qAbs(a.top() - b.top()), 1);
        EXPECT_LE(qAbs(a.bottom() - b.bottom()), 1);
        EXPECT_LT(pixelMismatch(mine, qt), 0.1);
    }
}

// A label with a line height of its own draws it as plain text through the cache: its
// lines stand and take the room a rich text of that line height took.
TEST_F(LayoutKit, ALineHeightLabelTakesTheRoomOfTheRichTextItReplaces)
{
    const QString text = QStringLiteral(
        "پیش از ثبت، دو دستگاه را به یک شبکه وای‌فای وصل کنید و کد را در دستگاه دیگر وارد کنید.");
    for (const double factor : {1.5, 1.8}) {
        SCOPED_TRACE(factor);
        QWidget host;
        host.setLayoutDirection(Qt::RightToLeft);
        auto *label = new TextLabel(text, TextRole::bodySmall, &host);
        label->setLineHeight(factor);
        label->setWordWrap(true);
        auto *rich = new QLabel(&host);
        rich->setFont(label->font());
        rich->setPalette(label->palette());
        rich->setWordWrap(true);
        rich->setTextFormat(Qt::RichText);
        const QFontMetricsF fm(label->font());
        const int percent = qRound(factor * currentTheme().scaled(13) / fm.height() * 100);
        rich->setText(QStringLiteral("<p style=\"line-height:%1%; margin:0\">%2</p>").arg(percent).arg(text));
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        // A layout's minimum: as high as its text on one line, not as high as its text
        // broken at every word (that made the empty home taller than its window).
        EXPECT_NEAR(label->minimumSizeHint().height(), rich->minimumSizeHint().height(), 2);
        EXPECT_EQ(label->sizeHint().height(), label->heightForWidth(label->sizeHint().width()));
        for (const int width : {180, 260}) {
            SCOPED_TRACE(width);
            EXPECT_NEAR(label->heightForWidth(width), rich->heightForWidth(width), 2);
            const int height = rich->heightForWidth(width);
            for (QLabel *l : {static_cast<QLabel *>(label), rich}) {
                l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                l->resize(width, height);
            }
            host.resize(width, height);
            host.show();
            QImage mine(width, height, QImage::Format_ARGB32);
            mine.fill(Qt::white);
            label->render(&mine);
            QImage qt(width, height, QImage::Format_ARGB32);
            qt.fill(Qt::white);
            rich->render(&qt);
            const QRect a = inkBounds(mine), b = inkBounds(qt);
            EXPECT_LE(qAbs(a.top() - b.top()), 1);
            EXPECT_LE(qAbs(a.bottom() - b.bottom()), 1);
            EXPECT_LE(qAbs(a.right() - b.right()), 1);
            EXPECT_LT(pixelMismatch(mine, qt), 0.1);
        }
    }
}

// A list whose rows grow at narrow widths (their content stacks) lays them out again at
// the height of each width it is given, and settles there.
TEST_F(LayoutKit, AListsRowsTakeTheHeightOfTheirWidth)
{
    class Rows : public CardRowDelegate {
    public:
        using CardRowDelegate::CardRowDelegate;

    protected:
        double rowHeight() const override { return 88; }
        double rowHeightAt(double width) const override { return width < 400 ? 130 : 88; }
        double rowGap() const override { return 0; }
        void paintContent(QPainter &, const QRectF &, const QModelIndex &, const RowState &) const override {}
    };
    QWidget window;
    QStringListModel model;
    RecordListView *list = sixRowsFilling<Rows>(window, model);
    window.resize(700, 500);
    window.show();
    QApplication::processEvents();
    for (const int width : {360, 700, 380, 1000}) {
        SCOPED_TRACE(width);
        window.resize(width, 500);
        EventBound bound(20000);
        for (int turn = 0; turn < 10 && !bound.tripped(); ++turn)
            QApplication::processEvents();
        EXPECT_FALSE(bound.tripped());
        const int height = list->viewport()->width() < 400 ? 130 : 88;
        EXPECT_EQ(list->visualRect(model.index(5)).height(), height);
        EXPECT_EQ(list->visualRect(model.index(5)).top() - list->visualRect(model.index(0)).top(),
                  5 * height);
    }
}

// A line of parts whose last is a number a manager reads whole: the parts before it give
// way, the first shortened or left out, and the number alone stands whole in any room.
TEST_F(LayoutKit, ALineOfPartsKeepsItsLastWhole)
{
    const QFont font = currentTheme().font(12);
    const QString sep = QStringLiteral("  •  ");
    const QString building = QStringLiteral("برج آفتاب شمالی");
    const QString date = QStringLiteral("۱۲ آذر ۱۴۰۵");
    const QString amount = QStringLiteral("۱٬۲۵۰٬۰۰۰ تومان");
    const auto width = [&](const QString &text) { return text_cache::advance(text, font); };
    const double whole = width(building + sep + date + sep + amount);
    const double afterFirst = width(sep + date + sep + amount);
    struct Case {
        const char *name;
        double room;
        QString expected; // empty: the first part shortened
    };
    const Case cases[] = {
        {"all fit", whole, building + sep + date + sep + amount},
        {"the first part shortened", whole - 10, QString()},
        {"no room for a word of the first: it is left out", afterFirst + 2, date + sep + amount},
        {"then the second shortened", width(date + sep + amount) - 10, QString()},
        {"the number alone", width(amount) + 1, amount},
        {"the number whole in less room than it takes", width(amount) / 2, amount},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString line = text_cache::elidedBeforeLast({building, date, amount}, sep, font, c.room);
        EXPECT_TRUE(line.endsWith(amount)) << line.toStdString();
        if (!c.expected.isEmpty())
            EXPECT_EQ(line, c.expected);
        else
            EXPECT_TRUE(line.contains(QStringLiteral("…"))) << line.toStdString();
        if (line != amount)
            EXPECT_LE(width(line), c.room + 0.5) << line.toStdString();
    }
}

// The rows fit the viewport but the room below the last one does not: a bar shown for
// that room and hidden again by the list's own reckoning, which knows no padding, went
// on for ever. The bar keeps its room, so the list settles, and the rows still scroll
// up above a floating button.
TEST_F(LayoutKit, AListWhoseRowsFitButNotItsBottomPaddingSettles)
{
    class Rows : public CardRowDelegate {
    public:
        using CardRowDelegate::CardRowDelegate;

    protected:
        double rowHeight() const override { return 88; }
        void paintContent(QPainter &, const QRectF &, const QModelIndex &, const RowState &) const override {}
    };
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    QStringListModel model;
    RecordListView *list = sixRowsFilling<Rows>(window, model);
    list->setContentPadding(QMargins(20, 0, 20, 100));
    window.resize(700, 200);
    window.show();
    QApplication::processEvents();
    const int rows = 6 * list->sizeHintForRow(0);
    for (const int extra : {0, 1, 40, 99}) {
        SCOPED_TRACE(extra);
        window.resize(700, rows + extra);
        EventBound bound(20000);
        for (int turn = 0; turn < 10 && !bound.tripped(); ++turn)
            QApplication::processEvents();
        EXPECT_FALSE(bound.tripped());
        EXPECT_TRUE(list->verticalScrollBar()->isVisible());
        EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
        // The bar stands in the padding of its side (the left in right to left).
        EXPECT_EQ(list->viewport()->geometry().left(), 20);
        EXPECT_EQ(list->width() - list->viewport()->geometry().right() - 1, 20);
    }
}

TEST_F(LayoutKit, ABarKeepsItsRoomInThePaddingOfItsSide)
{
    QScrollArea area;
    EXPECT_EQ(scrollBarRoom(&area), 0);
    EXPECT_EQ(besideScrollBar(QMargins(20, 4, 20, 8), &area), QMargins(20, 4, 20, 8));
    keepScrollBarRoom(&area);
    const int room = scrollBarRoom(&area);
    EXPECT_GT(room, 0);
    area.setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(besideScrollBar(QMargins(20, 4, 20, 8), &area), QMargins(20 - room, 4, 20, 8));
    area.setLayoutDirection(Qt::LeftToRight);
    EXPECT_EQ(besideScrollBar(QMargins(20, 4, 20, 8), &area), QMargins(20, 4, 20 - room, 8));
    // Never less than nothing.
    EXPECT_EQ(besideScrollBar(QMargins(0, 0, 2, 0), &area).right(), 0);
}
