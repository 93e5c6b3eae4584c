/*
 * Builds a hidden warning strip and reveals it once the hardware settings have been read from the
 * database. The constructor starts the read through load, and a coroutine hands the result back to
 * the banner. That late result and setSuppressed both decide visibility from the same stored
 * flags, so they may come in either order.
 */
#include "core/ui/terminal_test_mode_banner.h"

#include "core/ui/kit_widgets.h"
#include "core/ui/shell_icons.h"
#include "devices/hardware_settings_store.h"

#include <QCoroFuture>
#include <QPointer>

namespace tarvo::core {

namespace {

// The banner may be destroyed while the read is suspended, so it is held by QPointer and checked
// after the co_await. The arguments are taken by value because the coroutine outlives the call;
// load drops the returned task, which does not cancel the read.
QCoro::Task<> loadInto(QPointer<TerminalTestModeBanner> banner, data::DatabaseService* database,
    std::function<void(TerminalTestModeBanner*, const devices::HardwareSettings&)> apply)
{
    // Never fails: an unreadable row gives the defaults, simulation and terminal on.
    auto reading = devices::loadHardwareSettings(*database);
    const devices::HardwareSettings settings = co_await reading;
    if (banner)
        apply(banner, settings);
}

} // namespace

TerminalTestModeBanner::TerminalTestModeBanner(data::DatabaseService& database, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("terminalTestModeBanner"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0xFF, 0xF8, 0xE1));
    setPalette(palette);

    auto* row = makeRow(this, 10);
    row->setContentsMargins(16, 8, 16, 8);
    const QColor iconColor(0xEF, 0x6C, 0x00);
    row->addWidget(new KitIconView(shellIcon(QStringLiteral("science"), 20, iconColor), 20, iconColor, this), 0,
        Qt::AlignVCenter);
    m_text = makeLabel(QStringLiteral("Test modu — gerçek ÖKC değil. Ayarlar → Donanım bölümünden simülasyonu "
                                      "kapatarak canlı cihaza geçin."),
        12, 600, QColor(0xE6, 0x51, 0x00), 0, this);
    m_text->setLineHeight(1.3);
    row->addWidget(m_text, 1);
    setVisible(false);
    load(database);
}

void TerminalTestModeBanner::setSuppressed(bool suppressed)
{
    m_suppressed = suppressed;
    setVisible(!m_suppressed && showsStrip());
}

void TerminalTestModeBanner::load(data::DatabaseService& database)
{
    loadInto(this, &database, [](TerminalTestModeBanner* banner, const devices::HardwareSettings& settings) {
        banner->m_simulation = settings.simulationMode;
        banner->m_terminalEnabled = settings.okcEnabled;
        banner->m_loaded = true;
        banner->setVisible(!banner->m_suppressed && banner->showsStrip());
        // Emitted last, so a listener finds the flags and the visibility already settled.
        emit banner->loaded();
    });
}

} // namespace tarvo::core
