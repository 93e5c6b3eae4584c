#pragma once

#include "core/ui/update_gate.h"
#include "updater/ui/update_dialogs.h"

#include <QPointer>

#include <memory>

namespace tarvo::platform {
class FileOpener;
}

namespace tarvo::updater {
class UpdateInstaller;
class UpdateRequirement;
class UpdateService;
} // namespace tarvo::updater

namespace tarvo::updater::ui {

// The update-required gate of the root application over the updater's state, and the presenter of the
// update checks over the root's window, for as long as the root lives. Made a child of the root.
class ForcedUpdateGate : public core::UpdateGate {
    Q_OBJECT
public:
    ForcedUpdateGate(UpdateRequirement& requirement, UpdateService& service, UpdateInstaller& installer,
        platform::FileOpener& opener, QObject* parent = nullptr);
    ~ForcedUpdateGate() override;

    bool updateRequired() const override;
    QWidget* makeForcedUpdateScreen(QWidget* parent) override;

    // The window notices and dialogs are shown over: the root once it is shown.
    void setWindow(QWidget* root) { m_root = root; }
    QtUpdatePresenter& presenter() { return *m_presenter; }

private:
    UpdateRequirement& m_requirement;
    UpdateService& m_service;
    QPointer<QWidget> m_root;
    std::unique_ptr<QtUpdatePresenter> m_presenter;
};

} // namespace tarvo::updater::ui
