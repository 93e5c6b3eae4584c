/*
 * Covers a screen widget with a translucent dark layer and a centred card while a lookup runs. The
 * overlay is a child of that screen and also filters its events, so a resize of the screen refits
 * the overlay. setLookupVisible is the switch: it records the state and, when showing, refits and
 * raises the overlay before it appears.
 */
#include "core/ui/online_lookup_overlay.h"

#include "core/kit_colors.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/kit_widgets.h"

#include <QEvent>
#include <QPainter>

namespace tarvo::core {

OnlineLookupOverlay::OnlineLookupOverlay(QWidget* screen)
    : QWidget(screen)
{
    auto* outer = makeColumn(this);
    BoxDecoration box;
    box.fill = Qt::white;
    box.radius = 12;
    box.shadows = { { colors::withOpacity(Qt::black, 0.25), 16, { 0, 4 } } };
    auto* card = new DecoratedBox(box, this);
    auto* column = makeColumn(card, 14);
    column->setContentsMargins(28, 22, 28, 22);
    column->addWidget(new BusySpinner(36, 4, colors::primaryBlue, card), 0, Qt::AlignHCenter);
    m_message = makeLabel(QStringLiteral("Ürün aranıyor...\nİnternet kataloğu kontrol ediliyor"), 14, 500,
        colors::darkInk, 0, card);
    m_message->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_message);
    outer->addWidget(card, 0, Qt::AlignCenter);
    if (screen) {
        screen->installEventFilter(this);
        setGeometry(screen->rect());
    }
    // An explicit hide keeps the overlay down when the screen is shown later, which would
    // otherwise show its children with it.
    hide();
}

void OnlineLookupOverlay::setLookupVisible(bool visible)
{
    m_visible = visible;
    if (visible) {
        if (parentWidget())
            setGeometry(parentWidget()->rect());
        // Widgets added to the screen after the overlay would otherwise be stacked above it.
        raise();
    }
    setVisible(visible);
}

void OnlineLookupOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), colors::withOpacity(Qt::black, 0.26));
}

bool OnlineLookupOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

} // namespace tarvo::core
