/*
 * Runs writes against a store that holds two buildings and compares the change stamps read before
 * and after each one, first per building and then per invoice. The cases of a table share one
 * store and run from top to bottom, so a later case builds on what earlier ones left: the invoice
 * j1 that is reordered near the end is the one an earlier case added. The helper that runs a write
 * returns the ids whose stamp differs, joined by a space in a fixed order, and the expected text
 * must list them in that order.
 */
#include "core/accounting_fixture.h"

#include <gtest/gtest.h>

using namespace ravelto;
using testing_support::AccountingFixture;

// Which buildings each kind of write marks as changed.
class StoreStampsTest : public AccountingFixture {
protected:
    void SetUp() override
    {
        AccountingFixture::SetUp();
        addBuilding(QStringLiteral("b1"));
        addBuilding(QStringLiteral("b2"));
        addUnit(QStringLiteral("u1"), QStringLiteral("1"));
        addUnit(QStringLiteral("v1"), QStringLiteral("1"), QStringLiteral("b2"));
        addInvoice(QStringLiteral("i1"), now,
                   {makeItem(QStringLiteral("a"), QStringLiteral("i1"), 90, {"u1"})});
        // The entry hangs on v1, a unit of b2, so the pending cases below expect b2 to move and b1
        // to stay.
        addLedger(QStringLiteral("l2"), QStringLiteral("v1"), LedgerType::debit, 5, now);
    }

    // The buildings whose stamp moved while `write` ran: "b1", "b2", "b1 b2" or "".
    QString touchedBy(const std::function<void()> &write)
    {
        // Both stamps are read before the write because a difference is all that counts, not its
        // size or direction. An exception from the write would skip the comparison, so a failing
        // write has to be caught inside the callback.
        const quint64 b1 = store->buildingStamp(QStringLiteral("b1"));
        const quint64 b2 = store->buildingStamp(QStringLiteral("b2"));
        write();
        QStringList out;
        if (store->buildingStamp(QStringLiteral("b1")) != b1)
            out << QStringLiteral("b1");
        if (store->buildingStamp(QStringLiteral("b2")) != b2)
            out << QStringLiteral("b2");
        return out.join(QLatin1Char(' '));
    }
};

TEST_F(StoreStampsTest, EachWriteMarksTheBuildingsItChanged)
{
    // An empty expected text means neither stamp moved. Two cases mark both buildings without
    // touching records of both: a reorder, though its one id j1 belongs to b2, and a pending id
    // that matches no record.
    struct Case {
        const char *what;
        std::function<void()> write;
        const char *touched;
    } cases[] = {
        {"unit", [&] { addUnit(QStringLiteral("u2"), QStringLiteral("2")); }, "b1"},
        {"payment", [&] { toggleUnitPaid(*store, QStringLiteral("i1"), QStringLiteral("u1")); }, "b1"},
        {"invoice status", [&] { store->setInvoiceStatus(QStringLiteral("i1"), InvoiceStatus::settled); },
         "b1"},
        {"new invoice",
         [&] {
             addInvoice(QStringLiteral("j1"), now,
                        {makeItem(QStringLiteral("a"), QStringLiteral("j1"), 9, {"v1"})},
                        QStringLiteral("b2"));
         },
         "b2"},
        {"history row",
         [&] {
             // The entry is given a unit and no building, so b2 can be found only through v1.
             UnitHistoryEntry h;
             h.id = QStringLiteral("h1");
             h.unitId = QStringLiteral("v1");
             store->addUnitHistoryEntry(h);
         },
         "b2"},
        {"pending ledger entry", [&] { store->markPendingDelete(QStringLiteral("l2")); }, "b2"},
        {"its undo", [&] { store->clearPendingDelete(QStringLiteral("l2")); }, "b2"},
        {"undo of what is not pending", [&] { store->clearPendingDelete(QStringLiteral("l2")); }, ""},
        {"pending id of no record", [&] { store->markPendingDelete(QStringLiteral("zz")); }, "b1 b2"},
        {"bank card",
         [&] {
             BankCard c;
             c.id = QStringLiteral("c1");
             store->saveBankCard(c, true);
         },
         ""},
        {"setting", [&] { store->setSetting(QStringLiteral("ui.overdueDays"), QStringLiteral("7")); }, ""},
        {"invoice deleted", [&] { store->deleteInvoice(QStringLiteral("i1")); }, "b1"},
        {"unit deleted", [&] { store->deleteUnit(QStringLiteral("v1")); }, "b2"},
        {"reorder", [&] { store->reorderInvoices({QStringLiteral("j1")}); }, "b1 b2"},
        {"load", [&] { store->loadAll(); }, "b1 b2"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(touchedBy(c.write), QLatin1String(c.touched)) << c.what;
}

// The throw is swallowed inside the callback, so touchedBy goes on to compare the stamps and must
// find both where they were.
TEST_F(StoreStampsTest, AFailedWriteMarksNothing)
{
    failWritesTo(QStringLiteral("units"));
    EXPECT_EQ(touchedBy([&] { EXPECT_ANY_THROW(addUnit(QStringLiteral("u9"), QStringLiteral("9"))); }),
              QString());
    dropFailure();
}

// Which invoices each kind of write marks as changed: a write to one invoice leaves the
// figures of the building's other invoices as they were; a write to its units may move all.
TEST_F(StoreStampsTest, EachWriteMarksTheInvoicesWhoseFiguresItMayMove)
{
    // i2 shares building b1 and unit u1 with i1, so a payment or status write that spilled over to
    // the neighbouring invoice would show here.
    addInvoice(QStringLiteral("i2"), now, {makeItem(QStringLiteral("a"), QStringLiteral("i2"), 40, {"u1"})});
    addLedger(QStringLiteral("l1"), QStringLiteral("u1"), LedgerType::debit, 5, now);
    const QStringList ids{QStringLiteral("i1"), QStringLiteral("i2")};
    // The invoice is looked up again after the write, so its stamp is asked for with the record as
    // it then is. Both invoices must exist throughout, which is why no case deletes one.
    const auto touchedInvoices = [&](const std::function<void()> &write) {
        QList<quint64> before;
        for (const QString &id : ids)
            before << store->invoiceStamp(invoice(id));
        write();
        QStringList out;
        for (qsizetype k = 0; k < ids.size(); ++k)
            if (store->invoiceStamp(invoice(ids[k])) != before[k])
                out << ids[k];
        return out.join(QLatin1Char(' '));
    };
    struct Case {
        const char *what;
        std::function<void()> write;
        const char *touched;
    } cases[] = {
        {"payment", [&] { toggleUnitPaid(*store, QStringLiteral("i1"), QStringLiteral("u1")); }, "i1"},
        {"invoice status", [&] { store->setInvoiceStatus(QStringLiteral("i2"), InvoiceStatus::settled); },
         "i2"},
        {"items saved again",
         [&] {
             Invoice inv = invoice(QStringLiteral("i1"));
             saveInvoice(*store, inv, {makeItem(QStringLiteral("b"), QStringLiteral("i1"), 70, {"u1"})},
                         false);
         },
         "i1"},
        {"ledger entry of a unit", [&] { store->markPendingDelete(QStringLiteral("l1")); }, ""},
        {"building row",
         [&] {
             // The name changes on a copy, so the stored building changes only through
             // saveBuilding. No figure of an invoice depends on that name, and neither stamp may
             // move.
             Building b = *store->building(QStringLiteral("b1"));
             b.name = QStringLiteral("نام دیگر");
             store->saveBuilding(b, false);
         },
         ""},
        {"unit of another building", [&] { addUnit(QStringLiteral("v2"), QStringLiteral("2"), "b2"); }, ""},
        {"pending invoice", [&] { store->markPendingDelete(QStringLiteral("i2")); }, "i2"},
        {"its undo", [&] { store->clearPendingDelete(QStringLiteral("i2")); }, "i2"},
        {"unit", [&] { addUnit(QStringLiteral("u2"), QStringLiteral("2")); }, "i1 i2"},
        {"pending unit", [&] { store->markPendingDelete(QStringLiteral("u2")); }, "i1 i2"},
        {"unit deleted", [&] { store->deleteUnit(QStringLiteral("u2")); }, "i1 i2"},
        {"load", [&] { store->loadAll(); }, "i1 i2"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(touchedInvoices(c.write), QLatin1String(c.touched)) << c.what;
}
