/*
 * Presents the count sheet as a table and handles editing inside its cells. The model keeps no
 * copy of the products: it reads them from the sheet it refers to and holds only the ticks and the
 * permission handed over by reload. Typing travels from the delegate's editor through commitData
 * and setModelData to setData, which stores the text in the sheet and announces the changed cells.
 * Ticks leave through the m_onCheck callback and clicks on the painted button through
 * equalizeClicked, so the owner decides what follows.
 */
#include "catalog/ui/stock_count_model.h"

#include "catalog/stock_quantity.h"

#include "core/ui/product_thumbnail.h"
#include "core/kit_colors.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpressionValidator>

namespace tarvo::catalog::ui {

namespace {

const QColor kSelectedRow { 0xE3, 0xF2, 0xFD };
const QColor kGreyText { 0x90, 0x90, 0x90 };

} // namespace

StockCountModel::StockCountModel(StockCountSheet& sheet, QObject* parent)
    : QAbstractTableModel(parent)
    , m_sheet(sheet)
{
}

void StockCountModel::reload(bool mayCount, const QSet<qint64>& selected, bool allSelected)
{
    // The reset makes the views read all cells again, since the sheet's rows may have changed
    // along with these three values.
    beginResetModel();
    m_mayCount = mayCount;
    m_selected = selected;
    m_allSelected = allSelected;
    endResetModel();
}

int StockCountModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_sheet.size()); }

int StockCountModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

QVariant StockCountModel::data(const QModelIndex& index, int role) const
{
    // The sheet belongs to the host and can shrink before reload runs, so a row past its end gives
    // an empty value instead of reading beyond the list.
    if (!index.isValid() || index.row() >= int(m_sheet.size()))
        return {};
    const ProductRecord& p = m_sheet.products()[index.row()];
    const int column = index.column();
    switch (role) {
    case productIdRole: return p.id;
    case categoryRole: return p.category;
    case imagePathRole: return p.imagePath;
    case Qt::BackgroundRole:
        return m_selected.contains(p.id) ? QVariant(kSelectedRow) : QVariant();
    case Qt::CheckStateRole:
        // Without the right to count the role stays empty, so no check box is drawn.
        if (column == checkColumn && m_mayCount)
            return m_selected.contains(p.id) ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (column) {
        case numberColumn: return QString::number(index.row() + 1);
        case barcodeColumn: return p.barcode.trimmed().isEmpty() ? QStringLiteral("—") : p.barcode;
        case nameColumn: return p.category.isEmpty() ? p.name : p.name + QLatin1Char('\n') + p.category;
        case systemColumn: return stockText(p.stock);
        case countedColumn: return m_sheet.countedText(p.id);
        case differenceColumn: return countDifferenceText(m_sheet.difference(index.row()));
        // The empty caption is the delegate's cue to paint no button and to ignore clicks in this
        // cell.
        case actionColumn: return m_mayCount ? QStringLiteral("Eşitle") : QString();
        default: return {};
        }
    case Qt::ForegroundRole:
        if (column == barcodeColumn)
            return core::colors::primaryBlue;
        if (column == differenceColumn) {
            const double difference = m_sheet.difference(index.row());
            // The test for zero comes first, so a difference that sameStock equates with 0 stays
            // grey whatever its sign. Otherwise -3 takes the error color and 2 the success color.
            return sameStock(difference, 0) ? kGreyText : difference < 0 ? core::colors::error : core::colors::success;
        }
        return {};
    case Qt::TextAlignmentRole:
        if (column == systemColumn || column == countedColumn || column == differenceColumn)
            return int(Qt::AlignCenter);
        return {};
    default: return {};
    }
}

bool StockCountModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= int(m_sheet.size()))
        return false;
    const qint64 id = m_sheet.products()[index.row()].id;
    // A tick is only reported: the incoming value is ignored, and m_selected stays as it is until
    // the owner answers with reload.
    if (index.column() == checkColumn && role == Qt::CheckStateRole && m_mayCount) {
        if (m_onCheck)
            m_onCheck(id);
        return true;
    }
    if (index.column() == countedColumn && role == Qt::EditRole) {
        if (!m_sheet.setCountedText(id, value.toString()))
            return false;
        // The range spans the counted cell and the difference cell, because the difference depends
        // on the text just stored. It relies on differenceColumn following countedColumn in the
        // enum.
        emit dataChanged(index, this->index(index.row(), differenceColumn));
        return true;
    }
    return false;
}

QVariant StockCountModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // Titles are looked up by section, so their order must match the Column enum.
    static const QStringList titles { {}, QStringLiteral("#"), QStringLiteral("Görsel"), QStringLiteral("Barkod"),
        QStringLiteral("Ürün"), QStringLiteral("Sistem"), QStringLiteral("Fiziksel"), QStringLiteral("Fark"),
        QStringLiteral("İşlem") };
    if (section == checkColumn)
        return m_allSelected ? QStringLiteral("☑") : QStringLiteral("☐");
    return titles.value(section);
}

Qt::ItemFlags StockCountModel::flags(const QModelIndex& index) const
{
    // Cells outside the counted column are not selectable, so clicking them highlights nothing;
    // the row tint comes from the ticked ids instead.
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    if (index.column() == checkColumn && m_mayCount)
        flags |= Qt::ItemIsUserCheckable;
    if (index.column() == countedColumn)
        flags |= Qt::ItemIsEditable | Qt::ItemIsSelectable;
    return flags;
}

StockCountDelegate::StockCountDelegate(ProductThumbnailCache& thumbnails, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_thumbnails(thumbnails)
{
}

// Both paint and editorEvent use this rectangle, so the clickable area is exactly the drawn
// button. It is at most 84 by 30 and otherwise 8 smaller than the cell: a 100 by 52 cell gives 84
// by 30, a 60 by 30 cell gives 52 by 22.
QRect StockCountDelegate::equalizeRect(const QRect& cell)
{
    QRect button(0, 0, std::min(84, cell.width() - 8), std::min(30, cell.height() - 8));
    button.moveCenter(cell.center());
    return button;
}

QWidget* StockCountDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    if (index.column() != StockCountModel::countedColumn)
        return nullptr;
    auto* editor = new QLineEdit(parent);
    editor->setObjectName(QStringLiteral("countedQuantityEditor"));
    editor->setAlignment(Qt::AlignCenter);
    // This only suggests a keyboard layout; what can be typed is limited by the validator.
    editor->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Decimals are typed for measured products ("2,5" kg); a decimal for a piece count is refused when applied.
    editor->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}([.,]\\d{0,3})?")), editor));
    // Every keystroke reaches the sheet, so the difference follows the typing.
    connect(editor, &QLineEdit::textEdited, this, [this, editor] {
        // createEditor is const while signals are not, hence the cast. textEdited fires for the
        // user's typing but not for setText, so filling the editor from the model does not commit
        // again.
        emit const_cast<StockCountDelegate*>(this)->commitData(editor);
    });
    return editor;
}

void StockCountDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* line = static_cast<QLineEdit*>(editor);
    const QString text = index.data(Qt::EditRole).toString();
    // A commit can bring the view back here with the text just typed. setText would move the
    // cursor to the end, so equal text is left alone.
    if (line->text() != text)
        line->setText(text);
}

void StockCountDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    model->setData(index, static_cast<QLineEdit*>(editor)->text(), Qt::EditRole);
}

void StockCountDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int column = index.column();
    if (column != StockCountModel::imageColumn && column != StockCountModel::actionColumn) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // These two columns bypass the base painting, which would otherwise fill the row tint, so it
    // is filled here.
    const QVariant background = index.data(Qt::BackgroundRole);
    if (background.canConvert<QColor>() && background.value<QColor>().isValid())
        painter->fillRect(option.rect, background.value<QColor>());
    if (column == StockCountModel::imageColumn) {
        QRect square(0, 0, 40, 40);
        square.moveCenter(option.rect.center());
        core::paintProductThumbnail(*painter, square,
            m_thumbnails.imageFor(index.data(StockCountModel::imagePathRole).toString(), 40),
            index.data(StockCountModel::categoryRole).toString(), 6);
        return;
    }
    const QString caption = index.data(Qt::DisplayRole).toString();
    if (caption.isEmpty())
        return;
    // The view uses one painter for many cells; the changed pen, font and hint must not leak into
    // the next one.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect button = equalizeRect(option.rect);
    QPainterPath path;
    path.addRoundedRect(QRectF(button), 8, 8);
    painter->fillPath(path, core::colors::primaryBlue);
    painter->setPen(Qt::white);
    QFont font = option.font;
    font.setBold(true);
    painter->setFont(font);
    painter->drawText(button, Qt::AlignCenter, caption);
    painter->restore();
}

bool StockCountDelegate::editorEvent(
    QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (index.column() == StockCountModel::actionColumn && event->type() == QEvent::MouseButtonRelease
        && !index.data(Qt::DisplayRole).toString().isEmpty()) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (equalizeRect(option.rect).contains(mouse->position().toPoint())) {
            emit equalizeClicked(index.data(StockCountModel::productIdRole).toLongLong());
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace tarvo::catalog::ui
