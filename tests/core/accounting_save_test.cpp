// Saving an invoice: shares renewed, payment records carried, one transaction.
#include "accounting_fixture.h"
#include "core/errors.h"

#include <QSet>

using namespace ravelto;
using namespace ravelto::testing_support;

namespace {

// Checks what saving an invoice leaves in the database and in the store's lists. The two helpers
// read the tables with plain SQL, so a test can hold the file against what the store's own queries
// say.
class InvoiceSave : public AccountingFixture {
protected:
    void SetUp() override
    {
        AccountingFixture::SetUp();
        addBuilding("b1");
        // Stored out of number order on purpose: the split follows unit numbers.
        addUnit("u3", "3");
        // "10" sorts before "2" as text, and the units are added as 3, 10, 2. Number order, text
        // order and insertion order therefore all differ, so a split that used the wrong one would
        // give the leftover to another unit.
        addUnit("u10", "10");
        addUnit("u2", "2");
    }

    QMap<QString, qint64> sharesInFile(const QString &invoiceId)
    {
        QMap<QString, qint64> byUnit;
        // A unit has one row for each item it shares, so amounts are summed; += starts from 0 on
        // the first row. A unit without rows gets no key, so comparing whole maps also proves that
        // no other unit has a share.
        for (const QVariantMap &row :
             rows("SELECT unitId, amount FROM item_shares WHERE invoiceId = ?", {invoiceId}))
            byUnit[row["unitId"].toString()] += row["amount"].toLongLong();
        return byUnit;
    }
    QMap<QString, UnitPayment> paymentsInFile(const QString &invoiceId)
    {
        QMap<QString, UnitPayment> byUnit;
        for (const QVariantMap &row : rows("SELECT * FROM unit_payments WHERE invoiceId = ?", {invoiceId})) {
            const UnitPayment p = UnitPayment::fromMap(row);
            // insert replaces an earlier entry for the same unit, so the size of the map is the
            // number of units that have a record, not the number of rows.
            byUnit.insert(p.unitId, p);
        }
        return byUnit;
    }
};

TEST_F(InvoiceSave, NewInvoiceSplitsInUnitNumberOrder)
{
    // The ids are given in reverse of the number order, so the order of this list cannot explain
    // the result. 100 over three is 33 each with 1 left over.
    const Invoice inv = addInvoice("i1", now, {makeItem("a", "i1", 100, {"u10", "u3", "u2"})});

    // Unit numbers 2, 3, 10: the leftover Toman goes to unit 2.
    EXPECT_EQ(sharesInFile("i1"), (QMap<QString, qint64>{{"u2", 34}, {"u3", 33}, {"u10", 33}}));
    const auto payments = paymentsInFile("i1");
    // An assertion that stops the test, because the loop below would pass without checking
    // anything if the map were empty.
    ASSERT_EQ(payments.size(), 3);
    for (const UnitPayment &p : payments) {
        EXPECT_FALSE(p.paid);
        EXPECT_EQ(p.paidAmount, 0);
        // A new record starts with updatedAt 0, while the invoice itself takes the time of the
        // save.
        EXPECT_EQ(p.updatedAt, 0);
        EXPECT_TRUE(p.history.isEmpty());
    }
    EXPECT_EQ(inv.updatedAt, now);
    EXPECT_EQ(count("SELECT updatedAt FROM invoices WHERE id = 'i1'"), now);

    // Memory and file agree, and so does a fresh load.
    const auto again = reloaded();
    // Both sums come from the file here: a list that was right only in memory would fail on the
    // freshly loaded store.
    EXPECT_EQ(sharesOfInvoice(*again, "i1").size(), 3);
    EXPECT_EQ(paymentsOfInvoice(*again, "i1").size(), 3);
    EXPECT_EQ(unitShare(*store, "i1", "u2"), unitShare(*again, "i1", "u2"));
}

TEST_F(InvoiceSave, ResaveRenewsSharesAndCarriesPayments)
{
    // Item a gives 100 to each of the three units and b gives 50 each to u2 and u3, so u2 and u3
    // owe 150 and u10 owes 100. The 150 paid below is therefore u2's full share.
    addInvoice("i1", now,
               {makeItem("a", "i1", 300, {"u2", "u3", "u10"}), makeItem("b", "i1", 100, {"u2", "u3"})});
    // Collected before the second save, which replaces these shares.
    QSet<QString> oldShareIds;
    for (const ItemShare &s : sharesOfInvoice(*store, "i1"))
        oldShareIds.insert(s.id);

    // u2 paid in full earlier, u3 part-paid with its credit handed over.
    UnitPayment p2 = *paymentOf(*store, "i1", "u2");
    // The records are written field by field with times in the past, so that a save which rebuilt
    // them or stamped them anew would show in the comparisons below.
    p2.paid = true;
    p2.paidAt = now - kDay;
    p2.paidAmount = 150;
    p2.history = {{150, now - kDay}};
    p2.updatedAt = now - kDay;
    putPayment(p2);
    UnitPayment p3 = *paymentOf(*store, "i1", "u3");
    p3.paidAmount = 40;
    p3.history = {{40, now - 2 * kDay}};
    p3.creditSettled = true;
    p3.updatedAt = now - 2 * kDay;
    putPayment(p3);

    // Edit: item b dropped, u10 no longer included, a new unit u4 takes part in item c.
    addUnit("u4", "4");
    // The clock moves on, so the updatedAt of this save can be told from that of the first one.
    now += 1000;
    Invoice inv = invoice("i1");
    // The last argument is false for an invoice that is already stored; the tests that save one
    // for the first time pass true.
    saveInvoice(*store, inv, {makeItem("a", "i1", 600, {"u2", "u3"}), makeItem("c", "i1", 90, {"u3", "u4"})},
                false);

    EXPECT_EQ(count("SELECT COUNT(*) FROM invoice_items WHERE invoiceId = 'i1'"), 2);
    // Item a now gives 300 each to u2 and u3, item c gives 45 each to u3 and u4. So u3 has 300 +
    // 45 = 345 and nothing of the dropped item b remains.
    EXPECT_EQ(sharesInFile("i1"), (QMap<QString, qint64>{{"u2", 300}, {"u3", 345}, {"u4", 45}}));
    for (const QVariantMap &row : rows("SELECT id FROM item_shares WHERE invoiceId = 'i1'"))
        EXPECT_FALSE(oldShareIds.contains(row["id"].toString())) << "every save gives new share ids";

    const auto payments = paymentsInFile("i1");
    // QMap returns its keys sorted, so the list can be compared directly. Stopping here matters
    // because [] on a missing unit would yield a default record instead of failing.
    ASSERT_EQ(payments.keys(), (QStringList{"u2", "u3", "u4"})) << "u10 lost its share and its record";
    EXPECT_EQ(payments["u2"], p2) << "carried unchanged, paid stays paid although the share grew";
    EXPECT_EQ(payments["u3"], p3);
    EXPECT_FALSE(payments["u4"].paid);
    EXPECT_EQ(payments["u4"].updatedAt, 0);

    // The lists say the same as the file.
    const auto again = reloaded();
    // u10 is included although it left the invoice: the store in memory must have forgotten its
    // share and record just as the file has.
    for (const QString unit : {"u2", "u3", "u4", "u10"}) {
        EXPECT_EQ(unitShare(*store, "i1", unit), unitShare(*again, "i1", unit)) << unit.toStdString();
        EXPECT_EQ(paymentOf(*store, "i1", unit), paymentOf(*again, "i1", unit)) << unit.toStdString();
    }
    EXPECT_EQ(itemsOfInvoice(*store, "i1"), itemsOfInvoice(*again, "i1"));
    EXPECT_EQ(invoice("i1").updatedAt, now);
}

TEST_F(InvoiceSave, SmallAmountLeavesUnitsWithoutShareOrRecord)
{
    QStringList ids;
    for (int i = 0; i < 7; ++i) {
        // Numbers 20 to 26 place these units after 2, 3 and 10 in the split.
        addUnit(QStringLiteral("x%1").arg(i), QString::number(20 + i));
        ids << QStringLiteral("x%1").arg(i);
    }
    ids << "u2"
        << "u3"
        << "u10"; // ten units
    // 5 over ten units is 0 each with 5 left, handed out one by one in number order: 2, 3, 10, 20
    // and 21. The other five units get 0, which is stored neither as a share nor as a payment
    // record.
    addInvoice("i1", now, {makeItem("a", "i1", 5, ids)});
    EXPECT_EQ(sharesInFile("i1"),
              (QMap<QString, qint64>{{"u2", 1}, {"u3", 1}, {"u10", 1}, {"x0", 1}, {"x1", 1}}));
    EXPECT_EQ(paymentsInFile("i1").size(), 5);
}

TEST_F(InvoiceSave, UnitPendingDeletionGetsNothing)
{
    store->markPendingDelete("u3");
    // u3 is still named in the item but is left out before dividing, so the 100 is split in two
    // and not in three with one part lost.
    addInvoice("i1", now, {makeItem("a", "i1", 100, {"u2", "u3", "u10"})});
    EXPECT_EQ(sharesInFile("i1"), (QMap<QString, qint64>{{"u2", 50}, {"u10", 50}}));
    EXPECT_FALSE(paymentsInFile("i1").contains("u3"));
}

TEST_F(InvoiceSave, ItemWithoutSharesIsStillStored)
{
    // Two ways to have no shares: an amount of 0, and no included unit. The total is taken from
    // the items, so the 50 that nobody shares still counts.
    addInvoice("i1", now, {makeItem("a", "i1", 0, {"u2"}), makeItem("b", "i1", 50, {})});
    EXPECT_EQ(count("SELECT COUNT(*) FROM invoice_items WHERE invoiceId = 'i1'"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM item_shares"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM unit_payments"), 0);
    EXPECT_EQ(invoiceTotal(*store, "i1"), 50);
}

TEST_F(InvoiceSave, FailureLeavesFileAndListsAsTheyWere)
{
    addInvoice("i1", now, {makeItem("a", "i1", 100, {"u2", "u3"})});
    const auto sharesBefore = sharesOfInvoice(*store, "i1");
    const auto paymentsBefore = paymentsOfInvoice(*store, "i1");
    const auto invoicesBefore = store->invoices();
    // The snapshots are copies taken before the failing call, so they cannot change along with the
    // store.
    const quint64 revision = store->revision();

    // Two items with one id: the second insert fails inside the transaction.
    Invoice inv = invoice("i1");
    // The new title marks the invoice row. If the update outlived the rollback, the count at the
    // end would find it.
    inv.title = "renamed";
    EXPECT_THROW(
        saveInvoice(*store, inv, {makeItem("a", "i1", 10, {"u2"}), makeItem("a", "i1", 20, {"u3"})}, false),
        DatabaseError);

    // The failed save still moves the revision by exactly one, although the lists end up equal to
    // what they were.
    EXPECT_EQ(store->revision(), revision + 1);
    EXPECT_EQ(store->invoices(), invoicesBefore);
    EXPECT_EQ(sharesOfInvoice(*store, "i1"), sharesBefore);
    EXPECT_EQ(paymentsOfInvoice(*store, "i1"), paymentsBefore);
    EXPECT_EQ(sharesInFile("i1"), (QMap<QString, qint64>{{"u2", 50}, {"u3", 50}}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM invoices WHERE title = 'renamed'"), 0);
}

TEST_F(InvoiceSave, ItemOfAnotherInvoiceIsRefused)
{
    addInvoice("other", now, {makeItem("o", "other", 10, {"u2"})});
    Invoice inv = makeInvoice("i1", now);
    // The item carries the id of another invoice than the one being saved. Its own id is unused,
    // so a key clash cannot be the reason for the refusal, and neither i1 nor the item may be
    // stored.
    EXPECT_THROW(saveInvoice(*store, inv, {makeItem("a", "other", 100, {"u2"})}, true), Error);
    EXPECT_EQ(count("SELECT COUNT(*) FROM invoices"), 1);
    EXPECT_EQ(itemsOfInvoice(*store, "other").size(), 1);
}

TEST_F(InvoiceSave, InvoicesStayInInvoiceOrder)
{
    addInvoice("old", now - 10 * kDay, {});
    addInvoice("new", now, {});
    addInvoice("older", now - 20 * kDay, {});
    // Reads the ids anew at each call, so it shows the order after the latest save.
    auto ids = [&] {
        QStringList out;
        for (const Invoice &i : store->invoices())
            out << i.id;
        return out;
    };
    EXPECT_EQ(ids(), (QStringList{"new", "old", "older"}));
    Invoice moved = invoice("older");
    moved.date = now + kDay;
    // A changed date moves the invoice within the list: one day ahead of now puts it before "new".
    saveInvoice(*store, moved, {}, false);
    EXPECT_EQ(ids(), (QStringList{"older", "new", "old"}));

    // Invoices of one day (the date picker gives 00:00) have equal keys: a new
    // one goes first among them, and an edited one keeps its place among them.
    const qint64 day = now - 30 * kDay;
    addInvoice("d1", day, {});
    addInvoice("d2", day, {});
    EXPECT_EQ(ids(), (QStringList{"older", "new", "old", "d2", "d1"}));
    Invoice edited = invoice("older");
    edited.date = day;
    saveInvoice(*store, edited, {}, false);
    // "older" stood ahead of d2 and d1 before the edit, so with an equal date it still comes
    // before them.
    EXPECT_EQ(ids(), (QStringList{"new", "old", "older", "d2", "d1"}));
}

TEST_F(InvoiceSave, DuplicateMovesMonthAndStartsUnpaid)
{
    const qint64 azar = jalaliNoon(1403, 9, 10);
    const qint64 dey = jalaliNoon(1403, 10, 10);
    Invoice src = makeInvoice("src", azar);
    src.title = "هزینه‌های آذر";
    src.note = "یادداشت";
    // A settled source with a paid unit, so that an open and unpaid copy cannot be a mere
    // carry-over.
    src.status = InvoiceStatus::settled;
    saveInvoice(*store, src,
                {makeItem("a", "src", 100, {"u2", "u3"}), makeItem("b", "src", 7, {"u10"}, "u2")}, true);
    toggleUnitPaid(*store, "src", "u2");

    const Invoice copy = duplicateInvoice(*store, "src", dey);
    EXPECT_EQ(copy.title, "هزینه‌های دی");
    EXPECT_EQ(copy.note, "یادداشت");
    EXPECT_EQ(copy.date, dey);
    EXPECT_EQ(copy.status, InvoiceStatus::open);
    EXPECT_TRUE(copy.active);
    EXPECT_EQ(copy.createdAt, now);
    EXPECT_EQ(count("SELECT COUNT(*) FROM invoices WHERE id = ?", {copy.id}), 1);

    const QList<InvoiceItem> items = itemsOfInvoice(*store, copy.id);
    ASSERT_EQ(items.size(), 2);
    // The copied items need ids of their own, since the source keeps its items under the old ones.
    EXPECT_NE(items[0].id, "a");
    EXPECT_EQ(items[0].amount, 100);
    EXPECT_EQ(items[1].payerUnitId, std::optional<QString>("u2"));
    EXPECT_EQ(itemsOfInvoice(*store, "src").size(), 2) << "the source keeps its items";
    for (const UnitPayment &p : paymentsOfInvoice(*store, copy.id))
        EXPECT_FALSE(p.paid) << p.unitId.toStdString();
    // u2 and u3 share item a and u10 shares item b, which makes three records. The count also
    // makes sure that the loop above had something to check.
    EXPECT_EQ(paymentsOfInvoice(*store, copy.id).size(), 3);

    // A title passed in replaces the one derived from the source by changing the month name.
    EXPECT_EQ(duplicateInvoice(*store, "src", dey, QStringLiteral("عنوان تازه")).title, "عنوان تازه");
    EXPECT_THROW(duplicateInvoice(*store, "missing", dey), Error);
}

} // namespace
