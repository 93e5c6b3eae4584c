#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo::cloud {

// Texts of the background sync for the phone home to show once, and the tables it changed.
class SyncNotices : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<QString>& errorText() const { return m_errorText; }
    const std::optional<QString>& infoText() const { return m_infoText; }
    const QSet<QString>& changedTables() const { return m_changedTables; }

    void setSyncError(const QString& text)
    {
        m_errorText = text;
        emit changed();
    }
    void setSyncInfo(const QString& text, const QStringList& tables = {})
    {
        m_infoText = text;
        m_changedTables = QSet<QString>(tables.cbegin(), tables.cend());
        emit changed();
    }
    // Only a change notifies.
    void clearSyncInfo()
    {
        if (!m_infoText && m_changedTables.isEmpty())
            return;
        m_infoText.reset();
        m_changedTables.clear();
        emit changed();
    }
    void clearSyncError()
    {
        if (!m_errorText)
            return;
        m_errorText.reset();
        emit changed();
    }
    void notifyChanged() { emit changed(); }

signals:
    void changed();

private:
    std::optional<QString> m_errorText;
    std::optional<QString> m_infoText;
    QSet<QString> m_changedTables;
};

// Raised after every data pull; screens that show stored data reload when it changes.
class DataRefreshTick : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    int value() const { return m_value; }
    void bumpDataRefreshTick()
    {
        ++m_value;
        emit changed(m_value);
    }

signals:
    void changed(int value);

private:
    int m_value = 0;
};

} // namespace tarvo::cloud
