/*
 * Turns a stored product row into editable texts, applies the rules that link the fields, checks
 * what was typed and turns it back into column values. A form starts in newProductForm or
 * productFormFromRow, is changed by the choose and set functions, and should pass
 * validateProductForm before productFormWrite, which replaces unreadable numbers by defaults. The
 * form keeps the stock and buy price texts it opened with, and the write compares against them to
 * see what the user changed. While packageApplies() holds, the buy price text is the total for the
 * whole stock; the row stores a price per unit.
 */
#include "catalog/product_dialog_model.h"

#include "catalog/barcode.h"
#include "catalog/category_inference.h"
#include "catalog/product_images.h"
#include "catalog/quick_add_product.h"
#include "catalog/stock_quantity.h"
#include "core/amount_input.h"
#include "core/money_text.h"
#include "core/record_reader.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace tarvo::catalog {

namespace {

const QString kAdet = QStringLiteral("Adet");

// The decimal separator is a dot in every locale: 12.5 gives "12.50".
QString twoDecimals(double value) { return QString::number(value, 'f', 2); }

// A stored value as the form's text: the fallback for a missing or null value.
QString storedText(const QVariantMap& row, const QString& key, const QString& fallback)
{
    const QVariant value = row.value(key);
    if (!value.isValid() || value.isNull())
        return fallback;
    return core::readText(row, key, fallback);
}

// Blank optional text becomes an invalid variant instead of an empty string, so the row can tell
// no value from a text.
QVariant trimmedOrNone(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QVariant() : QVariant(trimmed);
}

// The category a free text stands for among the shop's names; empty when not even the fallback exists.
QString categoryAmong(const QString& text, const QStringList& names)
{
    // The inferred name counts only when the shop has it, so this never returns a category outside
    // the list.
    const QString resolved = inferCategory(text, names);
    if (names.contains(resolved))
        return resolved;
    return names.contains(kFallbackCategoryName) ? kFallbackCategoryName : QString();
}

} // namespace

const QStringList& productUnits()
{
    static const QStringList units { kAdet, QStringLiteral("Kg"), QStringLiteral("Gr"), QStringLiteral("Lt"),
        QStringLiteral("Koli"), QStringLiteral("Kasa"), QStringLiteral("Porsiyon") };
    return units;
}

bool isWeightOrVolumeUnit(const QString& unit)
{
    const QString u = unit.trimmed();
    return u == QLatin1String("Gr") || u == QLatin1String("Kg") || u == QLatin1String("Lt") || u == QLatin1String("ml");
}

QString unitWord(const QString& unit)
{
    static const QHash<QString, QString> words { { QStringLiteral("Gr"), QStringLiteral("gr") },
        { QStringLiteral("Kg"), QStringLiteral("kg") }, { QStringLiteral("Lt"), QStringLiteral("lt") },
        { QStringLiteral("ml"), QStringLiteral("ml") }, { QStringLiteral("Koli"), QStringLiteral("koli") },
        { QStringLiteral("Kasa"), QStringLiteral("kasa") }, { QStringLiteral("Porsiyon"), QStringLiteral("porsiyon") } };
    return words.value(unit.trimmed(), QStringLiteral("adet"));
}

const QList<KitchenStation>& kitchenStations()
{
    static const QList<KitchenStation> stations { { QStringLiteral("general"), QStringLiteral("Genel") },
        { QStringLiteral("grill"), QStringLiteral("Izgara") }, { QStringLiteral("bar"), QStringLiteral("Bar") },
        { QStringLiteral("dessert"), QStringLiteral("Tatlı") } };
    return stations;
}

// Trims and lower-cases before comparing, so " Grill " gives "grill". A null or unknown value
// gives "general".
QString normalizeKitchenStation(const QVariant& value)
{
    const QString key = value.isNull() ? QString() : value.toString().trimmed().toLower();
    for (const KitchenStation& station : kitchenStations()) {
        if (station.key == key)
            return key;
    }
    return QStringLiteral("general");
}

const QList<int>& standardVatRates()
{
    static const QList<int> rates { 0, 1, 10, 20 };
    return rates;
}

QString allergensText(const QVariant& stored)
{
    return parseStringList(stored).join(QStringLiteral(", "));
}

// Empty parts are dropped: "Gluten, , Süt" gives ["Gluten","Süt"]. The comma is the separator, so
// an entry cannot hold one itself.
QVariant allergensJson(const QString& text)
{
    QJsonArray parts;
    for (const QString& part : text.split(QLatin1Char(','))) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            parts.append(trimmed);
    }
    if (parts.isEmpty())
        return QVariant();
    return QString::fromUtf8(QJsonDocument(parts).toJson(QJsonDocument::Compact));
}

// Looks at the text only; the file need not exist. The cleaned-up path is not handed back, so a
// caller still holds the path as stored.
bool isConfinedProductImagePath(const QString& storedPath)
{
    QString relative = storedPath.trimmed();
    // Comes before the tests below, so that a path written with backslashes is split and judged by
    // the same rules.
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (relative.isEmpty() || QDir::isAbsolutePath(relative) || relative.startsWith(QLatin1Char('/'))
        || relative.contains(QLatin1Char(':')))
        return false;
    // Exactly two parts are accepted: "product_images/a.png" passes, while
    // "product_images/x/a.png" and a bare "a.png" do not.
    const QStringList parts = relative.split(QLatin1Char('/'));
    return parts.size() == 2 && parts.first() == QLatin1String(ProductImageFiles::kFolderName)
        && !parts.last().isEmpty() && parts.last() != QLatin1String("..") && parts.last() != QLatin1String(".");
}

std::optional<double> parseTypedDecimal(const QString& text)
{
    return core::readDecimalText(text);
}

// Refuses empty text, fractions, digit grouping and numbers too large for 64 bits, so "2,5" and
// "1.000" give none. A minus sign is accepted.
std::optional<qint64> parseTypedWhole(const QString& text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

QString ProductForm::buyPriceLabel() const
{
    return packageApplies() ? QStringLiteral("Paket alış (₺)") : QStringLiteral("Alış Fiyatı (₺)");
}

QString ProductForm::packageHint() const
{
    const QString amount = stockText.trimmed().isEmpty() ? QStringLiteral("1000") : stockText.trimmed();
    return QStringLiteral("Örn: ") + amount + QLatin1Char(' ') + unitWord(unit) + QStringLiteral(" için ödediğiniz toplam tutar");
}

// Compares the price per unit with the buy price per unit, so a package total is divided by the
// stock first: 500 paid for 1000 is 0.5 each, and a price of 0.75 gives 50. There is no rate when
// the buy price is zero, negative or unreadable, since it is the divisor.
std::optional<double> ProductForm::profitRate() const
{
    double buy = parseTypedDecimal(buyPriceText).value_or(0);
    const double stock = parseTypedDecimal(stockText).value_or(0);
    if (packageApplies() && stock > 0)
        buy = buy > 0 ? buy / stock : 0;
    if (buy <= 0)
        return std::nullopt;
    const double price = parseTypedDecimal(priceText).value_or(0);
    return (price - buy) / buy * 100;
}

QString ProductForm::profitRateText() const
{
    const std::optional<double> rate = profitRate();
    return rate ? QStringLiteral("%") + QString::number(*rate, 'f', 1) : QStringLiteral("—");
}

// Takes the VAT out of an inclusive price: 120 at 20% gives 100.
std::optional<double> ProductForm::netPrice() const
{
    if (!vatInclusive || vatRate <= 0)
        return std::nullopt;
    return parseTypedDecimal(priceText).value_or(0) / (1 + vatRate / 100.0);
}

qint64 ProductForm::variantStock() const
{
    qint64 sum = 0;
    for (const ProductVariant& v : variants) {
        if (v.active)
            sum += v.stock;
    }
    return sum;
}

ProductForm newProductForm(const ProductFormContext& context)
{
    ProductForm form;
    form.categoryNames = context.categoryNames;
    form.category = categoryAmong(QString(), context.categoryNames);
    form.vatChoices = standardVatRates();
    form.productType = context.operationMode == core::BusinessOperationMode::restaurant ? QStringLiteral("restaurant")
                                                                                          : QStringLiteral("retail");
    form.showProductType = context.operationMode == core::BusinessOperationMode::mixed;
    form.textileSector = context.textileSector;
    // The two lists run in parallel: text i is the price of branch i. An empty text means no price
    // of its own, and productFormWrite skips it.
    if (context.branches.size() >= 2) {
        form.branches = context.branches;
        form.branchPriceTexts = QStringList(context.branches.size(), QString());
    }
    return form;
}

// Starts from the new-product form, so the context's settings and the defaults are in place before
// the row is laid over them. The unit and the raw material flag must be read before the package
// price is worked out.
ProductForm productFormFromRow(
    const QVariantMap& row, const QList<ProductVariant>& variants, const ProductFormContext& context)
{
    ProductForm form = newProductForm(context);
    form.productId = core::readInt(row, QStringLiteral("id"));
    form.barcode = storedText(row, QStringLiteral("barcode"), {});
    form.name = storedText(row, QStringLiteral("name"), {});
    const QVariant storedStock = row.value(QStringLiteral("stock"));
    // A measured stock shows as it is typed back ("2,4"); a whole one as before.
    form.stockText = core::isFloatingVariant(storedStock) ? stockText(readStockValue(storedStock))
                                                          : storedText(row, QStringLiteral("stock"), QStringLiteral("0"));
    form.priceText = storedText(row, QStringLiteral("price"), QStringLiteral("0"));
    form.buyPriceText = storedText(row, QStringLiteral("buy_price"), QStringLiteral("0"));
    form.criticalText = storedText(row, QStringLiteral("critical_stock"), QStringLiteral("10"));
    // A save writes this resolved name, not the text that was stored.
    form.category = categoryAmong(storedText(row, QStringLiteral("category"), {}), context.categoryNames);

    // Only units the form offers can be shown; any other stored text opens as "Adet".
    const QString unit = storedText(row, QStringLiteral("unit_type"), kAdet);
    form.unit = productUnits().contains(unit) ? unit : kAdet;

    // A rate outside the offered ones (an older 18, say) stays as an extra choice, so saving keeps it.
    const std::optional<qint64> vat = core::tryParseIntLoose(row.value(QStringLiteral("vat_rate")));
    // A missing, unreadable or out-of-range rate leaves the default in place. A stored 18 turns
    // the choices into 0, 1, 10, 18, 20.
    if (vat && *vat >= 0 && *vat <= 100) {
        form.vatRate = int(*vat);
        if (!form.vatChoices.contains(form.vatRate)) {
            form.vatChoices.append(form.vatRate);
            std::sort(form.vatChoices.begin(), form.vatChoices.end());
        }
    }

    // A flag without a value counts as tracked, not raw material, shown in the menu and not
    // featured. The first two need exactly 1 to be on; the menu and featured flags take any
    // non-zero number.
    form.tracked = core::readOptionalInt(row, QStringLiteral("is_stock_tracked")).value_or(1) == 1;
    form.rawMaterial = core::readOptionalInt(row, QStringLiteral("is_raw_material")).value_or(0) == 1;
    const QString type = storedText(row, QStringLiteral("product_type"), {});
    form.productType = type == QLatin1String("restaurant") ? type : QStringLiteral("retail");
    form.showInMenu = core::readOptionalInt(row, QStringLiteral("show_in_menu")).value_or(1) != 0;
    form.featured = core::readOptionalInt(row, QStringLiteral("is_featured")).value_or(0) != 0;
    form.nameEn = storedText(row, QStringLiteral("name_en"), {});
    form.menuDescription = storedText(row, QStringLiteral("menu_description"), {});
    form.menuDescriptionEn = storedText(row, QStringLiteral("menu_description_en"), {});
    form.allergens = allergensText(row.value(QStringLiteral("allergens_json")));
    form.kitchenStation = normalizeKitchenStation(row.value(QStringLiteral("kitchen_station")));
    form.storedImage = storedText(row, QStringLiteral("image_path"), {});
    form.variants = variants;

    // A raw material sold by weight or volume always shows the price of its whole stock; the stored
    // value is the per-unit price, whatever its size.
    const double stock = core::readDouble(row, QStringLiteral("stock"));
    const double buy = core::readDouble(row, QStringLiteral("buy_price"));
    // Kept unrounded because the text has only two decimals: 0.0127 times a stock of 130 shows as
    // "1.65", which would divide back to about 0.01269.
    form.storedBuyPrice = buy;
    form.packagePriced = form.rawMaterial && isWeightOrVolumeUnit(form.unit);
    // A unit price of 0.5 with 1000 in stock shows as "500.00". Without stock there is no total to
    // show, so the field keeps the unit price.
    if (form.packagePriced && stock > 0)
        form.buyPriceText = twoDecimals(buy > 0 ? buy * stock : buy);

    // The first price found for this product and branch is used; a branch without one keeps its
    // empty text.
    for (qsizetype i = 0; i < form.branches.size(); ++i) {
        for (const BranchProductPrice& price : context.branchPrices) {
            if (price.productId == *form.productId && price.branchId == form.branches.at(i).id) {
                form.branchPriceTexts[i] = twoDecimals(price.price);
                break;
            }
        }
    }

    // Must come after the package price is put in the field. Copied earlier, the base would differ
    // from the shown text and an untouched form would look edited.
    form.baseStockText = form.stockText;
    form.baseBuyPriceText = form.buyPriceText;
    form.basePackageApplies = form.packageApplies();
    return form;
}

// Only "Adet" gives way to "Lt"; a unit such as "Kg" stays. Moving on to another category does not
// bring "Adet" back.
void chooseCategory(ProductForm& form, const QString& category)
{
    form.category = category;
    if (isDrinksCategory(category) && form.unit == kAdet)
        form.unit = QStringLiteral("Lt");
}

// Package pricing is only switched on here. packageApplies() also tests the unit, so going from
// "Kg" to "Adet" suspends it and going back to "Kg" restores it.
void chooseUnit(ProductForm& form, const QString& unit)
{
    form.unit = unit;
    if (form.rawMaterial && isWeightOrVolumeUnit(unit))
        form.packagePriced = true;
}

// The counterpart of chooseUnit: whichever of the two conditions is met last switches package
// pricing on.
void setRawMaterial(ProductForm& form, bool rawMaterial)
{
    form.rawMaterial = rawMaterial;
    if (rawMaterial && isWeightOrVolumeUnit(form.unit))
        form.packagePriced = true;
}

// The "0" replaces the typed stock for good; switching tracking on again does not restore it. If
// the form opened with another stock, the difference makes productFormWrite store 0.
void setStockTracked(ProductForm& form, bool tracked)
{
    form.tracked = tracked;
    if (!tracked)
        form.stockText = QStringLiteral("0");
}

// The stock field follows the active variants: 3 and 5 active with 4 inactive gives "8". An
// emptied list leaves the field as it was, but still counts as a change.
void setVariants(ProductForm& form, QList<ProductVariant> variants)
{
    form.variants = std::move(variants);
    form.variantsChanged = true;
    if (!form.variants.isEmpty())
        form.stockText = QString::number(form.variantStock());
}

// Moves the shown stock and its base together, so productFormWrite sees no difference between
// them.
void stockStoredAs(ProductForm& form, double stock)
{
    const bool buyUntouched = form.buyPriceText == form.baseBuyPriceText;
    form.stockText = stockText(stock);
    form.baseStockText = form.stockText;
    // An untouched package total follows the new stock, so it still reads as the stored unit price.
    if (buyUntouched && form.packageApplies() && form.basePackageApplies && stock > 0) {
        // Worked out from the stored unit price, not from the old total: at 0.5 each, a stock
        // going from 1000 to 800 changes "500.00" to "400.00". The base moves too, so the total
        // still counts as untouched.
        form.buyPriceText = twoDecimals(form.storedBuyPrice > 0 ? form.storedBuyPrice * stock : form.storedBuyPrice);
        form.baseBuyPriceText = form.buyPriceText;
    }
}

// Overwrites the name even when one was typed. The category changes only when the entry's text, or
// "Genel" for an empty one, leads to a name the shop has.
QString applyArchiveEntry(ProductForm& form, const SampleArchiveEntry& entry)
{
    const int vat = int(core::tryParseIntLoose(entry.taxRate).value_or(form.vatRate));
    const QString categoryText = entry.category.isEmpty() ? QStringLiteral("Genel") : entry.category;
    const QString category = categoryAmong(categoryText, form.categoryNames);
    form.name = entry.name;
    if (!category.isEmpty())
        form.category = category;
    // A rate outside the standard ones is ignored and the form keeps its own.
    if (standardVatRates().contains(vat))
        form.vatRate = vat;
    // Unlike chooseCategory, this replaces whatever unit was set. It tests the form's category, so
    // the earlier one decides when the entry's could not be resolved.
    if (isDrinksCategory(form.category))
        form.unit = QStringLiteral("Lt");
    return entry.name;
}

// The unit decides how the same text reads: "2,5" is a stock of 2.5 in "Kg" but gives none in
// "Adet".
std::optional<double> typedStock(const ProductForm& form)
{
    if (isWholeUnit(form.unit)) {
        const std::optional<qint64> whole = parseTypedWhole(form.stockText);
        return whole ? std::optional<double>(double(*whole)) : std::nullopt;
    }
    // Drops the reason for a refusal; validateProductForm reads the text again to get it.
    return readStockQuantityText(form.stockText, false, QString()).value;
}

// Checks only the fields that can stop a save. An unreadable critical stock or buy price passes,
// and productFormWrite then uses 10 or 0 in its place.
ProductFormErrors validateProductForm(const ProductForm& form)
{
    ProductFormErrors errors;
    if (form.name.trimmed().isEmpty())
        errors.name = QStringLiteral("Ürün adı zorunludur");
    if (form.category.isEmpty())
        errors.category = QStringLiteral("Kategori seçin");
    // The stock text does not matter without tracking, because productFormWrite takes the stock as
    // 0 then.
    if (form.tracked) {
        if (form.stockText.trimmed().isEmpty())
            errors.stock = QStringLiteral("Stok zorunludur");
        else if (!typedStock(form))
            errors.stock = isWholeUnit(form.unit)
                ? QStringLiteral("Geçerli bir stok girin")
                : readStockQuantityText(form.stockText, false, QStringLiteral("Geçerli bir stok girin")).refusal;
    }
    if (form.priceText.trimmed().isEmpty())
        errors.price = QStringLiteral("Fiyat zorunludur");
    else if (!parseTypedDecimal(form.priceText))
        errors.price = core::amountRefusalOr(form.priceText, QStringLiteral("Geçerli bir fiyat girin"));
    return errors;
}

ProductFormWrite productFormWrite(const ProductForm& form)
{
    ProductFormWrite write;
    write.id = form.productId;

    // Without tracking, the typed stock and critical level are both ignored, and the critical
    // level goes back to 10.
    const double stock = form.tracked ? typedStock(form).value_or(0) : 0;
    const qint64 critical = form.tracked ? parseTypedWhole(form.criticalText).value_or(10) : 10;

    double buy = parseTypedDecimal(form.buyPriceText).value_or(0);
    // The stock and the package reading must be unchanged as well, because the unit price depends
    // on them: a total of 500 left alone while the stock goes from 1000 to 2000 has to become 0.25
    // each.
    const bool buyUntouched = form.editing() && form.buyPriceText == form.baseBuyPriceText
        && form.stockText == form.baseStockText && form.packageApplies() == form.basePackageApplies;
    if (buyUntouched)
        buy = form.storedBuyPrice;
    else if (form.packageApplies() && stock > 0)
        buy = buy > 0 ? buy / stock : 0;

    double price = parseTypedDecimal(form.priceText).value_or(0);
    // The row holds the price with VAT, so a price typed without it is raised and rounded to two
    // decimals: 9.99 at 20% is 11.988 and goes in as 11.99.
    if (!form.vatInclusive && form.vatRate > 0)
        price = std::round(price * (1 + form.vatRate / 100.0) * 100) / 100;

    QVariantMap& row = write.values;
    row.insert(QStringLiteral("barcode"), form.barcode.trimmed());
    row.insert(QStringLiteral("name"), form.name.trimmed());
    row.insert(QStringLiteral("category"), form.category);
    row.insert(QStringLiteral("price"), price);
    row.insert(QStringLiteral("buy_price"), buy);
    row.insert(QStringLiteral("vat_rate"), form.vatRate);
    row.insert(QStringLiteral("critical_stock"), critical);
    row.insert(QStringLiteral("unit_type"), form.unit);
    row.insert(QStringLiteral("is_stock_tracked"), form.tracked ? 1 : 0);
    row.insert(QStringLiteral("is_raw_material"), form.rawMaterial ? 1 : 0);
    row.insert(QStringLiteral("product_type"), form.productType);
    row.insert(QStringLiteral("show_in_menu"), form.showInMenu ? 1 : 0);
    row.insert(QStringLiteral("is_featured"), form.featured ? 1 : 0);
    row.insert(QStringLiteral("name_en"), trimmedOrNone(form.nameEn));
    row.insert(QStringLiteral("menu_description"), trimmedOrNone(form.menuDescription));
    row.insert(QStringLiteral("menu_description_en"), trimmedOrNone(form.menuDescriptionEn));
    row.insert(QStringLiteral("allergens_json"), allergensJson(form.allergens));
    row.insert(QStringLiteral("kitchen_station"), form.kitchenStation);

    // The stock as the form opened it may be old by now (sales go on meanwhile): it is written only
    // when the user changed it, or when the variants it is the sum of changed.
    const bool withVariants = form.textileSector && !form.variants.isEmpty();
    const bool stockChanged = form.stockText != form.baseStockText || (withVariants && form.variantsChanged);
    // A new product has no stored stock to keep, so it always gets one. With variants the sum of
    // the active ones goes in, whatever the stock field says.
    if (!form.editing() || stockChanged)
        row.insert(QStringLiteral("stock"), withVariants ? QVariant(form.variantStock()) : stockValue(stock));
    // Outside the textile sector has_variants stays out of the row, and so do the variants.
    if (form.textileSector) {
        row.insert(QStringLiteral("has_variants"), form.variants.isEmpty() ? 0 : 1);
        // An edit that did not touch the variants leaves them out. A list the user emptied still
        // goes, because setVariants marked it as changed.
        if (form.variantsChanged || !form.editing())
            write.variants = form.variants;
    }

    // Both lengths are tested because the lists are separate public fields and nothing forces them
    // to match.
    for (qsizetype i = 0; i < form.branches.size() && i < form.branchPriceTexts.size(); ++i) {
        const std::optional<double> value = parseTypedDecimal(form.branchPriceTexts.at(i));
        // Zero is written as a price of its own; an empty, unreadable or negative text adds no
        // entry for that branch.
        if (value && *value >= 0)
            write.branchPrices.append({ 0, 0, form.branches.at(i).id, *value, {} });
    }
    return write;
}

} // namespace tarvo::catalog
