// Writes the seed inputs of the database and interchange targets, made through
// the store as the application makes them:
//   build-sanitize/fuzz/fuzz_make_seeds fuzz/corpus
// database/: a small current file (WAL and rollback journal), one left at
// version 0, one from a newer build, and two the open takes as damaged (a current
// file without its units table, one whose building's id is not text), each with
// 512-byte pages so that a whole file stays well under the runs' -max_len. interchange/: the backup document
// of a small data set and of an empty store.

#include "core/accounting.h"
#include "core/database.h"
#include "core/schema.h"
#include "core/store.h"
#include "exchange/interchange.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>

using namespace ravelto;

namespace {

void fill(AppStore &store)
{
    Building b;
    b.id = QStringLiteral("b1");
    b.name = QStringLiteral("برج یاس");
    b.address = QStringLiteral("خیابان ۱۲، پلاک ۴");
    b.monthlyCharge = 250000;
    store.saveBuilding(b, true);
    Unit u1;
    u1.id = QStringLiteral("u1");
    u1.buildingId = b.id;
    u1.name = QStringLiteral("علی رضایی");
    u1.phone = QStringLiteral("09121234567");
    u1.unitNumber = QStringLiteral("۱");
    u1.area = 85.5;
    store.saveUnit(u1, true);
    Unit u2 = u1;
    u2.id = QStringLiteral("u2");
    u2.name = QStringLiteral("مریم احمدی");
    u2.unitNumber = QStringLiteral("2،3");
    u2.unitCount = 2;
    u2.residents = 4;
    u2.isOwner = false;
    store.saveUnit(u2, true);

    Invoice inv;
    inv.id = QStringLiteral("i1");
    inv.buildingId = b.id;
    inv.title = QStringLiteral("شارژ مهر ۱۴۰۳");
    inv.date = 1727728200000;
    InvoiceItem water;
    water.id = QStringLiteral("it1");
    water.invoiceId = inv.id;
    water.category = QStringLiteral("water");
    water.title = QStringLiteral("آب");
    water.amount = 900000;
    water.splitMethod = SplitMethod::perResidents;
    water.includedUnitIds = {u1.id, u2.id};
    InvoiceItem repair = water;
    repair.id = QStringLiteral("it2");
    repair.category = QStringLiteral("other");
    repair.title = QStringLiteral("تعمیر در");
    repair.amount = 120000;
    repair.splitMethod = SplitMethod::custom;
    repair.customWeights.insert(u1.id, 1);
    repair.customWeights.insert(u2.id, 3);
    saveInvoice(store, inv, {water, repair}, true);
    toggleUnitPaid(store, inv.id, u1.id);

    LedgerEntry debt;
    debt.id = QStringLiteral("l1");
    debt.buildingId = b.id;
    debt.unitId = u2.id;
    debt.amount = 50000;
    debt.title = QStringLiteral("بدهی قبلی");
    debt.date = 1727728200000;
    store.saveLedgerEntry(debt, true);
    FundEntry deposit;
    deposit.id = QStringLiteral("f1");
    deposit.buildingId = b.id;
    deposit.amount = 3000000;
    deposit.title = QStringLiteral("موجودی صندوق");
    deposit.date = 1727728200000;
    store.saveFundEntry(deposit, true);
}

bool copyOut(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

bool writeOut(const QByteArray &bytes, const QString &to)
{
    QFile f(to);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    out.mkpath(QStringLiteral("database"));
    out.mkpath(QStringLiteral("interchange"));
    QTemporaryDir work;
    const QString dir = work.path();
    const QString file = dir + QStringLiteral("/ravelto.db");
    bool ok = true;
    {
        AppDatabase db(dir);
        AppStore store(db);
        store.loadAll();
        ok = ok && writeOut(exchange::exportBackupDocument(store), out.filePath("interchange/empty.json"));
        fill(store);
        ok = ok && writeOut(exchange::exportBackupDocument(store), out.filePath("interchange/backup.json"));
        // Small pages keep the file small; the page size only changes outside WAL.
        db.exec(QStringLiteral("PRAGMA journal_mode = DELETE; PRAGMA page_size = 512; VACUUM"));
    }
    ok = ok && copyOut(file, out.filePath("database/rollback.db"));
    {
        AppDatabase db(dir); // switches the file back to WAL, as every open does
        db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    ok = ok && copyOut(file, out.filePath("database/wal.db"));
    for (const auto &[version, name] :
         {std::pair{0, "version0.db"}, std::pair{kSchemaVersion + 1, "newer.db"}}) {
        const QString copy = dir + QStringLiteral("/copy/ravelto.db");
        QDir().mkpath(dir + QStringLiteral("/copy"));
        ok = ok && copyOut(out.filePath("database/rollback.db"), copy);
        {
            AppDatabase db(dir + QStringLiteral("/copy"));
            db.exec(QStringLiteral("PRAGMA journal_mode = DELETE; PRAGMA user_version = %1").arg(version));
        }
        ok = ok && copyOut(copy, out.filePath(QStringLiteral("database/") + QLatin1String(name)));
    }
    for (const auto &[sql, name] :
         {std::pair{"DROP TABLE units", "no_units.db"},
          std::pair{"UPDATE buildings SET id = CAST(X'62FF' AS TEXT)", "id_not_text.db"}}) {
        const QString copy = dir + QStringLiteral("/spoilt.db");
        ok = ok && copyOut(out.filePath("database/rollback.db"), copy);
        sqlite3 *raw = nullptr;
        ok = ok && sqlite3_open(QFile::encodeName(copy).constData(), &raw) == SQLITE_OK &&
             sqlite3_exec(raw, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(raw);
        ok = ok && copyOut(copy, out.filePath(QStringLiteral("database/") + QLatin1String(name)));
    }
    if (!ok) {
        std::fprintf(stderr, "could not write the seeds into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
