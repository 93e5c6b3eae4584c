#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tarvo::sales {

// The payment type texts with their own accounting rows and shift totals; any other text is stored
// as it is.
inline const QString kPaymentCash = QStringLiteral("Nakit");
inline const QString kPaymentCard = QStringLiteral("Kredi Kartı");
inline const QString kPaymentOnAccount = QStringLiteral("Veresiye");
inline const QString kPaymentSplit = QStringLiteral("Parçalı");

// One order item as the sale stores it.
struct SaleItem {
    qint64 productId = 0;
    qint64 quantity = 0;
    double unitPrice = 0;
    bool isPromotional = false;
    std::optional<qint64> promotionId;
    QString modifiersJson; // null: none
    std::optional<qint64> variantId;
    QString variantLabel; // null: none
    // Gift units inside a scanned line: that line already takes them from stock. Honoured only on a
    // promotional item at price 0, and never stored.
    bool skipStock = false;
};

struct SaleRequest {
    QList<SaleItem> items;
    QString paymentType;
    double totalAmount = 0;
    std::optional<double> cashAmount;
    std::optional<double> cardAmount;
    std::optional<qint64> customerId;
    std::optional<qint64> shiftId; // none: the newest open shift
    bool skipStock = false; // table orders took their stock when they were placed
    QString tableId;
    QString tableName;
    std::optional<qint64> waiterUserId;
    // The payment attempt whose tenders in progress this sale settles: they go with the sale.
    QString tenderReference;
    // The business feed event this sale comes from: stored with the sale in its transaction, so a
    // sale that arrives again is not stored twice (commitSale then gives 0).
    QString feedEventId;
    // The sale as its device knows it ("<device>:<local order id>:<created at>"): stored with the
    // sale, so that the same sale sent again under another event is not stored twice either.
    QString originKey;
    // Paid on another device: stock that is short goes below zero instead of refusing the sale,
    // and the sale is kept for the owner's stock review.
    bool paidElsewhere = false;
    // Table orders this sale settles: set to "completed" in the sale's transaction, and the sale is
    // refused when any of them is no longer open. Never read from a peer's map.
    QList<qint64> tableOrderIds;
};

// Peers (other devices, the mobile sale) send text-keyed maps: card_amount, cash_amount, items,
// payment_type, total_amount, customer_id, shift_id, skip_stock, table_id, table_name,
// waiter_user_id; items carry product_id, quantity, unit_price, is_promotional, promotion_id,
// modifiers_json, variant_id, variant_label. A peer's skip_stock on an item is ignored: only the
// campaign engine's own items may spare stock.
SaleItem saleItemFromMap(const QVariantMap& item);
SaleRequest saleRequestFromMap(const QVariantMap& sale);

// The checkout's items (cart lines and campaign items as maps), keeping the campaign engine's
// skip_stock flag.
SaleItem saleItemFromCheckoutMap(const QVariantMap& item);

} // namespace tarvo::sales
