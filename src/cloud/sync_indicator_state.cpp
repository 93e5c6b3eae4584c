/*
 * Records how the event polls went and announces it through changed(). A success or failure
 * notifies each time, the running flag and parked count only when they differ.
 */
#include "cloud/sync_indicator_state.h"
#include "cloud/data_flow_status.h"

#include "platform/clock.h"

namespace tarvo::cloud {

void SyncIndicatorState::markSynced()
{
    m_lastSyncAt = m_clock.now();
    m_error.reset();
    emit changed();
}

void SyncIndicatorState::setSyncError(const QString& text)
{
    // The last good time stays, so the state can be fresh and failed at once.
    const QString trimmed = text.trimmed();
    m_error = trimmed.isEmpty() ? QString::fromUtf8(kSyncErrorTitle) : trimmed;
    emit changed();
}

void SyncIndicatorState::setSyncing(bool syncing)
{
    if (m_syncing == syncing)
        return;
    m_syncing = syncing;
    emit changed();
}

void SyncIndicatorState::setParkedEvents(int count)
{
    if (m_parked == count)
        return;
    m_parked = count;
    emit changed();
}

bool SyncIndicatorState::isSyncFresh() const
{
    // 119,999 ms is still fresh, 120,000 is not.
    return m_lastSyncAt && m_lastSyncAt->msecsTo(m_clock.now()) < kSyncFreshSeconds * 1000;
}

QDateTime DataFlowStatus::now() const
{
    return m_clock ? m_clock->now() : QDateTime::currentDateTime();
}

} // namespace tarvo::cloud
