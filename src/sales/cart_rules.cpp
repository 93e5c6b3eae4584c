/*
 * Decides what may enter the cart and in which quantity. addCartProduct either raises a matching
 * line through incrementCartLine and setCartLineQuantity, or builds a new line and appends it.
 * Both ways pass checkCartLineStock before the cart is changed, so a refusal needs no undoing. The
 * stock test works on a prospective copy of the product quantities, to which the campaign engine's
 * gifts of other products are added. Lines are addressed by key between these steps, since
 * pointers into the list do not survive its changes.
 */
#include "sales/cart_rules.h"

#include "catalog/stock_quantity.h"
#include "core/money_text.h"
#include "core/turkish_text.h"
#include "platform/clock.h"
#include "sales/campaign_engine.h"

#include <cmath>

namespace tarvo::sales {

QString insufficientStockMessage()
{
    return QStringLiteral("Yetersiz stok (modifier/kampanya dahil)!");
}

bool isWeighedUnit(const PosProduct& product)
{
    const QString unit = core::turkishLower(product.unitType.trimmed());
    return unit == QLatin1String("kg") || unit == QLatin1String("gr") || unit == QLatin1String("lt")
        || unit == QLatin1String("ml");
}

std::optional<double> weighedQuantityFactor(const PosProduct& product, const QString& weightText)
{
    if (!isWeighedUnit(product))
        return std::nullopt;
    const std::optional<double> weight = core::readDecimalText(weightText);
    if (!weight || *weight <= 0)
        return std::nullopt;
    // For a gram product the price is thus taken per 1000 grams: 350 typed gives 0.35.
    if (core::turkishLower(product.unitType.trimmed()) == QLatin1String("gr"))
        return *weight / 1000;
    return *weight;
}

QString newCartLineKey(const Cart& cart, qint64 productId, std::optional<qint64> variantId, const platform::Clock& clock)
{
    const QString prefix = QString::number(productId) + QLatin1Char('_') + QString::number(variantId.value_or(0))
        + QLatin1Char('_');
    // Milliseconds times 1000 leave room to count up: a second line of the same product and
    // variant in the same millisecond gets the next number.
    qint64 micros = clock.nowMsecsSinceEpoch() * 1000;
    QString key = prefix + QString::number(micros);
    while (findLineByKey(cart, key))
        key = prefix + QString::number(++micros);
    return key;
}

namespace {

bool hasStockFor(const PosProduct* product, qint64 need)
{
    // An unknown product or one without stock tracking sets no limit.
    return !product || !product->stockTracked || product->stock >= need;
}

bool checkStockStages(const Cart& cart, const CartCatalog& catalog, const CartLine& line, qint64 newQuantity)
{
    const PosProduct* product = catalog.product(line.productId);
    // The line's own product must be known, unlike other products in the totals below, which pass
    // when they are not in the index.
    if (!product)
        return false;
    if (product->stockTracked) {
        // A variant line is held against the variant's stock here, but its units still count
        // towards the product's total further down.
        if (line.variantId) {
            const catalog::ProductVariant* variant = catalog.variant(*line.variantId);
            if (!variant || variant->stock < newQuantity)
                return false;
        } else if (product->stock < newQuantity) {
            return false;
        }
    }

    // The line's own units are replaced by the new quantity. A line not in the cart yet (a weighed
    // line is always new) adds to whatever the other lines of the product hold.
    QHash<qint64, qint64> prospective = cartProductQuantities(cart);
    const CartLine* current = findLineByKey(cart, line.key);
    // With lines of 2 and 2 units and a stock of 5, raising one to 4 passes the test above, but
    // the total becomes 4 + (4 - 2) = 6 and is refused.
    prospective[line.productId] += newQuantity - (current ? current->quantity : 0);
    const CampaignOutcome outcome = computeCampaignOutcome(prospective, catalog.campaigns());
    // Gifts are added after the engine has run, so they do not earn further gifts themselves.
    for (const ProductNumbers::Entry& gift : outcome.otherProductFree)
        prospective[gift.productId] += gift.value;
    for (auto it = prospective.cbegin(); it != prospective.cend(); ++it)
        if (!hasStockFor(catalog.product(it.key()), it.value()))
            return false;

    // A whole-unit ingredient at 0.5 per sold unit needs 1.5 for 3 units, rounded up to 2.
    for (const CartLineModifier& modifier : line.modifiers) {
        if (!modifier.ingredient_product_id)
            continue;
        const PosProduct* ingredient = catalog.product(*modifier.ingredient_product_id);
        if (!ingredient || !ingredient->stockTracked)
            continue;
        // Pieces are needed whole; a measured ingredient (0,05 kg of cheese) exactly as the sale takes it.
        const double need = catalog::isWholeUnit(ingredient->unitType)
            ? std::ceil(modifier.deduct_quantity * double(newQuantity))
            : catalog::stockInUnit(modifier.deduct_quantity * double(newQuantity), false);
        // Written so that a need that is not a number answers no.
        if (!(double(ingredient->stock) >= need))
            return false;
    }
    return true;
}

} // namespace

bool checkCartLineStock(const Cart& cart, const CartCatalog& catalog, const CartLine& line, qint64 newQuantity)
{
    // A throw from a lookup or the campaign engine becomes a refusal, so callers need no handling
    // of their own.
    try {
        return checkStockStages(cart, catalog, line, newQuantity);
    } catch (...) {
        return false;
    }
}

QuantityChange setCartLineQuantity(Cart& cart, const CartCatalog& catalog, const QString& lineKey, qint64 newQuantity)
{
    // A copy: the caller may pass the key of a line that removing shifts over.
    const QString key = lineKey;
    // The pointer stays valid through the stock test, which takes the cart as const; the removal
    // below goes by key instead.
    CartLine* line = findLineByKey(cart, key);
    if (!line)
        return QuantityChange::NoSuchLine;
    if (newQuantity <= 0) {
        cart.lines.removeIf([&key](const CartLine& l) { return l.key == key; });
        // A selection left on the removed key would make addressedLine find none although other
        // lines remain.
        if (cart.selectedLineKey == key)
            cart.selectedLineKey.reset();
        return QuantityChange::Removed;
    }
    if (!checkCartLineStock(cart, catalog, *line, newQuantity))
        return QuantityChange::Refused;
    line->quantity = newQuantity;
    return QuantityChange::Changed;
}

QuantityChange incrementCartLine(Cart& cart, const CartCatalog& catalog, const QString& lineKey)
{
    // The const overload is chosen so that merely reading the quantity does not detach a shared
    // list.
    const CartLine* line = findLineByKey(std::as_const(cart), lineKey);
    if (!line)
        return QuantityChange::NoSuchLine;
    return setCartLineQuantity(cart, catalog, lineKey, line->quantity + 1);
}

CartAddOutcome addCartProduct(Cart& cart, const CartCatalog& catalog, const PosProduct& product,
    const CartAddition& addition, const platform::Clock& clock)
{
    using Result = CartAddOutcome::Result;
    const std::optional<qint64> variantId
        = addition.variant ? std::optional<qint64>(addition.variant->id) : std::nullopt;
    const std::optional<double> factor = weighedQuantityFactor(product, addition.weightText);

    CartAddOutcome outcome;
    // A weighed addition skips merging because its weight lives in its own price override, not in
    // the quantity.
    if (!factor) {
        if (const CartLine* same = findMergeableLine(cart, addition.modifiers, product.id, variantId)) {
            // Copied because raising the line uses the non-const lookup, which may detach the list
            // and leave this pointer on the old data.
            const QString key = same->key;
            const bool raised = incrementCartLine(cart, catalog, key) == QuantityChange::Changed;
            // A refused raise ends the addition; no separate line is tried.
            outcome.result = raised ? Result::Merged : Result::Refused;
            if (raised)
                outcome.lineKey = key;
            return outcome;
        }
    }

    double unitPrice = product.price;
    // A negative override is ignored and the product's price stays.
    if (addition.variant && addition.variant->priceOverride && *addition.variant->priceOverride >= 0)
        unitPrice = *addition.variant->priceOverride;
    CartLine line = initCartLine(newCartLineKey(cart, product.id, variantId, clock), addition.modifiers, product.id,
        unitPrice, variantId, addition.variant ? std::optional<QString>(addition.variantText) : std::nullopt);
    if (factor) {
        // At 200 per kilogram, 350 grams give 200 * 0.35 = 70 as the price of one unit; the
        // quantity stays 1.
        line.priceOverride = unitPrice * *factor;
        outcome.weightUsed = true;
    }
    // The outcome still holds its initial Refused here, and the line has not touched the cart.
    if (!checkCartLineStock(cart, catalog, line, 1))
        return outcome;
    outcome.result = Result::Added;
    // The key is read before the line is moved into the cart.
    outcome.lineKey = line.key;
    cart.lines.append(std::move(line));
    return outcome;
}

} // namespace tarvo::sales
