// The invoice dialogs worked from the keyboard, as the manager met them: Enter copies
// an invoice to the next month and issues the month's charge, the cost-item sheet
// confirms from a manual amount and asks before Escape drops a typed item, and the
// partial payment's message goes the moment a quick amount makes it valid, whose
// chip submits on Enter.

#include "buildings/account_actions.h"
#include "core/accounting.h"
#include "core/format.h"
#include "invoices/cost_item_sheet.h"
#include "invoices/invoice_actions.h"
#include "invoices/payment_dialogs.h"
#include "kit/components.h"
#include "kit/form_sheet.h"
#include "ui/invoices/invoice_screens_fixture.h"
#include "ui/shell_test_support.h"

#include <QLineEdit>
#include <QPushButton>

using namespace ravelto;
using namespace ravelto::ui;

namespace {

class InvoiceKeys : public InvoiceScreens {
protected:
    void SetUp() override
    {
        InvoiceScreens::SetUp();
        context = new QWidget;
        window->navigator().push(context);
        settle();
    }
    static QString topName()
    {
        Overlay *top = Overlay::top();
        return top ? top->content()->objectName() : QString();
    }
    static void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        settle();
    }
    QWidget *context = nullptr;
};

} // namespace

// Enter in the title of "کپی فاکتور" makes the copy; with nothing typed in the dialog
// of the month's charge, Enter issues it.
TEST_F(InvoiceKeys, EnterCopiesToTheNextMonthAndIssuesTheMonthlyCharge)
{
    const Invoice inv =
        addInvoice("i", jalali(1403, 7, 10), {makeItem("a", 600, SplitMethod::perUnit, allUnits)});
    duplicateInvoiceToNextMonth(context, *store, inv);
    settle();
    ASSERT_EQ(topName(), QStringLiteral("copyInvoiceDialog"));
    EXPECT_EQ(QApplication::focusWidget(), overlayChild<FormField>("copyTitleField")->lineEdit());
    key(Qt::Key_Return);
    EXPECT_EQ(topName(), QString());
    EXPECT_EQ(store->invoicesOfBuilding("b1").size(), 2);

    Building b = *store->building("b1");
    b.monthlyCharge = 500000;
    store->saveBuilding(b, false);
    QString issued;
    issueMonthlyCharge(context, *store, b, [&issued](const QString &id) { issued = id; });
    settle();
    ASSERT_EQ(topName(), QStringLiteral("monthlyChargeDialog"));
    EXPECT_EQ(QApplication::focusWidget(), shell_test::overlayButton("confirmButton"));
    key(Qt::Key_Return);
    EXPECT_EQ(topName(), QString());
    ASSERT_FALSE(issued.isEmpty());
    EXPECT_EQ(invoiceTotal(*store, issued), 5 * 500000 + 500000) << "u2 stands for two apartments";
}

// The sheet where the most is typed: 600,000 and its words, then Escape asks before the
// item goes; Enter moves from the title to the amount and the description and confirms
// there; a manual amount confirms on Enter and on Ctrl+Enter; a chip picked alone is a
// change too.
TEST_F(InvoiceKeys, CostItemSheetConfirmsFromAnyFieldAndAsksBeforeDroppingATypedItem)
{
    QList<InvoiceItem> added;
    const auto open = [&] {
        showCostItemSheet(context, units, "i", {}, std::nullopt,
                          [&added](const InvoiceItem &item) { added.append(item); });
        settle();
        return overlayChild<CostItemSheet>("costItemSheet");
    };
    CostItemSheet *sheet = open();
    ASSERT_NE(sheet, nullptr);
    QTest::keyClicks(sheet->amountField()->lineEdit(), QStringLiteral("600000"));
    settle();
    EXPECT_FALSE(overlayChild<TextLabel>("amountWords")->plainText().isEmpty());
    key(Qt::Key_Escape);
    ASSERT_EQ(topName(), QStringLiteral("discardChangesDialog"));
    key(Qt::Key_Return); // "ادامه ویرایش"
    ASSERT_EQ(topName(), QStringLiteral("costItemSheet"));
    EXPECT_EQ(parseAmount(sheet->amountField()->text()), 600000);
    shell_test::tapOutside(Overlay::top());
    settle();
    ASSERT_EQ(topName(), QStringLiteral("discardChangesDialog"));
    key(Qt::Key_Return);
    EXPECT_TRUE(added.isEmpty());

    // Field by field with Enter, and Enter in the last confirms.
    sheet->titleField()->lineEdit()->setFocus();
    key(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), sheet->amountField()->lineEdit());
    key(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), overlayChild<FormField>("descriptionField")->lineEdit());
    key(Qt::Key_Return);
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0].amount, 600000);
    EXPECT_EQ(topName(), QString());

    // Manual amounts: Enter and Ctrl+Enter in a unit's field confirm.
    for (const Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        SCOPED_TRACE(int(modifiers));
        sheet = open();
        ASSERT_NE(sheet, nullptr);
        QTest::keyClicks(sheet->amountField()->lineEdit(), QStringLiteral("1000"));
        shell_test::click(overlayChild<QWidget>("method:custom"));
        settle();
        auto *weight = overlayChild<QLineEdit>("weight:u1");
        ASSERT_NE(weight, nullptr);
        ASSERT_TRUE(weight->isVisible());
        QTest::keyClicks(weight, QStringLiteral("1000"));
        weight->setFocus();
        key(Qt::Key_Return, modifiers);
        EXPECT_EQ(topName(), QString());
        ASSERT_FALSE(added.isEmpty());
        EXPECT_EQ(added.last().splitMethod, SplitMethod::custom);
        EXPECT_EQ(added.last().customWeights.value("u1"), 1000);
    }

    // A unit left out, nothing typed: Escape asks all the same.
    const qsizetype before = added.size();
    sheet = open();
    shell_test::click(overlayChild<QWidget>("unit:u2"));
    settle();
    EXPECT_TRUE(Overlay::top()->hasUnsavedChanges());
    // Enter on a chip goes to the sheet: the item is confirmed, the chip stays as it was.
    overlayChild<QWidget>("unit:u3")->setFocus();
    key(Qt::Key_Return);
    EXPECT_EQ(topName(), QStringLiteral("costItemSheet")) << "no amount yet: its message shows";
    EXPECT_EQ(sheet->amountField()->error(), QStringLiteral("مبلغ الزامی است"));
    EXPECT_EQ(QApplication::focusWidget(), sheet->amountField()->lineEdit());
    QTest::keyClicks(sheet->amountField()->lineEdit(), QStringLiteral("5"));
    EXPECT_EQ(sheet->amountField()->error(), QString()) << "the message goes as the amount is valid";
    key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(added.size(), before + 1);
    EXPECT_FALSE(added.last().includedUnitIds.contains("u2"));
    EXPECT_TRUE(added.last().includedUnitIds.contains("u3"));
}

// «بیشتر از مانده است», then «کل مانده»: the red message goes at once; Enter with the focus
// on that chip records the payment.
TEST_F(InvoiceKeys, PartialPaymentErrorGoesAsTheAmountIsValidAndTheChipSubmitsOnEnter)
{
    addInvoice("i", jalali(1403, 7, 10), {makeItem("a", 1000, SplitMethod::perUnit, {"u1", "u3"})});
    showPartialPaymentDialog(context, *store, *store->invoice("i"), *store->unit("u1"));
    settle();
    auto *field = overlayChild<FormField>("amountField");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), field->lineEdit());
    QTest::keyClicks(field->lineEdit(), QStringLiteral("900"));
    key(Qt::Key_Return);
    ASSERT_EQ(topName(), QStringLiteral("partialPaymentDialog"));
    EXPECT_EQ(field->error(), QStringLiteral("بیشتر از مانده است"));
    field->lineEdit()->clear();
    EXPECT_EQ(field->error(), QStringLiteral("مبلغ الزامی است")) << "the message follows the amount";
    QTest::keyClicks(field->lineEdit(), QStringLiteral("200"));
    EXPECT_EQ(field->error(), QString());
    field->setText(QStringLiteral("2000")); // pasted
    EXPECT_EQ(field->error(), QString()) << "once valid, it is judged again on submit, not while typed";
    key(Qt::Key_Return);
    EXPECT_EQ(field->error(), QStringLiteral("بیشتر از مانده است"));

    QPushButton *all = nullptr;
    for (QPushButton *chip : Overlay::top()->findChildren<QPushButton *>("quickAmount"))
        if (chip->text() == QStringLiteral("کل مانده"))
            all = chip;
    ASSERT_NE(all, nullptr);
    shell_test::click(all);
    settle();
    EXPECT_EQ(field->error(), QString()) << "valid at once, before any submit";
    EXPECT_EQ(parseAmount(field->text()), 500);
    ASSERT_EQ(QApplication::focusWidget(), all);
    key(Qt::Key_Return);
    EXPECT_EQ(topName(), QString());
    EXPECT_TRUE(isUnitPaid(*store, "i", "u1"));
    EXPECT_EQ(snack(), QStringLiteral("پرداخت کامل شد."));
}
