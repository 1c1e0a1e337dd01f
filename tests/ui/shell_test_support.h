#pragma once

// Helpers shared by the shell tests: a main window with its navigator, overlays and
// snackbar host, the theme applied, nothing else; a fixture that adds an empty store.

#include "app/main_window.h"
#include "core/accounting.h"
#include "core/database.h"
#include "core/store.h"
#include "kit/messenger.h"
#include "kit/motion.h"
#include "kit/navigator.h"
#include "kit/overlay.h"
#include "kit/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace shell_test {

// A building, a unit and an invoice: every step of the home's guide is done.
inline void doEveryGuideStep(ravelto::AppStore &store)
{
    ravelto::Building building;
    building.id = QStringLiteral("b1");
    building.name = QStringLiteral("برج");
    store.saveBuilding(building, true);
    ravelto::Unit unit;
    unit.id = QStringLiteral("u1");
    unit.buildingId = building.id;
    unit.unitNumber = QStringLiteral("1");
    store.saveUnit(unit, true);
    ravelto::Invoice invoice;
    invoice.id = QStringLiteral("i1");
    invoice.buildingId = building.id;
    invoice.title = QStringLiteral("شارژ");
    ravelto::InvoiceItem item;
    item.id = QStringLiteral("it1");
    item.invoiceId = invoice.id;
    item.title = QStringLiteral("نظافت");
    item.amount = 1000;
    ravelto::saveInvoice(store, invoice, {item}, true);
}

inline std::unique_ptr<ravelto::ui::MainWindow> makeWindow()
{
    ravelto::ui::applyThemeToApplication(ravelto::ui::buildTheme(false, false, 1.0));
    auto window = std::make_unique<ravelto::ui::MainWindow>();
    window->resize(900, 700);
    window->show();
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window.get());
    return window;
}

// Types a text into a widget one character at a time, as keys are pressed (Persian
// letters and digits too), the widget given the focus first.
inline void typeInto(QWidget *widget, const QString &text)
{
    widget->setFocus();
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// Runs the event loop until the condition holds, at most 10 s; whether it holds.
inline bool waitFor(const std::function<bool()> &condition)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return condition();
}

// Turns the event loop until a turn delivers no event at all, at most `mostTurns`
// turns; whether it went idle. The bound is counted in turns, never in time: what
// one turn leaves posted (the relayout a resize set off, a queued call) goes in the
// next, however loaded the machine, so a test that reads the state after it does
// not rest on how much one turn happened to do.
inline bool settle(int mostTurns = 20)
{
    struct Counter : QObject {
        int events = 0;
        bool eventFilter(QObject *, QEvent *) override
        {
            ++events;
            return false;
        }
    } counter;
    qApp->installEventFilter(&counter);
    bool idle = false;
    for (int turn = 0; turn < mostTurns && !idle; ++turn) {
        const int before = counter.events;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        idle = counter.events == before;
    }
    qApp->removeEventFilter(&counter);
    return idle;
}

// A shown window, right to left, over an empty store in a temporary folder. At the
// end every overlay is closed, the navigator is back at its root and the light theme
// is applied again.
class WindowWithStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        QApplication::setLayoutDirection(Qt::RightToLeft);
        window = makeWindow();
        db = std::make_unique<ravelto::AppDatabase>(dir.path());
        store = std::make_unique<ravelto::AppStore>(*db);
        store->loadAll();
    }
    void TearDown() override
    {
        while (ravelto::ui::Overlay::closeTop()) {
        }
        window->navigator().popToRoot();
        QApplication::processEvents();
        ravelto::ui::applyThemeToApplication(ravelto::ui::buildTheme(false, false, 1.0));
    }

    QTemporaryDir dir;
    std::unique_ptr<ravelto::ui::MainWindow> window;
    std::unique_ptr<ravelto::AppDatabase> db;
    std::unique_ptr<ravelto::AppStore> store;
};

// The button of the top overlay with the given object name.
inline QPushButton *overlayButton(const char *name)
{
    ravelto::ui::Overlay *top = ravelto::ui::Overlay::top();
    return top ? top->findChild<QPushButton *>(QString::fromLatin1(name)) : nullptr;
}

// The room a push button's label and icon leave inside what its style gives
// them (the style puts 4 pixels between the icon and the words); below 0 the
// label is cut.
// A painted control given the focus by a click shows nothing for it; in a window worked
// from the keyboard (Tab moved the focus: Qt marks the window so) it shows its ring.
inline void expectRingOnlyFromTheKeyboard(QWidget *control)
{
    const auto shot = [control] {
        QApplication::processEvents();
        return control->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    };
    control->clearFocus();
    const QImage idle = shot();
    control->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(control->hasFocus());
    EXPECT_EQ(shot(), idle) << control->objectName().toStdString();
    control->window()->setAttribute(Qt::WA_KeyboardFocusChange, true);
    control->update();
    EXPECT_NE(shot(), idle) << control->objectName().toStdString();
    control->window()->setAttribute(Qt::WA_KeyboardFocusChange, false);
}

inline double labelRoomLeft(QPushButton *button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const double label = QFontMetricsF(button->font()).horizontalAdvance(button->text());
    return contents.width() - (label + button->iconSize().width() + 4);
}

// Whether the widget, drawn now, shows ink of the colour (each channel within
// the tolerance): the colour its style gives its words, its fill or its ring.
inline bool drawsColour(QWidget *widget, const QColor &colour, int tolerance = 16)
{
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) <= tolerance && qAbs(c.green() - colour.green()) <= tolerance &&
                qAbs(c.blue() - colour.blue()) <= tolerance)
                return true;
        }
    return false;
}

inline void click(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Chips that wrap in right to left inside `box`: every line starts at the box's right
// edge, neighbours stand `gap` apart and so do the lines, each chip has its whole size,
// and a line ends only where its next chip would not have fitted. Returns the lines.
inline int expectChipsWrap(const QWidget *box, int gap)
{
    QList<const QWidget *> chips;
    for (const QObject *child : box->children())
        if (const auto *w = qobject_cast<const QAbstractButton *>(child); w && w->isVisibleTo(box))
            chips.append(w);
    std::stable_sort(chips.begin(), chips.end(), [](const QWidget *a, const QWidget *b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() > b->x();
    });
    int lines = 0;
    const QWidget *previous = nullptr;
    int lineBottom = 0;
    for (const QWidget *chip : chips) {
        const QString name = chip->objectName();
        EXPECT_EQ(chip->size(), chip->sizeHint()) << name.toStdString();
        if (!previous || chip->y() != previous->y()) {
            if (previous) {
                EXPECT_EQ(chip->y() - lineBottom, gap) << name.toStdString();
                // The chip that opens this line did not fit after the last of the line above.
                EXPECT_LT(previous->x() - gap - chip->width(), 0) << name.toStdString();
            }
            EXPECT_EQ(chip->geometry().right(), box->contentsRect().right()) << name.toStdString();
            ++lines;
        } else {
            EXPECT_EQ(previous->x() - (chip->x() + chip->width()), gap) << name.toStdString();
        }
        lineBottom =
            std::max(previous && chip->y() == previous->y() ? lineBottom : 0, chip->geometry().bottom() + 1);
        previous = chip;
    }
    return lines;
}

// A tap on the barrier, away from the panel.
inline void tapOutside(ravelto::ui::Overlay *overlay)
{
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
}

// The folder of a test's pictures (test-output/<area>), or empty when the test
// runs outside ctest.
inline QString pictureFolder(const QString &area)
{
    const QString root = qEnvironmentVariable("RAVELTO_TEST_OUTPUT");
    if (root.isEmpty())
        return {};
    const QString dir = root + QLatin1Char('/') + area;
    QDir().mkpath(dir);
    return dir;
}

// The four looks every screen is drawn in.
struct Look {
    const char *name;
    bool dark;
    bool highContrast;
};
inline const Look kLooks[] = {
    {"light", false, false}, {"dark", true, false}, {"light-hc", false, true}, {"dark-hc", true, true}};

// Draws a page in every look, in the narrowest window (360) and a wide one
// (1100), right to left, and saves test-output/<area>/<name>-<look>-<width>.png.
// makePage is called once per picture (the page is pushed on a fresh window's
// navigator above an empty root); `prepare`, when given, runs after the push
// (to open a dialog on the page, scroll, type…). At a text size other than 1 the
// name ends in -x<size> (units-tab-light-360-x1.3.png).
inline void savePagePictures(const QString &area, const QString &name,
                             const std::function<QWidget *()> &makePage,
                             const std::function<void(QWidget *page)> &prepare = {}, double scale = 1.0)
{
    const QString dir = pictureFolder(area);
    const Qt::LayoutDirection direction = QApplication::layoutDirection();
    QApplication::setLayoutDirection(Qt::RightToLeft);
    ravelto::ui::setAnimationsInstantForTesting(true);
    for (const Look &look : kLooks) {
        for (const int width : {360, 1100}) {
            ravelto::ui::applyThemeToApplication(
                ravelto::ui::buildTheme(look.dark, look.highContrast, scale));
            ravelto::ui::MainWindow window;
            window.setLayoutDirection(Qt::RightToLeft);
            window.setAttribute(Qt::WA_DontShowOnScreen);
            window.resize(width, 760);
            window.navigator().setRoot(new QWidget);
            window.show();
            QWidget *page = makePage();
            window.navigator().push(page);
            QCoreApplication::processEvents();
            if (prepare)
                prepare(page);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            if (!dir.isEmpty())
                window.grab().save(QStringLiteral("%1/%2-%3-%4%5.png")
                                       .arg(dir, name, QString::fromLatin1(look.name))
                                       .arg(width)
                                       .arg(scale == 1.0 ? QString() : QStringLiteral("-x%1").arg(scale)));
            while (ravelto::ui::Overlay::closeTop(window.contentHost())) {
            }
        }
    }
    ravelto::ui::setAnimationsInstantForTesting(false);
    ravelto::ui::applyThemeToApplication(ravelto::ui::buildTheme(false, false, 1.0));
    QApplication::setLayoutDirection(direction);
}

} // namespace shell_test
