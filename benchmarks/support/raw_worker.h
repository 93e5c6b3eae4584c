#pragma once

// A thread of the benchmark's own for the baseline's raw reads, at the scheduling weight of the
// program's database worker that serves the same read: the program's reads stand behind its writes
// on the processor, and on a busy machine a baseline read at full weight on the calling thread would
// measure the scheduler, not the code. The baseline pays one hop to the thread and back, as the
// program's reads do.

#include "platform/thread_priority.h"

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace tarvo::bench {

class RawWorker {
public:
    enum class Weight { likeWrites, likeReads };

    explicit RawWorker(Weight weight)
        : m_thread([this, weight] { loop(weight); })
    {
    }
    ~RawWorker()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    RawWorker(const RawWorker&) = delete;
    RawWorker& operator=(const RawWorker&) = delete;

    // Runs the job on the thread and returns when it is done; an exception it throws is thrown here.
    void call(std::function<void()> job)
    {
        std::unique_lock lock(m_mutex);
        m_job = std::move(job);
        m_failure = nullptr;
        m_wake.notify_all();
        m_done.wait(lock, [this] { return !m_job; });
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

private:
    void loop(Weight weight)
    {
        if (weight == Weight::likeReads)
            platform::yieldToOtherThreads();
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stopping || m_job; });
            if (!m_job)
                return;
            lock.unlock();
            std::exception_ptr failure;
            try {
                m_job();
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            m_failure = failure;
            m_job = nullptr;
            m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::function<void()> m_job;
    std::exception_ptr m_failure;
    bool m_stopping = false;
    std::thread m_thread; // last: it starts once the members it uses exist
};

} // namespace tarvo::bench
