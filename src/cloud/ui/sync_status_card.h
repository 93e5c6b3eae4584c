#pragma once

#include "cloud/sync_now.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace tarvo::core {
class BusySpinner;
}

namespace tarvo::cloud {
class BusinessSyncSettings;
class DataFlowStatus;
} // namespace tarvo::cloud

namespace tarvo::cloud::ui {

// The "Veri Akışı" card of the profile screen: the pairing, the source and the last applied data,
// and "Şimdi Senkronize Et". Rebuilt whenever the pairing or the data flow changes.
class SyncStatusCard : public QWidget {
    Q_OBJECT
public:
    using SyncNowAction = std::function<QCoro::Task<SyncNowResult>()>;

    SyncStatusCard(BusinessSyncSettings& settings, DataFlowStatus& dataFlow, SyncNowAction syncNow,
        QWidget* parent = nullptr);

    bool syncing() const { return m_syncing; }
    void setSyncing(bool syncing);
    // The value of a row ("Durum", "İşletme", "Kaynak", "Son senkron"); empty when the row is not shown.
    QString rowValue(const QString& label) const;
    QString errorText() const;
    QPushButton* syncButton() const { return m_button; }
    void rebuild();

signals:
    // After each sync-now, with its result (the owner reloads what it shows).
    void syncFinished(bool ok);

private:
    QCoro::Task<> syncNow();

    BusinessSyncSettings& m_settings;
    DataFlowStatus& m_dataFlow;
    SyncNowAction m_syncNow;
    bool m_syncing = false;
    QWidget* m_rows;
    QLabel* m_error;
    QPushButton* m_button;
    core::BusySpinner* m_spinner;
};

} // namespace tarvo::cloud::ui
