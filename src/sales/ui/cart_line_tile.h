#pragma once

#include "sales/ui/cart_line_rows.h"

#include <QFont>
#include <QRect>
#include <QStyledItemDelegate>

#include <functional>

namespace tarvo::sales::ui {

// The parts of a cart row a tap can land on.
enum class CartTilePart { none, row, decrement, quantity, increment, remove, discount };

// Where the parts of one row lie in its rectangle. A gift row has only the row part.
struct CartLineTileGeometry {
    QRect box; // the rounded row
    QRect icon;
    QRect name;
    QRect barcode; // empty without a barcode
    QRect detail; // empty without a detail text
    QRect price; // the price line, or "Kampanya — n adet bedava"
    QRect discount; // the "İsk. %" text button; empty when not offered
    QRect decrement;
    QRect quantity;
    QRect increment;
    QRect amount;
    QRect remove; // empty when not offered

    CartTilePart partAt(const QPoint& point) const;
};

// Draws the rows of a cart page (a line with its stepper, amount and delete button, or an orange
// campaign gift without buttons) and turns taps into the row's actions. It never changes a cart.
class CartLineTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const QString& key)> onTap;
        std::function<void(const QString& key)> onIncrement;
        std::function<void(const QString& key)> onDecrement;
        std::function<void(const QString& key)> onQuantityTap;
        std::function<void(const QString& key)> onDelete;
        std::function<void(const QString& key)> onDiscount;
    };

    explicit CartLineTileDelegate(Callbacks callbacks, QObject* parent = nullptr);

    // The parts of a row drawn in rect (the item's rectangle).
    CartLineTileGeometry geometry(const QRect& rect, const CartDisplayRow& row) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

    // Fonts of the texts, shared by geometry and painting.
    static QFont nameFont();
    static QFont smallFont();
    static QFont barcodeFont();
    static QFont amountFont();

private:
    Callbacks m_callbacks;
};

} // namespace tarvo::sales::ui
