#include "core/ui/page_header.h"

#include "core/ui/drop_shadow_effect.h"
#include "core/ui/flow_layout.h"
#include "core/ui/kit_widgets.h"

#include <QPainter>
#include <QResizeEvent>

namespace tarvo::core {

PageHeader::PageHeader(Fields fields, QWidget* parent)
    : QWidget(parent)
    , m_fields(std::move(fields))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* shadow = new CachedDropShadowEffect(this);
    shadow->setColor(colors::withOpacity(QColor(0x0D, 0x21, 0x37), 0.03));
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 4);
    setGraphicsEffect(shadow);

    m_outer = makeColumn(this);
    m_row = makeRow();
    m_outer->addLayout(m_row);

    if (m_fields.leading) {
        m_row->addWidget(m_fields.leading, 0, Qt::AlignVCenter);
        m_row->addSpacing(8);
    }
    BoxDecoration iconDecoration;
    iconDecoration.radius = 14;
    iconDecoration.shadows = { { colors::withOpacity(m_fields.accent, 0.28), 12, { 0, 4 } } };
    m_iconBox = new DecoratedBox(iconDecoration, this);
    m_iconBox->setGradient(m_fields.accent, colors::withOpacity(m_fields.accent, 0.75));
    auto* iconLayout = makeColumn(m_iconBox);
    m_iconView = new KitIconView(m_fields.icon, 26, Qt::white, m_iconBox);
    iconLayout->addWidget(m_iconView, 0, Qt::AlignCenter);
    m_row->addWidget(m_iconBox, 0, Qt::AlignVCenter);
    m_row->addSpacing(18);

    auto* texts = makeColumn(4);
    m_title = makeLabel(m_fields.title, 24, 800, colors::headingInk, 2, this);
    m_title->setLetterSpacing(-0.4);
    m_title->setLineHeight(1.15);
    texts->addWidget(m_title);
    m_subtitle = makeLabel(m_fields.subtitle, 14, 400, colors::slateText, 2, this);
    m_subtitle->setLineHeight(1.35);
    m_subtitle->setVisible(!m_fields.subtitle.isEmpty());
    texts->addWidget(m_subtitle);
    m_row->addLayout(texts, 1);

    m_inlineActions = new QWidget(this);
    auto* inlineLayout = makeRow(m_inlineActions, 8);
    for (QWidget* action : std::as_const(m_fields.actions))
        inlineLayout->addWidget(action, 0, Qt::AlignVCenter);
    m_inlineActions->setVisible(!m_fields.actions.isEmpty());
    m_row->addWidget(m_inlineActions, 0, Qt::AlignVCenter);

    m_wrapRow = new QWidget(this);
    m_wrapLayout = new FlowLayout(m_wrapRow, 8, 8);
    m_wrapLayout->setRowAlignment(Qt::AlignRight);
    m_wrapRow->hide();
    m_outer->addWidget(m_wrapRow);

    m_compact = true; // so that the first call lays out the wide form
    setCompact(false);
}

void PageHeader::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    if (compact)
        m_outer->setContentsMargins(16, 16, 16, 14);
    else
        m_outer->setContentsMargins(28, 22, 28, 20);
    const int box = compact ? 44 : 52;
    m_iconBox->setFixedSize(box, box);
    m_iconView->setFixedSize(compact ? 22 : 26, compact ? 22 : 26);
    BoxDecoration decoration = m_iconBox->decoration();
    decoration.radius = compact ? 12 : 14;
    m_iconBox->setDecoration(decoration);
    if (m_fields.leading)
        m_row->itemAt(1)->spacerItem()->changeSize(compact ? 4 : 8, 0);
    const int iconIndex = m_row->indexOf(m_iconBox);
    m_row->itemAt(iconIndex + 1)->spacerItem()->changeSize(compact ? 12 : 18, 0);
    m_title->setStyle({ compact ? 20.0 : 24.0, 800, colors::headingInk });
    m_title->setMaxLines(compact ? 4 : 2);

    // The actions move between the title row and the wrapping row below it; an empty list shows
    // neither, so a compact header without actions has no extra space under the title row.
    const bool hasActions = !m_fields.actions.isEmpty();
    QLayout* target = compact ? static_cast<QLayout*>(m_wrapLayout) : m_inlineActions->layout();
    QWidget* holder = compact ? m_wrapRow : m_inlineActions;
    for (QWidget* action : std::as_const(m_fields.actions)) {
        action->setParent(holder);
        target->addWidget(action);
        action->show();
    }
    m_inlineActions->setVisible(!compact && hasActions);
    m_wrapRow->setVisible(compact && hasActions);
    m_outer->setSpacing(compact && hasActions ? 12 : 0);
    m_row->invalidate();
    m_outer->invalidate();
    updateGeometry();
}

void PageHeader::resizeEvent(QResizeEvent* event)
{
    setCompact(event->size().width() < kCompactBelow);
    QWidget::resizeEvent(event);
}

void PageHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.fillRect(QRect(0, height() - 1, width(), 1), colors::hairline);
}

} // namespace tarvo::core
