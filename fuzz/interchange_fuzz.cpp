// The interchange document: any bytes merged into a store over a small data set.
// A refused document changes nothing; an accepted one leaves a store whose own
// document merges back into it without a change.

#include "core/database.h"
#include "core/store.h"
#include "exchange/interchange.h"
#include "fuzz_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

using namespace ravelto;

namespace {

std::unique_ptr<QTemporaryDir> folder;
QString seedFile; // a database with a few rows, copied for every run

void makeSeed(const QString &dir)
{
    AppDatabase db(dir);
    AppStore store(db);
    store.loadAll();
    Building b;
    b.id = QStringLiteral("b1");
    b.name = QStringLiteral("برج یاس");
    store.saveBuilding(b, true);
    Unit u;
    u.id = QStringLiteral("u1");
    u.buildingId = b.id;
    store.saveUnit(u, true);
    db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    const QString base = QDir(QStringLiteral("/dev/shm")).exists()
                             ? QStringLiteral("/dev/shm/ravelto-fuzz-XXXXXX")
                             : QDir::tempPath() + "/ravelto-fuzz-XXXXXX";
    folder = std::make_unique<QTemporaryDir>(base);
    QDir(folder->path()).mkpath(QStringLiteral("seed"));
    makeSeed(folder->path() + QStringLiteral("/seed"));
    seedFile = folder->path() + QStringLiteral("/seed/ravelto.db");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString dir = folder->path() + QStringLiteral("/run");
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/ravelto.db");
    if (!QFile::copy(seedFile, path))
        fuzz::fail("cannot copy the seed database");
    AppDatabase db(dir);
    AppStore store(db);
    store.loadAll();
    const QByteArray before = exchange::exportBackupDocument(store);
    const QByteArrayView document(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        exchange::mergeBackupDocument(store, document);
    } catch (const Error &) {
        store.loadAll();
        fuzz::check(exchange::exportBackupDocument(store).mid(before.indexOf("\"data\"")) ==
                        before.mid(before.indexOf("\"data\"")),
                    "a refused document changed the data");
        return 0;
    }
    // What the store holds now is a document it takes back without a change.
    const QByteArray after = exchange::exportBackupDocument(store);
    const exchange::MergeResult again = exchange::mergeBackupDocument(store, QByteArrayView(after));
    fuzz::check(again.added == 0 && again.updated == 0 && again.deleted == 0 && again.skipped == 0,
                "the store's own document changed it", QString::fromUtf8(after.left(2000)));
    return 0;
}
