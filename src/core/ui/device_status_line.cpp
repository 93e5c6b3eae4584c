/*
 * Shows a load's outcome in three labels that start out as placeholders. The constructor builds
 * the column and then starts a coroutine, which waits for the status and hands it to apply. That
 * fills the labels, stores the code for copying and emits statusLoaded. The widget may be
 * destroyed while the load is still running.
 */
#include "core/ui/device_status_line.h"

#include "core/kit_colors.h"
#include "core/ui/decorated_box.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/snack_bar.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPointer>

namespace tarvo::core {

namespace {

const QString kUnknownCode = QStringLiteral("…");
const QString kCheckingText = QStringLiteral("Bağlantı kontrol ediliyor…");

// The guarded pointer lives in the coroutine's own frame, so a widget destroyed during the wait
// reads as null here and the result is dropped. The caller may discard the task: a QCoro task runs
// on without it.
QCoro::Task<> loadInto(QPointer<DeviceStatusLine> line, DeviceStatusSources sources,
    std::function<void(DeviceStatusLine*, const DeviceStatus&)> apply)
{
    auto loading = loadDeviceStatus(std::move(sources));
    const DeviceStatus status = co_await loading;
    if (line)
        apply(line, status);
}

} // namespace

DeviceStatusLine::DeviceStatusLine(Look look, DeviceStatusSources sources, QWidget* parent)
    : QWidget(parent)
    , m_look(look)
{
    setObjectName(QStringLiteral("deviceStatusLine"));
    const qreal small = look.compact ? 10 : 11;
    auto* column = makeColumn(this);
    column->addSpacing(16);
    // Asking the cloud can take up to the check's limit: the line says so meanwhile.
    m_internetLabel = makeLabel(kCheckingText, look.compact ? 11 : 12, 700, look.muted, 1, this);
    m_internetLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    column->addWidget(m_internetLabel);
    column->addSpacing(6);

    BoxDecoration box;
    box.fill = Qt::transparent;
    box.radius = 6;
    m_codeBox = new DecoratedBox(box, this);
    m_codeBox->setCursor(Qt::PointingHandCursor);
    auto* codeColumn = makeColumn(m_codeBox);
    codeColumn->setContentsMargins(4, 4, 4, 4);
    m_codeLabel = makeLabel(kUnknownCode, small, 400, look.muted, 1, m_codeBox);
    m_codeLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_codeLabel->setFont(mono);
    codeColumn->addWidget(m_codeLabel);
    m_codeBox->setOnTap([this] { copyDeviceCode(); });
    column->addWidget(m_codeBox);
    column->addSpacing(4);

    m_versionLabel = makeLabel(QString(), small, 400, look.muted, 1, this);
    m_versionLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    column->addWidget(m_versionLabel);

    // Started last because a load that finishes without suspending runs apply right here, and
    // apply needs all three labels. The lambda is written inside the class so that it may call the
    // private apply.
    loadInto(this, std::move(sources), [](DeviceStatusLine* line, const DeviceStatus& status) { line->apply(status); });
}

QString DeviceStatusLine::deviceCodeText() const { return m_codeLabel->text(); }
QString DeviceStatusLine::versionText() const { return m_versionLabel->text(); }

void DeviceStatusLine::apply(const DeviceStatus& status)
{
    m_versionLabel->setText(QStringLiteral("v") + status.version);
    // Without a code the label keeps its "…" and m_deviceCode stays empty, which makes a tap do
    // nothing.
    if (!status.deviceCode.isEmpty()) {
        m_deviceCode = status.deviceCode;
        m_codeLabel->setText(status.deviceCode);
    }
    m_internet = status.internet;
    m_internetLabel->setText(status.internet ? QStringLiteral("İnt. Bağ. Başarılı") : QStringLiteral("İnternet bağlantısı yok"));
    m_internetLabel->setColor(status.internet ? m_look.connected : m_look.notConnected);
    emit statusLoaded();
}

void DeviceStatusLine::copyDeviceCode()
{
    // Tests the stored code, not the label's text, so the placeholder never reaches the clipboard.
    if (m_deviceCode.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(m_deviceCode);
    showInfoSnackBar(this, QStringLiteral("Cihaz kodu kopyalandı: ") + m_deviceCode, colors::darkInk);
}

} // namespace tarvo::core
