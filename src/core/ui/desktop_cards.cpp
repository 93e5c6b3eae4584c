/*
 * Provides two cards, a selectable chip and a centred placeholder. The cards and the placeholder
 * are laid out once in their constructors, and the cards leave their background to DecoratedBox.
 * The chip paints itself from m_blend, a single value between its unselected look at 0 and its
 * selected look at 1. A click on the chip only runs the given action; its look changes when the
 * owner calls setSelected.
 */
#include "core/ui/desktop_cards.h"

#include "core/ui/kit_widgets.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace tarvo::core {

namespace {

// Mixes each channel in a straight line, alpha included: red 0.2 to 0.6 at t = 0.5 gives 0.4. Keep
// t between 0 and 1, because beyond the ends a channel can leave the range fromRgbF accepts.
QColor blend(const QColor& from, const QColor& to, qreal t)
{
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t, from.greenF() + (to.greenF() - from.greenF()) * t,
        from.blueF() + (to.blueF() - from.blueF()) * t, from.alphaF() + (to.alphaF() - from.alphaF()) * t);
}

} // namespace

SectionCard::SectionCard(Fields fields, QWidget* parent)
    : DecoratedBox(softCardDecoration(), parent)
{
    auto* column = makeColumn(this);
    auto* header = makeRow(12);
    header->setContentsMargins(20, 18, 20, 0);
    header->addWidget(makeIconBox(fields.icon, 18, fields.accent, colors::withOpacity(fields.accent, 0.10), 10, 8, this),
        0, Qt::AlignTop);
    auto* texts = makeColumn(2);
    m_title = makeLabel(fields.title, 16, 700, colors::headingInk, 2, this);
    texts->addWidget(m_title);
    if (fields.subtitle) {
        m_subtitle = makeLabel(*fields.subtitle, 12, 400, colors::slateText, 4, this);
        texts->addWidget(m_subtitle);
    }
    header->addLayout(texts, 1);
    if (fields.trailing) {
        // The card becomes the parent of a widget passed in and deletes it with its other
        // children, so the caller must not hand the same widget to two cards. The child below is
        // taken over in the same way.
        fields.trailing->setParent(this);
        header->addWidget(fields.trailing, 0, Qt::AlignVCenter);
    }
    column->addLayout(header);
    if (fields.child) {
        auto* body = makeColumn();
        body->setContentsMargins(fields.childPadding);
        fields.child->setParent(this);
        body->addWidget(fields.child);
        column->addLayout(body);
    }
    column->addStretch(1); // a card stretched by its row keeps its content at the top
}

// One accent colour serves the value text, the icon, the icon's background at 10% and the card
// decoration at 15%. The compact form changes only padding, icon size and text sizes.
KpiCard::KpiCard(Fields fields, QWidget* parent)
    : DecoratedBox(softCardDecoration(colors::withOpacity(fields.color, 0.15)), parent)
{
    const bool compact = fields.compact;
    auto* row = makeRow(this, 14);
    const int padding = compact ? 16 : 20;
    row->setContentsMargins(padding, padding, padding, padding);
    m_iconBox = makeIconBox(fields.icon, compact ? 20 : 24, fields.color, colors::withOpacity(fields.color, 0.10), 12, 10, this);
    row->addWidget(m_iconBox, 0, Qt::AlignVCenter);
    auto* texts = makeColumn(0);
    // Together with the stretch at the end, this centres the texts vertically beside the icon,
    // with or without a subtitle.
    texts->addStretch(1);
    m_title = makeLabel(fields.title, compact ? 12 : 13, 600, colors::slateText, 2, this);
    texts->addWidget(m_title);
    texts->addSpacing(4);
    m_value = makeLabel(fields.value, compact ? 20 : 24, 800, fields.color, 2, this);
    m_value->setLetterSpacing(-0.5);
    m_value->setShrinkToFit(true);
    texts->addWidget(m_value);
    if (fields.subtitle) {
        texts->addSpacing(2);
        m_subtitle = makeLabel(*fields.subtitle, 12, 400, colors::slateText, 2, this);
        texts->addWidget(m_subtitle);
    }
    texts->addStretch(1);
    row->addLayout(texts, 1);
}

// The blend starts at its final value, so a chip created as selected is painted that way at once,
// without a fade.
PeriodChip::PeriodChip(const QString& label, bool selected, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_label(label)
    , m_selected(selected)
    , m_onTap(std::move(onTap))
    , m_blend(selected ? 1 : 0)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_animation.setDuration(180);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_blend = value.toReal();
        update();
    });
}

void PeriodChip::setSelected(bool selected)
{
    // Without this return, repeating the current state would start a pointless animation.
    if (selected == m_selected)
        return;
    m_selected = selected;
    // A running animation ignores start, so it is stopped first. The new run begins at the blend
    // reached so far: a chip deselected at 0.4 fades from 0.4 to 0 instead of jumping to 1.
    m_animation.stop();
    m_animation.setStartValue(m_blend);
    m_animation.setEndValue(selected ? 1.0 : 0.0);
    m_animation.start();
}

// Shared by sizeHint and paintEvent; measuring with another font than the one painted could cut
// the label off.
QFont PeriodChip::labelFont() const
{
    QFont font = this->font();
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    return font;
}

QSize PeriodChip::sizeHint() const
{
    const QFontMetrics metrics(labelFont());
    // The fixed size policy holds the chip at this size. The label is painted centred, so it has
    // 15 pixels free on either side and 9 above and below; a label 50 wide gives a chip 80 wide.
    return { metrics.horizontalAdvance(m_label) + 28 + 2, metrics.height() + 16 + 2 };
}

void PeriodChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    BoxDecoration box;
    box.fill = blend(QColor(0xF0, 0xF4, 0xF8), colors::primaryBlue, m_blend);
    box.borderColor = blend(colors::hairline, colors::primaryBlue, m_blend);
    box.borderWidth = 1;
    // paintBoxDecoration limits the radius to half the shorter side, so a chip less than 40 high
    // gets fully round ends.
    box.radius = 20;
    paintBoxDecoration(painter, rect(), box);
    painter.setFont(labelFont());
    painter.setPen(blend(colors::slateText, Qt::white, m_blend));
    painter.drawText(rect(), Qt::AlignCenter, m_label);
}

void PeriodChip::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press keeps it from passing on to the parent and makes the matching release
    // arrive here.
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void PeriodChip::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go outside the chip cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        // The action may destroy this chip, and m_onTap with it. The local copy stays alive during
        // the call, and no member is used afterwards.
        const auto action = m_onTap;
        action();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// Equal stretches above and below keep the block in the middle of whatever height it gets. Without
// a message its label and the gap before it are left out, so the title stays centred with the
// icon.
InfoPlaceholder::InfoPlaceholder(const KitIcon& icon, const QString& title, const std::optional<QString>& message,
    QWidget* parent)
    : QWidget(parent)
{
    auto* column = makeColumn(this);
    column->setContentsMargins(40, 40, 40, 40);
    column->addStretch(1);
    column->addWidget(makeIconBox(icon, 40, colors::primaryBlue, colors::lightBlue, 40, 20, this), 0, Qt::AlignHCenter);
    column->addSpacing(20);
    m_title = makeLabel(title, 17, 700, colors::headingInk, 0, this);
    m_title->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_title);
    if (message) {
        column->addSpacing(8);
        m_message = makeLabel(*message, 14, 400, colors::slateText, 0, this);
        m_message->setAlignment(Qt::AlignHCenter);
        m_message->setLineHeight(1.45);
        column->addWidget(m_message);
    }
    column->addStretch(1);
}

} // namespace tarvo::core
