/*
 * Turns Qt's application state changes into returnedToForeground, remembering in m_away whether
 * the application has left the active state.
 */
#include "platform/application_state.h"

#include <QGuiApplication>

namespace tarvo::platform {

QtApplicationState::QtApplicationState(QObject* parent)
    : ApplicationStateSource(parent)
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application)
        return;
    connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            // Becoming active without having been away sends nothing, and repeated changes between
            // other states still give one signal.
            if (m_away)
                emit returnedToForeground();
            m_away = false;
        } else {
            m_away = true;
        }
    });
}

} // namespace tarvo::platform
