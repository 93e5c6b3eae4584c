#pragma once

#include "sales/cart.h"
#include "sales/cart_catalog.h"
#include "sales/pos_product.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

namespace tarvo::sales::ui {

// One row of a cart page: a cart line, or a campaign gift that has no line of its own.
struct CartDisplayRow {
    QString key; // the line's key; "promo-same-<id>" / "promo-cross-<id>" for a gift
    PosProduct product;
    qint64 quantity = 0; // 0 for a gift
    qint64 freeUnits = 0; // 0 for a line
    double unitPrice = 0; // the line's effective unit price; 0 for a gift
    double lineDiscountPercent = 0;
    bool isCampaignGift = false;
    QString detailText;

    bool operator==(const CartDisplayRow&) const = default;
};

// The rows a cart page draws: the lines ordered by product name (only for the drawing: the cart keeps
// its own order), lines of products the catalogue no longer holds left out, then the same-product
// gifts with free units and the other-product gifts.
QList<CartDisplayRow> buildCartDisplayRows(const Cart& cart, const CartCatalog& catalog);

// The price text of a line row: unit price, " (özel)" when it differs from the catalogue price, and
// " · İsk. %<n>" when a line discount applies.
QString cartRowPriceText(const CartDisplayRow& row);
bool cartRowHasSpecialPrice(const CartDisplayRow& row);
// quantity × unit price less the line discount; 0 for a gift.
double cartRowTotal(const CartDisplayRow& row);

// The rows of one cart page for its list view.
class CartLineModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { RowRole = Qt::UserRole + 1, KeyRole, SelectedRole };

    using QAbstractListModel::QAbstractListModel;

    // Replaces the rows; changed rows of an unchanged list only repaint.
    void setRows(QList<CartDisplayRow> rows);
    const QList<CartDisplayRow>& rows() const { return m_rows; }
    int rowOfKey(const QString& key) const;

    void setSelectedKey(const std::optional<QString>& key);
    const std::optional<QString>& selectedKey() const { return m_selectedKey; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<CartDisplayRow> m_rows;
    std::optional<QString> m_selectedKey;
};

} // namespace tarvo::sales::ui

Q_DECLARE_METATYPE(tarvo::sales::ui::CartDisplayRow)
