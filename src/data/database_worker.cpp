/*
 * Runs queued tasks one at a time on a thread the object owns: post adds a task under the mutex
 * and wakes loop, which takes from the front. The mutex guards the queue, the ticket counter and
 * the stop flag.
 */
#include "data/database_worker.h"

namespace tarvo::data {

DatabaseWorker::DatabaseWorker(std::function<void()> onExit)
    : m_onExit(std::move(onExit))
    , m_thread([this] { loop(); })
{
}

DatabaseWorker::~DatabaseWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void DatabaseWorker::post(std::function<void(quint64)> task)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.emplace_back(++m_issued, std::move(task));
    }
    m_wake.notify_one();
}

quint64 DatabaseWorker::issuedTickets() const
{
    std::lock_guard lock(m_mutex);
    return m_issued;
}

void DatabaseWorker::loop()
{
    for (;;) {
        std::pair<quint64, std::function<void(quint64)>> next;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            // The queue is empty here only when stopping, so tasks queued before shutdown still
            // run.
            if (m_queue.empty())
                break;
            next = std::move(m_queue.front());
            m_queue.pop_front();
        }
        next.second(next.first);
    }
    if (m_onExit)
        m_onExit();
}

} // namespace tarvo::data
