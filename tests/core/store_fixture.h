/*
 * Gives each store test a database in a temporary folder of its own, with a store on top, a clock
 * the test controls and a count of change notifications. The store is created but not loaded; a
 * test that needs loaded lists calls loadAll itself. Memory and file can be checked apart: the
 * store answers for its lists, while a second store or a direct query answers for the tables. The
 * makers in fx fill in just the fields that tests look at, and ids() turns results into lists that
 * are easy to compare.
 */
#pragma once

#include "core/clock.h"
#include "core/database.h"
#include "core/store.h"
#include "core/store_lists.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Readable QString output in failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

// A store over a fresh data folder, a fixed clock and counted notifications.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here ends SetUp, and GoogleTest then skips the test body, so no test
        // runs without a folder.
        ASSERT_TRUE(dir.isValid());
        // The lambda reads the member on each call, so a test can move time by assigning to clock.
        ravelto::setClockForTesting([this] { return clock; });
        db = std::make_unique<ravelto::AppDatabase>(dir.path());
        store = std::make_unique<ravelto::AppStore>(*db);
        // Connected without a context object, so the connection lasts as long as the store.
        // TearDown destroys the store while the counter still exists.
        QObject::connect(store.get(), &ravelto::AppStore::changed, [this] { ++notifications; });
    }
    void TearDown() override
    {
        // The store works on the database it was given by reference, so it has to go first.
        store.reset();
        db.reset();
        // The clock hook is global and its lambda holds this. Replacing it here keeps later code
        // from calling into a destroyed fixture.
        ravelto::setClockForTesting({});
    }

    // A second store over the same file, loaded: what the database really holds.
    std::unique_ptr<ravelto::AppStore> reloaded()
    {
        // This store isn't connected to the counter, so loading it leaves notifications alone. Its
        // loadAll does replace the process-wide custom categories, as any load does.
        auto other = std::make_unique<ravelto::AppStore>(*db);
        other->loadAll();
        return other;
    }

    // Table and condition are pasted into the SQL as they are, so pass literals only.
    // countRows("buildings", "id = 'b3'") counts the rows of buildings with that id; without a
    // condition it counts the whole table.
    qint64 countRows(const QString &table, const QString &where = QString())
    {
        return db
            ->select(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table +
                     (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where))
            .value(0)
            .value(QStringLiteral("n"))
            .toLongLong();
    }

    // entity of the tombstone with that id, or "" when there is none
    QString tombstone(const QString &id)
    {
        const auto rows = db->select(QStringLiteral("SELECT entity FROM tombstones WHERE id = ?"), {id});
        return rows.isEmpty() ? QString() : rows[0].value(QStringLiteral("entity")).toString();
    }

    // Members are destroyed in reverse order, so being declared first keeps the folder in place
    // until the database and the store are gone.
    QTemporaryDir dir;
    qint64 clock = 1700000000000;
    std::unique_ptr<ravelto::AppDatabase> db;
    std::unique_ptr<ravelto::AppStore> store;
    int notifications = 0;
};

// Small record makers for the store tests.
namespace fx {
using namespace ravelto;

// Writes a small file at the path (an attachment's photo).
inline void touch(const QString &path)
{
    // An existing file is truncated. A failed open ends only this helper, not the calling test.
    // The file is closed, and its content written out, when f goes out of scope.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("img");
}

inline Building building(const QString &id, qint64 createdAt = 0)
{
    Building b;
    b.id = id;
    b.name = id;
    b.createdAt = createdAt;
    return b;
}
inline Unit unit(const QString &id, const QString &buildingId, const QString &number = QString())
{
    Unit u;
    u.id = id;
    u.buildingId = buildingId;
    u.name = id;
    u.unitNumber = number;
    return u;
}
// A load orders invoices by sortOrder when it isn't 0 and by date otherwise, so setting only the
// date is enough for most tests.
inline Invoice invoice(const QString &id, const QString &buildingId, qint64 date = 0, qint64 sortOrder = 0)
{
    Invoice v;
    v.id = id;
    v.buildingId = buildingId;
    v.title = id;
    v.date = date;
    v.sortOrder = sortOrder;
    return v;
}
inline InvoiceItem item(const QString &id, const QString &invoiceId, const QStringList &units = {})
{
    InvoiceItem it;
    it.id = id;
    it.invoiceId = invoiceId;
    it.amount = 1000;
    it.includedUnitIds = units;
    return it;
}
inline ItemShare share(const QString &id, const QString &invoiceId, const QString &itemId,
                       const QString &unitId)
{
    // Filled by position, so this line depends on the order of the fields in ItemShare.
    return ItemShare{id, invoiceId, itemId, unitId, 100};
}
inline UnitPayment payment(const QString &id, const QString &invoiceId, const QString &unitId)
{
    UnitPayment p;
    p.id = id;
    p.invoiceId = invoiceId;
    p.unitId = unitId;
    return p;
}
// Without an invoice id the entry stands alone, not tied to any invoice.
inline LedgerEntry ledger(const QString &id, const QString &buildingId, const QString &unitId,
                          qint64 date = 0, std::optional<QString> invoiceId = std::nullopt)
{
    LedgerEntry e;
    e.id = id;
    e.buildingId = buildingId;
    e.unitId = unitId;
    e.amount = 10;
    e.date = date;
    e.invoiceId = invoiceId;
    return e;
}
inline FundEntry fund(const QString &id, const QString &buildingId, qint64 date = 0)
{
    FundEntry f;
    f.id = id;
    f.buildingId = buildingId;
    f.amount = 5;
    f.date = date;
    return f;
}
inline UnitHistoryEntry history(const QString &id, const QString &unitId, qint64 toDate = 0)
{
    UnitHistoryEntry h;
    h.id = id;
    h.unitId = unitId;
    h.toDate = toDate;
    return h;
}
inline BillIdEntry billId(const QString &id, const QString &buildingId, qint64 createdAt = 0)
{
    BillIdEntry b;
    b.id = id;
    b.buildingId = buildingId;
    b.createdAt = createdAt;
    return b;
}
inline BankCard card(const QString &id, bool isDefault = false, qint64 createdAt = 0)
{
    BankCard c;
    c.id = id;
    c.isDefault = isDefault;
    c.createdAt = createdAt;
    return c;
}
inline ServiceContact contact(const QString &id, const QString &name)
{
    ServiceContact c;
    c.id = id;
    c.name = name;
    return c;
}
inline CustomCategory category(const QString &id, qint64 createdAt = 0)
{
    CustomCategory c;
    c.id = id;
    c.label = id;
    c.createdAt = createdAt;
    return c;
}
inline InvoiceTemplate tmpl(const QString &id, const QString &buildingId, qint64 createdAt = 0)
{
    InvoiceTemplate t;
    t.id = id;
    t.buildingId = buildingId;
    t.createdAt = createdAt;
    return t;
}
inline Attachment attachment(const QString &id, const QString &invoiceId, const QString &path)
{
    Attachment a;
    a.id = id;
    a.invoiceId = invoiceId;
    a.path = path;
    // The two times differ and are fixed, so a test can tell whether a write changed updatedAt.
    a.createdAt = 1;
    a.updatedAt = 2;
    return a;
}

// Keeps the order of the list, so comparing ids checks the order too. The overload below does the
// same for lookups that return pointers into the store.
template <class T> QStringList ids(const QList<T> &list)
{
    QStringList out;
    for (const T &r : list)
        out.append(r.id);
    return out;
}
template <class T> QStringList ids(const QList<const T *> &list)
{
    QStringList out;
    for (const T *r : list)
        out.append(r->id);
    return out;
}
} // namespace fx
