/*
 * Turns a cart into the flat rows a cart page draws and holds them in a list model.
 * buildCartDisplayRows joins each line with its catalogue product and puts the campaign gifts
 * after them, and the free functions derive price text and total from a finished row.
 * CartLineModel compares new rows with the ones it holds to choose between a full reset and single
 * repaints. Rows are known by their key, so a selection does not depend on a row's position.
 */
#include "sales/ui/cart_line_rows.h"

#include "core/money_text.h"
#include "sales/campaign_engine.h"
#include "sales/cart_totals.h"

#include <algorithm>
#include <cmath>

namespace tarvo::sales::ui {

QList<CartDisplayRow> buildCartDisplayRows(const Cart& cart, const CartCatalog& catalog)
{
    QList<CartDisplayRow> rows;
    rows.reserve(cart.lines.size() + 2);
    for (const CartLine& line : cart.lines) {
        const PosProduct* product = catalog.product(line.productId);
        if (!product)
            continue;
        CartDisplayRow row;
        row.key = line.key;
        row.product = *product;
        row.quantity = line.quantity;
        row.unitPrice = cartLineUnitPrice(line);
        row.lineDiscountPercent = line.lineDiscountPercent;
        row.detailText = cartLineDetailText(line);
        rows.append(std::move(row));
    }
    // Sorted before the gifts are added, so they stay at the end. The stable sort keeps lines of
    // the same name in cart order, so equal names do not swap places between refreshes.
    std::stable_sort(rows.begin(), rows.end(),
        [](const CartDisplayRow& a, const CartDisplayRow& b) { return a.product.name < b.product.name; });

    const CampaignOutcome outcome = cartCampaignOutcome(cart, catalog);
    const auto addGift = [&](qint64 productId, qint64 units, const char* prefix) {
        const PosProduct* product = catalog.product(productId);
        if (!product)
            return;
        // Quantity and unit price keep their zero defaults, which marks the row as free of charge.
        CartDisplayRow row;
        row.key = QLatin1String(prefix) + QString::number(productId);
        row.product = *product;
        row.freeUnits = units;
        row.isCampaignGift = true;
        rows.append(std::move(row));
    };
    for (const auto& entry : outcome.sameProductFree) {
        if (entry.value > 0)
            addGift(entry.productId, entry.value, "promo-same-");
    }
    for (const auto& entry : outcome.otherProductFree)
        addGift(entry.productId, entry.value, "promo-cross-");
    return rows;
}

bool cartRowHasSpecialPrice(const CartDisplayRow& row)
{
    // The prices are doubles, so a rounding difference below 1e-9 does not count as a special
    // price.
    return !row.isCampaignGift && std::fabs(row.unitPrice - row.product.price) > 1e-9;
}

QString cartRowPriceText(const CartDisplayRow& row)
{
    QString text = core::formatLiraPlain(row.unitPrice);
    if (cartRowHasSpecialPrice(row))
        text += QStringLiteral(" (özel)");
    if (row.lineDiscountPercent > 0)
        text += QStringLiteral(" · İsk. %") + QString::number(row.lineDiscountPercent, 'f', 0);
    return text;
}

double cartRowTotal(const CartDisplayRow& row)
{
    if (row.isCampaignGift)
        return 0;
    // For example, 3 units at 50 with a 10 % line discount give 150 * 0.9 = 135.
    const double gross = double(row.quantity) * row.unitPrice;
    return row.lineDiscountPercent > 0 ? gross * (1 - row.lineDiscountPercent / 100) : gross;
}

void CartLineModel::setRows(QList<CartDisplayRow> rows)
{
    // Equal keys in equal order mean that only contents changed. An added, removed or moved row
    // needs the reset.
    bool sameKeys = rows.size() == m_rows.size();
    for (qsizetype i = 0; sameKeys && i < rows.size(); ++i)
        sameKeys = rows.at(i).key == m_rows.at(i).key;
    if (!sameKeys) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        return;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows.at(i) == m_rows.at(i))
            continue;
        m_rows[i] = rows.at(i);
        const QModelIndex at = index(int(i));
        emit dataChanged(at, at);
    }
}

int CartLineModel::rowOfKey(const QString& key) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).key == key)
            return int(i);
    }
    return -1;
}

void CartLineModel::setSelectedKey(const std::optional<QString>& key)
{
    if (m_selectedKey == key)
        return;
    // Both the row losing the selection and the one gaining it need a repaint. A key without a row
    // gives -1 and is skipped.
    const int before = m_selectedKey ? rowOfKey(*m_selectedKey) : -1;
    m_selectedKey = key;
    const int after = key ? rowOfKey(*key) : -1;
    for (int row : { before, after }) {
        if (row >= 0)
            emit dataChanged(index(row), index(row));
    }
}

int CartLineModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CartLineModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const CartDisplayRow& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.product.name;
    case RowRole:
        return QVariant::fromValue(row);
    case KeyRole:
        return row.key;
    case SelectedRole:
        return m_selectedKey && *m_selectedKey == row.key;
    default:
        return {};
    }
}

} // namespace tarvo::sales::ui
