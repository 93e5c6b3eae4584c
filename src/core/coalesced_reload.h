#pragma once

#include <QCoroTask>

#include <functional>
#include <memory>

namespace tarvo::core {

struct CoalescedReloadState {
    std::function<QCoro::Task<>(bool silent)> run;
    bool running = false;
    bool queued = false;
    bool queuedSilent = true;
    int runs = 0;
    int own = 0;
    bool alive = true;
};

// A screen's reload that never runs twice at once: a request while one runs queues one more run
// (silent only when every queued request was), and further requests join that one. Requests made
// while the screen's own refresh notifies (inside an OwnRefresh) start nothing. Use it from the UI
// thread; a run still going when its owner goes ends without a next one.
class CoalescedReload {
public:
    using Run = std::function<QCoro::Task<>(bool silent)>;

    explicit CoalescedReload(Run run);
    ~CoalescedReload();
    CoalescedReload(const CoalescedReload&) = delete;
    CoalescedReload& operator=(const CoalescedReload&) = delete;

    void request(bool silent);
    // A request that comes from a notification: dropped while the own refresh runs.
    void requestFromNotification();

    bool isRunning() const { return m_state->running; }
    int runCount() const { return m_state->runs; }

    // Held around the awaits of a refresh whose notifications are the screen's own doing.
    class OwnRefresh {
    public:
        explicit OwnRefresh(CoalescedReload& reload)
            : m_state(reload.m_state)
        {
            ++m_state->own;
        }
        ~OwnRefresh() { --m_state->own; }
        OwnRefresh(const OwnRefresh&) = delete;
        OwnRefresh& operator=(const OwnRefresh&) = delete;

    private:
        std::shared_ptr<CoalescedReloadState> m_state;
    };

private:
    std::shared_ptr<CoalescedReloadState> m_state;
};

} // namespace tarvo::core
