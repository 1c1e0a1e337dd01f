#include "core/start_load.h"

#include "core/database.h"
#include "core/handoff.h"
#include "core/store.h"
#include "core/texts.h"

#include <utility>

namespace ravelto {

StartLoad::StartLoad(AppStore &store, QObject *context, std::function<void()> ready)
    : m_store(store), m_loaded(AppStore::makeWorkerStore(store.database(), std::nullopt))
{
    store.database().lend(texts::kStillLoading);
    // The worker touches the loaded store, m_failure and the flag, nothing else of
    // this object; the join orders what it wrote before what this thread reads.
    m_worker = std::thread([loaded = m_loaded.get(), failure = &m_failure, finished = m_finished, context,
                            ready = std::move(ready)]() mutable {
        try {
            loaded->loadAll();
        } catch (...) {
            *failure = std::current_exception();
        }
        finished->store(true);
        if (ready)
            postTo(context, std::move(ready));
    });
}

StartLoad::~StartLoad()
{
    join();
    if (!m_taken)
        m_store.database().takeBack();
}

void StartLoad::join()
{
    if (m_worker.joinable())
        m_worker.join();
}

void StartLoad::take()
{
    if (m_taken)
        return;
    join();
    m_taken = true;
    m_store.database().takeBack();
    if (m_failure)
        std::rethrow_exception(std::exchange(m_failure, nullptr));
    m_store.adoptFirstLoad(*m_loaded);
    // What the store held before (nothing: it had not loaded).
    m_loaded.reset();
}

} // namespace ravelto
