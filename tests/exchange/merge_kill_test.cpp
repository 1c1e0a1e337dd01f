// A merge whose process is killed half way leaves the database as it was.

#include "exchange_fixture.h"

#include <QTemporaryDir>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ravelto;
using namespace ravelto::exchange;

namespace {

// A document of some twenty thousand rows: enough that the merge's
// transaction spills pages to the database files before it could commit.
QByteArray largeDocument()
{
    QTemporaryDir dir;
    AppDatabase db(dir.path());
    AppStore store(db);
    // One building, 40 units, 100 invoices, 500 items and 500 x 40 = 20000 shares make 20641 rows,
    // so the child's stop at 15000 falls well inside the merge.
    store.write(
        [](StoreWriter &w) {
            w.save(fx::building("b1"));
            for (int u = 0; u < 40; ++u)
                w.save(fx::unit(QStringLiteral("u%1").arg(u), "b1", QString::number(u + 1)));
            for (int i = 0; i < 100; ++i) {
                const QString invoice = QStringLiteral("i%1").arg(i);
                Invoice v = fx::invoice(invoice, "b1", i);
                // Newer than the 1 of the local invoice 'i1' that the test puts in, so the merge
                // has to replace that invoice together with its item.
                v.updatedAt = 10;
                w.save(v);
                for (int k = 0; k < 5; ++k) {
                    const QString item = invoice + QStringLiteral("-it%1").arg(k);
                    w.save(fx::item(item, invoice));
                    for (int u = 0; u < 40; ++u)
                        w.save(fx::share(item + QStringLiteral("-s%1").arg(u), invoice, item,
                                         QStringLiteral("u%1").arg(u)));
                }
            }
        },
        {});
    store.loadAll();
    return exportBackupDocument(store);
}

} // namespace

TEST(MergeKilled, HalfWayLeavesTheDatabaseAsBefore)
{
    const QByteArray doc = largeDocument();
    QTemporaryDir dir;
    QString before;
    {
        // This scope closes the connection before the fork: an SQLite connection must not be
        // carried over into a child process.
        AppDatabase db(dir.path());
        db.exec(
            "INSERT INTO buildings (id, name, updatedAt) VALUES ('b0', 'here', 1);"
            "INSERT INTO invoices (id, buildingId, title, date, updatedAt) VALUES ('i1', 'b1', 'old', 1, 1);"
            "INSERT INTO invoice_items (id, invoiceId) VALUES ('old-item', 'i1')");
        before = fx::dumpDatabase(db);
    }

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child: its own connection, a merge that reports half way and waits there.
        close(pipeFds[0]);
        AppDatabase db(dir.path());
        AppStore store(db);
        store.loadAll();
        setMergeRowHookForTesting([&](qint64 n) {
            if (n == 15000) {
                const char c = 'h';
                (void)!write(pipeFds[1], &c, 1);
                // pause() returns after a handled signal, hence the loop: the transaction has to
                // stay open until the kill.
                for (;;)
                    pause();
            }
        });
        mergeBackupDocument(store, QByteArrayView(doc));
        _exit(3); // never reached when killed
    }
    // With the parent's copy of the write end closed, a child that dies early ends the pipe: poll
    // wakes, read gives 0 and halfWay is false, without the full minute's wait.
    close(pipeFds[1]);
    pollfd pfd{pipeFds[0], POLLIN, 0};
    const int ready = poll(&pfd, 1, 60000);
    char c = 0;
    const bool halfWay = ready == 1 && read(pipeFds[0], &c, 1) == 1;
    // SIGKILL cannot be caught, so no destructor or rollback runs in the child. It comes before
    // the assertions so that a failing one leaves no child behind.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(pipeFds[0]);
    ASSERT_TRUE(halfWay) << "the child never reached the middle of its merge";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    AppDatabase db(dir.path());
    EXPECT_EQ(fx::dumpDatabase(db), before);
    AppStore store(db);
    store.loadAll();
    // The one item left is 'old-item'; a merge that got through would have brought the document's
    // 500.
    EXPECT_EQ(store.invoiceItems().size(), 1);
}
