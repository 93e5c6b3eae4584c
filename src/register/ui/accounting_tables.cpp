/*
 * Supplies the contents of two read-only tables, the journal entries and the day-end history, and
 * draws and handles the delete icon in the entries table. Each model takes a whole list of rows
 * through setRows inside a model reset, then answers the view from those QVariantMap rows, turning
 * raw values into text, colours and fonts on request. Whether an entry can be deleted is settled
 * once when rows are set and published through deletableRole. The delegate reads that role both to
 * paint the icon and to accept a click, then hands the row number to its callback; nothing is
 * removed here.
 */
#include "register/ui/accounting_tables.h"

#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/kit_icon.h"
#include "register/accounting_operations.h"
#include "register/ui/accounting_screen.h"

#include <QFont>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace tarvo::cashregister::ui {

namespace {

const QColor kIncomeInk { 0x2E, 0x7D, 0x32 };
const QColor kExpenseInk { 0xC6, 0x28, 0x28 };
constexpr int kDeleteIconSize = 20;

// Null and empty values both become a dash, so a text cell without content never looks like a
// rendering failure.
QString textOrDash(const QVariant& value)
{
    const QString text = value.isNull() ? QString() : value.toString();
    return text.isEmpty() ? QStringLiteral("—") : text;
}

QFont boldFont()
{
    QFont font;
    font.setBold(true);
    return font;
}

// Painting and click testing both use this rectangle, so the icon and its clickable area move
// together. For a cell starting at x = 600 the icon covers x 610 to 629, centred vertically.
QRect deleteIconRect(const QRect& cell)
{
    return QRect(cell.left() + 10, cell.center().y() - kDeleteIconSize / 2, kDeleteIconSize, kDeleteIconSize);
}

} // namespace

// The deletable flags are built in the same reset as the rows, so both lists share indexes and the
// view never sees one without the other. With mayDelete false every flag is false, whatever the
// entry itself allows.
void AccountingEntriesModel::setRows(QList<QVariantMap> rows, bool mayDelete)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_deletable.clear();
    m_deletable.reserve(m_rows.size());
    for (const QVariantMap& row : std::as_const(m_rows))
        m_deletable.append(mayDelete && isDeletableAccountingEntry(row));
    endResetModel();
}

int AccountingEntriesModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int AccountingEntriesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 7;
}

QVariant AccountingEntriesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const QStringList titles { QStringLiteral("Tarih"), QStringLiteral("Başlık"), QStringLiteral("Kategori"),
        QStringLiteral("Tip"), QStringLiteral("Kasa/Banka"), QStringLiteral("Tutar"), QStringLiteral("İşlem") };
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return titles.value(section);
    return {};
}

QVariant AccountingEntriesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const QVariantMap& row = m_rows.at(index.row());
    // Only the exact text "GELIR" counts as income; any other or missing type is shown as an
    // expense, in label, sign and colour alike.
    const bool income = row.value(QStringLiteral("type")).toString() == QLatin1String("GELIR");
    const QColor ink = income ? kIncomeInk : kExpenseInk;
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case 0:
            return formatEntryDateTime(row.value(QStringLiteral("created_at")));
        case 1:
            return textOrDash(row.value(QStringLiteral("title")));
        case 2:
            return textOrDash(row.value(QStringLiteral("category")));
        case 3:
            return income ? QStringLiteral("Gelir") : QStringLiteral("Gider");
        case 4:
            // Anything other than "BANKA", including a missing value, is shown as cash.
            return row.value(QStringLiteral("payment_method")).toString() == QLatin1String("BANKA") ? QStringLiteral("Banka")
                                                                                                   : QStringLiteral("Kasa");
        case 5:
            // The sign comes from the entry type, not from the stored amount: 150 is prefixed with
            // "+" on an income row and "-" on an expense row.
            return (income ? QStringLiteral("+") : QStringLiteral("-"))
                + core::formatLiraPlain(core::parseDoubleLoose(row.value(QStringLiteral("amount"))));
        // The action column has no text, since the delegate paints its icon there.
        default:
            return QString();
        }
    case Qt::ForegroundRole:
        return column == 3 || column == 5 ? ink : core::colors::darkInk;
    case Qt::FontRole:
        if (column == 3 || column == 5)
            return boldFont();
        return {};
    case Qt::BackgroundRole:
        if (column == 3)
            return core::colors::withOpacity(ink, 0.10);
        return {};
    case Qt::TextAlignmentRole:
        if (column == 3)
            return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ToolTipRole:
        // QList::value yields false for an index outside the list, so a missing flag means no
        // delete offer.
        if (column == kActionColumn && m_deletable.value(index.row()))
            return QStringLiteral("Sil");
        return {};
    case deletableRole:
        return column == kActionColumn && m_deletable.value(index.row());
    default:
        return {};
    }
}

void DayEndHistoryModel::setRows(QList<QVariantMap> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int DayEndHistoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int DayEndHistoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 7;
}

QVariant DayEndHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const QStringList titles { QStringLiteral("Tarih"), QStringLiteral("Sistem Nakit"),
        QStringLiteral("Sayılan Nakit"), QStringLiteral("Sistem POS"), QStringLiteral("POS Z Raporu"), QStringLiteral("Fark"),
        QStringLiteral("Not") };
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return titles.value(section);
    return {};
}

QVariant DayEndHistoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const QVariantMap& row = m_rows.at(index.row());
    const double difference = core::parseDoubleLoose(row.value(QStringLiteral("difference")));
    // A surplus or a gap under 0.01 counts as fine: 5 and -0.004 are, -2 is not.
    const bool fine = std::abs(difference) < 0.01 || difference > 0;
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole: {
        // Indexed by column number; the null slot stands for the date column, which returns before
        // the lookup, and the 1 to 4 check keeps the index inside the array.
        static const char* const amounts[] = { nullptr, "expected_cash", "actual_cash", "expected_bank", "actual_bank" };
        if (column == 0)
            return textOrDash(row.value(QStringLiteral("date")));
        if (column >= 1 && column <= 4)
            return core::formatLiraPlain(core::parseDoubleLoose(row.value(QString::fromLatin1(amounts[column]))));
        if (column == 5) {
            // Values that would round to zero become a real 0.0, so -0.003 is shown as zero with a
            // plus instead of a negative zero.
            const double shown = std::abs(difference) < 0.005 ? 0.0 : difference;
            return (shown >= 0 ? QStringLiteral("+") : QString()) + core::formatLiraPlain(shown);
        }
        return textOrDash(row.value(QStringLiteral("note")));
    }
    case Qt::ForegroundRole:
        if (column == 5)
            return fine ? core::colors::success : core::colors::error;
        return core::colors::darkInk;
    case Qt::FontRole:
        // Bold marks a fine difference only; a shortfall keeps the normal weight and stands out by
        // its error colour.
        if (column == 5 && fine)
            return boldFont();
        return {};
    case Qt::TextAlignmentRole:
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

DeleteCellDelegate::DeleteCellDelegate(std::function<void(int row)> onDelete, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_onDelete(std::move(onDelete))
{
}

void DeleteCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The base class draws background and selection first; the icon must come after or it would be
    // covered.
    QStyledItemDelegate::paint(painter, option, index);
    if (!index.data(AccountingEntriesModel::deletableRole).toBool())
        return;
    core::KitIcon::named(QStringLiteral("delete")).paint(*painter, deleteIconRect(option.rect), kExpenseInk);
}

// The view passes mouse events on a cell through here, so the icon acts as a button without a
// widget per row. Acting on release, and only for the left button, gives one call per click.
bool DeleteCellDelegate::editorEvent(
    QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonRelease && index.data(AccountingEntriesModel::deletableRole).toBool()) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The hit area is 6 pixels larger on each side than the icon, 32 by 32 instead of 20 by
        // 20, which makes it easier to hit.
        if (mouse->button() == Qt::LeftButton && deleteIconRect(option.rect).adjusted(-6, -6, 6, 6).contains(mouse->position().toPoint())) {
            if (m_onDelete)
                m_onDelete(index.row());
            // Reports the event as handled, even with no callback set, so the base class does not
            // process the same click too.
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace tarvo::cashregister::ui
