/*
 * Shows a row of status chips for scanner, printer and, if wanted, payment terminal, and keeps it
 * current by rebuilding the row from the hardware manager's statuses. A timer started at the first
 * show triggers refreshes, which are skipped while the bar is hidden or a refresh is still
 * running. The asynchronous work may finish after the bar is gone, so it holds guarded pointers;
 * the manager is used by reference and must outlive that work.
 */
#include "devices/ui/device_status_bar.h"

#include "devices/hardware_manager.h"
#include "devices/ui/device_status_chip.h"
#include "platform/log.h"
#include "core/ui/kit_widgets.h"

#include <QCoroTask>
#include <QHBoxLayout>

namespace tarvo::devices {

namespace {

// Calls `done` after success and failure alike, so the caller can always clear its busy flag, but
// not once the bar is destroyed. That check is why the callback may use the bar without testing it
// again.
QCoro::Task<> runRefresh(QPointer<DeviceStatusBar> bar, HardwareManager& manager, std::function<void(bool)> done)
{
    bool failed = false;
    try {
        auto refreshing = manager.refreshDevices();
        co_await refreshing;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Cihaz durumu yenilenemedi: "));
        failed = true;
    }
    if (bar)
        done(failed);
}

} // namespace

DeviceStatusBar::DeviceStatusBar(HardwareManager& manager, bool showTerminal, QWidget* parent)
    : QWidget(parent)
    , m_manager(manager)
    , m_showTerminal(showTerminal)
    , m_row(new QHBoxLayout(this))
{
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(6);
    m_timer.setInterval(kRefreshMs);
    connect(&m_timer, &QTimer::timeout, this, &DeviceStatusBar::refreshHardwareStatus);
    rebuild();
}

QList<DeviceStatusChip*> DeviceStatusBar::chips() const
{
    QList<DeviceStatusChip*> result;
    for (int i = 0; i < m_row->count(); ++i) {
        // The trailing stretch has no widget, so the cast gives null and it is skipped.
        if (auto* chip = qobject_cast<DeviceStatusChip*>(m_row->itemAt(i)->widget()))
            result.append(chip);
    }
    return result;
}

void DeviceStatusBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_timer.isActive())
        m_timer.start();
}

void DeviceStatusBar::rebuild()
{
    core::clearLayout(m_row);
    m_row->addWidget(new DeviceStatusChip(core::KitIcon::named(QStringLiteral("barcode")), QStringLiteral("Barkod"),
        m_manager.scanner().status(), {}, this));
    m_row->addWidget(new DeviceStatusChip(core::KitIcon::named(QStringLiteral("print")), QStringLiteral("Yazıcı"),
        m_manager.printer().status(), {}, this));
    if (m_showTerminal) {
        const core::KitIcon icon = core::KitIcon::named(QStringLiteral("point_of_sale"));
        if (m_manager.isPaymentTerminalEnabled()) {
            QPointer<DeviceStatusBar> self(this);
            auto reconnect = [self, &manager = m_manager] {
                // The bar and manager are passed as parameters, not captured: parameters live in
                // the coroutine's frame, while captures would vanish with this temporary lambda at
                // the first suspension.
                [](QPointer<DeviceStatusBar> bar, HardwareManager& m) -> QCoro::Task<> {
                    try {
                        auto connecting = m.reconnectPaymentTerminal();
                        co_await connecting;
                    } catch (...) {
                        platform::logCurrentException(QStringLiteral("POS cihazına yeniden bağlanılamadı: "));
                    }
                    if (bar)
                        bar->rebuild();
                }(self, manager);
                if (self)
                    self->rebuild(); // shows "Bağlanıyor" while the connect runs
            };
            m_row->addWidget(new DeviceStatusChip(icon, QStringLiteral("POS"),
                m_manager.terminal().paymentTerminalStatus(), reconnect, this));
        } else {
            // A disabled terminal is shown as disconnected without asking for its status, and its
            // chip gets no reconnect action.
            m_row->addWidget(new DeviceStatusChip(icon, QStringLiteral("POS (kapalı)"),
                HardwareConnectionStatus::disconnected, {}, this));
        }
    }
    m_row->addStretch(1);
}

void DeviceStatusBar::refreshHardwareStatus()
{
    if (m_busy || !isVisible())
        return;
    // Set before the start, because the coroutine can finish before the call returns; setting it
    // afterwards would then block later refreshes.
    m_busy = true;
    QPointer<DeviceStatusBar> self(this);
    runRefresh(self, m_manager, [self](bool) {
        self->m_busy = false;
        // The bar may have been hidden while the refresh ran.
        if (self->isVisible())
            self->rebuild();
    });
}

} // namespace tarvo::devices
