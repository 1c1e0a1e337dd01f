// A device-sync host on 127.0.0.1 over a data folder of its own, for the test
// that holds real HTTP clients (curl, wget, Python's http.client and urllib)
// against it (tests/exchange/sync_clients.py), and for tries by hand:
//
//   ravelto_sync_test_host [--lifetime SECONDS]
//
// prints one line, "<port> <code> <photo id> <photo id without a file>", then
// serves until its standard input closes or the lifetime (120 s) ends. The
// data: a building with an invoice and two photos, the first of them on disk
// ("photo bytes"), the second without a file (one a client may upload).

#include "core/database.h"
#include "core/records.h"
#include "core/store.h"
#include "exchange/sync_host.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

using namespace ravelto;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Device-sync host for tests against real clients"));
    parser.addHelpOption();
    const QCommandLineOption lifetimeOption(QStringLiteral("lifetime"),
                                            QStringLiteral("Seconds until it stops."),
                                            QStringLiteral("seconds"), QStringLiteral("120"));
    parser.addOption(lifetimeOption);
    parser.process(app);

    QTemporaryDir folder;
    AppDatabase db(folder.path());
    AppStore store(db);
    store.loadAll();
    const QString photoId = QStringLiteral("0a0a0a0a-0000-4000-8000-000000000001");
    const QString missingId = QStringLiteral("0a0a0a0a-0000-4000-8000-000000000002");
    const QString photo = QDir(db.attachmentsDir()).filePath(photoId + QStringLiteral(".jpg"));
    {
        QFile f(photo);
        if (!f.open(QIODevice::WriteOnly) || f.write("photo bytes") != 11)
            return 1;
    }
    store.write(
        [&](StoreWriter &w) {
            w.save(Building{"b1", QStringLiteral("برج"), "", "", 0, 1, 1});
            w.save(Invoice{"i1", "b1", QStringLiteral("آب"), 1000, InvoiceStatus::open, true, 0, "", 2, 2});
            w.save(Attachment{photoId, "i1", photo, "", 3, 3});
            w.save(Attachment{missingId, "i1", QStringLiteral("/elsewhere/b.jpg"), "", 4, 4});
        },
        {});
    store.loadAll();

    exchange::SyncHost host(store);
    host.start(QHostAddress(QHostAddress::LocalHost), 0);
    std::printf("%u %s %s %s\n", unsigned(host.port()), qPrintable(host.code()), qPrintable(photoId),
                qPrintable(missingId));
    std::fflush(stdout);

    // Until whoever started it lets go of its input, or the lifetime ends.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    QTimer::singleShot(parser.value(lifetimeOption).toInt() * 1000, &app, &QCoreApplication::quit);
    return app.exec();
}
