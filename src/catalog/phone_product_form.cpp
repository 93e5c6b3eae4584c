/*
 * Holds the logic of the phone's product form without any widgets: it fills a form from defaults
 * or a stored row, applies the user's category or archive choice, checks it, and turns it into the
 * values to write. Amounts stay as typed text in the form and are parsed only for checking and
 * writing. The base stock fields remember what the form opened with, so the write can tell whether
 * the user touched the stock. Validate before building the write, because the write replaces
 * unreadable amounts with defaults instead of refusing them.
 */
#include "catalog/phone_product_form.h"

#include "catalog/category_inference.h"
#include "catalog/quick_add_product.h"
#include "catalog/stock_quantity.h"
#include "core/amount_input.h"
#include "core/money_text.h"
#include "core/record_reader.h"

#include <algorithm>

namespace tarvo::catalog {

namespace {

const QString kAdet = QStringLiteral("Adet");
const QString kRetail = QStringLiteral("retail");
const QString kRestaurant = QStringLiteral("restaurant");

// A stored value as the form's text: the fallback for a missing or null value.
QString storedText(const QVariantMap& row, const QString& key, const QString& fallback)
{
    // A missing key gives an invalid QVariant and a NULL column a null one; both take the
    // fallback, so a NULL price shows as "0".
    const QVariant value = row.value(key);
    if (!value.isValid() || value.isNull())
        return fallback;
    return core::readText(row, key, fallback);
}

QString resolvedCategory(const QString& text, const QStringList& allNames)
{
    // With no categories known, the inferred name is accepted as it is. Otherwise a name outside
    // the list becomes the fallback category, so the form never holds one the list lacks.
    const QString resolved = inferCategory(text, allNames);
    return allNames.isEmpty() || allNames.contains(resolved) ? resolved : kFallbackCategoryName;
}

bool isStockDigits(const QString& text)
{
    // Refuses an empty text, signs, separators and anything longer than kPhoneStockDigits. The
    // explicit range also keeps out the non-Latin digits that QChar::isDigit would accept.
    return !text.isEmpty() && text.size() <= kPhoneStockDigits
        && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// Digits for a product counted in pieces; a measured one keeps up to three decimals ("2,4" kg).
std::optional<double> phoneFormStock(const PhoneProductForm& form)
{
    const QString text = form.stockText.trimmed();
    // The unit decides the reading: for a whole unit "12" gives 12 and "2,4" gives none, while a
    // measured unit takes "2,4" but not a negative amount.
    if (isWholeUnit(form.unit)) {
        const std::optional<qint64> whole = isStockDigits(text) ? core::readWholeNumberText(text) : std::nullopt;
        return whole ? std::optional<double>(double(*whole)) : std::nullopt;
    }
    const std::optional<double> stock = readStockQuantityText(text, false, QString()).value;
    return stock && *stock >= 0 ? stock : std::nullopt;
}

} // namespace

QList<ProductDialogBranch> branchesForPricing(const QList<ProductDialogBranch>& branches)
{
    // With fewer than two branches the form gets no branch prices, so only the product's own price
    // can be edited.
    return branches.size() >= 2 ? branches : QList<ProductDialogBranch> {};
}

PhoneProductForm newPhoneProductForm(core::BusinessOperationMode mode, const QList<ProductDialogBranch>& branches)
{
    PhoneProductForm form;
    form.mode = mode;
    form.vatChoices = standardVatRates();
    form.category = kFallbackCategoryName;
    form.productType = mode == core::BusinessOperationMode::restaurant ? kRestaurant : kRetail;
    form.branches = branchesForPricing(branches);
    // Runs parallel to form.branches: text i is the price of branch i, and empty means no price of
    // its own.
    form.branchPriceTexts = QStringList(form.branches.size(), QString());
    return form;
}

PhoneProductForm phoneProductFormFromRow(const QVariantMap& row, core::BusinessOperationMode mode,
    const QStringList& allCategoryNames, const QList<ProductDialogBranch>& branches,
    const QList<BranchProductPrice>& branchPrices)
{
    // Starts from the new-product defaults, so whatever the row cannot supply keeps a valid value.
    PhoneProductForm form = newPhoneProductForm(mode, branches);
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
    form.tracked = core::readOptionalInt(row, QStringLiteral("is_stock_tracked")).value_or(1) == 1;

    // A rate outside the offered ones (an older 18 from an import, say) stays as an extra choice, so
    // saving the form does not change it behind the user's back.
    const std::optional<qint64> vat = core::tryParseIntLoose(row.value(QStringLiteral("vat_rate")));
    // An unreadable rate or one outside 0 to 100 leaves the default in place.
    if (vat && *vat >= 0 && *vat <= 100) {
        form.vatRate = int(*vat);
        if (!form.vatChoices.contains(form.vatRate)) {
            form.vatChoices.append(form.vatRate);
            // Puts the added rate in its numeric place among the choices.
            std::sort(form.vatChoices.begin(), form.vatChoices.end());
        }
    }
    const QString unit = storedText(row, QStringLiteral("unit_type"), kAdet);
    // A stored unit that the form does not offer is shown as "Adet", and saving writes that unit.
    form.unit = productUnits().contains(unit) ? unit : kAdet;
    form.category = resolvedCategory(storedText(row, QStringLiteral("category"), {}), allCategoryNames);
    const QString type = storedText(row, QStringLiteral("product_type"), {});
    // The stored type replaces the default taken from the business mode. Anything but exactly
    // "restaurant", a missing type included, becomes retail.
    form.productType = type == kRestaurant ? kRestaurant : kRetail;
    form.storedImage = storedText(row, QStringLiteral("image_path"), {});

    for (qsizetype i = 0; i < form.branches.size(); ++i) {
        for (const BranchProductPrice& price : branchPrices) {
            // The list may hold prices of other products, so both ids must match. The first match
            // wins and 12.5 is shown as "12.50"; a branch without a match keeps its empty text.
            if (price.productId == *form.productId && price.branchId == form.branches.at(i).id) {
                form.branchPriceTexts[i] = QString::number(price.price, 'f', 2);
                break;
            }
        }
    }
    // Taken after the stock text and tracking are filled in; an earlier copy would make an
    // untouched form look edited and write its old stock.
    form.baseStockText = form.stockText;
    form.baseTracked = form.tracked;
    return form;
}

QString shownPhoneCategory(const PhoneProductForm& form, const QStringList& activeNames)
{
    // Only picks what to show; form.category stays as it is, so a product in an inactive category
    // is not moved just by being displayed.
    if (activeNames.contains(form.category) || activeNames.isEmpty())
        return form.category;
    return activeNames.first();
}

void choosePhoneCategory(PhoneProductForm& form, const QString& category)
{
    form.category = category;
    // Drinks are switched to litres only from the default unit, so a unit the user has already
    // picked survives the category change.
    if (isDrinksCategory(category) && form.unit == kAdet)
        form.unit = QStringLiteral("Lt");
}

void applyPhoneArchiveEntry(PhoneProductForm& form, const SampleArchiveEntry& entry, const QStringList& allCategoryNames)
{
    form.name = entry.name;
    const QString resolved = inferCategory(entry.category, allCategoryNames);
    // Unlike resolvedCategory, an empty category list leads to the fallback here.
    form.category = allCategoryNames.contains(resolved) ? resolved : kFallbackCategoryName;
    const std::optional<qint64> vat = core::tryParseIntLoose(entry.taxRate);
    // Only a standard rate is taken over, since vatChoices is not extended here; any other leaves
    // the current rate.
    if (vat && standardVatRates().contains(int(*vat)))
        form.vatRate = int(*vat);
    // Sets litres whatever the current unit is, while choosePhoneCategory replaces only "Adet".
    if (isDrinksCategory(form.category))
        form.unit = QStringLiteral("Lt");
}

PhoneProductFormErrors validatePhoneProductForm(const PhoneProductForm& form)
{
    PhoneProductFormErrors errors;
    if (form.name.trimmed().isEmpty())
        errors.name = QStringLiteral("Zorunlu alan");
    // The price must be readable and not negative: "0" passes, an empty text does not.
    const std::optional<double> price = core::readDecimalText(form.priceText);
    if (!price || *price < 0)
        errors.price = core::amountRefusalOr(form.priceText, QStringLiteral("Geçerli fiyat girin"));
    // Stock is checked only for a tracked product; the text of an untracked one is ignored.
    if (form.tracked && !phoneFormStock(form))
        errors.stock = QStringLiteral("Stok zorunludur");
    return errors;
}

ProductFormWrite phoneProductFormWrite(const PhoneProductForm& form)
{
    ProductFormWrite write;
    write.id = form.productId;
    QVariantMap& row = write.values;
    // The buying price has no check in the validation, so an empty, unreadable or negative one is
    // written as 0.
    const double buy = core::readDecimalText(form.buyPriceText).value_or(0);
    const std::optional<qint64> critical = core::readWholeNumberText(form.criticalText);
    row.insert(QStringLiteral("barcode"), form.barcode.trimmed());
    row.insert(QStringLiteral("name"), form.name.trimmed());
    row.insert(QStringLiteral("category"), form.category);
    row.insert(QStringLiteral("price"), core::roundToKurus(core::readDecimalText(form.priceText).value_or(0)));
    row.insert(QStringLiteral("buy_price"), buy > 0 ? core::roundToKurus(buy) : 0.0);
    row.insert(QStringLiteral("vat_rate"), form.vatRate);
    // The same default of 10 that the form shows for a missing value; an entered 0 is kept.
    row.insert(QStringLiteral("critical_stock"), critical && *critical >= 0 ? *critical : 10);
    row.insert(QStringLiteral("unit_type"), form.unit);
    row.insert(QStringLiteral("is_stock_tracked"), form.tracked ? 1 : 0);
    row.insert(QStringLiteral("product_type"), form.productType);
    // The stock the form opened with is old by now (sales go on meanwhile): it is written only when
    // the user changed it or the tracking.
    if (!form.editing() || form.stockText != form.baseStockText || form.tracked != form.baseTracked)
        row.insert(QStringLiteral("stock"), form.tracked ? stockValue(phoneFormStock(form).value_or(0)) : QVariant(0));
    // The raw-material flag belongs to the desktop form; an edit here leaves it as stored.
    if (!form.editing())
        row.insert(QStringLiteral("is_raw_material"), 0);

    // The second bound covers a text list shorter than the branches. A blank, unreadable or
    // negative text adds no entry, whereas "0" is a real price and is written.
    for (qsizetype i = 0; i < form.branches.size() && i < form.branchPriceTexts.size(); ++i) {
        const std::optional<double> price = core::readDecimalText(form.branchPriceTexts.at(i));
        if (price && *price >= 0)
            write.branchPrices.append({ 0, 0, form.branches.at(i).id, core::roundToKurus(*price), {} });
    }
    return write;
}

void phoneFormSavedAs(PhoneProductForm& form, qint64 id, const QString& imagePath)
{
    // From here on the form stands for a stored product, so saving again carries this id instead
    // of creating a second one.
    form.productId = id;
    form.storedImage = imagePath;
    // The picked image and the removal mark are settled by the save; left set, they would count as
    // pending changes next time.
    form.pickedImage.reset();
    form.imageRemoved = false;
    // The saved stock becomes the new baseline, so another save writes stock only after a further
    // change.
    form.baseStockText = form.stockText;
    form.baseTracked = form.tracked;
}

} // namespace tarvo::catalog
