#pragma once

#include "catalog/product_record.h"

#include <QAbstractTableModel>
#include <QSet>
#include <QStringList>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>

namespace tarvo::core {
class ProductThumbnailCache;
}

namespace tarvo::catalog::ui {

using core::ProductThumbnailCache;

// The rows of one page of the product list. Every cell is model data; nothing per row is a widget.
class ProductListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { checkColumn, numberColumn, barcodeColumn, nameColumn, vatColumn, stockColumn, buyPriceColumn,
        priceColumn, actionsColumn, columnCount_ };
    enum Role {
        productIdRole = Qt::UserRole + 1,
        categoryRole, // the category text, empty when none
        imagePathRole,
        lowStockRole, // tracked and not above the critical level
        actionsRole, // the row actions offered: "recipe", "modifiers", "edit", "delete"
    };

    explicit ProductListModel(QObject* parent = nullptr);

    // products: the host's list; rows: positions in it for this page; firstNumber: "Sıra" of the first row.
    void setPage(std::shared_ptr<const QList<ProductRecord>> products, QList<int> rows, qsizetype firstNumber,
        const QSet<qint64>& selected, bool allFilteredSelected);
    void setActions(QStringList actions);
    void setOnCheck(std::function<void(qint64 productId, bool checked)> onCheck) { m_onCheck = std::move(onCheck); }

    const ProductRecord& productAt(int row) const { return (*m_products)[m_rows[row]]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::shared_ptr<const QList<ProductRecord>> m_products;
    QList<int> m_rows;
    qsizetype m_firstNumber = 1;
    QSet<qint64> m_selected;
    bool m_allSelected = false;
    QStringList m_actions;
    std::function<void(qint64, bool)> m_onCheck;
};

// The name as the list shows it in a band of this size: wrapped, as many lines as fit in the height
// (at least one), the last one ending in "…" when the name goes on.
QStringList productNameLines(const QString& name, const QFont& font, int width, int height);

// Paints the name cell (picture, low-stock mark, name, category) and the action icons, and turns a
// click on an icon into actionClicked.
class ProductListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    ProductListDelegate(ProductThumbnailCache& thumbnails, QObject* parent = nullptr);

    static QString actionTooltip(const QString& action);
    // Where the action's icon sits in a cell of the actions column.
    static QRect actionRect(const QRect& cell, const QStringList& actions, const QString& action);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

signals:
    void actionClicked(int row, const QString& action);

private:
    ProductThumbnailCache& m_thumbnails;
};

} // namespace tarvo::catalog::ui
