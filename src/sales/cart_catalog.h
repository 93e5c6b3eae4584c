#pragma once

#include "catalog/campaign.h"
#include "sales/pos_product.h"

#include <QList>

namespace tarvo::sales {

// What the cart rules read of the sales screen: its product and variant indexes and its active
// campaigns. The screen owns them; a catalogue only refers to them, so it must not outlive them
// (build one per call, never from temporaries).
class CartCatalog {
public:
    CartCatalog(const PosProductIndex& products, const VariantIndex& variants, const QList<catalog::Campaign>& campaigns)
        : m_products(products)
        , m_variants(variants)
        , m_campaigns(campaigns)
    {
    }

    const PosProductIndex& products() const { return m_products; }
    const QList<catalog::Campaign>& campaigns() const { return m_campaigns; }

    const PosProduct* product(qint64 id) const
    {
        const auto found = m_products.constFind(id);
        return found == m_products.constEnd() ? nullptr : &*found;
    }
    const catalog::ProductVariant* variant(qint64 id) const
    {
        const auto found = m_variants.constFind(id);
        return found == m_variants.constEnd() ? nullptr : &*found;
    }

private:
    const PosProductIndex& m_products;
    const VariantIndex& m_variants;
    const QList<catalog::Campaign>& m_campaigns;
};

} // namespace tarvo::sales
