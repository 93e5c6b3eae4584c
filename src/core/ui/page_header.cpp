/*
 * Lays out a page title bar that switches between a wide and a compact form and moves its action
 * widgets between the title row and a wrapping row below. Resizes and changes to the actions go
 * through arrange, which sets the form first and then places the actions, because the fit test
 * measures the margins and icon box the form has just set. The height hint follows the last width
 * laid out, so a parent layout can make room for wrapped texts.
 */
#include "core/ui/page_header.h"

#include "core/ui/drop_shadow_effect.h"
#include "core/ui/flow_layout.h"
#include "core/ui/kit_label.h"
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
        // With a leading widget this gap is item 1 of the row; setCompact and
        // textsFitBesideActions reach it by that index, so nothing may be inserted before it.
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
    // This gap is looked up as the item right after the icon box, so the two must stay next to
    // each other.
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


    m_compact = true; // so that the first calls lay out the wide form with the actions in the title row
    m_wrapped = true;
    setCompact(false);
    setActionsWrapped(false);
    // The filters go on after the first layout, so the show and hide events sent while the actions
    // were placed do not call arrange on a header still being built.
    m_inlineActions->installEventFilter(this);
    m_wrapRow->installEventFilter(this);
    for (QWidget* action : std::as_const(m_fields.actions))
        action->installEventFilter(this);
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
    // QSpacerItem::changeSize has no effect until its layout is invalidated, because the layout
    // keeps the sizes it worked out before.
    m_row->invalidate();
    m_outer->invalidate();
    updateGeometry();
}

void PageHeader::setActionsWrapped(bool wrapped)
{
    if (wrapped == m_wrapped)
        return;
    m_wrapped = wrapped;
    // The actions move between the title row and the wrapping row below it; an empty list shows
    // neither, so a header without actions has no extra space under the title row. An action its
    // page has hidden stays hidden.
    const bool hasActions = !m_fields.actions.isEmpty();
    QLayout* target = wrapped ? static_cast<QLayout*>(m_wrapLayout) : m_inlineActions->layout();
    QWidget* holder = wrapped ? m_wrapRow : m_inlineActions;
    for (QWidget* action : std::as_const(m_fields.actions)) {
        // A widget not yet shown also counts as hidden, so the explicit flag is needed to tell a
        // hide() call by the page from that. This must be read before setParent, which hides the
        // widget itself; setVisible below then brings back those the page had not hidden.
        const bool hiddenByPage = action->isHidden() && action->testAttribute(Qt::WA_WState_ExplicitShowHide);
        action->setParent(holder);
        if (auto* row = qobject_cast<QBoxLayout*>(target))
            row->addWidget(action, 0, Qt::AlignVCenter);
        else
            target->addWidget(action);
        action->setVisible(!hiddenByPage);
    }
    m_inlineActions->setVisible(!wrapped && hasActions);
    m_wrapRow->setVisible(wrapped && hasActions);
    m_outer->setSpacing(wrapped && hasActions ? 12 : 0);
    m_row->invalidate();
    m_outer->invalidate();
    updateGeometry();
}

// Takes the fixed parts of the title row off the width and asks both labels whether they would be
// cut in the rest. In the wide form at 800 pixels, with no leading widget and one action of 200,
// the margins take 56, the icon box 52 and its gap 18, which leaves 474 less the row's own
// spacing.
bool PageHeader::textsFitBesideActions(int width) const
{
    int actionsWidth = 0;
    int shown = 0;
    for (const QWidget* action : std::as_const(m_fields.actions)) {
        if (action->isHidden() && action->testAttribute(Qt::WA_WState_ExplicitShowHide))
            continue;
        actionsWidth += std::max(action->sizeHint().width(), action->minimumWidth());
        ++shown;
    }
    if (shown == 0)
        return true;
    // Gaps lie between shown actions only, so three of them add two gaps; the row's spacing
    // separates the group from the texts.
    actionsWidth += (shown - 1) * m_inlineActions->layout()->spacing() + m_row->spacing();
    const QMargins margins = m_outer->contentsMargins();
    int used = margins.left() + margins.right() + m_iconBox->width() + m_row->itemAt(m_row->indexOf(m_iconBox) + 1)->sizeHint().width();
    if (m_fields.leading)
        used += m_fields.leading->sizeHint().width() + m_row->itemAt(1)->sizeHint().width() + 2 * m_row->spacing();
    const int room = width - used - actionsWidth;
    constexpr int kNarrowestTexts = 160;
    // Narrower than this, the actions move down even if the texts would still show whole by
    // wrapping to more lines.
    if (room < kNarrowestTexts)
        return false;
    const auto whole = [room](const KitLabel* label) {
        if (label->text().isEmpty() || label->isHidden())
            return true;
        const QStringList lines = label->visibleLines(room);
        // A last visible line that ends in an ellipsis means the label was cut, unless the text
        // itself ends in one.
        return lines.isEmpty() || !lines.last().endsWith(QChar(0x2026)) || label->text().endsWith(QChar(0x2026));
    };
    return whole(m_title) && whole(m_subtitle);
}

void PageHeader::arrange(int width)
{
    // Moving the actions sends show and hide events back through eventFilter, which would call
    // arrange again in the middle of the move. Layout requests that are posted arrive after the
    // flag is cleared; they run arrange once more, but with an unchanged outcome both setters
    // return early.
    if (m_arranging)
        return;
    m_arranging = true;
    // At 639 pixels the header is compact and wraps its actions without a fit test; at 640 it is
    // wide and the texts decide.
    const bool compact = width < kCompactBelow;
    setCompact(compact);
    setActionsWrapped(compact || !textsFitBesideActions(width));
    m_arranging = false;
}

void PageHeader::resizeEvent(QResizeEvent* event)
{
    const int width = event->size().width();
    arrange(width);
    // A new width may wrap the texts to more lines or fewer: the hint's height follows.
    if (width != m_hintWidth) {
        // The heights are compared because updateGeometry makes the parent lay out again, which is
        // needed only if the new width changes the height. On the first resize the old height
        // counts as -1, which no real height equals.
        const int before = m_hintWidth > 0 ? heightForWidth(m_hintWidth) : -1;
        m_hintWidth = width;
        if (heightForWidth(width) != before)
            updateGeometry();
    }
    QWidget::resizeEvent(event);
}

QSize PageHeader::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
    // The base hint is worked out for the preferred width and is too low once the texts wrap in a
    // narrower one, so the larger height wins.
    if (m_hintWidth > 0 && hasHeightForWidth())
        hint.setHeight(std::max(hint.height(), heightForWidth(m_hintWidth)));
    return hint;
}

bool PageHeader::eventFilter(QObject* watched, QEvent* event)
{
    // An action shown, hidden or resized (a count on a chip) may leave the texts room or take it.
    const QEvent::Type type = event->type();
    // A changed size hint of an action reaches its holder as a LayoutRequest. ShowToParent and
    // HideToParent follow an action's own show or hide even while the header is not on screen,
    // when plain Show events would not come.
    if ((type == QEvent::LayoutRequest && (watched == m_inlineActions || watched == m_wrapRow))
        || ((type == QEvent::ShowToParent || type == QEvent::HideToParent) && watched->isWidgetType()
            && m_fields.actions.contains(static_cast<QWidget*>(watched))))
        arrange(width());
    return QWidget::eventFilter(watched, event);
}

void PageHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.fillRect(QRect(0, height() - 1, width(), 1), colors::hairline);
}

} // namespace tarvo::core
