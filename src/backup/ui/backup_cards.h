#pragma once

#include "backup/restore_service.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QProgressBar;

namespace tarvo::core {
class BusySpinner;
class KitButton;
class KitLabel;
} // namespace tarvo::core

namespace tarvo::backup {
class BackupService;
}

namespace tarvo::backup::ui {

// "Henüz yerel yedek yok" or "Son yerel yedek: 14.03.2025 09:05".
QString localBackupStatusText(const BackupService& service);
QString cloudBackupStatusText(const BackupService& service);

// "Veri Yedekleme": the backup service's state and four buttons. It holds no timers: the countdown
// and the progress move because the service notifies. An action that ends after the card has gone
// shows nothing.
class BackupCard : public QWidget {
    Q_OBJECT
public:
    BackupCard(BackupService& service, bool cloudConfigured, QWidget* parent = nullptr);

    QCoro::Task<> runLocalBackupFromCard();
    QCoro::Task<> runCloudBackupFromCard();
    QCoro::Task<> openBackupFolderFromCard();
    void refreshBackupFolderText();

    core::KitButton* localButton() const { return m_local; }
    core::KitButton* cloudButton() const { return m_cloud; }
    core::KitButton* reachableButton() const { return m_reachable; }
    core::KitButton* checkButton() const { return m_check; }
    core::KitButton* folderButton() const { return m_folder; }
    QProgressBar* progressBar() const { return m_progress; }
    bool showsLocalSpinner() const;
    QStringList infoTexts() const; // the information lines top to bottom

private:
    void render();
    void showMessage(const QString& text, const QColor& color, int ms, std::optional<QString> actionLabel = std::nullopt);

    BackupService& m_service;
    bool m_cloudConfigured;
    std::optional<QString> m_folderPath;
    core::KitButton* m_local = nullptr;
    core::KitButton* m_cloud = nullptr;
    core::KitButton* m_reachable = nullptr; // "Supabase Aktif"
    core::KitButton* m_check = nullptr; // "Supabase Kontrol"
    core::KitButton* m_folder = nullptr;
    core::BusySpinner* m_localSpinner = nullptr;
    QProgressBar* m_progress = nullptr;
    QList<core::KitLabel*> m_lines;
};

struct DataFlowCardServices {
    BackupService* service = nullptr;
    bool cloudConfigured = false;
    std::function<QCoro::Task<QString>()> deviceCode;
    // The code this installation gave up because another installation held it in the cloud; none
    // when it never had to.
    std::function<QCoro::Task<std::optional<QString>>()> replacedDeviceCode;
    // The forced restore from the cloud backup and its log row; owned outside the card, so closing the
    // card never stops it half-way.
    std::function<QCoro::Task<BackupSyncResult>()> restoreFromCloud;
    // The confirmation; the card's own dialog when empty.
    std::function<QCoro::Task<bool>(QWidget* parent)> confirm;
};

// "Veri Akışı": where the data lives and travels, this register's device code, and the restore from
// the cloud backup behind a confirmation.
class DataFlowCard : public QWidget {
    Q_OBJECT
public:
    explicit DataFlowCard(DataFlowCardServices services, QWidget* parent = nullptr);

    QCoro::Task<> restoreFromCloudWithConfirm();
    void copyDeviceCodeFromCard();
    bool isRestoring() const { return m_restoring; }
    bool scenariosOpen() const { return m_scenariosOpen; }
    void toggleScenarios();

    core::KitButton* restoreButton() const { return m_restore; }
    core::KitButton* refreshButton() const { return m_refresh; }
    core::KitButton* copyButton() const { return m_copy; }
    QString statusValue(const QString& title) const;
    QStringList scenarioTexts() const;
    core::KitLabel* codeNote() const { return m_codeNote; }

private:
    QCoro::Task<> loadDeviceCode();
    void render();

    DataFlowCardServices m_services;
    std::optional<QString> m_deviceCode;
    std::optional<QString> m_replacedCode;
    bool m_restoring = false;
    bool m_scenariosOpen = false;
    core::KitButton* m_restore = nullptr;
    core::KitButton* m_refresh = nullptr;
    core::KitButton* m_copy = nullptr;
    core::KitLabel* m_codeNote = nullptr;
    core::BusySpinner* m_restoreSpinner = nullptr;
    QHash<QString, core::KitLabel*> m_values;
    QHash<QString, core::KitLabel*> m_titles;
    QWidget* m_scenarios = nullptr;
    core::KitLabel* m_scenarioToggle = nullptr;
};

// "Supabase'ten geri yükle?": true only for "Geri Yükle".
QCoro::Task<bool> confirmCloudRestoreDialog(QWidget* parent);

} // namespace tarvo::backup::ui
