#pragma once

#include "devices/receipt_data.h"
#include "sales/campaign_engine.h"
#include "sales/cart.h"
#include "sales/cart_catalog.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tarvo::sales {

// The order items commitSale takes for a cart: one per line ("product_id", "quantity", "unit_price" =
// the line's unit price before its discount, "is_promotional" 0, "modifiers_json" or none,
// "variant_id", "variant_label"), then one per campaign gift (same-product gifts first; unit price 0,
// "is_promotional" 1, "promotion_id").
QList<QVariantMap> buildOrderItems(const Cart& cart, const CartCatalog& catalog);

// The receipt lines of a cart: display name with its option text, quantity and unit price per line,
// then "<name> (Bedava)" / "<name> (Kampanya Bedava)" per gift at 0. "Ürün" stands for a product
// missing from the catalogue.
QList<devices::ReceiptLine> buildReceiptLines(const Cart& cart, const CartCatalog& catalog);
// The gift lines alone, of a campaign outcome: same-product gifts first, each at 0.
QList<devices::ReceiptLine> campaignGiftReceiptLines(const CampaignOutcome& outcome, const CartCatalog& catalog);

// The same for one share of a split bill: line key -> units the person takes (0 or less left out);
// gifts only with the last share.
QList<QVariantMap> buildShareOrderItems(
    const Cart& cart, const CartCatalog& catalog, const QHash<QString, qint64>& shareQuantities, bool lastShare);
QList<devices::ReceiptLine> buildShareReceiptLines(
    const Cart& cart, const CartCatalog& catalog, const QHash<QString, qint64>& shareQuantities, bool lastShare);

// What a receipt reads besides the sale itself.
struct ReceiptContext {
    std::optional<QVariantMap> companyInfo; // my_company_name, address, phone, tax_no
    std::optional<QString> branchName; // none: "Ana Hesap"
    QList<QVariantMap> customers; // the screen's on-account customers (id, name, ...)
    QDateTime now;
};

// The receipt of a stored sale (or a preview with order id 0). A negative change prints as 0.
devices::ReceiptData buildReceiptModel(const ReceiptContext& context, std::optional<qint64> customerId,
    QList<devices::ReceiptLine> receiptLines, qint64 orderId, const QString& paymentType, double discount,
    double total, double change = 0, QList<devices::PaymentPart> paymentParts = {});

} // namespace tarvo::sales
