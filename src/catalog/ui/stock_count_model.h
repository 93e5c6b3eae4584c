#pragma once

#include "catalog/stock_count_sheet.h"

#include <QAbstractTableModel>
#include <QSet>
#include <QStyledItemDelegate>

#include <functional>

namespace tarvo::core {
class ProductThumbnailCache;
}

namespace tarvo::catalog::ui {

using core::ProductThumbnailCache;

// The stock count table over the host's sheet. The counted quantity is the editable text of the
// "Fiziksel" cell; editing it updates the sheet and the "Fark" cell at once.
class StockCountModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { checkColumn, numberColumn, imageColumn, barcodeColumn, nameColumn, systemColumn, countedColumn,
        differenceColumn, actionColumn, columnCount_ };
    enum Role { productIdRole = Qt::UserRole + 1, categoryRole, imagePathRole };

    explicit StockCountModel(StockCountSheet& sheet, QObject* parent = nullptr);

    void reload(bool mayCount, const QSet<qint64>& selected, bool allSelected);
    void setOnCheck(std::function<void(qint64)> onCheck) { m_onCheck = std::move(onCheck); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    StockCountSheet& m_sheet;
    bool m_mayCount = false;
    QSet<qint64> m_selected;
    bool m_allSelected = false;
    std::function<void(qint64)> m_onCheck;
};

// Digits-only editor of the counted quantity that commits on every keystroke; paints the picture and
// the "Eşitle" button, whose click becomes equalizeClicked.
class StockCountDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    StockCountDelegate(ProductThumbnailCache& thumbnails, QObject* parent = nullptr);

    static QRect equalizeRect(const QRect& cell);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

signals:
    void equalizeClicked(qint64 productId);

private:
    ProductThumbnailCache& m_thumbnails;
};

} // namespace tarvo::catalog::ui
