// Tab walks every page in the application's own frame in reading order, and stops
// only where a control answers it: no scroll area of a column is a stop of its own
// (it draws no ring and does nothing), the stops inside a column come top to bottom,
// and a page's floating button comes last.

#include "app/home_screen.h"
#include "app/main_window.h"
#include "app/settings_page.h"
#include "kit/floating_button.h"
#include "kit/messenger.h"
#include "kit/navigator.h"
#include "kit/overlay.h"
#include "kit/switch_row.h"
#include "layout/layout_sweep.h"
#include "layout/sweep_pages.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSet>
#include <QTest>
#include <QTextEdit>
#include <algorithm>
#include <gtest/gtest.h>

namespace layout_sweep {
namespace {

using ravelto::ui::FloatingButton;
using ravelto::ui::Overlay;

QString describe(const QWidget *w)
{
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        name += QLatin1Char('#') + w->objectName();
    for (const QWidget *p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_"))) {
            name += QStringLiteral(" in ") + p->objectName();
            break;
        }
    return name;
}

// The nearest scroll area whose column holds the widget, and the widget's top in that
// column as if it were not scrolled (in the window's, outside any).
struct Place {
    const QWidget *column = nullptr;
    int top = 0;
};

Place placeOf(const QWidget *w)
{
    Place place;
    for (const QWidget *p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
        const auto *area = qobject_cast<const QScrollArea *>(p->parentWidget());
        if (area && area->viewport() == p) {
            place.column = area;
            place.top = w->mapTo(area->widget(), QPoint(0, 0)).y();
            return place;
        }
    }
    place.top = w->mapTo(w->window(), QPoint(0, 0)).y();
    return place;
}

// The widgets Tab stops at, from where the focus is (a fresh page: nowhere), until it
// comes round again. A painted row of several stops (a month filter, the rail) keeps
// the focus over several presses: it counts once.
// `ringless`, when given, gets the stops that look the same with the focus as without
// it where Tab brought them into sight: they show no ring.
QList<QWidget *> tabStops(QWidget *window, bool fresh, QList<QWidget *> *ringless = nullptr)
{
    QList<QWidget *> stops;
    window->activateWindow();
    if (QWidget *f = QApplication::focusWidget(); f && fresh)
        f->clearFocus();
    // Worked from the keyboard from the first stop on.
    window->setAttribute(Qt::WA_KeyboardFocusChange, true);
    for (int i = 0; i < 200; ++i) {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(target, Qt::Key_Tab);
        settle();
        QWidget *now = QApplication::focusWidget();
        if (!now || (!stops.isEmpty() && now == stops.first() && stops.last() != now))
            break;
        if (ringless && !ringless->contains(now)) {
            // The ring shows while the window is worked from the keyboard; a field, a
            // drop-down or a list shows its focus (its frame, its caret, its current row)
            // with the mouse too, and has none without it.
            const QRect at = QRect(now->mapTo(window, QPoint(0, 0)), now->size()).adjusted(-4, -4, 4, 4);
            const QImage focused = window->grab(at).toImage();
            const bool field = qobject_cast<QLineEdit *>(now) || qobject_cast<QAbstractSpinBox *>(now) ||
                               qobject_cast<QAbstractScrollArea *>(now) || qobject_cast<QComboBox *>(now);
            if (field)
                now->clearFocus();
            else
                window->setAttribute(Qt::WA_KeyboardFocusChange, false);
            const QImage idle = window->grab(at).toImage();
            if (field)
                now->setFocus(Qt::TabFocusReason);
            window->setAttribute(Qt::WA_KeyboardFocusChange, true);
            if (idle == focused)
                ringless->append(now);
        }
        if (stops.isEmpty() || stops.last() != now)
            stops << now;
    }
    return stops;
}

QStringList tabFaults(SweepApp &app, const SweepPage &page, QSize size)
{
    QStringList faults;
    app.backToHome();
    app.window().resize(size);
    settle();
    if (!page.open(app))
        return {page.name + QStringLiteral(": could not be opened")};
    settle();
    const QString where = QStringLiteral("%1 at %2×%3: ").arg(page.name).arg(size.width()).arg(size.height());
    // A page is walked from nowhere; a sheet from the field it gave the focus to, so
    // its walk comes round from its last stop to its first once on the way.
    const bool sheet = Overlay::top() != nullptr;
    // A snackbar (the cloud's closed port says so at the start) would stand over the stops.
    app.window().messenger().hideCurrent();
    settle();
    QList<QWidget *> ringless;
    const QList<QWidget *> stops = tabStops(&app.window(), !sheet, &ringless);
    for (const QWidget *stop : std::as_const(ringless))
        faults << where + describe(stop) + QStringLiteral(" shows no ring with the focus");
    if (stops.isEmpty())
        faults << where + QStringLiteral("Tab reaches nothing");
    int roundTrips = sheet ? 1 : 0;
    for (qsizetype i = 0; i < stops.size(); ++i) {
        const QWidget *stop = stops[i];
        if (qobject_cast<const QAbstractScrollArea *>(stop) &&
            !qobject_cast<const QAbstractItemView *>(stop) && !qobject_cast<const QPlainTextEdit *>(stop) &&
            !qobject_cast<const QTextEdit *>(stop))
            faults << where + describe(stop) +
                          QStringLiteral(" is a Tab stop with no ring that does nothing");
        if (qobject_cast<const FloatingButton *>(stop) && i != stops.size() - 1)
            faults << where + describe(stop) + QStringLiteral(" comes before ") + describe(stops[i + 1]);
        if (i > 0) {
            const Place before = placeOf(stops[i - 1]);
            const Place now = placeOf(stop);
            if (now.column && now.column == before.column && now.top + stop->height() <= before.top &&
                roundTrips-- <= 0)
                faults << where + describe(stop) + QStringLiteral(" (above) comes after ") +
                              describe(stops[i - 1]);
        }
    }
    // Whatever answers a click (it shows the pointing hand) is reached with Tab too:
    // itself, the control that holds it (a list view that paints its row buttons), or
    // the one control inside it that its click presses (a switch's row); under an
    // open sheet, what the sheet holds.
    QSet<const QWidget *> reached(stops.cbegin(), stops.cend());
    QWidget *clickable = Overlay::top() ? static_cast<QWidget *>(Overlay::top()) : &app.window();
    for (const QWidget *w : clickable->findChildren<QWidget *>()) {
        if (!w->isVisible() || !w->isEnabled() || !w->testAttribute(Qt::WA_SetCursor) ||
            w->cursor().shape() != Qt::PointingHandCursor)
            continue;
        bool held = false;
        for (const QWidget *p = w; p && !held; p = p->parentWidget())
            held = reached.contains(p);
        const QList<QWidget *> inside = w->findChildren<QWidget *>();
        held = held || (!qobject_cast<const QAbstractButton *>(w) &&
                        std::count_if(inside.cbegin(), inside.cend(),
                                      [&](const QWidget *c) { return reached.contains(c); }) == 1 &&
                        w->findChild<ravelto::ui::SwitchButton *>());
        if (!held)
            faults << where + describe(w) + QStringLiteral(" answers a click, and Tab never reaches it");
    }
    return faults;
}

void expectTabOrder(const Dataset &data, const QList<SweepPage> &pages)
{
    SweepApp app(data);
    QStringList faults;
    for (const QSize size : {QSize(1280, 880), QSize(360, 800)})
        for (const SweepPage &page : pages)
            faults << tabFaults(app, page, size);
    app.backToHome();
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

TEST(LayoutKeys, TabStopsAreControlsInReadingOrderWithTheFloatingButtonLast)
{
    QList<SweepPage> pages = framePages();
    pages << buildingTabs() << recordPages();
    expectTabOrder({1, 6, 4}, pages);
}

TEST(LayoutKeys, TheHomesCardsComeBeforeItsFloatingButton)
{
    expectTabOrder({3, 2, 2}, {homePage()});
}

TEST(LayoutKeys, TheRailsDestinationsAnswerTabAndEnter)
{
    // At a wide window the rail holds the home's way to the settings and the service
    // contacts: they are painted, and Tab reaches them past "خانه", the page it is on.
    SweepApp app({1, 2, 1});
    app.window().resize(1280, 880);
    settle();
    auto *rail = app.window().findChild<ravelto::ui::NavigationRail *>();
    ASSERT_TRUE(rail && rail->isVisible());
    const QList<QWidget *> stops = tabStops(&app.window(), true);
    ASSERT_TRUE(stops.contains(rail));
    rail->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(rail->focusedItem(), 1);
    QTest::keyClick(rail, Qt::Key_Tab);
    EXPECT_EQ(rail->focusedItem(), 2);
    EXPECT_EQ(rail->destinations().value(2), QStringLiteral("settings"));
    QTest::keyClick(rail, Qt::Key_Return);
    settle();
    EXPECT_TRUE(qobject_cast<ravelto::ui::SettingsPage *>(app.window().navigator().top()));
}

} // namespace
} // namespace layout_sweep
