// Whole database files: any bytes as ravelto.db are opened, loaded, written to
// once and closed. Whatever the file holds, the open either works or throws, and
// a file opened read-only is left byte for byte as it was.

#include "core/database.h"
#include "core/store.h"
#include "fuzz_support.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

using namespace ravelto;

namespace {

std::unique_ptr<QTemporaryDir> folder;

QByteArray digestOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    // Memory-backed when the machine has it: each run writes a file.
    const QString base = QDir(QStringLiteral("/dev/shm")).exists()
                             ? QStringLiteral("/dev/shm/ravelto-fuzz-XXXXXX")
                             : QDir::tempPath() + "/ravelto-fuzz-XXXXXX";
    folder = std::make_unique<QTemporaryDir>(base);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString dir = folder->path();
    const QString path = dir + QStringLiteral("/ravelto.db");
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            fuzz::fail("cannot write the file");
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    const QByteArray before = digestOf(path);
    std::unique_ptr<AppDatabase> db;
    try {
        db = std::make_unique<AppDatabase>(dir);
    } catch (const OpenError &e) {
        describeOpenFailure(e, path);
        return 0;
    }
    bool readOnly = false;
    try {
        AppStore store(*db);
        store.loadAll();
        db->checkIntegrity();
        readOnly = db->isReadOnly();
        Building b;
        b.id = QStringLiteral("fuzz-building");
        b.name = QStringLiteral("برج");
        store.saveBuilding(b, true);
        fuzz::check(!readOnly, "a write went into a file open read-only");
    } catch (const std::exception &e) {
        describeOpenFailure(e, path, db.get());
        readOnly = db->isReadOnly();
    }
    db.reset();
    if (readOnly)
        fuzz::check(digestOf(path) == before, "a file open read-only was changed");
    return 0;
}
