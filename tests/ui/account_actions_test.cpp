// The monthly charge dialog and the unit settlement confirmation.
#include "buildings/account_actions.h"
#include "core/accounting_fixture.h"
#include "kit/dialogs.h"
#include "shell_test_support.h"

#include <QDir>
#include <QLabel>

using namespace ravelto;
using namespace ravelto::ui;
using namespace ravelto::testing_support;
using shell_test::overlayButton;

namespace {

// Fixture for the dialogs opened from a screen: `page` stands for that screen and `window` is the
// right-to-left main window. They are separate objects, so a test can destroy the page alone and
// watch what becomes of its dialog.
class AccountActions : public AccountingFixture {
protected:
    void SetUp() override
    {
        AccountingFixture::SetUp();
        window = shell_test::makeWindow();
        window->setLayoutDirection(Qt::RightToLeft);
        page = std::make_unique<QWidget>();
    }
    void TearDown() override
    {
        // The work is in the condition: each call closes the top overlay until none is left to
        // close. This comes before the page and window go, so no dialog of one test is still open
        // in the next.
        while (Overlay::closeTop()) {
        }
        // Taken down in the reverse order of SetUp, with the base fixture last because the widgets
        // were made after it.
        page.reset();
        window.reset();
        AccountingFixture::TearDown();
    }

    const SnackSpec *snack() const
    {
        // Can be null, so the tests assert on it before they read the message or colour.
        return Messenger::instance() ? Messenger::instance()->current() : nullptr;
    }

    void savePicture(const QString &name)
    {
        // Without the output folder in the environment no picture is written, and the test goes on
        // as usual.
        const QString dir = qEnvironmentVariable("RAVELTO_TEST_OUTPUT");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir + QStringLiteral("/accounting"));
        // Lets pending layout and paint events run first, so that the grab shows the dialog as it
        // finally stands.
        QCoreApplication::processEvents();
        window->grab().save(dir + QStringLiteral("/accounting/") + name + QStringLiteral(".png"));
    }

    std::unique_ptr<MainWindow> window;
    std::unique_ptr<QWidget> page; // the screen that opened the dialog
};

TEST(SettleUnitMessage, WordingByBalance)
{
    // A negative balance is a debt; the sentence gives its amount without the sign, so -1500000
    // reads as ۱،۵۰۰،۰۰۰.
    EXPECT_EQ(
        settleUnitMessage(-1'500'000),
        "مانده بدهی این واحد ۱،۵۰۰،۰۰۰ تومان است.\n\nبا تایید تسویه:\n"
        "• تیک پرداخت همه فاکتورهای پرداخت‌نشده این واحد زده "
        "می‌شود\n"
        "• ثبت‌های دستی بدهکاری/بستانکاری تسویه "
        "می‌شود\n\nادامه "
        "می‌دهید؟");
    const QString creditor =
        "\n\nبا تایید تسویه:\n"
        "• بستانکاری‌های این واحد «دریافت‌شده» علامت "
        "می‌خورد\n"
        "• تیک پرداخت فاکتورهای باقی‌مانده زده می‌شود\n"
        "• ثبت‌های دستی تسویه می‌شود\n\nادامه می‌دهید؟";
    // Zero takes the creditor wording, so the debt wording starts only below it.
    EXPECT_EQ(settleUnitMessage(0), "این واحد ۰ تومان بستانکار است." + creditor);
    EXPECT_EQ(settleUnitMessage(2500), "این واحد ۲،۵۰۰ تومان بستانکار است." + creditor);
}

TEST_F(AccountActions, SettleAsksThenReportsTheCount)
{
    addBuilding("b1");
    const Unit u1 = addUnit("u1", "1");
    addUnit("u2", "2");
    // The 1000 is shared by two units, so u1 owes 500 of it.
    addInvoice("i1", now, {makeItem("a", "i1", 1000, {"u1", "u2"})});
    addLedger("d1", "u1", LedgerType::debit, 70, now);

    // Cancelled: nothing changes.
    confirmSettleUnit(page.get(), *store, u1, unitBalance(*store, "u1"));
    ASSERT_NE(overlayButton("confirmButton"), nullptr);
    EXPECT_EQ(Overlay::top()->findChild<QLabel *>("dialogTitle")->text(), "تسویه کامل واحد ۱ — ساکن u۱");
    EXPECT_EQ(overlayButton("confirmButton")->text(), "تسویه");
    shell_test::click(overlayButton("cancelButton"));
    // Still 500 for its half of the invoice plus the 70 debit, both unpaid.
    EXPECT_EQ(unitBalance(*store, "u1"), -570);

    confirmSettleUnit(page.get(), *store, u1, unitBalance(*store, "u1"));
    savePicture("settle-unit-dialog");
    shell_test::click(overlayButton("confirmButton"));
    EXPECT_EQ(unitBalance(*store, "u1"), 0);
    ASSERT_NE(snack(), nullptr);
    // Two items were settled: u1's share of the invoice and its debit entry.
    EXPECT_EQ(snack()->message, "تسویه انجام شد؛ ۲ مورد به‌روزرسانی شد.");
    EXPECT_EQ(snack()->background, std::optional<QColor>(kSuccessColor));

    // Clears the first report, so the message read below can only come from the second settlement.
    Messenger::instance()->closeAll();
    confirmSettleUnit(page.get(), *store, u1, 0);
    shell_test::click(overlayButton("confirmButton"));
    ASSERT_NE(snack(), nullptr);
    EXPECT_EQ(snack()->message, "موردی برای تسویه وجود نداشت.");
}

TEST_F(AccountActions, SettleStopsWhenTheScreenHasClosed)
{
    addBuilding("b1");
    const Unit u1 = addUnit("u1", "1");
    addInvoice("i1", now, {makeItem("a", "i1", 1000, {"u1"})});
    confirmSettleUnit(page.get(), *store, u1, -1000);
    // The dialog goes with the screen that asked, and its answer with it.
    page.reset();
    // Destroying the page must take the open dialog with it, with no button clicked.
    EXPECT_EQ(Overlay::openCount(), 0);
    // Gives anything still queued by the dialog its chance to run before the balance is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(unitBalance(*store, "u1"), -1000);
}

TEST_F(AccountActions, ChargeDialogListsUnitsAndIssues)
{
    addBuilding("b1", 500'000);
    // Added ahead of unit 1 on purpose: the dialog is expected to list by unit number, not by
    // order of adding, with the unnumbered one last.
    addUnit("u2", "2");
    Unit big = addUnit("u1", "1");
    big.name =
        "خانواده‌ای با نامی بسیار بلند که در یک سطر جا نمی‌شود و "
        "باید "
        "کوتاه "
        "شود";
    // Counts as two units, so its charge is 2 × 500,000 = 1,000,000.
    big.unitCount = 2;
    saveUnit(big);
    Unit own = addUnit("u3", "");
    // The unit's own charge replaces the building's 500,000 for it.
    own.monthlyCharge = 75'000;
    saveUnit(own);

    QStringList opened;
    Overlay *dialog = issueMonthlyCharge(page.get(), *store, *store->buildingIncludingPending("b1"),
                                         [&](const QString &id) { opened << id; });
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>("dialogTitle")->text(), "شارژ مهر ۱۴۰۳");
    QStringList units;
    for (QLabel *label : dialog->findChildren<QLabel *>("chargeUnit"))
        units << label->text();
    // The label's text must hold the long name whole, even where it has no room to show it.
    EXPECT_EQ(units, (QStringList{"واحد ۱ — " + big.name, "واحد ۲ — ساکن u۲", "ساکن u۳"}));
    QStringList amounts;
    for (QLabel *label : dialog->findChildren<QLabel *>("chargeAmount"))
        amounts << label->text();
    EXPECT_EQ(amounts, (QStringList{"۱،۰۰۰،۰۰۰ تومان", "۵۰۰،۰۰۰ تومان", "۷۵،۰۰۰ تومان"}));
    // 1,000,000 + 500,000 + 75,000.
    EXPECT_EQ(dialog->findChild<QLabel *>("chargeTotal")->text(), "۱،۵۷۵،۰۰۰ تومان");
    EXPECT_EQ(overlayButton("confirmButton")->text(), "صدور فاکتور");
    savePicture("monthly-charge-dialog");

    shell_test::click(overlayButton("cancelButton"));
    EXPECT_TRUE(store->invoices().isEmpty());

    issueMonthlyCharge(page.get(), *store, *store->buildingIncludingPending("b1"),
                       [&](const QString &id) { opened << id; });
    shell_test::click(overlayButton("confirmButton"));
    ASSERT_EQ(store->invoices().size(), 1);
    // The same list served the cancelled dialog, so exactly one id also proves that cancelling
    // opened nothing.
    EXPECT_EQ(opened, QStringList{store->invoices().front().id});
    EXPECT_EQ(invoiceTotal(*store, opened.front()), 1'575'000);
}

TEST_F(AccountActions, ChargeWithoutChargesOnlyHints)
{
    addBuilding("b1");
    addUnit("u1", "1");
    // Neither the building nor the unit has a charge, so there is nothing to issue: null comes
    // back and only a message is shown.
    EXPECT_EQ(issueMonthlyCharge(page.get(), *store, *store->buildingIncludingPending("b1")), nullptr);
    EXPECT_EQ(Overlay::openCount(), 0);
    ASSERT_NE(snack(), nullptr);
    EXPECT_EQ(snack()->message, "ابتدا مبلغ شارژ ماهانه را در ویرایش ساختمان (یا هر واحد) تعیین کنید.");
    EXPECT_EQ(snack()->background, std::nullopt);
}

TEST_F(AccountActions, ChargeFailureShowsItsMessageInRed)
{
    addBuilding("b1", 1000);
    addUnit("u1", "1");
    bool opened = false;
    issueMonthlyCharge(page.get(), *store, *store->buildingIncludingPending("b1"),
                       [&](const QString &) { opened = true; });
    // Set after the dialog is open, so it is the write made on confirming that fails.
    failWritesTo("invoices");
    shell_test::click(overlayButton("confirmButton"));
    dropFailure();
    // The callback runs only for an issued invoice; after a failed write neither the invoice nor
    // the call may be there.
    EXPECT_FALSE(opened);
    EXPECT_TRUE(store->invoices().isEmpty());
    ASSERT_NE(snack(), nullptr);
    EXPECT_TRUE(snack()->message.contains("disk on fire")) << snack()->message.toStdString();
    EXPECT_EQ(snack()->background, std::optional<QColor>(kDangerColor));
}

} // namespace
