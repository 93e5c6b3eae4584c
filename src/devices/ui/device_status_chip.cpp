/*
 * Draws a pill with an icon, a short name and a state dot, and runs a stored callback when it is
 * clicked. The state is one field: setStatus() replaces it, and the dot colour and the tooltip are
 * worked out from it. sizeHint() and paintEvent() walk the same row with the same gaps, so a gap
 * changed in one must change in the other. A chip without a callback leaves its clicks to the
 * parent.
 */
#include "devices/ui/device_status_chip.h"

#include "core/kit_colors.h"
#include "core/ui/decorated_box.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace tarvo::devices {

namespace {

constexpr int kIcon = 16;
constexpr int kDot = 8;

} // namespace

DeviceStatusChip::DeviceStatusChip(const core::KitIcon& icon, const QString& label, HardwareConnectionStatus status,
    std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_label(label)
    , m_status(status)
    , m_onTap(std::move(onTap))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
    setToolTip(tooltipText(m_label, m_status, bool(m_onTap)));
}

QString DeviceStatusChip::stateWord(HardwareConnectionStatus status)
{
    switch (status) {
    case HardwareConnectionStatus::connected:
        return QStringLiteral("Bağlı");
    case HardwareConnectionStatus::connecting:
        return QStringLiteral("Bağlanıyor");
    case HardwareConnectionStatus::disconnected:
        break;
    }
    return QStringLiteral("Koptu");
}

QString DeviceStatusChip::tooltipText(const QString& label, HardwareConnectionStatus status, bool tappable)
{
    QString text = label + QStringLiteral(": ") + stateWord(status);
    if (tappable)
        text += QStringLiteral("\n(Yeniden bağlanmak için tıklayın)");
    return text;
}

void DeviceStatusChip::setStatus(HardwareConnectionStatus status)
{
    m_status = status;
    setToolTip(tooltipText(m_label, m_status, bool(m_onTap)));
    // The state changes neither the name nor the size, so a repaint is enough and the layout is
    // not asked again.
    update();
}

QColor DeviceStatusChip::dotColor() const
{
    switch (m_status) {
    case HardwareConnectionStatus::connected:
        return core::colors::success;
    case HardwareConnectionStatus::connecting:
        return core::colors::warning;
    case HardwareConnectionStatus::disconnected:
        break;
    }
    return core::colors::error;
}

QFont DeviceStatusChip::labelFont() const
{
    QFont font = this->font();
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    return font;
}

QSize DeviceStatusChip::sizeHint() const
{
    const QFontMetrics metrics(labelFont());
    // A name 50 px wide gives 10 + 16 + 5 + 50 + 6 + 8 + 10 = 105; paintEvent() then draws the
    // text at 31 and the dot from 87 to 95, which leaves the right margin of 10.
    const int width = 10 + kIcon + 5 + metrics.horizontalAdvance(m_label) + 6 + kDot + 10;
    const int height = 6 + qMax(kIcon, metrics.height()) + 6 + 2;
    return { width, height };
}

void DeviceStatusChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    core::BoxDecoration pill;
    pill.fill = core::colors::fieldFill;
    pill.borderColor = core::colors::lightBlue;
    pill.borderWidth = 1;
    pill.radius = 20;
    core::paintBoxDecoration(painter, rect(), pill);
    const int centre = height() / 2;
    int x = 10;
    m_icon.paint(painter, QRectF(x, centre - kIcon / 2.0, kIcon, kIcon), core::colors::primaryBlue);
    x += kIcon + 5;
    const QFont font = labelFont();
    const QFontMetrics metrics(font);
    painter.setFont(font);
    painter.setPen(QColor(0x45, 0x5A, 0x64));
    painter.drawText(QRect(x, 0, metrics.horizontalAdvance(m_label) + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
        m_label);
    x += metrics.horizontalAdvance(m_label) + 6;
    painter.setPen(Qt::NoPen);
    painter.setBrush(dotColor());
    painter.drawEllipse(QRectF(x, centre - kDot / 2.0, kDot, kDot));
}

void DeviceStatusChip::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press makes Qt send the release here too; an ignored press would go on to the
    // parent, and the tap would be lost.
    if (m_onTap && event->button() == Qt::LeftButton)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void DeviceStatusChip::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        // The callback may destroy this chip, for example by rebuilding its row, so a local copy
        // runs and no member is touched after the call.
        const auto action = m_onTap;
        action();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace tarvo::devices
