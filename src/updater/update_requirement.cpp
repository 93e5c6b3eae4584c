/*
 * Holds the update-required state and refreshes it from an optional asynchronous source,
 * announcing changes through one signal.
 */
#include "updater/update_requirement.h"

#include "platform/log.h"

#include <QPointer>

namespace tarvo::updater {

UpdateRequirement::UpdateRequirement(Source source, QObject* parent)
    : QObject(parent)
    , m_source(std::move(source))
{
}

void UpdateRequirement::set(bool required, std::optional<QString> message)
{
    // An unchanged pair emits nothing; otherwise both members are stored before the signal, so
    // slots read the new state.
    if (required == m_required && message == m_message)
        return;
    m_required = required;
    m_message = std::move(message);
    emit changed();
}

QCoro::Task<> UpdateRequirement::refreshUpdateRequirement()
{
    if (!m_source)
        co_return;
    QPointer<UpdateRequirement> self(this);
    try {
        auto asking = m_source();
        const UpdateRequirementAnswer answer = co_await asking;
        // The object may be destroyed during the wait; the answer is then dropped.
        if (self)
            set(answer.required, answer.message);
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Güncelleme gerekliliği okunamadı: "));
    }
}

} // namespace tarvo::updater
