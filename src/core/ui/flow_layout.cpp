/*
 * Arranges child items left to right and starts a new row when the next one would not fit. One
 * routine, doLayout, does the arithmetic both for measuring (heightForWidth, rowCount) and for
 * placing (setGeometry), so the height promised to the parent is the height the rows then take. No
 * rows are cached here: they are rebuilt from the items' current hints on every call, and empty
 * items (hidden widgets, say) take neither room nor spacing.
 */
#include "core/ui/flow_layout.h"

#include <QWidget>

namespace tarvo::core {

FlowLayout::FlowLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent)
    , m_hSpacing(horizontalSpacing)
    , m_vSpacing(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // The layout owns its items, and takeAt returns null once none is left, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
    invalidate();
}

// Gives the item up to the caller, who must then delete it; an index out of range yields null and
// changes nothing.
QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

namespace {

// An item's size within the row's width; one whose height follows its width (a card of wrapped
// texts) is as tall as its lines need at that width, never shorter than its hint.
QSize itemHint(const QLayoutItem* item, int roomWidth)
{
    QSize hint = item->sizeHint().boundedTo(QSize(qMax(1, roomWidth), QWIDGETSIZE_MAX));
    if (item->hasHeightForWidth())
        hint.setHeight(qMax(hint.height(), item->heightForWidth(hint.width())));
    return hint;
}

} // namespace

int FlowLayout::heightForWidth(int width) const { return doLayout(QRect(0, 0, width, 0), false); }

int FlowLayout::rowCount(int width) const
{
    int rows = 0;
    doLayout(QRect(0, 0, width, 0), false, &rows);
    return rows;
}

// The widest and the tallest minimum, since each item may end up alone in its row; the extra
// height of wrapped rows is reported through heightForWidth.
QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* item : m_items) {
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    }
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

// The natural size is one unwrapped row: at spacing 8, items 50 and 70 wide ask for 128 plus
// margins.
QSize FlowLayout::sizeHint() const
{
    int width = 0;
    int height = 0;
    int visible = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        width += item->sizeHint().width() + (visible ? m_hSpacing : 0);
        height = qMax(height, item->sizeHint().height());
        ++visible;
    }
    const QMargins m = contentsMargins();
    return { width + m.left() + m.right(), height + m.top() + m.bottom() };
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

int FlowLayout::doLayout(const QRect& rect, bool apply, int* rows) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    struct Row {
        QList<QLayoutItem*> items;
        int width = 0;
        int height = 0;
        int widest = 0;
    };
    QList<Row> lines;
    Row current;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = itemHint(item, area.width());
        const int count = int(current.items.size());
        // Equal parts must each hold the widest caption of the row.
        const int needed = m_equalWidths ? (count + 1) * qMax(current.widest, hint.width()) + count * m_hSpacing
                                         : current.width + (count ? m_hSpacing : 0) + hint.width();
        // The first item of a row is accepted however wide it is, so no row is empty. With 300 to
        // fill and spacing 8, items of 100 and 150 normally share a row (258), but with equal
        // widths they need 2 * 150 + 8 = 308 and wrap.
        if (count && needed > area.width()) {
            lines.append(current);
            current = Row();
        }
        current.width = current.items.isEmpty() ? hint.width() : current.width + m_hSpacing + hint.width();
        current.height = qMax(current.height, hint.height());
        current.widest = qMax(current.widest, hint.width());
        current.items.append(item);
    }
    if (!current.items.isEmpty())
        lines.append(current);
    if (rows)
        *rows = int(lines.size());

    int y = area.y();
    for (const Row& row : lines) {
        int x = area.x();
        if (m_equalWidths) {
            const int count = int(row.items.size());
            // Three items in 300 with spacing 8 leave 284 to share: 94, 94 and, for the last, 96.
            const int room = area.width() - (count - 1) * m_hSpacing;
            for (int i = 0; i < count; ++i) {
                // The last item takes the pixels the division leaves over.
                const int part = i == count - 1 ? area.x() + area.width() - x : room / count;
                if (apply)
                    row.items.at(i)->setGeometry(QRect(x, y, part, row.height));
                x += part + m_hSpacing;
            }
            y += row.height + m_vSpacing;
            continue;
        }
        if (m_rowAlignment & Qt::AlignHCenter)
            x += (area.width() - row.width) / 2;
        else if (m_rowAlignment & Qt::AlignRight)
            x += area.width() - row.width;
        for (QLayoutItem* item : row.items) {
            // Must be the same hint as when the rows were built, or the items would drift from the
            // row's width and height.
            const QSize hint = itemHint(item, area.width());
            // Cards of wrapped texts take the row's height, so a row of them lines up top and bottom.
            if (apply && item->hasHeightForWidth())
                item->setGeometry(QRect(x, y, hint.width(), row.height));
            else if (apply)
                item->setGeometry(QRect(QPoint(x, y + (row.height - hint.height()) / 2), hint));
            x += hint.width() + m_hSpacing;
        }
        y += row.height + m_vSpacing;
    }
    // Each row added a gap below itself; the last one is taken back, so rows of 40 and 30 with
    // spacing 8 give 78.
    if (!lines.isEmpty())
        y -= m_vSpacing;
    return y - rect.y() + m.bottom();
}

} // namespace tarvo::core
