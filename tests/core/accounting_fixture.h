/*
 * Gives accounting tests a real database in a temporary folder, a store loaded from it, and a
 * clock that a test moves by assigning `now`. SetUp builds the database before the store that
 * works on it, and TearDown takes them down in reverse. The record helpers write through the
 * store, while rows() and count() query the database directly, so a test can compare the lists in
 * memory with the file. Triggers put on a table make its writes fail, which lets a test check that
 * nothing is left half written.
 */
#pragma once

// A small building in a temporary data folder, written through the real store,
// for the accounting tests.

#include "core/accounting.h"
#include "core/clock.h"
#include "core/database.h"
#include "core/jalali.h"
#include "core/store.h"
#include "core/store_lists.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace ravelto::testing_support {

// Noon of a Jalali day in Tehran.
inline qint64 jalaliNoon(int year, int month, int day)
{
    // Twelve elapsed hours are counted from the start of the day, so moving the result by a few
    // hours either way stays on the same date.
    return fromJalali(year, month, day).startOfDay().toMSecsSinceEpoch() + 12 * 3'600'000LL;
}

constexpr qint64 kDay = 86'400'000;

// A derived SetUp must call AccountingFixture::SetUp() before using a helper, because the helpers
// dereference `store`.
class AccountingFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        now = jalaliNoon(1403, 7, 15);
        // The lambda reads `now` at each call, so `now += 1000` in a test takes effect at once.
        setClockForTesting([this] { return now; });
        db = std::make_unique<AppDatabase>(dir.path());
        store = std::make_unique<AppStore>(*db);
        store->loadAll();
        // Connected after loadAll(), so signals from the load itself are not counted.
        QObject::connect(store.get(), &AppStore::changed, [this] { ++notifications; });
    }
    void TearDown() override
    {
        // The store was built on `*db`, so it has to go first. The clock is reset because its
        // lambda points at this fixture.
        store.reset();
        db.reset();
        setClockForTesting({});
    }

    Building addBuilding(const QString &id, qint64 monthlyCharge = 0)
    {
        Building b;
        b.id = id;
        b.name = QStringLiteral("ساختمان ") + id;
        b.monthlyCharge = monthlyCharge;
        return store->saveBuilding(b, true);
    }

    Unit addUnit(const QString &id, const QString &unitNumber,
                 const QString &buildingId = QStringLiteral("b1"))
    {
        Unit u;
        u.id = id;
        u.buildingId = buildingId;
        u.name = QStringLiteral("ساکن ") + id;
        u.unitNumber = unitNumber;
        return store->saveUnit(u, true);
    }
    // The record is saved as new only when the id is not found, and a unit pending deletion counts
    // as found.
    Unit saveUnit(const Unit &unit) { return store->saveUnit(unit, !store->unitIncludingPending(unit.id)); }

    // Fields not set here keep their defaults. Id "a" on invoice "i1" becomes "i1:a".
    static InvoiceItem makeItem(const QString &id, const QString &invoiceId, qint64 amount,
                                const QStringList &units, std::optional<QString> payer = std::nullopt)
    {
        InvoiceItem item;
        item.id = invoiceId + QLatin1Char(':') + id; // item ids are unique across invoices
        item.invoiceId = invoiceId;
        item.title = QStringLiteral("هزینه ") + id;
        item.amount = amount;
        item.includedUnitIds = units;
        item.payerUnitId = std::move(payer);
        return item;
    }

    Invoice makeInvoice(const QString &id, qint64 date, const QString &buildingId = QStringLiteral("b1"))
    {
        Invoice inv;
        inv.id = id;
        inv.buildingId = buildingId;
        inv.title = QStringLiteral("فاکتور ") + id;
        inv.date = date;
        inv.createdAt = now;
        return inv;
    }

    // A new invoice with its items, saved through saveInvoice.
    Invoice addInvoice(const QString &id, qint64 date, const QList<InvoiceItem> &items,
                       const QString &buildingId = QStringLiteral("b1"))
    {
        Invoice inv = makeInvoice(id, date, buildingId);
        saveInvoice(*store, inv, items, true);
        return inv;
    }

    const Invoice &invoice(const QString &id) const
    {
        const Invoice *inv = store->invoiceIncludingPending(id);
        EXPECT_NE(inv, nullptr) << id.toStdString();
        return *inv;
    }

    // Writes a payment record as it is (no rules applied).
    void putPayment(const UnitPayment &payment)
    {
        // The first function writes the row and the second brings the list in memory in line with
        // it. replace() returning false means the list has no such record yet, so it is appended.
        store->write([&](StoreWriter &w) { w.save(payment); },
                     [&](StoreLists &lists) {
                         if (!lists.unitPayments.replace(payment))
                             lists.unitPayments.append(payment);
                     });
    }
    // The payment record must already exist. History, paidAt and the invoice's status stay as they
    // were, so a test can set up states that the payment functions would not produce.
    void setPaidAmount(const QString &invoiceId, const QString &unitId, qint64 paidAmount, bool paid = false)
    {
        UnitPayment p = *paymentOf(*store, invoiceId, unitId);
        p.paidAmount = paidAmount;
        p.paid = paid;
        putPayment(p);
    }

    LedgerEntry addLedger(const QString &id, const QString &unitId, LedgerType type, qint64 amount,
                          qint64 date, bool settled = false)
    {
        LedgerEntry e;
        e.id = id;
        // The building is taken from the unit, so the unit must be saved before its ledger
        // entries.
        e.buildingId = store->unitIncludingPending(unitId)->buildingId;
        e.unitId = unitId;
        e.type = type;
        e.amount = amount;
        e.date = date;
        e.settled = settled;
        return store->saveLedgerEntry(e, true);
    }

    // The rows of a query against the file, as a second reader sees them.
    QList<QVariantMap> rows(const QString &sql, const QVariantList &params = {})
    {
        return db->select(sql, params);
    }
    qint64 count(const QString &sql, const QVariantList &params = {})
    {
        // The query must return at least one row, which COUNT(*) does even when nothing matches.
        return rows(sql, params).front().first().toLongLong();
    }

    // A fresh store loaded from the same file.
    std::unique_ptr<AppStore> reloaded()
    {
        auto other = std::make_unique<AppStore>(*db);
        other->loadAll();
        return other;
    }

    // Makes every insert into (or update of) `table` fail until dropFailure().
    void failWritesTo(const QString &table)
    {
        // The trigger names are fixed, so only one table can be failing at a time. Reads and
        // deletes still work while the triggers exist.
        db->exec(QStringLiteral("CREATE TRIGGER fail_insert BEFORE INSERT ON %1 BEGIN SELECT RAISE(ABORT, "
                                "'disk on fire'); END; CREATE TRIGGER fail_update BEFORE UPDATE ON %1 BEGIN "
                                "SELECT RAISE(ABORT, 'disk on fire'); END;")
                     .arg(table));
    }
    void dropFailure() { db->exec(QStringLiteral("DROP TRIGGER fail_insert; DROP TRIGGER fail_update;")); }

    // Declared before `db` and `store`, so it is destroyed after them and the folder outlives its
    // users.
    QTemporaryDir dir;
    qint64 now = 0;
    int notifications = 0; // changed() signals since the load
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<AppStore> store;
};

} // namespace ravelto::testing_support
