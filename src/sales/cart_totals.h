#pragma once

#include "sales/campaign_engine.h"
#include "sales/cart.h"
#include "sales/cart_catalog.h"

#include <QString>

namespace tarvo::sales {

// The one definition of every amount the sales screen shows or charges. Nothing is cached or rounded:
// each call recomputes from the lines and reruns the campaign engine.

CampaignOutcome cartCampaignOutcome(const Cart& cart, const CartCatalog& catalog);
double campaignSavings(const Cart& cart, const CartCatalog& catalog);
double cartSubtotal(const Cart& cart, const CartCatalog& catalog); // line totals minus campaign savings
double basketDiscountAmount(const Cart& cart, const CartCatalog& catalog);
double amountAfterDiscount(const Cart& cart, const CartCatalog& catalog);
double serviceChargeAmount(const Cart& cart, const CartCatalog& catalog);
double cartTotal(const Cart& cart, const CartCatalog& catalog);
// The paid-amount field: "," or "." as decimal point; anything unreadable or not finite is 0.
double cartPaidAmount(const QString& paidText);
// Paid minus total; negative while less was typed than is due.
double cartChangeAmount(const Cart& cart, const CartCatalog& catalog, const QString& paidText);

// A line as screens, receipts and the customer display name it: the product's name ("Ürün" when the
// product is not in the index), then the detail text in brackets when there is one.
QString cartLineDisplayName(const CartLine& line, const CartCatalog& catalog);
// "<name> (Bedava)" for a same-product gift, "<name> (Kampanya Bedava)" for another product's.
QString campaignGiftName(qint64 productId, bool sameProduct, const CartCatalog& catalog);

} // namespace tarvo::sales
