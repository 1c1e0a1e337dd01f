#include "exchange/merge_job.h"

#include "core/database.h"
#include "core/errors.h"
#include "core/handoff.h"
#include "core/store.h"

#include <QCoreApplication>
#include <QPointer>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <thread>

namespace ravelto::exchange {

IncomingDocument IncomingDocument::of(QByteArray bytes)
{
    const qsizetype size = bytes.size();
    return of(std::move(bytes), 0, size);
}

IncomingDocument IncomingDocument::of(QByteArray bytes, qsizetype from, qsizetype size)
{
    auto owner = std::make_shared<const QByteArray>(std::move(bytes));
    IncomingDocument d;
    from = std::clamp<qsizetype>(from, 0, owner->size());
    size = std::clamp<qsizetype>(size, 0, owner->size() - from);
    d.bytes = QByteArrayView(owner->constData() + from, size);
    d.owner = std::move(owner);
    return d;
}

namespace {
constexpr int kRowsPermille = 850;
constexpr int kPollMs = 50;
} // namespace

// What the job and its worker share. The worker hands its outcome over and then
// waits until the store's thread has taken the lists (or the job went), so that
// the lists the store held before are let go of on the worker, not the window's
// thread.
struct MergeJob::Shared {
    enum Phase { reading, merging, loading, done };
    std::atomic<int> phase{reading};
    std::atomic<qsizetype> rowBytes{0};
    std::atomic<qsizetype> documentSize{0};
    std::atomic<bool> stop{false};
    bool wroteNothing = false; // set by the worker before it hands over

    std::thread worker;
    std::mutex mutex;
    std::condition_variable wake;
    bool released = false; // the store's thread is done with the loaded store

    // Set by the worker before it hands over; read on the store's thread after.
    std::unique_ptr<AppStore> loaded;
    MergeResult result;
    bool succeeded = false;
    QString message;
    bool formatError = false;

    void release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            released = true;
        }
        wake.notify_all();
    }
};

MergeJob::MergeJob(AppStore &store, std::shared_ptr<Shared> shared)
    : QObject(&store), m_store(store), m_shared(std::move(shared))
{
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, &MergeJob::poll);
    m_timer.start();
}

MergeJob::~MergeJob()
{
    // The store (or the application) goes while the merge runs: it stops at its
    // next row and writes nothing.
    m_shared->stop = true;
    m_shared->release();
    if (m_shared->worker.joinable())
        m_shared->worker.join();
    if (m_running)
        m_store.endWorkerMerge(nullptr);
}

MergeJob *MergeJob::start(AppStore &store, QByteArray document)
{
    auto bytes = std::make_shared<QByteArray>(std::move(document));
    return start(store, [bytes]() mutable { return IncomingDocument::of(std::move(*bytes)); });
}

MergeJob *MergeJob::running(const AppStore &store)
{
    for (MergeJob *job : store.findChildren<MergeJob *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (job->m_running)
            return job;
    }
    return nullptr;
}

MergeJob *MergeJob::start(AppStore &store, Source source)
{
    store.writeNothing();
    store.beginWorkerMerge();
    std::unique_ptr<AppDatabase> side;
    try {
        side = store.database().openSideConnection();
    } catch (...) {
        store.endWorkerMerge(nullptr);
        throw;
    }
    auto shared = std::make_shared<Shared>();
    auto *job = new MergeJob(store, shared);
    QPointer<MergeJob> target(job);
    QObject *app = QCoreApplication::instance();
    shared->worker = std::thread([shared, source = std::move(source), side = std::move(side),
                                  folder = store.attachmentsPath(), target, app]() mutable {
        std::unique_ptr<AppStore> loaded;
        try {
            IncomingDocument document = source();
            shared->documentSize = document.bytes.size();
            shared->phase = Shared::merging;
            loaded = AppStore::makeWorkerStore(*side, folder);
            const MergeWatch watch{&shared->rowBytes, &shared->stop};
            const sqlite3_int64 changesBefore = sqlite3_total_changes64(side->handle());
            shared->result = mergeIntoDatabase(*loaded, document.bytes, &watch);
            shared->wroteNothing = sqlite3_total_changes64(side->handle()) == changesBefore;
            document = IncomingDocument(); // the bytes go before the lists are read
            const MergeResult &r = shared->result;
            if (r.added + r.updated + r.deleted > 0) {
                shared->phase = Shared::loading;
                loaded->loadAll();
            } else {
                // No row changed (a cloud copy that is what this device sent
                // last): the store's lists stand as they are, and nothing of
                // theirs is loaded again, taken over or marked as changed.
                loaded.reset();
            }
            shared->succeeded = true;
        } catch (const FormatError &e) {
            shared->message = e.message();
            shared->formatError = true;
        } catch (const std::exception &e) {
            shared->message = errorText(e);
        } catch (...) {
            shared->message =
                QStringLiteral("خطای ناشناخته — هیچ داده‌ای تغییر نکرد.");
        }
        shared->loaded = std::move(loaded);
        shared->phase = Shared::done;
        // Handed to the store's thread; the QPointer is only looked at there.
        postTo(app, [target] {
            if (target)
                target->complete();
        });
        std::unique_lock<std::mutex> lock(shared->mutex);
        shared->wake.wait(lock, [&] { return shared->released; });
        lock.unlock();
        // The lists the store held before the merge, the copy of the merge's log
        // into the file (two waits for the disk), and the worker's connection.
        shared->loaded.reset();
        side->checkpointIfDue();
        side.reset();
        postTo(app, [target] {
            if (target && !target->m_running)
                target->deleteLater();
        });
    });
    return job;
}

bool MergeJob::wroteNothing() const
{
    return !m_running && m_shared->succeeded && m_shared->wroteNothing;
}

int MergeJob::permille() const
{
    switch (m_shared->phase.load()) {
    case Shared::reading:
        return 0;
    case Shared::merging: {
        const qsizetype size = std::max<qsizetype>(1, m_shared->documentSize.load());
        return int(std::min<qint64>(kRowsPermille, qint64(m_shared->rowBytes.load()) * kRowsPermille / size));
    }
    case Shared::loading:
        return kRowsPermille;
    default:
        return m_running ? kRowsPermille : 1000;
    }
}

void MergeJob::poll()
{
    const int now = permille();
    if (now != m_lastPermille) {
        m_lastPermille = now;
        Q_EMIT progressed(now);
    }
}

void MergeJob::complete()
{
    m_timer.stop();
    m_running = false;
    Shared &s = *m_shared;
    if (s.succeeded) {
        // The loaded lists in, the ones held so far out to the worker.
        m_store.endWorkerMerge(s.loaded.get());
        s.release();
        m_lastPermille = 1000;
        Q_EMIT progressed(1000);
        Q_EMIT finished(s.result);
    } else {
        m_store.endWorkerMerge(nullptr);
        s.release();
        Q_EMIT failed(s.message, s.formatError);
    }
    // The job goes once the worker has let go of the old lists (it says so).
}

} // namespace ravelto::exchange
