/*
 * Beeps through QApplication, and stays silent when the application is another kind.
 */
#include "platform/ui/qt_alert_sound.h"

#include <QApplication>

namespace tarvo::platform {

void QtAlertSound::play()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::beep();
}

} // namespace tarvo::platform
