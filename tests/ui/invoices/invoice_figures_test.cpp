// The detail page's figures, the partial-payment dialog's figures, copying to
// the next month, templates made from an invoice, and the category editor.
#include "core/format.h"
#include "invoices/category_editor_state.h"
#include "invoices/invoice_copy.h"
#include "invoices/invoice_editor_state.h"
#include "invoices/invoice_figures.h"
#include "kit/theme.h"
#include "ui/invoices/invoice_fixture.h"

using namespace ravelto;
using namespace ravelto::ui;

using Bottom = InvoiceDetailFigures::BottomAction;

// Checks the numbers, labels and state objects behind the invoice screens directly, without
// building a widget. The tests on this fixture arrange invoices of building b1 through the store,
// change them with the payment and status calls, and then read a fresh figures value. A figures
// value is a snapshot, so it has to be fetched again after a change to the store. The fixture's
// clock supplies the payment times, which makes dates predictable. The category editor tests need
// no store and drive their state object alone.
class DetailFigures : public InvoiceTest {
protected:
    // A missing result is recorded as a failure but does not stop the test; the empty default
    // keeps the helper from reading an empty optional.
    InvoiceDetailFigures figures(const QString &id)
    {
        auto f = invoiceDetailFigures(*store, id);
        EXPECT_TRUE(f.has_value());
        return f.value_or(InvoiceDetailFigures{});
    }
};

TEST_F(DetailFigures, OnePaidOneHalfPaid)
{
    // perUnit splits the 600 evenly between u1 and u3, 300 each, so the 150 paid below is exactly
    // half of u3's share.
    addInvoice("i", jalali(1403, 7, 1), {makeItem("a", 600, SplitMethod::perUnit, {"u1", "u3"})});
    toggleUnitPaid(*store, "i", "u1");
    addPartialPayment(*store, "i", "u3", 150);
    const InvoiceDetailFigures f = figures("i");
    EXPECT_EQ(f.units.size(), 2);
    EXPECT_EQ(f.paidLine(), "پرداخت ۱ از ۲ واحد");
    EXPECT_EQ(f.statusColor, status::kPartial);
    EXPECT_EQ(f.statusLabel, "در جریان");
    // Only fully paid shares count here: u1's 300, without u3's 150.
    EXPECT_EQ(f.paidSum, 300);
    EXPECT_EQ(f.openSum, 300); // the installment is not deducted
    // Unlike the two sums, the ratio does count the installment: (300 + 150) / 600 = 0.75.
    EXPECT_DOUBLE_EQ(f.ratio, 0.75);
    EXPECT_EQ(f.bottom, Bottom::waiting);
    EXPECT_TRUE(f.units[0].paid);
    EXPECT_EQ(f.units[0].paidAt, std::optional<qint64>(clock));
    EXPECT_TRUE(f.units[1].partial);
    EXPECT_EQ(f.units[1].paidAmount, 150);
    EXPECT_EQ(f.building->id, "b1");
}

// The colour and label show inactive ahead of any payment state, while the bottom button ignores
// inactivity and follows payment and settlement only.
TEST_F(DetailFigures, StatusAndBottomButton)
{
    addInvoice("i", jalali(1403, 7, 1), {makeItem("a", 600, SplitMethod::perUnit, {"u1", "u3"})});
    struct Step {
        const char *name;
        std::function<void()> act;
        QColor color;
        const char *label;
        Bottom bottom;
    };
    // The steps act on one invoice and build on each other, so their order matters: reopening by
    // an untick only means something once the invoice has been paid and settled.
    const Step steps[] = {
        {"nothing paid", [] {}, status::kDebt, "در جریان", Bottom::waiting},
        {"all paid, open",
         [&] {
             toggleUnitPaid(*store, "i", "u1");
             toggleUnitPaid(*store, "i", "u3");
         },
         status::kAllPaid, "آماده تسویه", Bottom::settle},
        {"settled", [&] { store->setInvoiceStatus("i", InvoiceStatus::settled); }, status::kSettled,
         "تسویه شده", Bottom::reopen},
        {"inactive and settled", [&] { store->setInvoiceActive("i", false); }, status::kInactive, "غیرفعال",
         Bottom::reopen},
        {"a unit unticked reopens it", [&] { toggleUnitPaid(*store, "i", "u3"); }, status::kInactive,
         "غیرفعال", Bottom::waiting},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        // The change has to run before the figures are read, since they are computed from the
        // store at that moment.
        s.act();
        const InvoiceDetailFigures f = figures("i");
        EXPECT_EQ(f.statusColor, s.color);
        EXPECT_EQ(f.statusLabel, s.label);
        EXPECT_EQ(f.bottom, s.bottom);
    }
}

// An item of amount 0 gives no unit a share. With nobody left to pay, the invoice counts as fully
// paid, and the line reads 0 of 0 although five units are included.
TEST_F(DetailFigures, NoSharesReadsReadyToSettle)
{
    addInvoice("i", jalali(1403, 7, 1), {makeItem("a", 0, SplitMethod::perUnit, allUnits)});
    const InvoiceDetailFigures f = figures("i");
    EXPECT_EQ(f.statusColor, status::kAllPaid);
    EXPECT_EQ(f.statusLabel, "آماده تسویه");
    EXPECT_EQ(f.paidLine(), "پرداخت ۰ از ۰ واحد");
    EXPECT_EQ(f.paidSum, 0);
    EXPECT_EQ(f.openSum, 0);
    EXPECT_EQ(f.bottom, Bottom::settle);
}

TEST_F(DetailFigures, CreditorLeftOutOfWhatItPaid)
{
    InvoiceItem repair = makeItem("r", 900, SplitMethod::perUnit, {"u1", "u2"});
    // u5 pays for the repair but is not among the units sharing it, so the whole 900 is its credit
    // and none of it is offset by a share.
    repair.payerUnitId = "u5";
    addInvoice("i", jalali(1403, 7, 1), {repair});
    const InvoiceDetailFigures f = figures("i");
    // An assertion, because the lines below index the first creditor.
    ASSERT_EQ(f.creditors.size(), 1);
    EXPECT_EQ(f.creditors[0].unit.id, "u5");
    EXPECT_EQ(f.creditors[0].credit, 900);
    for (const UnitShareFigures &u : f.units)
        EXPECT_NE(u.unit.id, "u5");
}

TEST_F(DetailFigures, MissingOrPendingInvoiceShowsNothing)
{
    addInvoice("i", jalali(1403, 7, 1), {makeItem("a", 10, SplitMethod::perUnit, allUnits)});
    EXPECT_FALSE(invoiceDetailFigures(*store, "nope"));
    // A pending delete hides the invoice just as if it were missing, yet it stays in the store:
    // clearing the mark brings the figures back.
    store->markPendingDelete("i");
    EXPECT_FALSE(invoiceDetailFigures(*store, "i"));
    EXPECT_FALSE(shownInvoice(*store, "i"));
    store->clearPendingDelete("i");
    EXPECT_TRUE(invoiceDetailFigures(*store, "i"));
}

TEST_F(DetailFigures, QuickPaymentColour)
{
    Invoice inv;
    EXPECT_EQ(quickPaymentColor(inv, 0.0), status::kDebt);
    EXPECT_EQ(quickPaymentColor(inv, 0.5), status::kPartial);
    EXPECT_EQ(quickPaymentColor(inv, 1.0), status::kAllPaid);
    inv.active = false; // no colour of its own for an inactive invoice here
    // A settled status wins over the ratio: even 0.0 gives the settled colour, not the debt one.
    inv.status = InvoiceStatus::settled;
    EXPECT_EQ(quickPaymentColor(inv, 0.0), status::kSettled);
}

// ---- the partial-payment dialog ----

TEST_F(DetailFigures, PartialPaymentQuickAmountsAndChecks)
{
    PartialPaymentFigures f;
    // Half of 1 rounds down to 0 and is not offered, which leaves only the full remainder.
    f.remaining = 1;
    EXPECT_EQ(f.quickAmounts(), (QList<qint64>{1}));
    EXPECT_EQ(f.quickAmountLabel(1), "کل مانده");
    f.remaining = 3;
    // The half is rounded down, 3 / 2 = 1. The same amount 1 was labelled as the whole remainder
    // above, because the label depends on what remains.
    EXPECT_EQ(f.quickAmounts(), (QList<qint64>{1, 3}));
    EXPECT_EQ(f.quickAmountLabel(1), "۱");
    f.remaining = 250'000;
    EXPECT_EQ(f.quickAmountLabel(125'000), "۱۲۵،۰۰۰");

    const struct {
        const char *typed;
        // Empty means the amount is accepted. The limit is the 250,000 set above and is itself
        // allowed; 250,001 is the first amount refused. Zero and a number too long for 64 bits
        // both count as no amount at all, not as too much.
        std::optional<QString> error;
    } checks[] = {
        {"", payment_texts::kAmountMissing},
        {"abc", payment_texts::kAmountMissing},
        {"۰", payment_texts::kAmountMissing},
        {"۲۵۰،۰۰۱", payment_texts::kAboveRemaining},
        {"12345678901234567890", payment_texts::kAmountMissing},
        {"۲۵۰،۰۰۰", std::nullopt},
        {"1", std::nullopt},
    };
    for (const auto &c : checks)
        EXPECT_EQ(f.amountError(QString::fromUtf8(c.typed)), c.error) << c.typed;
    // The message compares the amount with what remains, so only the full 250,000 reads as a
    // complete payment.
    EXPECT_EQ(f.successMessage(1000), "پرداخت ۱،۰۰۰ تومان ثبت شد.");
    EXPECT_EQ(f.successMessage(250'000), "پرداخت کامل شد.");
}

TEST_F(DetailFigures, PartialPaymentHistoryNewestFirstFiveAtMost)
{
    addInvoice("i", jalali(1403, 7, 1), {makeItem("a", 10'000, SplitMethod::perUnit, {"u1"})});
    for (int k = 1; k <= 7; ++k) {
        // Moving the clock gives each payment its own day, which makes the newest-first order
        // visible.
        clock = jalali(1403, 7, k);
        addPartialPayment(*store, "i", "u1", 100 * k);
    }
    const PartialPaymentFigures f = partialPaymentFigures(*store, "i", "u1");
    EXPECT_EQ(f.share, 10'000);
    // 100 + 200 + ... + 700 = 2800, leaving 7200 of the 10,000. All seven payments count and stay
    // in the history; only the displayed lines stop at five.
    EXPECT_EQ(f.paid, 2800);
    EXPECT_EQ(f.remaining, 7200);
    EXPECT_EQ(f.history.size(), 7);
    EXPECT_EQ(f.historyLines(),
              (QStringList{"۱۴۰۳/۰۷/۰۷  —  ۷۰۰ تومان", "۱۴۰۳/۰۷/۰۶  —  ۶۰۰ تومان", "۱۴۰۳/۰۷/۰۵  —  ۵۰۰ تومان",
                           "۱۴۰۳/۰۷/۰۴  —  ۴۰۰ تومان", "۱۴۰۳/۰۷/۰۳  —  ۳۰۰ تومان"}));
    // A unit that paid everything has nothing left to pay.
    toggleUnitPaid(*store, "i", "u1");
    EXPECT_EQ(partialPaymentFigures(*store, "i", "u1").remaining, 0);
}

// ---- copy to the next month ----

TEST_F(DetailFigures, NextMonthDates)
{
    // A day in milliseconds. The rule adds a fixed 30 days, not a calendar month, and never gives
    // a date before now.
    constexpr qint64 kDay = 86'400'000;
    const qint64 now = jalali(1403, 7, 15, 9);
    // 45 days ago: now. 10 days ago: 20 days ahead, the same time of day.
    EXPECT_EQ(nextMonthDate(now - 45 * kDay, now), now);
    // The extra 5 seconds show that the time of day survives when the result lies in the future.
    EXPECT_EQ(nextMonthDate(now - 10 * kDay + 5000, now), now + 20 * kDay + 5000);
    EXPECT_EQ(nextMonthDate(now - 30 * kDay, now), now);
    EXPECT_EQ(nextMonthDate(now, now), now + 30 * kDay);
}

TEST_F(DetailFigures, CopyMovesTheMonthAndStartsUnpaid)
{
    // u2 stands for two apartments, so 900 is split over four: 225, 450 and 225.
    addInvoice("i", jalali(1403, 7, 5), {makeItem("a", 900, SplitMethod::perUnit, {"u1", "u2", "u3"})});
    // Paying the source in full first gives the copy something it must not carry over.
    for (const char *u : {"u1", "u2", "u3"})
        toggleUnitPaid(*store, "i", u);
    const qint64 date = jalali(1403, 8, 4);
    // A month name in the title is replaced by that of the new date, month 8 here; a title without
    // one stays as it is.
    EXPECT_EQ(nextMonthTitle("شارژ مهر ماه", date), "شارژ آبان ماه");
    EXPECT_EQ(nextMonthTitle("شارژ ساختمان", date), "شارژ ساختمان");

    // A typed title is used as given, apart from the spaces around it.
    const Invoice typed = copyInvoiceToDate(*store, "i", date, "  شارژ آبان  ");
    EXPECT_EQ(typed.title, "شارژ آبان");
    EXPECT_EQ(typed.date, date);
    EXPECT_EQ(typed.status, InvoiceStatus::open);
    for (const char *u : {"u1", "u2", "u3"})
        EXPECT_FALSE(isUnitPaid(*store, typed.id, u)) << u;
    EXPECT_EQ(unitShare(*store, typed.id, "u2"), 450); // the double record weighs two
    EXPECT_EQ(itemsOfInvoice(*store, typed.id)[0].includedUnitIds, (QStringList{"u1", "u2", "u3"}));

    // An emptied title is derived from the date finally chosen.
    Invoice titled = *store->invoiceIncludingPending("i");
    titled.title = "هزینه‌های مهر";
    // The new title has to be saved, since the copy below reads its source from the store by id.
    InvoiceEditorState rename(*store, "b1", titled);
    rename.title = titled.title;
    ASSERT_EQ(rename.submit(*store).kind, SubmitOutcome::saved);
    // Spaces alone count as an emptied title, and month 10 supplies the new month name.
    const Invoice derived = copyInvoiceToDate(*store, "i", jalali(1403, 10, 2), "   ");
    EXPECT_EQ(derived.title, "هزینه‌های دی");
    EXPECT_THROW(copyInvoiceToDate(*store, "missing", date, ""), std::exception);
}

TEST_F(DetailFigures, TemplateRoundTrip)
{
    InvoiceItem water = makeItem("w", 500'000, SplitMethod::perResidents, allUnits);
    InvoiceItem repair = makeItem("r", 300'000, SplitMethod::custom, {"u1", "u2"});
    repair.customWeights = {{"u1", 1}, {"u2", 2}};
    // u4 shares in the water item and is the payer of the repair, so the comparison below covers
    // both a share and a credit.
    repair.payerUnitId = "u4";
    addInvoice("i", jalali(1403, 5, 5), {water, repair});
    const InvoiceTemplate tpl = store->saveInvoiceAsTemplate("i", "هزینه‌های مرداد");

    InvoiceEditorState editor(*store, "b1");
    // The date is set before the template is applied, because the month in the title is taken from
    // it.
    editor.date = jalali(1403, 6, 3);
    editor.applyTemplate(*store, tpl);
    EXPECT_EQ(editor.title, "هزینه‌های شهریور");
    const SubmitOutcome out = editor.submit(*store);
    ASSERT_EQ(out.kind, SubmitOutcome::saved);
    for (const Unit &u : units) {
        // Compared with the source invoice instead of fixed numbers, so that split methods, custom
        // weights and payer must all survive the template.
        EXPECT_EQ(unitShare(*store, out.invoice->id, u.id), unitShare(*store, "i", u.id))
            << u.id.toStdString();
        EXPECT_EQ(unitCredit(*store, out.invoice->id, u.id), unitCredit(*store, "i", u.id))
            << u.id.toStdString();
    }
}

// ---- the category editor ----

TEST(CategoryEditor, NewCategoryDefaultsAndNameCheck)
{
    CategoryEditorState state;
    EXPECT_TRUE(state.isNew());
    EXPECT_EQ(state.chosenIconIndex(), 0);
    EXPECT_EQ(state.chosenSwatchIndex(), 0);
    for (const char *blank : {"", "   ", "\t\n"}) {
        state.name = blank;
        EXPECT_EQ(state.nameError(), std::optional<QString>("نام الزامی است"));
        // A blank name blocks building altogether, so no category without a label can result.
        EXPECT_FALSE(state.build(5).has_value());
    }
    state.name = "  باغبانی ";
    // The argument is the creation time of a new category; the label is trimmed on the way.
    const CustomCategory c = *state.build(5);
    EXPECT_EQ(c.label, "باغبانی");
    EXPECT_EQ(c.icon, "receipt");
    EXPECT_EQ(c.color, 0xFFEC4899);
    EXPECT_EQ(c.createdAt, 5);
    EXPECT_TRUE(c.id.startsWith("cat_"));
    // The prefix takes 4 of the 40 characters, leaving 36 for the generated part.
    EXPECT_EQ(c.id.size(), 40);
    EXPECT_TRUE(hasOwnIdShape(c.id));
    EXPECT_EQ(categorySwatches().size(), 12);
}

// An icon or colour that is not on offer selects nothing, shown as index -1, but is kept on saving
// until another is picked.
TEST(CategoryEditor, EditingKeepsIdCreatedAtAndUnknownChoices)
{
    CustomCategory existing;
    existing.id = "cat_x";
    existing.label = "قدیمی";
    existing.icon = "rocket";    // not among the offered keys
    existing.color = 0xFF123456; // not among the swatches
    existing.createdAt = 77;
    existing.updatedAt = 88;
    CategoryEditorState state(existing);
    EXPECT_FALSE(state.isNew());
    EXPECT_EQ(state.chosenIconIndex(), -1);
    EXPECT_EQ(state.chosenSwatchIndex(), -1);
    state.name = "جدید";
    // For an existing category the time passed in does not replace createdAt, which stays 77.
    CustomCategory c = *state.build(999);
    EXPECT_EQ(c.id, "cat_x");
    EXPECT_EQ(c.createdAt, 77);
    EXPECT_EQ(c.icon, "rocket");
    EXPECT_EQ(c.color, 0xFF123456);
    state.iconKey = "wifi";
    state.color = categorySwatches()[3];
    c = *state.build(999);
    EXPECT_EQ(c.icon, "wifi");
    EXPECT_EQ(c.color, 0xFFF97316);
    EXPECT_EQ(state.chosenSwatchIndex(), 3);
}
