// A manager's first evening, from the keyboard alone, in the application's own window
// (RootApp over an empty data folder): a building, six units one after the other, an
// invoice of four cost items, payments ticked and one in part, the invoice copied to
// the next month, the month's charge, a search and the exit. Every step is a key the
// manager would press (Tab, Enter, Ctrl+N, Ctrl+PageDown, Ctrl+K, the arrows) or
// text typed into the field that has the focus; nothing is clicked and no widget is
// reached into, so a dead Enter, a focus that goes nowhere or a snackbar in the way
// stops the walk where the manager would have been stuck.
//
// Run it in a real window as well: xvfb-run -a -s '-screen 0 1280x900x24' env
// QT_QPA_PLATFORM=xcb build-tests/tests/ravelto_tests_ui --gtest_filter='KeyboardEvening.*'

#include "app/app_gate.h"
#include "app/home_screen.h"
#include "app/main_window.h"
#include "app/root_app.h"
#include "app/search_overlay.h"
#include "buildings/building_card.h"
#include "buildings/building_page.h"
#include "buildings/unit_editor_page.h"
#include "buildings/unit_page.h"
#include "core/accounting.h"
#include "core/format.h"
#include "core/store.h"
#include "invoices/invoice_detail_page.h"
#include "invoices/invoice_editor_page.h"
#include "invoices/quick_payment_page.h"
#include "kit/dialogs.h"
#include "kit/form_sheet.h"
#include "kit/messenger.h"
#include "kit/navigator.h"
#include "kit/overlay.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

using namespace ravelto;
using namespace ravelto::ui;

namespace {

#define WAIT_FOR(condition) ASSERT_TRUE(QTest::qWaitFor([&] { return bool(condition); }, 10000)) << #condition

struct LocaleRestorer {
    ~LocaleRestorer()
    {
        setExitHandlerForTesting({});
        QApplication::setLayoutDirection(Qt::LeftToRight);
        QLocale::setDefault(QLocale::c());
    }
};

void settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

QWidget *focused()
{
    return QApplication::focusWidget();
}

// A key pressed where the focus is (the window when nothing has it).
void press(MainWindow &window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *target = focused() ? focused() : &window;
    QTest::keyClick(target, key, modifiers);
    settle();
}

// Text typed into whatever has the focus, a key at a time (Persian letters too).
void type(const QString &text)
{
    for (const QChar c : text) {
        QWidget *target = focused();
        ASSERT_NE(target, nullptr) << "typing into nothing";
        QKeyEvent down(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &up);
    }
    settle();
}

// Tab until the focus is on what the test looks for; fails after a round of 80 stops.
bool tabTo(MainWindow &window, const std::function<bool(QWidget *)> &wanted)
{
    for (int i = 0; i < 80; ++i) {
        if (focused() && wanted(focused()))
            return true;
        press(window, Qt::Key_Tab);
    }
    return focused() && wanted(focused());
}

std::function<bool(QWidget *)> named(const char *name)
{
    return [name](QWidget *w) { return w->objectName() == QLatin1String(name); };
}

QString topOverlay()
{
    Overlay *top = Overlay::top();
    return top ? top->content()->objectName() : QString();
}

// The line edit of a field of the top overlay or the top page, for what it shows.
QString fieldText(QWidget *scope, const char *field)
{
    auto *f = scope ? scope->findChild<FormField *>(QString::fromLatin1(field)) : nullptr;
    return f ? f->text() : QStringLiteral("<none>");
}

// Whether a shown snackbar stands over the widget.
bool snackbarCovers(MainWindow &window, QWidget *widget)
{
    QWidget *snack = window.messenger().currentWidget();
    if (!snack || !snack->isVisible() || !widget || !widget->isVisible())
        return false;
    const QRect a(snack->mapTo(&window, QPoint()), snack->size());
    const QRect b(widget->mapTo(&window, QPoint()), widget->size());
    return a.intersects(b);
}

} // namespace

TEST(KeyboardEvening, ABuildingSixUnitsAnInvoicePaymentsACopyTheChargeASearchAndTheExit)
{
    QTemporaryDir dir;
    LocaleRestorer restore;
    std::optional<int> exitCode;
    setExitHandlerForTesting([&exitCode](int code) { exitCode = code; });
    RootApp root(dir.path());
    root.start();
    MainWindow &window = root.window();
    window.resize(1100, 760);
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window);
    WAIT_FOR(root.showingHome());
    AppStore &store = *root.store();
    Navigator &nav = window.navigator();
    settle();

    // The building: Ctrl+N on the home, its fields one Enter after the other.
    {
        SCOPED_TRACE("building");
        press(window, Qt::Key_N, Qt::ControlModifier);
        ASSERT_EQ(topOverlay(), QStringLiteral("buildingEditor"));
        type(QStringLiteral("برج نیلوفر"));
        press(window, Qt::Key_Return);
        type(QStringLiteral("خیابان بهار، پلاک ۱۲"));
        press(window, Qt::Key_Return);
        press(window, Qt::Key_Return); // no note
        type(QStringLiteral("500000"));
        press(window, Qt::Key_Return);
        EXPECT_EQ(topOverlay(), QString());
        ASSERT_EQ(store.buildings().size(), 1);
        EXPECT_EQ(store.buildings()[0].name, QStringLiteral("برج نیلوفر"));
        EXPECT_EQ(store.buildings()[0].address, QStringLiteral("خیابان بهار، پلاک ۱۲"));
        EXPECT_EQ(store.buildings()[0].monthlyCharge, 500000);
    }
    const QString buildingId = store.buildings()[0].id;

    // Its page: Tab to the card, Enter; the units tab is Ctrl+PageDown away.
    BuildingPage *buildingPage = nullptr;
    {
        SCOPED_TRACE("building page");
        ASSERT_TRUE(tabTo(window, [](QWidget *w) { return qobject_cast<BuildingCard *>(w) != nullptr; }));
        press(window, Qt::Key_Return);
        WAIT_FOR(qobject_cast<BuildingPage *>(nav.top()));
        buildingPage = qobject_cast<BuildingPage *>(nav.top());
        EXPECT_EQ(buildingPage->currentTab(), 0);
        press(window, Qt::Key_PageDown, Qt::ControlModifier);
        EXPECT_EQ(buildingPage->currentTab(), 1);
    }

    // Six units: Ctrl+N, then for each its name, mobile and number, and Tab to
    // «ثبت و واحد بعدی»; the sixth is saved with Ctrl+Enter. The snackbar of each save
    // stands clear of that button, and the next unit starts in an empty name field.
    const QStringList names = {QStringLiteral("علی رضایی"), QStringLiteral("مریم رضایی"),
                               QStringLiteral("حسن احمدی"), QStringLiteral("زهرا کریمی"),
                               QStringLiteral("رضا محمدی"), QStringLiteral("سارا رضایی")};
    {
        SCOPED_TRACE("units");
        press(window, Qt::Key_N, Qt::ControlModifier);
        WAIT_FOR(qobject_cast<UnitEditorPage *>(nav.top()));
        auto *editor = qobject_cast<UnitEditorPage *>(nav.top());
        for (int i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(nav.top(), editor);
            EXPECT_EQ(fieldText(editor, "nameField"), QString()) << "the next unit starts empty";
            ASSERT_EQ(focused(), editor->findChild<FormField *>(QStringLiteral("nameField"))->lineEdit());
            type(names[i]);
            press(window, Qt::Key_Return);
            type(QStringLiteral("0912000000") + QString::number(i + 1));
            press(window, Qt::Key_Return); // the card number stays empty
            press(window, Qt::Key_Return);
            type(QString::number(i + 1));
            if (i + 1 < names.size()) {
                ASSERT_TRUE(tabTo(window, named("saveNextButton")));
                EXPECT_FALSE(snackbarCovers(window, focused())) << "the last save's snackbar is in the way";
                press(window, Qt::Key_Return);
                EXPECT_FALSE(
                    snackbarCovers(window, editor->findChild<QWidget *>(QStringLiteral("saveNextButton"))));
            } else {
                press(window, Qt::Key_Return, Qt::ControlModifier);
            }
            ASSERT_EQ(unitsOfBuilding(store, buildingId).size(), i + 1);
        }
        WAIT_FOR(nav.top() == buildingPage);
        const QList<Unit> units = unitsOfBuilding(store, buildingId);
        QStringList saved;
        for (const Unit &u : units)
            saved << u.name;
        for (const QString &name : names)
            EXPECT_TRUE(saved.contains(name)) << name.toStdString();
        for (const Unit &u : units)
            EXPECT_FALSE(u.phone.isEmpty()) << u.name.toStdString();
    }

    // An invoice of four items: Ctrl+PageUp to the invoices, Ctrl+N; each item is its
    // title, Enter, its amount, Enter, Enter (no description); Ctrl+Enter issues it.
    QString invoiceId;
    {
        SCOPED_TRACE("invoice");
        press(window, Qt::Key_PageUp, Qt::ControlModifier);
        EXPECT_EQ(buildingPage->currentTab(), 0);
        press(window, Qt::Key_N, Qt::ControlModifier);
        WAIT_FOR(qobject_cast<InvoiceEditorPage *>(nav.top()));
        auto *editor = qobject_cast<InvoiceEditorPage *>(nav.top());
        type(QStringLiteral("هزینه‌های مهر"));
        const struct {
            const char *title;
            const char *amount;
        } items[] = {{"قبض آب", "1200000"},
                     {"قبض برق", "900000"},
                     {"نظافت راه‌پله", "600000"},
                     {"تعمیر آسانسور", "3000000"}};
        for (const auto &item : items) {
            SCOPED_TRACE(item.title);
            ASSERT_TRUE(tabTo(window, named("addItemButton")));
            press(window, Qt::Key_Return);
            ASSERT_EQ(topOverlay(), QStringLiteral("costItemSheet"));
            type(QString::fromUtf8(item.title));
            press(window, Qt::Key_Return);
            type(QString::fromLatin1(item.amount));
            press(window, Qt::Key_Return);
            press(window, Qt::Key_Return);
            EXPECT_EQ(topOverlay(), QString());
        }
        EXPECT_EQ(fieldText(editor, "invoiceTitleField"), QStringLiteral("هزینه‌های مهر"));
        QStringList titles;
        for (const auto &item : items)
            titles << QString::fromUtf8(item.title);
        press(window, Qt::Key_Return, Qt::ControlModifier);
        WAIT_FOR(qobject_cast<InvoiceDetailPage *>(nav.top()));
        invoiceId = qobject_cast<InvoiceDetailPage *>(nav.top())->invoiceId();
        const Invoice *invoice = store.invoice(invoiceId);
        ASSERT_NE(invoice, nullptr);
        EXPECT_EQ(invoice->title, QStringLiteral("هزینه‌های مهر"));
        QStringList saved;
        for (const InvoiceItem &item : itemsOfInvoice(store, invoiceId))
            saved << item.title;
        EXPECT_EQ(saved, titles) << "every item as it was typed, in order";
        EXPECT_EQ(invoiceTotal(store, invoiceId), 1200000 + 900000 + 600000 + 3000000);
    }

    // Payments: Tab to «تیک سریع پرداخت», Enter; in its list Enter ticks the current
    // unit and Down goes to the next; Tab reaches a row's partial button.
    const QList<Unit> units = unitsOfBuilding(store, buildingId);
    {
        SCOPED_TRACE("payments");
        ASSERT_TRUE(tabTo(window, named("quickPayChip")));
        press(window, Qt::Key_Return);
        WAIT_FOR(qobject_cast<QuickPaymentPage *>(nav.top()));
        auto *page = qobject_cast<QuickPaymentPage *>(nav.top());
        ASSERT_TRUE(tabTo(window, named("quickPaymentList")));
        const auto current = [page] { return page->model()->at(page->list()->currentIndex().row()).id; };
        const QString first = current();
        press(window, Qt::Key_Return);
        press(window, Qt::Key_Down);
        const QString second = current();
        press(window, Qt::Key_Return);
        press(window, Qt::Key_Down);
        const QString third = current();
        EXPECT_TRUE(isUnitPaid(store, invoiceId, first));
        EXPECT_TRUE(isUnitPaid(store, invoiceId, second));
        EXPECT_FALSE(isUnitPaid(store, invoiceId, third));
        press(window, Qt::Key_Tab);
        EXPECT_EQ(page->list()->focusedRowButton(), QStringLiteral("partial"));
        press(window, Qt::Key_Return);
        ASSERT_EQ(topOverlay(), QStringLiteral("partialPaymentDialog"));
        type(QStringLiteral("100000"));
        press(window, Qt::Key_Return);
        EXPECT_EQ(topOverlay(), QString());
        EXPECT_EQ(unitPaidAmount(store, invoiceId, third), 100000);
        press(window, Qt::Key_Escape); // back to the invoice
        WAIT_FOR(qobject_cast<InvoiceDetailPage *>(nav.top()));
    }

    // Copy to the next month: Tab to «کپی برای ماه بعد», Enter, and Enter in the dialog.
    {
        SCOPED_TRACE("copy");
        ASSERT_TRUE(tabTo(window, named("copyChip")));
        press(window, Qt::Key_Return);
        ASSERT_EQ(topOverlay(), QStringLiteral("copyInvoiceDialog"));
        press(window, Qt::Key_Return);
        EXPECT_EQ(topOverlay(), QString());
        WAIT_FOR(store.invoicesOfBuilding(buildingId).size() == 2);
        WAIT_FOR(qobject_cast<InvoiceDetailPage *>(nav.top()) &&
                 qobject_cast<InvoiceDetailPage *>(nav.top())->invoiceId() != invoiceId);
        EXPECT_FALSE(
            snackbarCovers(window, nav.top()->findChild<QWidget *>(QStringLiteral("invoiceBottomBar"))))
            << "the copy's snackbar stands over the invoice's bottom bar";
    }

    // The month's charge from the building's card on the home: Escape back, Tab to the
    // card's charge button, Enter, and Enter in its dialog.
    {
        SCOPED_TRACE("monthly charge");
        for (int i = 0; i < 6 && nav.depth() > 1; ++i)
            press(window, Qt::Key_Escape);
        ASSERT_EQ(nav.depth(), 1);
        ASSERT_TRUE(tabTo(window, named("chargeButton")));
        press(window, Qt::Key_Return);
        ASSERT_EQ(topOverlay(), QStringLiteral("monthlyChargeDialog"));
        press(window, Qt::Key_Return);
        EXPECT_EQ(topOverlay(), QString());
        WAIT_FOR(store.invoicesOfBuilding(buildingId).size() == 3);
        WAIT_FOR(qobject_cast<InvoiceDetailPage *>(nav.top()));
        EXPECT_EQ(invoiceTotal(store, qobject_cast<InvoiceDetailPage *>(nav.top())->invoiceId()), 6 * 500000);
    }

    // The search: Ctrl+K, a name three units share, Down to the second hit, Enter.
    {
        SCOPED_TRACE("search");
        press(window, Qt::Key_K, Qt::ControlModifier);
        ASSERT_EQ(topOverlay(), QStringLiteral("searchOverlay"));
        auto *panel = qobject_cast<SearchOverlay *>(Overlay::top()->content());
        ASSERT_NE(panel, nullptr);
        type(QStringLiteral("رضایی"));
        WAIT_FOR(panel->model()->rowCount() >= 3);
        press(window, Qt::Key_Down);
        ASSERT_EQ(panel->highlighted(), 1);
        const QString wanted = panel->model()->at(1).id;
        press(window, Qt::Key_Return);
        EXPECT_EQ(topOverlay(), QString());
        WAIT_FOR(qobject_cast<UnitPage *>(nav.top()));
        EXPECT_EQ(qobject_cast<UnitPage *>(nav.top())->unitId(), wanted);
    }

    // The exit: the window's close asks; Enter keeps the application, Tab and Enter leave.
    {
        SCOPED_TRACE("exit");
        window.close();
        settle();
        ASSERT_EQ(topOverlay(), QStringLiteral("exitDialog"));
        press(window, Qt::Key_Return);
        EXPECT_EQ(topOverlay(), QString());
        EXPECT_FALSE(exitCode.has_value());
        EXPECT_TRUE(window.isVisible());
        window.close();
        settle();
        ASSERT_EQ(topOverlay(), QStringLiteral("exitDialog"));
        press(window, Qt::Key_Tab);
        press(window, Qt::Key_Return);
        ASSERT_TRUE(exitCode.has_value());
        EXPECT_EQ(*exitCode, 0);
    }
    // Nothing typed was lost on the way.
    EXPECT_EQ(store.buildings().size(), 1);
    EXPECT_EQ(unitsOfBuilding(store, buildingId).size(), 6);
    EXPECT_EQ(itemsOfInvoice(store, invoiceId).size(), 4);
}
