#include "cloud/ui/data_flow_reload.h"

#include "cloud/data_flow_status.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace tarvo::cloud::ui {

DataFlowReload::DataFlowReload(QWidget* screen, std::function<void()> reload, int gatherMs)
    : QObject(screen)
    , m_screen(screen)
    , m_reload(std::move(reload))
    // On the screen itself, so that a test finds it by name beside the screen's other timers.
    , m_timer(new QTimer(screen))
{
    m_timer->setObjectName(QString::fromLatin1(kDataReloadTimer));
    m_timer->setSingleShot(true);
    m_timer->setInterval(gatherMs);
    connect(m_timer, &QTimer::timeout, this, &DataFlowReload::due);
    screen->installEventFilter(this);
}

void DataFlowReload::followDataFlow(DataFlowStatus* status, QStringList tables)
{
    if (!status)
        return;
    connect(status, &DataFlowStatus::changed, this, [this, status, tables] {
        for (const QString& table : tables) {
            if (status->changedTables().contains(table)) {
                request();
                return;
            }
        }
    });
}

void DataFlowReload::request()
{
    // A running timer already stands for this notification; restarting it could put the reload
    // off for as long as the burst lasts.
    if (!m_timer->isActive())
        m_timer->start();
}

void DataFlowReload::due()
{
    if (!m_screen->isVisible()) {
        m_dueAtShow = true;
        return;
    }
    m_dueAtShow = false;
    m_reload();
}

bool DataFlowReload::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_screen && event->type() == QEvent::Show && m_dueAtShow) {
        m_dueAtShow = false;
        // After the show has been handled, not inside it.
        QTimer::singleShot(0, this, [this] {
            if (m_screen->isVisible())
                m_reload();
            else
                m_dueAtShow = true;
        });
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tarvo::cloud::ui
