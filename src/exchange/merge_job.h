#pragma once

// MergeJob: the merge of an incoming document (a backup file, another device's
// document, the cloud's copy) run where the window keeps painting. The merge
// and then a load of every list run on a worker thread, on a connection of
// their own and a store of their own; the store takes the loaded lists over in
// one step on its own thread when they are ready. As mergeBackupDocument: one
// transaction, counts from what the database changed, one changed() at the
// end, and a failure anywhere leaves the database and the store as they were;
// but a merge that changed no row loads nothing and leaves the store's lists
// (and every screen's figures) as they stand, with no changed().
// While it runs, the store refuses every data write with a Persian sentence
// (AppStore::beginWorkerMerge).
//
//   MergeJob *job = MergeJob::start(store, std::move(bytes)); // throws when it cannot start
//   connect(job, &MergeJob::progressed, page, [](int permille) { … });
//   connect(job, &MergeJob::finished, page, [](const MergeResult &r) { … });
//   connect(job, &MergeJob::failed, page, [](const QString &message, bool formatError) { … });
//
// The job belongs to the store (its child), not to the page that started it:
// a page closed meanwhile only stops listening, and the merge completes.

#include "exchange/interchange.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>

namespace ravelto {
class AppStore;
}

namespace ravelto::exchange {

// The bytes of an incoming document and what keeps them alive (a buffer, a
// mapping of a file).
struct IncomingDocument {
    std::shared_ptr<const void> owner;
    QByteArrayView bytes;

    static IncomingDocument of(QByteArray bytes);
    // The part [from, from + size) of the buffer.
    static IncomingDocument of(QByteArray bytes, qsizetype from, qsizetype size);
};

// What a merge looks at while it runs on a worker: the bytes of the rows gone
// through so far (for the progress), and whether it must stop (it then throws
// and nothing is written).
struct MergeWatch {
    std::atomic<qsizetype> *rowBytes = nullptr;
    const std::atomic<bool> *stop = nullptr;
};

// The merge itself on the calling thread, through the store's database: what
// mergeBackupDocument does, without raising revision and without the reload.
// The store may be a worker's (AppStore::makeWorkerStore).
MergeResult mergeIntoDatabase(AppStore &store, QByteArrayView utf8, const MergeWatch *watch);

class MergeJob : public QObject {
    Q_OBJECT
public:
    // Gives the document on the worker thread (reading a file there); may
    // throw FormatError or Error, which the job reports as its failure.
    using Source = std::function<IncomingDocument()>;

    // Raises the store's revision, holds its writes and starts the worker.
    // Throws Error (nothing started, revision raised) when a merge of the store
    // runs already, inside a batch, or on a file open read-only.
    static MergeJob *start(AppStore &store, Source source);
    static MergeJob *start(AppStore &store, QByteArray document);
    // The store's merge that runs now, or null.
    static MergeJob *running(const AppStore &store);

    ~MergeJob() override;

    // How far the whole merge is, from 0 to 1000: the rows take the first 850,
    // the load of the lists the rest.
    int permille() const;
    bool isRunning() const { return m_running; }
    // Once finished: the merge wrote nothing to the database at all, not a row
    // nor a tombstone, so whatever was written from the store before it (a
    // document to send) still stands.
    bool wroteNothing() const;

Q_SIGNALS:
    // About every 50 ms while the number moves.
    void progressed(int permille);
    // After the store took the lists over (its changed() came first).
    void finished(const ravelto::exchange::MergeResult &result);
    // The message to show: a format error's own sentence (formatError), or the
    // failure's text saying that nothing was changed.
    void failed(const QString &message, bool formatError);

private:
    struct Shared;
    MergeJob(AppStore &store, std::shared_ptr<Shared> shared);
    void complete();
    void poll();

    AppStore &m_store;
    std::shared_ptr<Shared> m_shared;
    QTimer m_timer;
    int m_lastPermille = -1;
    bool m_running = true;
};

} // namespace ravelto::exchange
