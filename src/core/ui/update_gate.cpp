/*
 * Switches between a page and the gate's forced-update screen, both made on first need inside one
 * stack. sync decides at construction and again on requirementChanged. The page is kept once made,
 * while the forced screen is discarded when the requirement ends.
 */
#include "core/ui/update_gate.h"

#include <QStackedLayout>

namespace tarvo::core {

UpdateGatedPage::UpdateGatedPage(UpdateGate& gate, Factory page, QWidget* parent)
    : QWidget(parent)
    , m_gate(gate)
    , m_factory(std::move(page))
    , m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("updateGatedPage"));
    m_stack->setContentsMargins(0, 0, 0, 0);
    connect(&gate, &UpdateGate::requirementChanged, this, &UpdateGatedPage::sync);
    sync();
}

QWidget* UpdateGatedPage::wrap(UpdateGate* gate, Factory page, QWidget* parent)
{
    if (!gate)
        return page ? page(parent) : new QWidget(parent);
    return new UpdateGatedPage(*gate, std::move(page), parent);
}

bool UpdateGatedPage::showsForcedScreen() const { return m_forced && m_stack->currentWidget() == m_forced; }

void UpdateGatedPage::sync()
{
    if (m_gate.updateRequired()) {
        if (!m_forced) {
            m_forced = m_gate.makeForcedUpdateScreen(this);
            m_stack->addWidget(m_forced);
        }
        m_stack->setCurrentWidget(m_forced);
        return;
    }
    if (!m_page) {
        m_page = m_factory ? m_factory(this) : new QWidget(this);
        m_stack->addWidget(m_page);
    }
    m_stack->setCurrentWidget(m_page);
    // deleteLater keeps the screen alive if the change was signalled from its own code. Clearing
    // m_forced at once lets a new requirement build another screen.
    if (m_forced) {
        m_stack->removeWidget(m_forced);
        m_forced->deleteLater();
        m_forced = nullptr;
    }
}

} // namespace tarvo::core
