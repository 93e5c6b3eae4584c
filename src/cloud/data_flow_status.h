#pragma once

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo::platform {
class Clock;
}

namespace tarvo::cloud {

// The background data flow with the cloud: whether the shell's cloud jobs run, when data was last
// applied, which tables that touched and the last portal failure. Screens that show stored data
// reload when it notifies.
class DataFlowStatus : public QObject {
    Q_OBJECT
public:
    // Without a clock "now" is the system's.
    explicit DataFlowStatus(const platform::Clock* clock = nullptr, QObject* parent = nullptr)
        : QObject(parent)
        , m_clock(clock)
    {
    }

    bool cloudServicesStarted() const { return m_started; }
    const std::optional<QDateTime>& lastSyncAt() const { return m_lastSyncAt; }
    const QSet<QString>& changedTables() const { return m_changedTables; }
    const std::optional<QString>& lastError() const { return m_lastError; }

    void setCloudServicesStarted(bool started)
    {
        if (m_started == started)
            return;
        m_started = started;
        emit changed();
    }
    void markOrdersChanged() { markTablesChanged({ QStringLiteral("orders"), QStringLiteral("order_items") }); }
    void markTablesChanged(const QStringList& tables)
    {
        m_changedTables = QSet<QString>(tables.cbegin(), tables.cend());
        m_lastSyncAt = now();
        emit changed();
    }
    // Data was applied: the time, the tables, and the error is over.
    void recordApplied(const QStringList& tables)
    {
        m_changedTables = QSet<QString>(tables.cbegin(), tables.cend());
        m_lastSyncAt = now();
        m_lastError.reset();
        emit changed();
    }
    // A blank text changes nothing.
    void setLastError(const QString& text)
    {
        if (text.trimmed().isEmpty())
            return;
        m_lastError = text.trimmed();
        emit changed();
    }
    void notifyChanged() { emit changed(); }

signals:
    void changed();

private:
    QDateTime now() const;

    const platform::Clock* m_clock = nullptr;
    bool m_started = false;
    std::optional<QDateTime> m_lastSyncAt;
    QSet<QString> m_changedTables;
    std::optional<QString> m_lastError;
};

} // namespace tarvo::cloud
