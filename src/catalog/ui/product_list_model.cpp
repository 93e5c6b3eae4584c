/*
 * Turns one page of product records into table cells and paints the cells that the stock delegate
 * cannot. The model holds a shared product list plus the positions that form the page, and answers
 * the view and the delegate through roles. The delegate reads those roles to draw the name and
 * action cells, and uses one rectangle calculation for drawing, clicks and tooltips. A tick goes
 * from the base delegate through setData to a callback, and the owner is expected to answer with a
 * new setPage. Apart from the page reset, the model never changes the records.
 */
#include "catalog/ui/product_list_model.h"

#include "catalog/product_list_paging.h"
#include "catalog/stock_quantity.h"
#include "core/ui/product_thumbnail.h"
#include "core/kit_colors.h"
#include "core/ui/kit_icon.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QToolTip>

namespace tarvo::catalog::ui {

namespace {

// Sizes are in pixels. The action size and gap feed both actionRect and sizeHint, so a change here
// moves the icons, their click areas and the cell's width together.
constexpr int kThumbSize = 36;
constexpr int kActionSize = 28;
constexpr int kActionGap = 4;

const QColor kSelectedRow { 0xE3, 0xF2, 0xFD };
const QColor kEmptyRow { 0xFF, 0xEB, 0xEE };
const QColor kLowRow { 0xFF, 0xF3, 0xE0 };
const QColor kGreyText { 0x90, 0x90, 0x90 };

// The check column has no case and gets an empty title, because its head shows a drawn box
// instead.
QString headerTitle(int section)
{
    switch (section) {
    case ProductListModel::numberColumn: return QStringLiteral("Sıra");
    case ProductListModel::barcodeColumn: return QStringLiteral("Ürün Barkodu");
    case ProductListModel::nameColumn: return QStringLiteral("Ürün Adı");
    case ProductListModel::vatColumn: return QStringLiteral("KDV");
    case ProductListModel::stockColumn: return QStringLiteral("Stok");
    case ProductListModel::buyPriceColumn: return QStringLiteral("Alış Fiyatı");
    case ProductListModel::priceColumn: return QStringLiteral("Fiyat 1");
    case ProductListModel::actionsColumn: return QStringLiteral("İşlem");
    default: return {};
    }
}

// The order of the tests matters. Untracked stock is grey whatever its number, and a negative
// stock is red before the low-stock test can claim it. Zero is not negative, so isLowStock decides
// its colour.
QColor stockColor(const ProductRecord& p)
{
    if (!p.stockTracked)
        return kGreyText;
    if (p.stock < 0)
        return core::colors::error;
    if (isLowStock(p))
        return core::colors::warning;
    return core::colors::success;
}

core::KitIcon actionIcon(const QString& action)
{
    if (action == QLatin1String("recipe"))
        return core::KitIcon::named(QStringLiteral("receipt"));
    if (action == QLatin1String("modifiers"))
        return core::KitIcon::named(QStringLiteral("settings"));
    if (action == QLatin1String("edit"))
        return core::KitIcon::named(QStringLiteral("open_in_new"));
    // Any name not matched above ends here, so a new action needs its own case or it will carry
    // the delete icon.
    return core::KitIcon::named(QStringLiteral("delete"));
}

} // namespace

// Lays the name out line by line with QTextLayout and stops at the last line the height allows.
// The font must be the one the caller paints with, or the breaks will not match the drawn text.
QStringList productNameLines(const QString& name, const QFont& font, int width, int height)
{
    const QFontMetrics metrics(font);
    // A height of 40 with a line height of 17 gives 40 / 17 = 2 lines. The inner max avoids a
    // division by zero, and the outer one keeps one line in a band that is too low for it.
    const int fitting = std::max(1, height / std::max(1, metrics.height()));
    // A squeezed column can leave no width, or a negative one, after the picture; there is then
    // nothing to lay out.
    if (width <= 0)
        return {};
    QTextLayout layout(name, font);
    QTextOption wrapping;
    // Breaking anywhere is the fallback for a single word wider than the band, which would
    // otherwise run past its edge.
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrapping);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // With two fitting lines this is true when the second line is created, since one is
        // already stored. With one fitting line it is true at once.
        if (int(lines.size()) == fitting - 1) {
            // The last line that fits takes the rest of the name, shortened with "…" when it runs on.
            lines.append(metrics.elidedText(name.mid(line.textStart()).simplified(), Qt::ElideRight, width));
            break;
        }
        // The line's own text includes the space at which it was broken, so the ends are trimmed.
        lines.append(name.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

ProductListModel::ProductListModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

// Replaces the whole page between begin and end of a reset, so the view never reads new rows
// against an old list. Each entry of rows must be a valid position in products, since productAt
// does not check it.
void ProductListModel::setPage(std::shared_ptr<const QList<ProductRecord>> products, QList<int> rows,
    qsizetype firstNumber, const QSet<qint64>& selected, bool allFilteredSelected)
{
    beginResetModel();
    m_products = std::move(products);
    m_rows = std::move(rows);
    m_firstNumber = firstNumber;
    m_selected = selected;
    m_allSelected = allFilteredSelected;
    endResetModel();
    // The head's box is drawn from m_allSelected, so its section is told to fetch the picture
    // again.
    emit headerDataChanged(Qt::Horizontal, checkColumn, checkColumn);
}

// The same actions apply to every row, so the change is announced as a reset instead of cell by
// cell.
void ProductListModel::setActions(QStringList actions)
{
    beginResetModel();
    m_actions = std::move(actions);
    endResetModel();
}

int ProductListModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, hence 0 below a valid parent. Without a product list the count is
    // 0 even if rows are set, because productAt dereferences the list.
    return parent.isValid() || !m_products ? 0 : int(m_rows.size());
}

int ProductListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

// The roles in the first switch answer for any column, which lets the delegate ask a name or
// actions cell for record data. The roles after it depend on the column.
QVariant ProductListModel::data(const QModelIndex& index, int role) const
{
    // An index kept from a longer page gets an empty value instead of reaching past m_rows in
    // productAt.
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const ProductRecord& p = productAt(index.row());
    const bool selected = m_selected.contains(p.id);
    switch (role) {
    case productIdRole: return p.id;
    case categoryRole: return p.category;
    case imagePathRole: return p.imagePath;
    case lowStockRole: return isLowStock(p);
    case actionsRole: return m_actions;
    // The first match wins: selection hides both stock tints, and a tracked product with no stock
    // left is tinted as empty before the low-stock test is reached.
    case Qt::BackgroundRole:
        if (selected)
            return kSelectedRow;
        if (p.stockTracked && !hasStockLeft(p.stock))
            return kEmptyRow;
        if (isLowStock(p))
            return kLowRow;
        return {};
    default: break;
    }
    const int column = index.column();
    if (role == Qt::CheckStateRole && column == checkColumn)
        return selected ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::DisplayRole) {
        switch (column) {
        // With a first number of 101, row 4 shows 105, so numbering runs on across pages.
        case numberColumn: return QString::number(m_firstNumber + index.row());
        case barcodeColumn: return p.barcode.trimmed().isEmpty() ? QStringLiteral("—") : p.barcode;
        case nameColumn: return p.name;
        case vatColumn: return QStringLiteral("%") + QString::number(p.vatRate);
        case stockColumn: return p.stockTracked ? stockText(p.stock) : QStringLiteral("∞");
        case buyPriceColumn: return productListMoney(p.buyPrice);
        case priceColumn: return productListMoney(p.price);
        // With actions present the text stays empty, as the delegate draws icons from actionsRole.
        case actionsColumn: return m_actions.isEmpty() ? QStringLiteral("—") : QString();
        default: return {};
        }
    }
    if (role == Qt::ForegroundRole) {
        // Only a real code is coloured; the dash that stands for a blank one keeps the default
        // colour.
        if (column == barcodeColumn && !p.barcode.trimmed().isEmpty())
            return core::colors::primaryBlue;
        if (column == stockColumn)
            return stockColor(p);
        if (column == priceColumn)
            return core::colors::primaryBlue;
        return {};
    }
    if (role == Qt::FontRole && (column == priceColumn || column == stockColumn)) {
        // Only the weight is set. QStyledItemDelegate resolves the other attributes from the
        // view's font, so the size and family stay the same.
        QFont font;
        font.setBold(true);
        return font;
    }
    // The range relies on the order of the Column enum: VAT, stock, buying price and price stand
    // side by side. A column inserted among them would be right-aligned too.
    if (role == Qt::TextAlignmentRole && column >= vatColumn && column <= priceColumn)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

bool ProductListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != checkColumn || role != Qt::CheckStateRole)
        return false;
    // The id is copied out before the callback runs, because the callback may reset the model and
    // leave both the index and the record behind it stale.
    const qint64 id = productAt(index.row()).id;
    const bool checked = value.toInt() == Qt::Checked;
    if (checked)
        m_selected.insert(id);
    else
        m_selected.remove(id);
    if (m_onCheck)
        m_onCheck(id, checked); // the list redraws with the new selection
    return true;
}

QVariant ProductListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    // QHeaderView draws a decoration but no check box from CheckStateRole, so the box is supplied
    // as a picture in the application's style.
    if (section == checkColumn && role == Qt::DecorationRole) {
        // The head's check box selects the whole filtered list, all pages.
        QStyleOptionButton option;
        option.rect = QRect(0, 0, 16, 16);
        option.state = QStyle::State_Enabled | (m_allSelected ? QStyle::State_On : QStyle::State_Off);
        QPixmap box(16, 16);
        // A new pixmap has undefined contents, and the style may leave pixels around the box
        // unpainted.
        box.fill(Qt::transparent);
        QPainter painter(&box);
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter);
        return box;
    }
    if (section == checkColumn && role == Qt::CheckStateRole)
        return m_allSelected ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::DisplayRole)
        return headerTitle(section);
    return {};
}

Qt::ItemFlags ProductListModel::flags(const QModelIndex& index) const
{
    // Items are not selectable for the view, as the selection is the model's set of ids. The base
    // delegate toggles a box only where the item is enabled and user checkable, and then calls
    // setData.
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    if (index.column() == checkColumn)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

// The cache is held by reference and must outlive any painting by this delegate.
ProductListDelegate::ProductListDelegate(ProductThumbnailCache& thumbnails, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_thumbnails(thumbnails)
{
}

QString ProductListDelegate::actionTooltip(const QString& action)
{
    if (action == QLatin1String("recipe"))
        return QStringLiteral("Reçete");
    if (action == QLatin1String("modifiers"))
        return QStringLiteral("Modifier");
    if (action == QLatin1String("edit"))
        return QStringLiteral("Düzenle");
    if (action == QLatin1String("delete"))
        return QStringLiteral("Sil");
    // QToolTip shows nothing for an empty text, so an unknown action simply has no tip.
    return {};
}

// Places the icons side by side from the left edge, centred in height. The action at position 2
// starts 6 + 2 * 32 = 70 pixels from the cell's left. An action not in the list gives a null
// rectangle, which contains no point. Names must be unique, since indexOf finds the first match.
QRect ProductListDelegate::actionRect(const QRect& cell, const QStringList& actions, const QString& action)
{
    const qsizetype position = actions.indexOf(action);
    if (position < 0)
        return {};
    const int left = cell.left() + 6 + int(position) * (kActionSize + kActionGap);
    return QRect(left, cell.center().y() - kActionSize / 2, kActionSize, kActionSize);
}

void ProductListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QVariant background = index.data(Qt::BackgroundRole);
    if (index.column() == ProductListModel::barcodeColumn) {
        // A code cut at its end hides the digits that tell two products apart.
        QStyleOptionViewItem middle = option;
        middle.textElideMode = Qt::ElideMiddle;
        QStyledItemDelegate::paint(painter, middle, index);
        return;
    }
    if (index.column() != ProductListModel::nameColumn && index.column() != ProductListModel::actionsColumn) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The base class is not called for these two columns, so the row's tint has to be filled here.
    // Rows without a tint give a variant that holds no colour.
    if (background.canConvert<QColor>() && background.value<QColor>().isValid())
        painter->fillRect(option.rect, background.value<QColor>());
    painter->save();
    if (index.column() == ProductListModel::actionsColumn) {
        const QStringList actions = index.data(ProductListModel::actionsRole).toStringList();
        if (actions.isEmpty()) {
            painter->setPen(kGreyText);
            painter->drawText(option.rect.adjusted(8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("—"));
        }
        for (const QString& action : actions) {
            const QRect target = actionRect(option.rect, actions, action);
            const QColor color = action == QLatin1String("delete") ? core::colors::error : core::colors::primaryBlue;
            // The inset of 5 on each side leaves an 18 pixel icon inside the 28 pixel area that
            // takes clicks.
            actionIcon(action).paint(*painter, QRectF(target).adjusted(5, 5, -5, -5), color);
        }
        painter->restore();
        return;
    }
    const QRect cell = option.rect.adjusted(6, 4, -6, -4);
    const QRect thumb(cell.left(), cell.center().y() - kThumbSize / 2, kThumbSize, kThumbSize);
    const QString category = index.data(ProductListModel::categoryRole).toString();
    core::paintProductThumbnail(*painter, thumb,
        m_thumbnails.imageFor(index.data(ProductListModel::imagePathRole).toString(), kThumbSize), category, 6);
    // QRect::right is the last pixel inside the picture, so the text starts 35 + 10 = 45 pixels
    // from the cell's left, or 65 when the warning icon comes first.
    int left = thumb.right() + 10;
    if (index.data(ProductListModel::lowStockRole).toBool()) {
        core::KitIcon::named(QStringLiteral("warning"))
            .paint(*painter, QRectF(left, cell.center().y() - 8, 16, 16), core::colors::warning);
        left += 20;
    }
    const QRect textRect(left, cell.top(), cell.right() - left, cell.height());
    QFont nameFont = option.font;
    nameFont.setBold(true);
    painter->setFont(nameFont);
    painter->setPen(core::colors::headingInk);
    const QFontMetrics nameMetrics(nameFont);
    const QString name = index.data(Qt::DisplayRole).toString();
    QFont small = option.font;
    // One point below the cell's font but at least 7. A font sized in pixels reports -1 here and
    // so also ends at 7.
    small.setPointSizeF(std::max<qreal>(7, small.pointSizeF() - 1));
    const QFontMetrics smallMetrics(small);
    QRect nameRect = textRect;
    // The category takes one line off the bottom; without a category the name uses the full
    // height.
    if (!category.isEmpty())
        nameRect.setBottom(textRect.bottom() - smallMetrics.height());
    const QStringList lines = productNameLines(name, nameFont, nameRect.width(), nameRect.height());
    // The lines stand centred in the name's own band; nothing is drawn below it, where the category is.
    int y = nameRect.top() + (nameRect.height() - int(lines.size()) * nameMetrics.height()) / 2;
    // One line comes back even when the band is lower than a line, and the clip keeps it out of
    // the category below.
    painter->setClipRect(nameRect.intersected(option.rect));
    for (const QString& line : lines) {
        painter->drawText(QRect(nameRect.left(), y, nameRect.width(), nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += nameMetrics.height();
    }
    // The category lies outside the clipped band and would be cut away if clipping stayed on.
    painter->setClipping(false);
    if (!category.isEmpty()) {
        painter->setFont(small);
        painter->setPen(kGreyText);
        const QRect categoryRect(left, nameRect.bottom() + 1, textRect.width(), textRect.bottom() - nameRect.bottom());
        painter->drawText(categoryRect, Qt::AlignLeft | Qt::AlignVCenter,
            smallMetrics.elidedText(category, Qt::ElideRight, categoryRect.width()));
    }
    painter->restore();
}

// The actions cell asks for room per icon: four actions need 4 * 32 + 12 = 140 pixels. Counting at
// least one leaves space for the dash.
QSize ProductListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.column() == ProductListModel::nameColumn)
        return QSize(260, 52);
    if (index.column() == ProductListModel::actionsColumn) {
        const qsizetype count = index.data(ProductListModel::actionsRole).toStringList().size();
        return QSize(int(std::max<qsizetype>(count, 1)) * (kActionSize + kActionGap) + 12, 52);
    }
    return QStyledItemDelegate::sizeHint(option, index);
}

// Acts on the release of a mouse button over an icon and returns at once after the signal, since a
// receiver may have reset the model and made the index stale. Clicks beside the icons and other
// columns go to the base class, which handles the check boxes.
bool ProductListDelegate::editorEvent(
    QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (index.column() == ProductListModel::actionsColumn && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QStringList actions = index.data(ProductListModel::actionsRole).toStringList();
        for (const QString& action : actions) {
            if (actionRect(option.rect, actions, action).contains(mouse->position().toPoint())) {
                emit actionClicked(index.row(), action);
                return true;
            }
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// Uses the same rectangles as painting, so a tip belongs to the icon under the pointer; elsewhere
// the base class answers.
bool ProductListDelegate::helpEvent(
    QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (index.column() == ProductListModel::actionsColumn && event->type() == QEvent::ToolTip) {
        const QStringList actions = index.data(ProductListModel::actionsRole).toStringList();
        for (const QString& action : actions) {
            if (actionRect(option.rect, actions, action).contains(event->pos())) {
                QToolTip::showText(event->globalPos(), actionTooltip(action), view);
                return true;
            }
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace tarvo::catalog::ui
