#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace tarvo::catalog {

// One row of products. Reads are lenient (texts holding numbers are read as numbers, a missing value
// takes the column's default); toMap gives the columns by their names, none for null texts.
struct ProductRecord {
    qint64 id = 0;
    QString barcode; // null: none
    QString name;
    QString category; // the category's name
    double stock = 0; // in unitType: whole for "Adet", up to three decimals otherwise; none reads as 0
    double price = 0; // VAT included
    bool stockTracked = true; // false only when is_stock_tracked is 0
    double buyPrice = 0; // per unit
    int vatRate = 18;
    qint64 criticalStock = 10;
    QString unitType = QStringLiteral("Adet");
    bool rawMaterial = false;
    QString imagePath; // relative to the data folder, "/" separated
    QString productType = QStringLiteral("retail");
    bool showInMenu = true;
    bool featured = false;
    QString nameEn;
    qint64 menuSortOrder = 0;
    QString menuDescription;
    QString menuDescriptionEn;
    QString allergensJson;
    QString kitchenStation = QStringLiteral("general");
    bool hasVariants = false;

    static ProductRecord fromMap(const QVariantMap& row);
    QVariantMap toMap() const;
    bool operator==(const ProductRecord&) const = default;
};

// The light columns of the product list.
struct ProductLite {
    qint64 id = 0;
    QString barcode;
    QString name;
    QString category;
    double stock = 0; // as ProductRecord::stock
    double price = 0;
    double buyPrice = 0;
    bool stockTracked = true;
    qint64 criticalStock = 10;
    QString unitType = QStringLiteral("Adet");
    QString imagePath;

    static ProductLite fromMap(const QVariantMap& row);
    QVariantMap toMap() const;
    bool operator==(const ProductLite&) const = default;
};

// One row of product_variants. id 0 is a variant not stored yet.
struct ProductVariant {
    qint64 id = 0;
    qint64 productId = 0;
    QString size;
    QString color;
    QString barcode; // null: none
    qint64 stock = 0;
    std::optional<double> priceOverride; // none: the product's price
    bool active = true;
    qint64 sortOrder = 0;

    static ProductVariant fromMap(const QVariantMap& row);
    QVariantMap toMap() const;
    bool operator==(const ProductVariant&) const = default;
};

struct BranchProductPrice {
    qint64 id = 0;
    qint64 productId = 0;
    qint64 branchId = 0;
    double price = 0;
    QString updatedAt;

    static BranchProductPrice fromMap(const QVariantMap& row);
    QVariantMap toMap() const;
    bool operator==(const BranchProductPrice&) const = default;
};

// Every column of products in table order; only these names are ever written from a map.
const QStringList& productColumns();

// The VAT rate a new product starts with where nothing else names one (the product forms, an import).
inline constexpr int kDefaultVatRate = 10;

// A product is stock-tracked unless its is_stock_tracked value reads as exactly 0; a missing value
// counts as tracked.
bool isStockTracked(const QVariant& isStockTrackedValue);
bool isStockTracked(const QVariantMap& productRow);

// A list of texts from a stored value: a list, a JSON list text, or a comma-separated text; parts are
// trimmed and empty ones dropped.
QStringList parseStringList(const QVariant& value);

} // namespace tarvo::catalog
