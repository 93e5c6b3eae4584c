#pragma once

#include "catalog/barcode_lookup_service.h"
#include "catalog/product_record.h"
#include "catalog/product_sql.h"
#include "core/operation_mode.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace tarvo::catalog {

// The units the product form offers, in order, and the rules that depend on them.
const QStringList& productUnits(); // "Adet", "Kg", "Gr", "Lt", "Koli", "Kasa", "Porsiyon"
bool isWeightOrVolumeUnit(const QString& unit); // "Gr", "Kg", "Lt", "ml" after trimming, exact case
QString unitWord(const QString& unit); // "gr", "kg", …; "adet" for anything else

struct KitchenStation {
    QString key;
    QString label;
};
const QList<KitchenStation>& kitchenStations(); // general, grill, bar, dessert
QString normalizeKitchenStation(const QVariant& value);

const QList<int>& standardVatRates(); // 0, 1, 10, 20

// Allergens as the form shows them ("Gluten, Süt") and as a row stores them (a JSON list of texts,
// none when no part is left).
QString allergensText(const QVariant& stored);
QVariant allergensJson(const QString& text);

// A decimal typed by a user: trimmed, "," read as "."; none when it is not a number.
// A stored picture path the program may read or delete: relative, "product_images/<name>", no "..".
bool isConfinedProductImagePath(const QString& storedPath);

std::optional<double> parseTypedDecimal(const QString& text);
std::optional<qint64> parseTypedWhole(const QString& text);

struct ProductDialogBranch {
    qint64 id = 0;
    QString name;
    bool operator==(const ProductDialogBranch&) const = default;
};

// What the form needs to know about the shop when it opens.
struct ProductFormContext {
    QStringList categoryNames; // all categories, in list order
    core::BusinessOperationMode operationMode = core::BusinessOperationMode::retail;
    bool textileSector = false;
    QList<ProductDialogBranch> branches; // shown only when there are at least two
    QList<BranchProductPrice> branchPrices;
};

// The state of the product form: the texts and choices as the user sees them, plus what the form
// opened with, so Save writes back only what the user changed.
struct ProductForm {
    std::optional<qint64> productId; // set while editing
    QString barcode;
    QString name;
    QString category; // empty until chosen when the shop has no fallback category
    QStringList categoryNames;
    QString unit = QStringLiteral("Adet");
    int vatRate = kDefaultVatRate;
    QList<int> vatChoices; // the standard rates, plus a stored rate outside them
    bool vatInclusive = true;
    bool tracked = true;
    QString stockText = QStringLiteral("0");
    QString criticalText = QStringLiteral("10");
    QString priceText = QStringLiteral("0");
    QString buyPriceText = QStringLiteral("0");
    bool rawMaterial = false;
    bool packagePriced = false;
    QString productType = QStringLiteral("retail");
    bool showProductType = false;
    bool showInMenu = true;
    bool featured = false;
    QString nameEn;
    QString menuDescription;
    QString menuDescriptionEn;
    QString allergens;
    QString kitchenStation = QStringLiteral("general");
    QString storedImage;
    std::optional<QString> pickedImage;
    bool imageRemoved = false;
    bool textileSector = false;
    QList<ProductVariant> variants;
    bool variantsChanged = false;
    QList<ProductDialogBranch> branches;
    QStringList branchPriceTexts; // one per branch

    // What the form opened with (moved along by a stock adjustment).
    QString baseStockText = QStringLiteral("0");
    QString baseBuyPriceText = QStringLiteral("0");
    double storedBuyPrice = 0;
    bool basePackageApplies = false;

    bool editing() const { return productId.has_value(); }
    bool packageApplies() const { return packagePriced && isWeightOrVolumeUnit(unit); }
    QString buyPriceLabel() const; // "Paket alış (₺)" or "Alış Fiyatı (₺)"
    QString packageHint() const; // "Örn: 1000 gr için ödediğiniz toplam tutar"
    std::optional<double> profitRate() const;
    QString profitRateText() const; // "%66.7" or "—"
    std::optional<double> netPrice() const; // shown while VAT is included and the rate is above 0
    qint64 variantStock() const; // the active variants' stock
};

ProductForm newProductForm(const ProductFormContext& context);
ProductForm productFormFromRow(
    const QVariantMap& row, const QList<ProductVariant>& variants, const ProductFormContext& context);

// The form's rules for its linked fields.
void chooseCategory(ProductForm& form, const QString& category); // drinks with "Adet" become "Lt"
void chooseUnit(ProductForm& form, const QString& unit);
void setRawMaterial(ProductForm& form, bool rawMaterial);
void setStockTracked(ProductForm& form, bool tracked); // off: stock "0"
void setVariants(ProductForm& form, QList<ProductVariant> variants);
// A stock already stored by the stock buttons: the field shows it and Save does not write it again.
void stockStoredAs(ProductForm& form, double stock);
// The typed stock in the form's unit: a whole number for "Adet", up to three decimals for a measured
// unit ("2,5" kg); none when the field does not read so.
std::optional<double> typedStock(const ProductForm& form);
// Fills name, category, VAT and unit from an archive entry; gives the name it filled in.
QString applyArchiveEntry(ProductForm& form, const SampleArchiveEntry& entry);

struct ProductFormErrors {
    QString name;
    QString category;
    QString stock;
    QString price;
    bool ok() const { return name.isEmpty() && category.isEmpty() && stock.isEmpty() && price.isEmpty(); }
};
ProductFormErrors validateProductForm(const ProductForm& form);

// The database write of a valid form. stock goes only when the field or the variants changed, and an
// untouched package price keeps the stored per-unit buy price.
ProductFormWrite productFormWrite(const ProductForm& form);

} // namespace tarvo::catalog
