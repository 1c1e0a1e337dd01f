#pragma once

// The store's first load, on a worker thread, while the thread of the window goes
// on building the window:
//
//   m_load = std::make_unique<StartLoad>(store, this, [this] { loadReady(); });
//   …
//   void loadReady() { m_load->take(); … }     // throws what the load threw
//
// The store's own connection is lent to the worker for the length of the load
// (AppDatabase::lend): the worker's loadAll runs on it exactly as the store's own
// would — the damage it finds and the file's read-only state are marked on that
// connection, and the attachment repair waits for its integrity check — while on
// the store's thread every statement and every write on it is refused, and with
// it every write of the store. The worker fills a store of its own, which take()
// hands over in one step, lists and settings together (AppStore::adoptFirstLoad):
// until then the store is not loaded and holds nothing, so nothing can see it
// half-loaded. The connection comes back when the worker has been joined.

#include <QObject>
#include <QPointer>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <thread>

namespace ravelto {

class AppStore;

class StartLoad {
public:
    // Lends the store's connection and starts the worker. `ready` is then called on
    // the thread of `context` through its event loop once the load has ended,
    // whether it succeeded or not; `context` must outlive this object.
    StartLoad(AppStore &store, QObject *context, std::function<void()> ready);
    // Waits for a worker that still runs (a quit during the load): nothing is
    // taken over, and the connection comes back as it is.
    ~StartLoad();
    StartLoad(const StartLoad &) = delete;
    StartLoad &operator=(const StartLoad &) = delete;

    // The worker is done (ready is on its way).
    bool finished() const { return m_finished->load(); }
    // Waits for the worker, takes the connection back and hands the loaded lists
    // and settings to the store (one changed()); or, when the load failed, leaves
    // the store as it was (not loaded) and rethrows what the load threw. Once.
    void take();
    bool taken() const { return m_taken; }

private:
    void join();

    AppStore &m_store;
    std::unique_ptr<AppStore> m_loaded; // the worker's; made and let go of on this thread
    std::shared_ptr<std::atomic<bool>> m_finished = std::make_shared<std::atomic<bool>>(false);
    std::exception_ptr m_failure; // set by the worker, read after the join
    std::thread m_worker;
    bool m_taken = false;
};

} // namespace ravelto
