/*
 * Holds the cart a waiter fills for a table and turns it into order lines, next to the check of
 * who may do so. Adding merges equal picks into one line, while later quantity changes address a
 * line by its key. Totals are computed from the lines on request, so there is no stored sum to
 * keep in step.
 */
#include "restaurant/waiter_cart.h"

#include "auth/permissions.h"
#include "auth/right_keys.h"
#include "core/money_text.h"

namespace tarvo::restaurant {

bool canAddTableOrders(const QVariantMap& user, bool restaurantMode)
{
    // Tested before the rights, so outside restaurant mode even an administrator is refused.
    if (!restaurantMode)
        return false;
    const QString& module = auth::kRestaurantModule;
    return auth::isAdmin(user) || auth::userHasPermission(user, module, auth::kAddTableOrderRight)
        || auth::userHasPermission(user, module, auth::kWaiterModuleRight);
}

qint64 WaiterCart::totalQuantity() const
{
    qint64 units = 0;
    for (const sales::CartLine& line : m_lines)
        units += line.quantity;
    return units;
}

double WaiterCart::total() const
{
    double sum = 0;
    for (const sales::CartLine& line : m_lines)
        sum += sales::cartLineTotal(line);
    // Rounded once, after summing, so this function adds no rounding error per line.
    return core::roundToKurus(sum);
}

void WaiterCart::addWaiterCartLine(
    qint64 productId, double unitPrice, const QList<sales::CartLineModifier>& options, qint64 nowMicros)
{
    const QString optionKey = sales::modifierKey(options);
    for (sales::CartLine& line : m_lines) {
        // A repeated pick raises the quantity and ignores the given unitPrice; the line keeps the
        // price it was created with.
        if (line.productId == productId && sales::modifierKey(line.modifiers) == optionKey) {
            ++line.quantity;
            return;
        }
    }
    // Product 7 at 1500 gets the key "7_1500". Lines of one product with different options differ
    // only in the time part, so they need different nowMicros values, or increase() would raise
    // both.
    m_lines.append(sales::initCartLine(QString::number(productId) + QLatin1Char('_') + QString::number(nowMicros), options,
        productId, unitPrice, std::nullopt, std::nullopt));
}

void WaiterCart::increase(const QString& key)
{
    for (sales::CartLine& line : m_lines)
        if (line.key == key)
            ++line.quantity;
}

void WaiterCart::decrease(const QString& key)
{
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].key != key)
            continue;
        if (m_lines[i].quantity > 1)
            --m_lines[i].quantity;
        else
            m_lines.removeAt(i);
        // Leaving at once also matters after removeAt, which shifts the later lines down by one
        // index.
        return;
    }
}

QList<TableOrderLine> WaiterCart::orderLines(const QHash<qint64, QString>& names) const
{
    QList<TableOrderLine> lines;
    for (const sales::CartLine& cartLine : m_lines) {
        TableOrderLine line;
        line.productId = cartLine.productId;
        // Tests for the key rather than for an empty name, so a product listed with an empty name
        // keeps that empty name.
        line.productName = names.contains(cartLine.productId) ? names.value(cartLine.productId)
                                                              : QStringLiteral("Ürün #") + QString::number(cartLine.productId);
        line.quantity = cartLine.quantity;
        line.unitPrice = core::roundToKurus(sales::cartLineUnitPrice(cartLine));
        if (!cartLine.modifiers.isEmpty())
            line.modifiersJson = sales::cartLineModifiersJson(cartLine.modifiers);
        lines.append(line);
    }
    return lines;
}

} // namespace tarvo::restaurant
