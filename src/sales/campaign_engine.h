#pragma once

#include "catalog/campaign.h"
#include "sales/pos_product.h"

#include <QHash>
#include <QList>

#include <vector>

namespace tarvo::sales {

// A small map from product id to a number that keeps its keys in the order they were first added.
// Campaign outcomes hold a handful of entries, so a scan beats hashing.
class ProductNumbers {
public:
    struct Entry {
        qint64 productId = 0;
        qint64 value = 0;
        bool operator==(const Entry&) const = default;
    };

    void add(qint64 productId, qint64 amount);
    void set(qint64 productId, qint64 value);
    qint64 value(qint64 productId, qint64 fallback = 0) const;
    bool contains(qint64 productId) const;
    bool isEmpty() const { return m_entries.empty(); }
    qsizetype size() const { return qsizetype(m_entries.size()); }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }
    bool operator==(const ProductNumbers&) const = default;

private:
    std::vector<Entry> m_entries;
};

// The free units that the campaigns give for a cart's product quantities.
struct CampaignOutcome {
    ProductNumbers sameProductFree; // product -> free units inside its own scanned quantity
    ProductNumbers otherProductFree; // free product -> units given by other-product campaigns
    // Of otherProductFree, the units that lie inside the cart's own paid lines of that product (the
    // customer scanned them too). The rest are extra goods handed over at price 0.
    ProductNumbers otherProductFreeInCart;
    ProductNumbers campaignIdByFreeProduct; // the last campaign that freed the product

    bool operator==(const CampaignOutcome&) const = default;
};

// Each campaign in list order, on the same input quantities: inactive ones, and ones with a buy or
// free quantity below 1, give nothing; units of several campaigns on one product add up.
CampaignOutcome computeCampaignOutcome(const QHash<qint64, qint64>& quantities, const QList<catalog::Campaign>& campaigns);

// What the gifts take off the cart's line totals, at base prices: the same-product units and the
// other-product units that lie in the cart's lines. Extra gift goods were never charged, so nothing
// is taken off for them. A product missing from the index is worth 0.
double valueFreeUnits(const CampaignOutcome& outcome, const PosProductIndex& products);

bool hasAnyFreeUnits(const CampaignOutcome& outcome);

// The promotional order items that follow the cart lines at checkout: same-product entries first,
// then other-product entries, each {product_id, quantity, unit_price 0, is_promotional 1,
// promotion_id}. Units already inside a scanned line carry skip_stock 1, since the line itself takes
// them from stock; extra gift goods leave stock through their own item. An other-product entry that
// has both gives two items, the in-cart units first.
QList<QVariantMap> campaignOrderItems(const CampaignOutcome& outcome);

} // namespace tarvo::sales
