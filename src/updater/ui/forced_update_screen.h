#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace tarvo::updater {
class UpdateRequirement;
class UpdateService;
} // namespace tarvo::updater

namespace tarvo::updater::ui {

// Stands in for every other screen while the update-required state holds: the program can then only
// be updated. Shows nothing once the state no longer holds.
class ForcedUpdateScreen : public QWidget {
    Q_OBJECT
public:
    ForcedUpdateScreen(UpdateRequirement& requirement, UpdateService& service, QWidget* parent = nullptr);

    bool busy() const { return m_busy; }
    QPushButton* downloadButton() const { return m_download; }
    QPushButton* recheckButton() const { return m_recheck; }

private:
    void rebuild();
    void setBusy(bool busy);
    QCoro::Task<> download();
    QCoro::Task<> recheck();

    UpdateRequirement& m_requirement;
    UpdateService& m_service;
    bool m_busy = false;
    QWidget* m_card = nullptr;
    QLabel* m_message = nullptr;
    QWidget* m_spinner = nullptr;
    QPushButton* m_download = nullptr;
    QPushButton* m_recheck = nullptr;
};

// "Yazılım Güncellemeleri": the settings card with the manual check.
QWidget* buildUpdateSettingsSection(UpdateService& service, QWidget* parent = nullptr);

// Starts a manual check on every press; a press during a running check waits for that one.
class UpdateCheckButton : public QWidget {
    Q_OBJECT
public:
    explicit UpdateCheckButton(UpdateService& service, QWidget* parent = nullptr);
    QPushButton* button() const { return m_button; }

private:
    QPushButton* m_button;
};

} // namespace tarvo::updater::ui
