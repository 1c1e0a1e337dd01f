// The kit's style: one focus ring for every control, disabled buttons that look
// disabled, and menus and drop-downs in the theme that stay inside the window.
#include "kit/components.h"
#include "kit/fonts.h"
#include "kit/icons.h"
#include "kit/kit_style.h"
#include "kit/painters.h"
#include "kit/segmented_choice.h"
#include "kit/theme.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

using namespace ravelto::ui;

namespace {

const struct {
    const char *name;
    bool dark, highContrast;
} kLooks[] = {
    {"light", false, false}, {"dark", true, false}, {"light-hc", false, true}, {"dark-hc", true, true}};

class KitStyleTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(loadBundledFonts()); }
    void TearDown() override { applyThemeToApplication(buildTheme(false, false, 1.0)); }
};

// A window away from the pointer (so nothing in it is hovered) holding one control.
struct Host {
    QWidget window;
    QWidget *control = nullptr;
    QWidget *other = nullptr; // takes the focus away
    explicit Host(QWidget *c) : control(c)
    {
        window.setLayoutDirection(Qt::RightToLeft);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(20, 20, 20, 20);
        c->setParent(&window);
        column->addWidget(c);
        other = new QPushButton(QStringLiteral("دیگر"), &window);
        column->addWidget(other);
        window.move(700, 500);
        window.show();
        QApplication::setActiveWindow(&window);
        QCoreApplication::processEvents();
    }
    QImage shot() const { return control->grab().toImage().convertToFormat(QImage::Format_ARGB32); }
};

// How far in from the control's edge the two images differ (-1 when they do not):
// a ring and a fill standing in from it differ near the edge only. The rounded
// corners (half the height at the most) are left out, where a curve drawn further
// in stands further from both edges.
int deepestDifference(const QImage &a, const QImage &b)
{
    const int corner = a.height() / 2;
    int deepest = -1;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q)) < 40)
                continue;
            const int dx = qMin(x, a.width() - 1 - x);
            const int dy = qMin(y, a.height() - 1 - y);
            const int depth = qMin(dx, dy);
            if (dx < corner && dy < corner && depth > 0)
                deepest = qMax(deepest, 0); // a difference, in a corner
            else
                deepest = qMax(deepest, depth);
        }
    return deepest;
}

bool near(const QColor &a, const QColor &b, int tolerance)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

QPushButton *button(ButtonVariant variant)
{
    auto *b = new QPushButton(QStringLiteral("ثبت جدید"));
    setButtonVariant(b, variant);
    return b;
}

} // namespace

// Focus moved with Tab: a ring in the theme's focus colour along the control's
// edge, and nothing drawn further in (no frame of the platform's style inside it);
// focus given by a click in a window used with the mouse alone: nothing at all.
TEST_F(KitStyleTest, AFocusedControlShowsOneRingAlongItsEdge)
{
    const struct {
        const char *name;
        std::function<QWidget *()> make;
    } controls[] = {
        {"filled", [] { return button(ButtonVariant::filled); }},
        {"outlined", [] { return button(ButtonVariant::outlined); }},
        {"text", [] { return button(ButtonVariant::text); }},
        {"tonal", [] { return button(ButtonVariant::tonal); }},
        {"red",
         [] {
             QPushButton *b = button(ButtonVariant::filled);
             setFilledButtonColor(b, status::kDebt);
             return b;
         }},
        {"segment",
         [] {
             auto *choice =
                 new SegmentedChoice({{QStringLiteral("کل مانده"), {}}, {QStringLiteral("ماه"), {}}}, false);
             choice->setSelected(0);
             return choice;
         }},
        {"tool",
         [] {
             auto *t = new QToolButton;
             t->setIcon(makeIcon(QStringLiteral("edit"), Qt::black, 24));
             t->setIconSize(QSize(24, 24));
             return t;
         }},
    };
    for (const auto &look : kLooks) {
        applyThemeToApplication(buildTheme(look.dark, look.highContrast, 1.0));
        for (const auto &c : controls) {
            SCOPED_TRACE(testing::Message() << look.name << " " << c.name);
            Host host(c.make());
            QWidget *target = host.control;
            if (auto *choice = qobject_cast<SegmentedChoice *>(target))
                target = choice->buttons()[0];
            host.other->setFocus(Qt::OtherFocusReason);
            QCoreApplication::processEvents();
            const QImage idle = target->grab().toImage().convertToFormat(QImage::Format_ARGB32);

            target->setFocus(Qt::MouseFocusReason);
            QCoreApplication::processEvents();
            ASSERT_TRUE(target->hasFocus());
            EXPECT_EQ(
                deepestDifference(idle, target->grab().toImage().convertToFormat(QImage::Format_ARGB32)), -1);

            host.other->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(host.other, Qt::Key_Tab);
            QCoreApplication::processEvents();
            ASSERT_TRUE(target->hasFocus());
            const QImage focused = target->grab().toImage().convertToFormat(QImage::Format_ARGB32);
            // The ring: the focus colour at the middle of the start edge, a pixel in.
            const QColor ring = focused.pixelColor(focused.width() - 2, focused.height() / 2);
            EXPECT_TRUE(near(ring, focusRingColor(), 40)) << ring.name().toStdString();
            const int depth = deepestDifference(idle, focused);
            EXPECT_GE(depth, 0);
            EXPECT_LE(depth, qCeil(focusRingInset()) + 1);
        }
    }
}

// Disabled, a button takes the theme's faded look whatever its variant or colour:
// no fill of its enabled colour is left, and its words fade.
TEST_F(KitStyleTest, ADisabledButtonLooksDisabledInEveryTheme)
{
    for (const auto &look : kLooks) {
        applyThemeToApplication(buildTheme(look.dark, look.highContrast, 1.0));
        const Theme &t = currentTheme();
        const struct {
            const char *name;
            std::function<QPushButton *()> make;
            QColor fill; // the enabled fill, or invalid for none
            QColor words;
        } buttons[] = {
            {"filled", [] { return button(ButtonVariant::filled); }, t.scheme.primary, t.scheme.onPrimary},
            {"red",
             [] {
                 QPushButton *b = button(ButtonVariant::filled);
                 setFilledButtonColor(b, status::kDebt);
                 return b;
             },
             status::kDebt, Qt::white},
            {"tonal", [] { return button(ButtonVariant::tonal); }, t.scheme.secondaryContainer,
             t.scheme.onSecondaryContainer},
            {"outlined", [] { return button(ButtonVariant::outlined); }, QColor(), t.scheme.primary},
            {"text", [] { return button(ButtonVariant::text); }, QColor(), t.scheme.primary},
        };
        for (const auto &b : buttons) {
            SCOPED_TRACE(testing::Message() << look.name << " " << b.name);
            Host host(b.make());
            const QImage enabled = host.shot();
            const QPoint inside(enabled.width() / 2, 6);
            if (b.fill.isValid())
                EXPECT_TRUE(near(enabled.pixelColor(inside), b.fill, 4));
            host.control->setEnabled(false);
            QCoreApplication::processEvents();
            const QImage disabled = host.shot();
            EXPECT_FALSE(near(disabled.pixelColor(inside), b.fill.isValid() ? b.fill : b.words, 10));
            // The words: nowhere in their enabled colour any more.
            bool wordsLeft = false;
            for (int y = 0; y < disabled.height() && !wordsLeft; ++y)
                for (int x = 0; x < disabled.width() && !wordsLeft; ++x)
                    wordsLeft = near(disabled.pixelColor(x, y), b.words, 6) &&
                                !near(b.words, t.surfaceColor, 6) && !near(b.words, t.pageBackground, 6);
            EXPECT_FALSE(wordsLeft);
        }
    }
}

namespace {

// A window of 600 x 400 at a place of the screen, its layout right to left.
struct Window {
    QWidget widget;
    Window()
    {
        widget.setLayoutDirection(Qt::RightToLeft);
        widget.setGeometry(200, 150, 600, 400);
        widget.show();
        QApplication::setActiveWindow(&widget);
        QCoreApplication::processEvents();
    }
    QRect global() const { return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size()); }
};

} // namespace

// A drop-down near the bottom of its window opens inside the window, in the
// theme's panel with the room its items need.
TEST_F(KitStyleTest, AChoicePopupStaysInsideItsWindow)
{
    applyThemeToApplication(buildTheme(false, false, 1.0));
    Window window;
    auto *box = new ChoiceBox(&window.widget);
    for (int i = 1; i <= 8; ++i)
        box->addItem(QStringLiteral("واحد %1").arg(i));
    box->setCurrentIndex(7);
    box->setGeometry(40, 340, 220, 52);
    box->show();
    box->showPopup();
    QCoreApplication::processEvents();
    QWidget *popup = box->view()->window();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_TRUE(window.global().contains(popup->geometry()))
        << popup->geometry().y() << " " << popup->geometry().height();
    EXPECT_GE(popup->width(), box->width());
    // Rounded like a menu, each item padded above and below its line.
    EXPECT_FALSE(popup->mask().isEmpty());
    const QRect item = box->view()->visualRect(box->model()->index(0, 0));
    EXPECT_GE(item.height(), QFontMetrics(box->font()).height() + 12);
    box->hidePopup();
}

// A menu opened at the edge of its window moves inside it, and its icons stand
// whole inside its items.
TEST_F(KitStyleTest, AMenuStaysInsideItsWindowWithItsIconsWhole)
{
    applyThemeToApplication(buildTheme(false, false, 1.0));
    Window window;
    QMenu menu(&window.widget);
    menu.setLayoutDirection(Qt::RightToLeft);
    const double iconSize = currentTheme().scaled(22);
    for (const char *icon : {"event_repeat", "savings", "table_view"})
        menu.addAction(makeIcon(QString::fromLatin1(icon), Qt::black, iconSize),
                       QStringLiteral("صندوق ساختمان"));
    // Anchored at the window's right edge: it would run past it.
    menu.popup(window.widget.mapToGlobal(QPoint(590, 20)));
    QCoreApplication::processEvents();
    ASSERT_TRUE(menu.isVisible());
    EXPECT_TRUE(window.global().contains(menu.geometry()));
    EXPECT_FALSE(menu.mask().isEmpty());

    const QImage shot = menu.grab().toImage();
    QRect ink;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixelColor(x, y).lightness() < 60)
                ink |= QRect(x, y, 1, 1);
    ASSERT_FALSE(ink.isEmpty());
    // The icons are the ink nearest the start (the right): a padding's room before the edge.
    EXPECT_LE(ink.right(), shot.width() - 12);
    EXPECT_GE(menu.actionGeometry(menu.actions().first()).height(), qRound(iconSize) + 12);
    menu.hide();
}

// A drop-down set left to right in a right-to-left window (the file picker's path)
// reads its words left to right: the dot of ".MMMM" stands at its left, where in a
// right-to-left reading it would go to the right end.
TEST_F(KitStyleTest, ALeftToRightDropDownReadsItsWordsLeftToRight)
{
    applyThemeToApplication(buildTheme(false, false, 1.0));
    const Qt::LayoutDirection was = QApplication::layoutDirection();
    QApplication::setLayoutDirection(Qt::RightToLeft);
    auto *box = new QComboBox;
    box->addItem(QStringLiteral(".MMMM"));
    box->setLayoutDirection(Qt::LeftToRight);
    box->setFixedWidth(260);
    Host host(box);
    const QImage image = host.shot();
    const QColor text = currentTheme().onSurface();
    // The columns with ink of the words' colour, between the field's inner edges.
    int first = -1;
    bool firstHasTop = false;
    const int top = image.height() / 2 - 6, bottom = image.height() / 2 + 8;
    for (int x = 8; x < image.width() / 2 && first < 0; ++x)
        for (int y = top; y <= bottom; ++y)
            if (near(QColor(image.pixel(x, y)), text, 90)) {
                first = x;
                break;
            }
    QApplication::setLayoutDirection(was);
    ASSERT_GE(first, 0);
    for (int x = first; x <= first + 1; ++x)
        for (int y = top; y < image.height() / 2; ++y)
            firstHasTop = firstHasTop || near(QColor(image.pixel(x, y)), text, 90);
    EXPECT_FALSE(firstHasTop) << "the leftmost ink at " << first << " is a letter's, not the dot's";
}

// A Persian label whose "&" marks a letter (Qt's own "&بازکردن" in the file picker) is
// drawn as the whole word: underlined, the letter is shaped apart from the rest and the
// word breaks and runs under the button's icon. A Latin label keeps its underline.
TEST_F(KitStyleTest, APersianShortcutLetterLeavesItsWordWhole)
{
    applyThemeToApplication(buildTheme(false, false, 1.0));
    const auto shot = [](const QString &text) {
        auto *b = new QPushButton(text);
        b->setIcon(makeIcon(QStringLiteral("folder"), Qt::black, 18));
        b->setFixedSize(200, 48);
        Host host(b);
        return host.shot();
    };
    EXPECT_EQ(shot(QStringLiteral("&بازکردن")), shot(QStringLiteral("بازکردن")));
    EXPECT_NE(shot(QStringLiteral("&Open")), shot(QStringLiteral("Open")));
}

// A text field's icons (a search glass at its start, a clear cross at its end) follow the
// text size, as its text does, and each stands in the middle of its side: as far from the
// field's edge as from the text, centred on its height, the start on the right in right
// to left.
TEST_F(KitStyleTest, AFieldsIconsFollowTheTextSizeAndStandInTheMiddleOfTheirSides)
{
    for (const double scale : {1.0, 1.3}) {
        applyThemeToApplication(buildTheme(false, false, scale));
        const int size = fieldIconSize();
        EXPECT_EQ(size, qRound(20 * scale));
        QPixmap solid(size, size);
        solid.fill(Qt::black);
        for (const Qt::LayoutDirection direction : {Qt::RightToLeft, Qt::LeftToRight}) {
            SCOPED_TRACE(testing::Message() << scale << (direction == Qt::RightToLeft ? " rtl" : " ltr"));
            // Words of the field's direction, which stand at its start: a run of kashidas
            // and of m's, whose ink reaches their edges.
            auto *field = new QLineEdit(direction == Qt::RightToLeft ? QStringLiteral("ـــــ")
                                                                     : QStringLiteral("mmmm"));
            field->setLayoutDirection(direction);
            QPalette red = field->palette();
            red.setColor(QPalette::Text, Qt::red);
            field->setPalette(red);
            field->addAction(QIcon(solid), QLineEdit::LeadingPosition);
            field->addAction(QIcon(solid), QLineEdit::TrailingPosition);
            Host host(field);
            host.window.setLayoutDirection(direction);
            host.window.resize(400, 120);
            host.other->setFocus(); // no caret in the field: only the icons are black
            QCoreApplication::processEvents();
            const QImage shot = host.shot();
            // The two icons: the ink of each half of the field.
            QRect left, right, text;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    if (c.lightness() < 60 && c.red() < 60)
                        (x < shot.width() / 2 ? left : right) |= QRect(x, y, 1, 1);
                    else if (c.red() > 200 && c.green() < 80)
                        text |= QRect(x, y, 1, 1);
                }
            ASSERT_FALSE(text.isEmpty());
            ASSERT_FALSE(left.isEmpty());
            ASSERT_FALSE(right.isEmpty());
            for (const QRect &icon : {left, right}) {
                EXPECT_EQ(icon.width(), size);
                EXPECT_EQ(icon.height(), size);
                EXPECT_LE(qAbs(icon.top() - (shot.height() - 1 - icon.bottom())), 1);
            }
            // The start's icon between the field's edge and where the text starts.
            const bool rtl = direction == Qt::RightToLeft;
            const QRect start = rtl ? right : left;
            const int outer = rtl ? shot.width() - 1 - start.right() : start.left();
            const int inner = rtl ? start.left() - text.right() : text.left() - start.right();
            EXPECT_GT(inner, 0);
            EXPECT_LE(qAbs(outer - inner), 3) << outer << " from the edge, " << inner << " from the text";
        }
    }
}
