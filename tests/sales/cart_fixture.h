/*
 * Builds products, variants, campaigns and a cart in plain members, so the cart rules can be
 * tested without a database or a screen. The add helpers send a product through the real adding
 * rules with a catalogue put together at that moment, so a stock changed between two calls counts
 * for the next one. Lines can also be placed directly in the cart, past those rules.
 */
#pragma once

#include "platform/clock.h"
#include "sales/cart.h"
#include "sales/cart_catalog.h"
#include "sales/cart_rules.h"

#include <gtest/gtest.h>

namespace tarvo::test {

// A sales screen's catalogue in memory and one cart, with a clock that stands still (so line keys
// made in a row share their time).
class CartFixture {
public:
    sales::CartCatalog catalog() const { return { products, variants, campaigns }; }

    // Adding an id again replaces the earlier product. The returned reference is the stored entry,
    // so a test can still adjust it, for instance to give a fractional stock that the whole-number
    // parameter cannot carry.
    sales::PosProduct& addProduct(qint64 id, const QString& name, double price, qint64 stock = 100,
        const QString& unit = QStringLiteral("Adet"), bool tracked = true)
    {
        sales::PosProduct product;
        product.id = id;
        product.name = name;
        product.price = price;
        product.stock = stock;
        product.unitType = unit;
        product.stockTracked = tracked;
        return products[id] = product;
    }

    catalog::ProductVariant& addVariant(qint64 id, qint64 productId, qint64 stock,
        std::optional<double> priceOverride = std::nullopt, const QString& size = {}, const QString& color = {})
    {
        catalog::ProductVariant variant;
        variant.id = id;
        variant.productId = productId;
        variant.stock = stock;
        variant.priceOverride = priceOverride;
        variant.size = size;
        variant.color = color;
        return variants[id] = variant;
    }

    // The reference points into the list, so it may become invalid as soon as another campaign is
    // appended.
    catalog::Campaign& addCampaign(
        qint64 id, qint64 buyProduct, qint64 buyQuantity, qint64 freeProduct, qint64 freeQuantity, bool active = true)
    {
        catalog::Campaign campaign;
        campaign.id = id;
        campaign.name = QStringLiteral("Kampanya %1").arg(id);
        campaign.buyProductId = buyProduct;
        campaign.buyQuantity = buyQuantity;
        campaign.freeProductId = freeProduct;
        campaign.freeQuantity = freeQuantity;
        campaign.active = active;
        campaigns.append(campaign);
        return campaigns.last();
    }

    sales::CartAddOutcome add(qint64 productId, sales::CartAddition addition = {})
    {
        // An unknown id does not stop here: value() hands a default-built product to the rules.
        return sales::addCartProduct(cart, catalog(), products.value(productId), addition, clock);
    }
    sales::CartAddOutcome addWeighed(qint64 productId, const QString& weight)
    {
        sales::CartAddition addition;
        addition.weightText = weight;
        return add(productId, addition);
    }
    sales::CartAddOutcome addVariantLine(qint64 productId, qint64 variantId, const QString& label = {})
    {
        sales::CartAddition addition;
        addition.variant = variants.value(variantId);
        addition.variantText = label;
        return add(productId, addition);
    }
    // A line of the given quantity, put straight into the cart.
    sales::CartLine& putLine(qint64 productId, qint64 quantity, double unitPrice = -1)
    {
        // A negative price means the product's own price, which leaves 0 usable as a real one.
        // This path neither checks stock nor merges with an existing line.
        sales::CartLine line = sales::initCartLine(sales::newCartLineKey(cart, productId, std::nullopt, clock), {},
            productId, unitPrice < 0 ? products.value(productId).price : unitPrice, std::nullopt, std::nullopt);
        line.quantity = quantity;
        cart.lines.append(line);
        return cart.lines.last();
    }

    // Static, so that test tables can build modifiers before any fixture exists.
    static sales::CartLineModifier modifier(qint64 group, qint64 option, const QString& name = {}, double delta = 0)
    {
        sales::CartLineModifier m;
        m.group_id = group;
        m.option_id = option;
        m.option_name = name;
        m.price_delta = delta;
        return m;
    }

    sales::PosProductIndex products;
    sales::VariantIndex variants;
    QList<catalog::Campaign> campaigns;
    sales::Cart cart;
    platform::ManualClock clock;
};

} // namespace tarvo::test
