#pragma once

#include "updater/update_manifest.h"
#include "updater/update_service.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tarvo::platform {
class FileOpener;
}

namespace tarvo::updater {
class UpdateInstaller;
}

namespace tarvo::updater::ui {

// The notice of a newer version. Accepted: download now. A mandatory notice offers only leaving the
// program instead, and Escape counts as that.
class UpdateNoticeDialog : public QDialog {
    Q_OBJECT
public:
    UpdateNoticeDialog(const QString& currentVersion, bool mandatory, const QString& latestVersion,
        const QString& releaseNotes, QWidget* parent = nullptr);
    QPushButton* downloadButton() const { return m_download; }
    QPushButton* declineButton() const { return m_decline; }

private:
    QPushButton* m_download;
    QPushButton* m_decline;
};

inline constexpr char kUpToDateCloseTimerName[] = "upToDateCloseTimer";
inline constexpr int kUpToDateCloseMs = 2600;

// "Uygulamanız güncel": closes itself after 2.6 seconds.
class UpToDateDialog : public QDialog {
    Q_OBJECT
public:
    explicit UpToDateDialog(const QString& currentVersion, QWidget* parent = nullptr);
};

// What the download dialog is handed besides the manifest.
struct UpdateDialogActions {
    std::function<void(QWidget* dialog)> openInBrowser;
    std::function<void()> exit;
    std::function<void()> installStarted;
};

// Downloads, verifies and installs one version, showing the progress; offers a retry when that fails.
// Only "Kapat" of an optional update's failed state closes it; a mandatory one is left only by ending
// the program.
class UpdateDownloadDialog : public QDialog {
    Q_OBJECT
public:
    UpdateDownloadDialog(UpdateManifest manifest, UpdateInstaller& installer, UpdateDialogActions actions,
        QWidget* parent = nullptr);

    // One download-and-install attempt; started at creation and by "Tekrar Dene".
    void runUpdateInstall();
    // A progress report of the download: a fraction from 0 to 1.
    void applyProgress(double fraction);

    double progress() const { return m_progress; }
    bool failed() const { return m_failed; }
    bool installing() const { return m_installing; }
    QString statusText() const;
    QString noteText() const;
    QProgressBar* progressBar() const { return m_bar; }

    void reject() override;

private:
    QCoro::Task<> attempt();
    void refresh();

    UpdateManifest m_manifest;
    UpdateInstaller& m_installer;
    UpdateDialogActions m_actions;
    double m_progress = 0;
    QString m_status;
    bool m_failed = false;
    std::optional<QString> m_error;
    bool m_installing = false;
    int m_attempt = 0;
    QLabel* m_statusLabel;
    QProgressBar* m_bar;
    QLabel* m_note;
    QWidget* m_buttons;
};

// The update check's dialogs and messages over the program's window.
class QtUpdatePresenter : public UpdatePresenter {
public:
    // context gives the program's window while it is shown, else nothing.
    QtUpdatePresenter(std::function<QWidget*()> context, UpdateInstaller& installer, platform::FileOpener& opener,
        UpdateService& service);

    bool hasContext() const override;
    QCoro::Task<bool> showUpdateNotice(QString currentVersion, bool mandatory, QString latestVersion, QString releaseNotes) override;
    QCoro::Task<> showUpToDateDialog(QString currentVersion) override;
    QCoro::Task<bool> showUpdateDialog(UpdateManifest manifest) override;
    void showUpdateMessage(QString text) override;

    // Opens the address in the default browser; a message on the dialog when that is not possible.
    void openDownloadInBrowser(QWidget* dialog, const QString& downloadUrl);

private:
    std::function<QWidget*()> m_context;
    UpdateInstaller& m_installer;
    platform::FileOpener& m_opener;
    UpdateService& m_service;
};

} // namespace tarvo::updater::ui
