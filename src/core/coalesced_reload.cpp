/*
 * Runs a reload as a detached coroutine that loops while requests arrive during its awaits. Owner
 * and coroutine share the state, so it outlives the owner.
 */
#include "core/coalesced_reload.h"

namespace tarvo::core {

namespace {

QCoro::Task<> runCoalesced(std::shared_ptr<CoalescedReloadState> state, bool silent)
{
    state->running = true;
    for (;;) {
        ++state->runs;
        CoalescedReload::Run run = state->run;
        auto running = run(silent);
        co_await running;
        // The owner may have gone during the await, so this comes before any further run.
        if (!state->alive)
            co_return;
        if (!state->queued)
            break;
        silent = state->queuedSilent;
        state->queued = false;
        // True is the neutral start for the AND in request(): a single non-silent request turns
        // the queued run non-silent.
        state->queuedSilent = true;
    }
    state->running = false;
}

} // namespace

CoalescedReload::CoalescedReload(Run run)
    : m_state(std::make_shared<CoalescedReloadState>())
{
    m_state->run = std::move(run);
}

CoalescedReload::~CoalescedReload() { m_state->alive = false; }

void CoalescedReload::request(bool silent)
{
    if (!m_state->alive)
        return;
    if (m_state->running) {
        m_state->queued = true;
        m_state->queuedSilent = m_state->queuedSilent && silent;
        return;
    }
    runCoalesced(m_state, silent);
}

void CoalescedReload::requestFromNotification()
{
    if (m_state->own == 0)
        request(true);
}

} // namespace tarvo::core
