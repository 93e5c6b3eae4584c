/*
 * Builds an account's registers as a column of rows under a title that carries their count. The
 * list's constructor does the work once: it drops the register to leave out, adds a row for each
 * of the rest and links the taps of tappable rows to the caller's onSelect. A row turns a left
 * click or a confirming key into tapped(), and the list adds which register was meant. Nothing
 * updates a list later, so changed data needs a new one.
 */
#include "cloud/ui/account_register_list.h"

#include "core/kit_colors.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tarvo::cloud::ui {

namespace {

const QColor kRegisterGrey(0x9E, 0x9E, 0x9E);
const QColor kRegisterCodeGrey(0x75, 0x75, 0x75);
const QColor kRegisterHighlight(0xE3, 0xF2, 0xFD);

} // namespace

AccountRegisterRow::AccountRegisterRow(const AccountRegister& entry, bool compact, bool current, bool tappable, QWidget* parent)
    : QWidget(parent)
    , m_register(entry)
    , m_current(current)
    , m_tappable(tappable)
{
    setObjectName(QStringLiteral("accountRegisterRow"));
    setAttribute(Qt::WA_Hover);
    // Only a tappable row asks for focus, so Tab passes over the others.
    if (tappable) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    const int shift = compact ? 1 : 0;
    auto* row = core::makeRow(this, 10);
    row->setContentsMargins(12, compact ? 6 : 8, 12, compact ? 6 : 8);
    const bool linked = entry.isLinked();
    row->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("storefront")), compact ? 18 : 20,
        linked ? core::colors::primaryBlue : kRegisterGrey, this));
    auto* texts = core::makeColumn(2);
    m_name = core::makeLabel(entry.displayName(), 14 - shift, 600, core::colors::headingInk, 1, this);
    texts->addWidget(m_name);
    m_code = core::makeLabel(linked ? entry.deviceCode.trimmed() : QStringLiteral("bağlantı bekliyor"), 12 - shift, 400,
        kRegisterCodeGrey, 1, this);
    texts->addWidget(m_code);
    row->addLayout(texts, 1);
    if (current)
        row->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("check_circle")), compact ? 18 : 20,
            core::colors::success, this));
}

void AccountRegisterRow::paintEvent(QPaintEvent*)
{
    if (!m_current)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The 1 px pen is centred on the path, so the half-pixel inset keeps the border inside the
    // widget: in a row 200 wide the path runs from 0.5 to 199.5 and the strokes fill 0 to 1 and
    // 199 to 200.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(path, kRegisterHighlight);
    painter.setPen(QPen(core::colors::primaryBlue, 1));
    painter.drawPath(path);
}

void AccountRegisterRow::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    // A press that is dragged off the row and released outside it does not count as a tap.
    if (m_tappable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}

void AccountRegisterRow::keyPressEvent(QKeyEvent* event)
{
    // A handled key is not passed to QWidget, so a parent such as a dialog does not act on the
    // same Enter.
    if (m_tappable && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        emit tapped();
        return;
    }
    QWidget::keyPressEvent(event);
}

AccountRegisterList::AccountRegisterList(Fields fields, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("accountRegisterList"));
    auto* column = core::makeColumn(this, fields.compact ? 4 : 6);
    const QString leftOut = fields.leftOutCode.trimmed();
    QList<AccountRegister> shown;
    for (const AccountRegister& entry : fields.registers) {
        // Codes match trimmed and in any case: " ab12" leaves out "AB12". Without the isEmpty()
        // test, a blank leftOutCode would drop the registers whose own code is blank.
        if (!leftOut.isEmpty() && entry.deviceCode.trimmed().compare(leftOut, Qt::CaseInsensitive) == 0)
            continue;
        shown.append(entry);
    }
    // With nothing to show there is no title either: titleLabel() stays null and rows() empty.
    if (shown.isEmpty())
        return;
    m_title = core::makeLabel(QStringLiteral("İşletmelerim (%1)").arg(shown.size()), fields.compact ? 13 : 14, 700,
        core::colors::headingInk, 1, this);
    column->addWidget(m_title);
    const QString current = fields.currentMainCode.trimmed();
    for (const AccountRegister& entry : shown) {
        const bool isCurrent = !current.isEmpty() && entry.deviceCode.trimmed().compare(current, Qt::CaseInsensitive) == 0;
        const bool tappable = bool(fields.onSelect) && entry.isLinked();
        auto* row = new AccountRegisterRow(entry, fields.compact, isCurrent, tappable, this);
        if (tappable) {
            const std::function<void(const AccountRegister&)> onSelect = fields.onSelect;
            // The lambda holds its own copies, because fields and the loop's entry are gone by the
            // time a row is tapped.
            connect(row, &AccountRegisterRow::tapped, this, [onSelect, entry] { onSelect(entry); });
        }
        column->addWidget(row);
        m_rows.append(row);
    }
}

} // namespace tarvo::cloud::ui
