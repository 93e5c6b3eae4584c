/*
 * Links the updater to the root application: changes of the requirement are passed on through the
 * gate's requirementChanged, and the gate owns the presenter it hands to the service.
 */
#include "updater/ui/forced_update_gate.h"

#include "updater/update_requirement.h"
#include "updater/update_service.h"
#include "updater/ui/forced_update_screen.h"

namespace tarvo::updater::ui {

ForcedUpdateGate::ForcedUpdateGate(UpdateRequirement& requirement, UpdateService& service, UpdateInstaller& installer,
    platform::FileOpener& opener, QObject* parent)
    : core::UpdateGate(parent)
    , m_requirement(requirement)
    , m_service(service)
{
    connect(&requirement, &UpdateRequirement::changed, this, &core::UpdateGate::requirementChanged);
    // The window is looked up on each call, so a hidden or deleted root gives null.
    m_presenter = std::make_unique<QtUpdatePresenter>(
        [this]() -> QWidget* { return m_root && m_root->isVisible() ? m_root->window() : nullptr; }, installer, opener, service);
    service.setPresenter(m_presenter.get());
}

// Makes the service let go of the presenter before m_presenter destroys it.
ForcedUpdateGate::~ForcedUpdateGate() { m_service.setPresenter(nullptr); }

bool ForcedUpdateGate::updateRequired() const { return m_requirement.required(); }

QWidget* ForcedUpdateGate::makeForcedUpdateScreen(QWidget* parent)
{
    return new ForcedUpdateScreen(m_requirement, m_service, parent);
}

} // namespace tarvo::updater::ui
