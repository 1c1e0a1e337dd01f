/*
 * Sets up whole-window screen tests and the optional tall page pictures. ScreenTest adds a
 * right-to-left window to the accounting fixture's store for each test, gives the test a navigator
 * to push pages on and short ways to read the top page or the snackbar, and takes the window down
 * before the store. The theme and the instant-animation switch belong to the whole application, so
 * code that changes them must set them back for the next test. fillSample supplies fixed records
 * whose amounts and phone digits the expectations of tests rely on.
 */
#pragma once

// The screens' tests: a small store in a temporary data folder (the accounting
// fixture) and a main window, right to left, with its page stack, overlays and
// snackbar host.

#include "app/main_window.h"
#include "core/accounting_fixture.h"
#include "kit/messenger.h"
#include "kit/navigator.h"
#include "kit/overlay.h"
#include "ui/shell_test_support.h"

#include <QApplication>
#include <QTest>

namespace screens_test {

// Like shell_test::savePagePictures, in a window tall enough to show a whole long
// page (name-<look>-<width>-tall.png), in light and dark.
inline void saveTallPictures(const QString &area, const QString &name,
                             const std::function<QWidget *()> &makePage, int height,
                             const std::function<void(QWidget *page)> &prepare = {})
{
    const QString dir = shell_test::pictureFolder(area);
    // An empty folder name ends the function before any application-wide setting is touched, so
    // this path has nothing to set back.
    if (dir.isEmpty())
        return;
    ravelto::ui::setAnimationsInstantForTesting(true);
    for (const shell_test::Look &look : shell_test::kLooks) {
        if (look.highContrast)
            continue;
        for (const int width : {360, 1100}) {
            // The theme goes in before the window and the page are built, so both are created
            // under the look that is pictured.
            ravelto::ui::applyThemeToApplication(ravelto::ui::buildTheme(look.dark, false, 1.0));
            ravelto::ui::MainWindow window;
            window.setLayoutDirection(Qt::RightToLeft);
            window.setAttribute(Qt::WA_DontShowOnScreen);
            window.resize(width, height);
            window.navigator().setRoot(new QWidget);
            window.show();
            QWidget *page = makePage();
            window.navigator().push(page);
            QCoreApplication::processEvents();
            // prepare gets a page that has been through a round of events already; the rounds
            // after it let its changes take effect before the window is grabbed.
            if (prepare)
                prepare(page);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            window.grab().save(QStringLiteral("%1/%2-%3-%4-tall.png")
                                   .arg(dir, name, QString::fromLatin1(look.name))
                                   .arg(width));
            // Overlays opened by the page or by prepare sit on the content host. They are closed
            // one by one until closeTop reports none, before the window is destroyed at the end of
            // this pass.
            while (ravelto::ui::Overlay::closeTop(window.contentHost())) {
            }
        }
    }
    ravelto::ui::setAnimationsInstantForTesting(false);
    ravelto::ui::applyThemeToApplication(ravelto::ui::buildTheme(false, false, 1.0));
}

using namespace ravelto;
using namespace ravelto::ui;

// Types text key by key into a widget (Persian digits and letters included).
inline void typeText(QWidget *widget, const QString &text)
{
    // The key code says nothing, so the widget has to take the character from the event's text.
    // One click is sent per UTF-16 unit, which suits Persian text but would split a character
    // beyond the basic plane.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

class ScreenTest : public testing_support::AccountingFixture {
protected:
    void SetUp() override
    {
        AccountingFixture::SetUp();
        QApplication::setLayoutDirection(Qt::RightToLeft);
        window = shell_test::makeWindow();
        window->setLayoutDirection(Qt::RightToLeft);
        window->navigator().setRoot(new QWidget);
    }
    // The order matters: overlays, snackbar and pages go first, then the window, and the store
    // last, because pages are built on a reference to the store and must not outlive it.
    void TearDown() override
    {
        while (Overlay::closeTop()) {
        }
        // The window is still null if SetUp stopped before creating it; TearDown runs even then.
        if (window) {
            window->messenger().hideCurrent();
            window->navigator().popToRoot();
        }
        QApplication::processEvents();
        window.reset();
        QApplication::processEvents();
        applyThemeToApplication(buildTheme(false, false, 1.0));
        AccountingFixture::TearDown();
    }

    // The text of the snackbar that shows, or "".
    QString snack() const
    {
        const SnackSpec *s = window->messenger().current();
        return s ? s->message : QString();
    }
    QWidget *top() const { return window->navigator().top(); }
    // Null when the top page is of another type, so a test can check for the page it expects and
    // use it in one step.
    template <class T> T *topAs() const { return qobject_cast<T *>(top()); }
    void settle()
    {
        // Handling one event can post another, such as a layout after a resize, so a few rounds
        // are run instead of one.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    // Two buildings as a manager has them: "برج آفتاب" with a monthly charge, four
    // units and three months of invoices, some paid; "مجتمع یاس" with two units
    // and one invoice every unit has paid.
    void fillSample()
    {
        Building sun;
        sun.id = QStringLiteral("b1");
        sun.name = QStringLiteral("برج آفتاب");
        sun.address = QStringLiteral("تهران، خیابان ولیعصر، کوچه بهار");
        sun.monthlyCharge = 850000;
        sun.createdAt = now - 200 * testing_support::kDay;
        store->saveBuilding(sun, true);
        Building yas;
        yas.id = QStringLiteral("b2");
        yas.name = QStringLiteral("مجتمع یاس");
        yas.createdAt = now - 100 * testing_support::kDay;
        store->saveBuilding(yas, true);
        // UnitsTabTest counts search hits in these rows: "0912" has to match u1 and u4 alone, and
        // the digit 4 has to match u4 and the mobile of u1. A changed number or phone here can
        // break those counts.
        const struct {
            const char *id, *building, *number, *name, *phone;
            int residents;
            double area;
        } units[] = {
            {"u1", "b1", "1", "علی رضایی", "09121234567", 3, 85.5},
            {"u2", "b1", "2", "مریم احمدی", "09351112233", 2, 92},
            {"u3", "b1", "3", "حسین کریمی", "09190001122", 4, 110},
            {"u4", "b1", "4", "زهرا موسوی", "09123334455", 1, 0},
            {"v1", "b2", "1", "نرگس صادقی", "09125556677", 2, 70},
            {"v2", "b2", "2", "رضا قاسمی", "09127778899", 3, 75},
        };
        for (const auto &u : units) {
            Unit unit;
            unit.id = QString::fromLatin1(u.id);
            unit.buildingId = QString::fromLatin1(u.building);
            unit.unitNumber = QString::fromLatin1(u.number);
            unit.name = QString::fromUtf8(u.name);
            unit.phone = QString::fromLatin1(u.phone);
            unit.residents = u.residents;
            unit.area = u.area;
            unit.createdAt = now - 150 * testing_support::kDay;
            if (unit.id == QLatin1String("u2")) {
                unit.isOwner = false;
                unit.ownerName = QStringLiteral("کاظم نوری");
            }
            if (unit.id == QLatin1String("u3")) {
                unit.isManager = true;
                unit.unitCount = 2;
            }
            store->saveUnit(unit, true);
        }
        const QStringList sunUnits{"u1", "u2", "u3", "u4"};
        // An equal split over four units gives 2,400,000 / 4 = 600,000 each here and 1,600,000 / 4
        // = 400,000 on i2. u1 therefore has both shares paid, u2 the first, u3 150,000 of its
        // second and u4 nothing.
        addInvoice(QStringLiteral("i1"), now - 40 * testing_support::kDay,
                   {makeItem(QStringLiteral("a"), QStringLiteral("i1"), 2400000, sunUnits)});
        addInvoice(QStringLiteral("i2"), now - 10 * testing_support::kDay,
                   {makeItem(QStringLiteral("a"), QStringLiteral("i2"), 1600000, sunUnits)});
        setPaidAmount(QStringLiteral("i1"), QStringLiteral("u1"), 600000, true);
        setPaidAmount(QStringLiteral("i1"), QStringLiteral("u2"), 600000, true);
        setPaidAmount(QStringLiteral("i2"), QStringLiteral("u1"), 400000, true);
        setPaidAmount(QStringLiteral("i2"), QStringLiteral("u3"), 150000);
        addInvoice(QStringLiteral("j1"), now - 5 * testing_support::kDay,
                   {makeItem(QStringLiteral("a"), QStringLiteral("j1"), 900000, {"v1", "v2"})},
                   QStringLiteral("b2"));
        setPaidAmount(QStringLiteral("j1"), QStringLiteral("v1"), 450000, true);
        setPaidAmount(QStringLiteral("j1"), QStringLiteral("v2"), 450000, true);
    }

    std::unique_ptr<MainWindow> window;
};

} // namespace screens_test
