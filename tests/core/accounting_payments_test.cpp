// The payment writes: full toggle, installments, reopening, settling a unit's account.
#include "accounting_fixture.h"
#include "core/errors.h"

using namespace ravelto;
using namespace ravelto::testing_support;

namespace {

// One open invoice, dated five days back, on which u1 owes 1,000 and u2 owes 2,000.
class Payments : public AccountingFixture {
protected:
    void SetUp() override
    {
        AccountingFixture::SetUp();
        addBuilding("b1");
        addUnit("u1", "1");
        addUnit("u2", "2");
        InvoiceItem item = makeItem("a", "i1", 3000, {"u1", "u2"});
        item.splitMethod = SplitMethod::custom;
        item.customWeights = {{"u1", 1000}, {"u2", 2000}}; // shares 1,000 and 2,000
        addInvoice("i1", now - 5 * kDay, {item});
    }

    // Reads the record from the database and compares it with the store's copy, so each use also
    // checks that the two agree. Exactly one row per invoice and unit is expected.
    UnitPayment stored(const QString &unitId)
    {
        // `this->` is needed because the local variable `rows` hides the member function in its
        // own initializer.
        const auto rows =
            this->rows("SELECT * FROM unit_payments WHERE invoiceId = 'i1' AND unitId = ?", {unitId});
        EXPECT_EQ(rows.size(), 1);
        const UnitPayment fromFile = UnitPayment::fromMap(rows.front());
        EXPECT_EQ(fromFile, *paymentOf(*store, "i1", unitId)) << "file and list differ";
        return fromFile;
    }
    QList<PaymentInstallment> history(const QString &unitId) { return stored(unitId).history; }
};

TEST_F(Payments, InstallmentsThenFullToggleThenUntoggle)
{
    // Kept as a copy because `now` moves on, and the history must still show the time of the first
    // installment.
    const qint64 t0 = now;
    addPartialPayment(*store, "i1", "u1", 150);
    now += 1000;
    addPartialPayment(*store, "i1", "u1", 250);
    UnitPayment p = stored("u1");
    EXPECT_EQ(p.paidAmount, 400);
    EXPECT_FALSE(p.paid);
    EXPECT_EQ(p.paidAt, std::nullopt);
    EXPECT_EQ(p.history, (QList<PaymentInstallment>{{150, t0}, {250, t0 + 1000}}));
    EXPECT_TRUE(isPartiallyPaid(*store, "i1", "u1"));
    // 1,000 owed less 400 paid leaves a debt of 600.
    EXPECT_EQ(unitBalance(*store, "u1"), -600);

    now += 1000;
    // Marking as paid adds the missing rest as one more installment: 1,000 − 400 = 600. The
    // earlier installments stay in the history.
    toggleUnitPaid(*store, "i1", "u1");
    p = stored("u1");
    EXPECT_TRUE(p.paid);
    EXPECT_EQ(p.paidAt, now);
    EXPECT_EQ(p.paidAmount, 1000);
    EXPECT_EQ(p.history, (QList<PaymentInstallment>{{150, t0}, {250, t0 + 1000}, {600, now}}));
    EXPECT_EQ(p.updatedAt, now);
    EXPECT_EQ(unitBalance(*store, "u1"), 0);

    now += 1000;
    toggleUnitPaid(*store, "i1", "u1");
    p = stored("u1");
    EXPECT_FALSE(p.paid);
    EXPECT_EQ(p.paidAt, std::nullopt);
    EXPECT_EQ(p.paidAmount, 0);
    EXPECT_TRUE(p.history.isEmpty()) << "unmarking drops every installment";
    EXPECT_EQ(unitBalance(*store, "u1"), -1000);
}

TEST_F(Payments, InstallmentBeyondTheRestStopsAtTheShare)
{
    addPartialPayment(*store, "i1", "u1", 400);
    // 400 + 700 is 1,100, so paidAmount stops at the share of 1,000. The history can therefore add
    // up to more than paidAmount.
    addPartialPayment(*store, "i1", "u1", 700);
    UnitPayment p = stored("u1");
    EXPECT_TRUE(p.paid);
    EXPECT_EQ(p.paidAt, now);
    EXPECT_EQ(p.paidAmount, 1000);
    EXPECT_EQ(p.history.back().amount, 700) << "the installment keeps its full amount";

    // On a share already paid the amount stays at the share and paidAt moves.
    now += 5000;
    addPartialPayment(*store, "i1", "u1", 10);
    p = stored("u1");
    EXPECT_EQ(p.paidAmount, 1000);
    EXPECT_EQ(p.paidAt, now);
    EXPECT_EQ(p.history.size(), 3);

    // An amount near the 64-bit limit does not wrap around.
    addPartialPayment(*store, "i1", "u2", std::numeric_limits<qint64>::max());
    EXPECT_EQ(stored("u2").paidAmount, 2000);
    EXPECT_TRUE(stored("u2").paid);
}

TEST_F(Payments, RefusedAmountChangesNothing)
{
    // Zero and negative amounts are turned away without a changed() signal, yet each call still
    // raises the revision by one, hence the + 2 at the end.
    const int seen = notifications;
    const quint64 revision = store->revision();
    const UnitPayment before = stored("u1");
    addPartialPayment(*store, "i1", "u1", 0);
    addPartialPayment(*store, "i1", "u1", -50);
    EXPECT_EQ(stored("u1"), before);
    EXPECT_EQ(notifications, seen);
    EXPECT_EQ(store->revision(), revision + 2);
}

TEST_F(Payments, WritesOnAUnitWithoutRecordCreateOne)
{
    // The unit is added after the invoice was saved, so it has neither a share nor a payment
    // record there.
    addUnit("u3", "3");
    toggleUnitPaid(*store, "i1", "u3"); // no share: paid with 0
    UnitPayment p = stored("u3");
    EXPECT_TRUE(p.paid);
    EXPECT_EQ(p.paidAmount, 0);
    // The installment is recorded even though its amount is 0.
    EXPECT_EQ(p.history, (QList<PaymentInstallment>{{0, now}}));

    addUnit("u4", "4");
    addPartialPayment(*store, "i1", "u4", 5);
    EXPECT_EQ(stored("u4").history.size(), 1);
    // u1 and u2 from the saved invoice, plus the records just created for u3 and u4.
    EXPECT_EQ(paymentsOfInvoice(*store, "i1").size(), 4);
}

// After a toggle, a settled invoice stays settled only if all its units are paid. The toggle never
// settles an open invoice, even when the last unit is marked.
TEST_F(Payments, UnmarkReopensSettledInvoice)
{
    struct Case {
        const char *name;
        bool settledBefore;
        QStringList paidBefore; // units marked paid before the toggle
        QString toggled;
        InvoiceStatus after;
    };
    const Case cases[] = {
        {"unmark on settled reopens", true, {"u1", "u2"}, "u1", InvoiceStatus::open},
        {"unmark on open stays open", false, {"u1", "u2"}, "u1", InvoiceStatus::open},
        {"marking the last unit never settles", false, {"u2"}, "u1", InvoiceStatus::open},
        {"mark on settled with all paid stays settled", true, {"u2"}, "u1", InvoiceStatus::settled},
        {"mark on settled with others unpaid reopens", true, {}, "u1", InvoiceStatus::open},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both units are set again for each case, so the paid marks left by the previous case do
        // not carry over.
        for (const QString unit : {"u1", "u2"})
            setPaidAmount("i1", unit, 0, c.paidBefore.contains(unit));
        store->setInvoiceStatus("i1", c.settledBefore ? InvoiceStatus::settled : InvoiceStatus::open);
        // The clock moves after the setup, so an updatedAt equal to `now` can only come from the
        // toggle.
        now += 1000;
        toggleUnitPaid(*store, "i1", c.toggled);
        EXPECT_EQ(invoice("i1").status, c.after);
        const auto rows = this->rows("SELECT status, updatedAt FROM invoices WHERE id = 'i1'");
        EXPECT_EQ(rows[0]["status"].toString(), enumName(c.after));
        // The time is checked only where the toggle had to rewrite the invoice. In the other cases
        // its status does not change.
        if (c.settledBefore && c.after == InvoiceStatus::open) {
            EXPECT_EQ(rows[0]["updatedAt"].toLongLong(), now);
        }
    }
}

TEST_F(Payments, FailedWriteLeavesRecordAndInvoice)
{
    // The invoice must be settled and u1 paid, so that the toggle unmarks u1 and then has to
    // reopen the invoice. Otherwise the invoices table would not be written and its trigger would
    // not fire.
    store->setInvoiceStatus("i1", InvoiceStatus::settled);
    setPaidAmount("i1", "u1", 0, true);
    const UnitPayment before = stored("u1");
    failWritesTo("invoices");
    // Taken after the setup writes, so only the signals of the calls under test count from here.
    const int seen = notifications;
    // The payment row is written first, then the reopened invoice fails: both roll back.
    EXPECT_THROW(toggleUnitPaid(*store, "i1", "u1"), DatabaseError);
    dropFailure();
    EXPECT_EQ(stored("u1"), before);
    EXPECT_EQ(invoice("i1").status, InvoiceStatus::settled);
    EXPECT_EQ(notifications, seen);

    // An installment that cannot be written is not counted anywhere.
    addPartialPayment(*store, "i1", "u2", 300);
    const UnitPayment part = stored("u2");
    failWritesTo("unit_payments");
    EXPECT_THROW(addPartialPayment(*store, "i1", "u2", 500), DatabaseError);
    dropFailure();
    EXPECT_EQ(stored("u2"), part);
    EXPECT_EQ(unitPaidAmount(*store, "i1", "u2"), 300);
    // The one extra signal belongs to the 300 that was saved. Neither failed call sent any.
    EXPECT_EQ(notifications, seen + 1);
}

// u1 has one open item of each kind: a share, a credit, a ledger debit and a ledger credit.
// Together they give −500 + 900 − 70 + 20 = 350 in its favour.
class Settlement : public AccountingFixture {
protected:
    void SetUp() override
    {
        AccountingFixture::SetUp();
        addBuilding("b1");
        addUnit("u1", "1");
        addUnit("u2", "2");
        // i1: u1 owes 500. i2: u1 paid a 900 item for u2 alone (credit 900).
        addInvoice("i1", now - 3 * kDay, {makeItem("a", "i1", 1000, {"u1", "u2"})});
        addInvoice("i2", now - 2 * kDay, {makeItem("a", "i2", 900, {"u2"}, "u1")});
        addLedger("d1", "u1", LedgerType::debit, 70, now - kDay);
        addLedger("c1", "u1", LedgerType::credit, 20, now - kDay);
    }
};

TEST_F(Settlement, SettlesSharesCreditsAndLedgerOnce)
{
    ASSERT_EQ(unitBalance(*store, "u1"), -500 + 900 - 70 + 20);
    setPaidAmount("i1", "u1", 120);
    const int seen = notifications;

    // The result counts the settled items: the share of i1, the credit of i2, d1 and c1. All four
    // go out in one write with a single signal.
    EXPECT_EQ(settleUnitAccount(*store, "u1"), 4);
    EXPECT_EQ(notifications, seen + 1);
    UnitPayment p1 = *paymentOf(*store, "i1", "u1");
    EXPECT_TRUE(p1.paid);
    EXPECT_EQ(p1.paidAmount, 500);
    // Only the rest of the share is added as an installment: 500 − 120 = 380.
    EXPECT_EQ(p1.history.back(), (PaymentInstallment{380, now}));
    // u1 has no share of i2: it gets a new record holding only the handed-over credit.
    UnitPayment p2 = *paymentOf(*store, "i2", "u1");
    EXPECT_TRUE(p2.creditSettled);
    EXPECT_FALSE(p2.paid);
    EXPECT_EQ(count("SELECT COUNT(*) FROM unit_payments WHERE invoiceId = 'i2' AND unitId = 'u1' AND "
                    "creditSettled = 1"),
              1);
    // Both ledger rows are stamped with the time of the settlement.
    EXPECT_EQ(count("SELECT COUNT(*) FROM ledger WHERE settled = 1 AND updatedAt = ?", {now}), 2);
    EXPECT_EQ(unitBalance(*store, "u1"), 0);
    EXPECT_EQ(invoice("i1").status, InvoiceStatus::open) << "statuses are not touched";

    // A second run finds nothing open and returns 0. It sends no signal, though the revision still
    // rises by one.
    const quint64 revision = store->revision();
    EXPECT_EQ(settleUnitAccount(*store, "u1"), 0);
    EXPECT_EQ(notifications, seen + 1) << "nothing to do, no notification";
    EXPECT_EQ(store->revision(), revision + 1);
    // An unknown unit is treated as having nothing to settle and raises no error.
    EXPECT_EQ(settleUnitAccount(*store, "missing"), 0);
}

// Three of the four items are taken out first: i1 is inactive, i2 is already settled and d1 is
// pending deletion. That leaves c1 alone.
TEST_F(Settlement, SkipsInactiveInvoicesAndCreditsOfSettledOnes)
{
    store->setInvoiceActive("i1", false);
    store->setInvoiceStatus("i2", InvoiceStatus::settled);
    store->markPendingDelete("d1");
    EXPECT_EQ(settleUnitAccount(*store, "u1"), 1); // only c1
    EXPECT_FALSE(isUnitPaid(*store, "i1", "u1"));
    // The skipped credit must not leave an empty payment record behind.
    EXPECT_FALSE(paymentOf(*store, "i2", "u1").has_value());
    EXPECT_FALSE(store->ledgerEntryIncludingPending("d1")->settled);
}

TEST_F(Settlement, FailureSettlesNothing)
{
    // The failure is placed on the ledger table, while the settlement also writes payment records.
    // Those must be undone with it, both in the store's lists and in the file.
    failWritesTo("ledger");
    EXPECT_THROW(settleUnitAccount(*store, "u1"), DatabaseError);
    dropFailure();
    EXPECT_FALSE(isUnitPaid(*store, "i1", "u1"));
    EXPECT_FALSE(paymentOf(*store, "i2", "u1").has_value());
    EXPECT_EQ(count("SELECT COUNT(*) FROM unit_payments WHERE paid = 1 OR creditSettled = 1"), 0);
    // The balance is the same 350 as before the attempt, so no part of the settlement was counted.
    EXPECT_EQ(unitBalance(*store, "u1"), -500 + 900 - 70 + 20);
}

} // namespace
