#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

namespace tarvo::platform {
class Clock;
}

namespace tarvo::cloud {

inline constexpr const char* kSyncErrorTitle = "Senkron hatası";
inline constexpr qint64 kSyncFreshSeconds = 120;

// What the event polls report: running, the end of the last good poll, the last failure and how
// many events were set aside because they kept failing.
class SyncIndicatorState : public QObject {
    Q_OBJECT
public:
    explicit SyncIndicatorState(const platform::Clock& clock, QObject* parent = nullptr)
        : QObject(parent)
        , m_clock(clock)
    {
    }

    bool syncing() const { return m_syncing; }
    const std::optional<QDateTime>& lastSyncAt() const { return m_lastSyncAt; }
    const std::optional<QString>& error() const { return m_error; }
    int parkedEvents() const { return m_parked; }

    void markSynced();
    // A blank text is shown as "Senkron hatası".
    void setSyncError(const QString& text);
    void setSyncing(bool syncing);
    void setParkedEvents(int count);
    // Less than 120 seconds since the last good poll, by the injected clock.
    bool isSyncFresh() const;
    const platform::Clock& clock() const { return m_clock; }

signals:
    void changed();

private:
    const platform::Clock& m_clock;
    bool m_syncing = false;
    std::optional<QDateTime> m_lastSyncAt;
    std::optional<QString> m_error;
    int m_parked = 0;
};

} // namespace tarvo::cloud
