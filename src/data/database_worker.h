#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tarvo::data {

// One thread that runs posted tasks in order. Each task gets the ticket it was posted under, so a task
// can tell whether it was queued before some event on the thread.
class DatabaseWorker {
public:
    explicit DatabaseWorker(std::function<void()> onExit = {});
    ~DatabaseWorker(); // runs what is queued, then calls onExit on the thread and joins it

    void post(std::function<void(quint64)> task);
    quint64 issuedTickets() const;

private:
    void loop();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::pair<quint64, std::function<void(quint64)>>> m_queue;
    quint64 m_issued = 0;
    bool m_stopping = false;
    std::function<void()> m_onExit;
    std::thread m_thread;
};

} // namespace tarvo::data
