#pragma once

#include "catalog/barcode_lookup_service.h"
#include "catalog/product_dialog_model.h"
#include "catalog/product_sql.h"
#include "core/operation_mode.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace tarvo::catalog {

// The phone product form as the user sees it, plus what it opened with, so a save writes back only
// what the user changed. No widgets: the screen shows it and the rules below change it.
struct PhoneProductForm {
    std::optional<qint64> productId; // set while editing (and after an insert whose picture failed)
    QString barcode;
    QString name;
    QString stockText = QStringLiteral("0");
    QString priceText = QStringLiteral("0");
    QString buyPriceText = QStringLiteral("0");
    QString criticalText = QStringLiteral("10");
    bool tracked = true;
    int vatRate = kDefaultVatRate;
    QList<int> vatChoices; // the standard rates, plus a stored rate outside them
    QString unit = QStringLiteral("Adet");
    QString category; // a category name, "Muhtelif / Diğer" when nothing else fits
    QString productType = QStringLiteral("retail");
    core::BusinessOperationMode mode = core::BusinessOperationMode::retail;
    QString storedImage;
    std::optional<QString> pickedImage;
    bool imageRemoved = false;
    QList<ProductDialogBranch> branches; // only when there are at least two
    QStringList branchPriceTexts; // one per branch

    // What the form opened with.
    QString baseStockText = QStringLiteral("0");
    bool baseTracked = true;

    bool editing() const { return productId.has_value(); }
    bool showsImage() const { return pickedImage.has_value() || (!storedImage.isEmpty() && !imageRemoved); }
};

// The stock field takes digits only, at most this many (a whole number the database keeps exactly).
inline constexpr int kPhoneStockDigits = 9;

// The branches offered for their own prices: all of them when there are at least two, else none.
QList<ProductDialogBranch> branchesForPricing(const QList<ProductDialogBranch>& branches);

PhoneProductForm newPhoneProductForm(core::BusinessOperationMode mode, const QList<ProductDialogBranch>& branches);
// allCategoryNames resolves the stored category text.
PhoneProductForm phoneProductFormFromRow(const QVariantMap& row, core::BusinessOperationMode mode,
    const QStringList& allCategoryNames, const QList<ProductDialogBranch>& branches,
    const QList<BranchProductPrice>& branchPrices);

// The category the drop-down shows: the form's when it is active, else the first active one.
QString shownPhoneCategory(const PhoneProductForm& form, const QStringList& activeNames);
// Drinks while the unit is "Adet" become "Lt".
void choosePhoneCategory(PhoneProductForm& form, const QString& category);
// Name, category, VAT and unit from an archive entry.
void applyPhoneArchiveEntry(PhoneProductForm& form, const SampleArchiveEntry& entry, const QStringList& allCategoryNames);

struct PhoneProductFormErrors {
    QString name; // "Zorunlu alan"
    QString price; // "Geçerli fiyat girin"
    QString stock; // "Stok zorunludur"
    bool ok() const { return name.isEmpty() && price.isEmpty() && stock.isEmpty(); }
};
PhoneProductFormErrors validatePhoneProductForm(const PhoneProductForm& form);

// The rows a valid form writes. stock goes only for a new product or when its field or the tracking
// changed; is_raw_material only for a new product (0); branch prices that are empty, unreadable or
// negative are left out, so the stored ones stay.
ProductFormWrite phoneProductFormWrite(const PhoneProductForm& form);

// After a save whose rows went in: the form now edits that product as it was written.
void phoneFormSavedAs(PhoneProductForm& form, qint64 id, const QString& imagePath);

} // namespace tarvo::catalog
