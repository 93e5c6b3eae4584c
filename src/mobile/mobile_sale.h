#pragma once

#include "catalog/product_record.h"
#include "core/operation_mode.h"
#include "core/ordered_json.h"
#include "sales/cart_line.h"
#include "sales/sale_request.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo::mobile {

// A product as the phone's quick sale holds it.
struct MobileProduct {
    qint64 id = 0;
    QString name;
    double price = 0;
    QString category = QStringLiteral("Genel");
    QString productType = QStringLiteral("retail");
    std::optional<QString> barcode; // trimmed; none when empty
};

MobileProduct mobileProductFromRecord(const catalog::ProductRecord& record);
// A products row as a map: a missing name is empty, a price read leniently (0 when unreadable), a
// missing category "Genel", a missing type "retail".
MobileProduct mobileProductFromMap(const QVariantMap& row);

// The products the quick sale offers: in one of the active categories and of a type the business
// mode sells.
QList<MobileProduct> filterMobileProducts(const QList<catalog::ProductRecord>& rows, const QStringList& activeCategories,
    core::BusinessOperationMode mode);

// The quick sale's catalogue: the products and their lookups, the variants of every product id.
struct MobileSaleCatalog {
    QList<MobileProduct> products;
    QHash<qint64, MobileProduct> productById;
    QHash<QString, MobileProduct> productByBarcode; // a later product replaces an earlier one
    QHash<qint64, QList<catalog::ProductVariant>> variantsByProduct;
    QHash<QString, catalog::ProductVariant> variantByBarcode;

    void rebuildProductIndexes();
    // Rows without an id or with a product id below 1 are left out.
    void rebuildVariantIndexes(const QList<catalog::ProductVariant>& rows);
    // The product of a row, appended (indexes rebuilt) when its id is not held yet.
    MobileProduct registerMobileProduct(const MobileProduct& product);
};

// "<product>_<variant or 0>_<microseconds>".
QString mobileLineKey(qint64 productId, std::optional<qint64> variantId, qint64 microsSinceEpoch);

// The unit price of a new line: a variant's override when it has one that is not negative, else the
// product's price. Option prices are added when prices are computed.
double mobileLinePrice(const MobileProduct& product, const std::optional<catalog::ProductVariant>& variant);

// The cart of the quick sale, in the order lines were made.
class MobileCart {
public:
    const QList<sales::CartLine>& lines() const { return m_lines; }
    bool isEmpty() const { return m_lines.isEmpty(); }
    // Adds one to the line of the same product, variant and options (in any order), else appends a
    // line; gives the line's index.
    int addMobileCartLine(const MobileProduct& product, const QList<sales::CartLineModifier>& options,
        const std::optional<catalog::ProductVariant>& variant, qint64 microsSinceEpoch);
    // Above 0 sets the quantity; otherwise the line goes. False for an unknown key.
    bool setMobileLineQuantity(const QString& key, qint64 quantity);
    void clear() { m_lines.clear(); }
    double mobileCartTotal() const;

private:
    QList<sales::CartLine> m_lines;
};

// The lines as the sale stores them and the event carries them, in cart order.
QList<sales::SaleItem> mobileSaleItems(const QList<sales::CartLine>& lines);

// The payload of the order_created event of a recorded phone sale.
core::OrderedJson mobileSaleEventPayload(qint64 localOrderId, double total, const QString& paymentType, double cashAmount,
    double cardAmount, const QList<sales::SaleItem>& items, const QString& createdAt);

} // namespace tarvo::mobile
