#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace tarvo::core {

// The background jobs that run only while a desktop user is signed in (backup timers, business sync
// listener, portal sync timer). The subsystems that own them register each job; the main shell starts
// them when it opens and stops them when it closes. A second start while they run does nothing.
class CloudServicesSwitch {
public:
    struct Job {
        QString name;
        std::function<void()> start;
        std::function<void()> stop;
    };

    void registerJob(Job job) { m_jobs.append(std::move(job)); }
    const QList<Job>& jobs() const { return m_jobs; }

    void startCloudServices();
    void stopCloudServices();
    bool isStarted() const { return m_started; }

private:
    QList<Job> m_jobs;
    bool m_started = false;
};

} // namespace tarvo::core
