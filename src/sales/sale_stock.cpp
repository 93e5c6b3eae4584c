/*
 * Changes stock for sold and refunded lines and journals the movements, covering plain products,
 * recipe ingredients, modifier ingredients, variants and branch rows. Product, ingredient and
 * branch sales try an UPDATE that demands enough stock, and read zero changed rows as a shortage.
 * That shortage throws, or, when the caller supplies a StockShortfalls, is noted before the stock
 * is taken below zero. Variants are read and checked in code instead, and answer false. No
 * function opens a transaction, so changes made before a throw are undone only by the caller's
 * rollback.
 */
#include "sales/sale_stock.h"

#include "catalog/stock_journal.h"
#include "catalog/stock_quantity.h"
#include "core/date_time_text.h"
#include "core/money_text.h"
#include "core/record_reader.h"
#include "data/app_settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace tarvo::sales {

namespace {

// The sum is clamped after adding, so stock at -5 with 3 returned ends at 0, not -2. A NULL stock
// counts as 0.
const QString kReturnUpdate = QStringLiteral(
    "UPDATE products SET stock = MAX(0, ROUND(COALESCE(stock, 0) + ?, 3)) WHERE id = ? AND is_stock_tracked = 1");
// Measured stock is compared to the thousandth it is kept to, so float noise never refuses a sale.
const QString kGuardedUpdate = QStringLiteral("UPDATE products SET stock = ROUND(stock + ?, 3) "
                                              "WHERE id = ? AND is_stock_tracked = 1 AND ROUND(stock, 3) >= ?");
// The guarded update without its floor: 2 in stock and 5 sold gives -3. It has no MAX, because the
// negative figure is what shows the shortage.
const QString kShortUpdate
    = QStringLiteral("UPDATE products SET stock = ROUND(COALESCE(stock, 0) + ?, 3) WHERE id = ? AND is_stock_tracked = 1");

// Missing rows and untracked products take no part; a NULL flag counts as tracked.
bool isTrackedProduct(data::Sql& sql, qint64 productId)
{
    // COALESCE turns a NULL flag into 1 inside the query, so a null result here can only mean that
    // the row is missing.
    const QVariant tracked = sql.scalar(
        QStringLiteral("SELECT COALESCE(is_stock_tracked, 1) FROM products WHERE id = ?"), { productId });
    return !tracked.isNull() && tracked.toLongLong() != 0;
}

// Names the shortage of a sale that goes through anyway, before its stock is taken; a variant's size
// and colour follow the product's name in brackets.
void noteShortfall(data::Sql& sql, StockShortfalls& shortfalls, qint64 productId, double sold, double had, const QString& variant = {})
{
    QString name = sql.scalar(QStringLiteral("SELECT name FROM products WHERE id = ?"), { productId }).toString().trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Ürün #%1").arg(productId);
    if (!variant.isEmpty())
        name += QStringLiteral(" (") + variant + QLatin1Char(')');
    // All three texts go to one arg call, which fills them in a single pass, so a product name
    // containing "%2" is left as it is.
    shortfalls.notes.append(
        QStringLiteral("%1: %2 satıldı, stokta %3 vardı").arg(name, catalog::stockText(sold), catalog::stockText(had)));
}

double productStock(data::Sql& sql, qint64 productId)
{
    return catalog::readStockValue(sql.scalar(QStringLiteral("SELECT stock FROM products WHERE id = ?"), { productId }));
}

// One ingredient of a recipe or modifier, taking perUnit of it for every sold unit: clamped increase
// on return, guarded decrease on sale, in the ingredient's own unit.
void changeIngredient(data::Sql& sql, const QDateTime& now, StockDirection direction, qint64 ingredientId,
    double perUnit, qint64 quantity, const QString& movementType, const QString& note, const QString& shortage,
    StockShortfalls* shortfalls)
{
    if (ingredientId < 1)
        return;
    const std::optional<QVariantMap> ingredient = sql.queryOne(
        QStringLiteral("SELECT COALESCE(is_stock_tracked, 1) AS tracked, unit_type FROM products WHERE id = ?"),
        { ingredientId });
    // A missing or untracked ingredient is passed over without a movement and does not stop the
    // sale.
    if (!ingredient || core::parseIntLoose(ingredient->value(QStringLiteral("tracked"))) == 0)
        return;
    const double amount = ingredientAmount(perUnit, quantity, core::readText(*ingredient, QStringLiteral("unit_type")));
    // A small share can round away: 0.2 of a whole-piece ingredient for 2 units is 0.4, which
    // becomes 0, and no empty movement is journalled.
    if (amount <= 0)
        return;
    const QVariant bound = catalog::stockValue(amount);
    if (direction == StockDirection::Return) {
        sql.execute(kReturnUpdate, { bound, ingredientId });
        catalog::insertStockMovement(sql, now, amount, movementType, note, ingredientId);
        return;
    }
    // The negative amount is added and the positive one is the floor: taking 0.4 binds -0.4 and
    // 0.4. A NULL stock fails the comparison too and so counts as a shortage.
    if (sql.execute(kGuardedUpdate, { catalog::stockValue(-amount), ingredientId, bound }) == 0) {
        // The shortage text arrives with its %1 still open, so recipe and modifier callers can
        // each word their own refusal.
        if (!shortfalls)
            throw SaleStockError(shortage.arg(ingredientId).toStdString());
        // productStock reads the live row, so the note must come before the update below;
        // afterwards it would report the reduced stock as what was there.
        noteShortfall(sql, *shortfalls, ingredientId, amount, productStock(sql, ingredientId));
        sql.execute(kShortUpdate, { catalog::stockValue(-amount), ingredientId });
    }
    catalog::insertStockMovement(sql, now, -amount, movementType, note, ingredientId);
}

// Replaces products.stock outright, so the variants are the source of truth for such a product.
// Variants at 5 and -2 give 3, and a product without active variants gets 0.
void resumVariantProduct(data::Sql& sql, qint64 productId)
{
    sql.execute(QStringLiteral("UPDATE products SET stock = (SELECT COALESCE(SUM(stock), 0) FROM product_variants "
                               "WHERE product_id = ? AND is_active = 1) WHERE id = ?"),
        { productId, productId });
}

// Appends size and colour to the journal note: "Satış" for size M in Kırmızı becomes "Satış (M
// Kırmızı)".
QString variantNote(const QString& note, const QVariantMap& variant)
{
    return (note + QStringLiteral(" (") + core::readText(variant, QStringLiteral("size")) + QLatin1Char(' ')
        + core::readText(variant, QStringLiteral("color")) + QLatin1Char(')'))
        .trimmed();
}

} // namespace

double ingredientAmount(double perUnit, qint64 quantity, const QString& unitType)
{
    // Multiplies before rounding, so fractions add up over the line: 0.4 of a piece for 3 units is
    // 1.2 and takes 1, where rounding each unit first would take 0.
    return catalog::stockInUnit(perUnit * double(quantity), catalog::isWholeUnit(unitType));
}

QList<QVariantMap> loadProductRecipeItems(data::Sql& sql, qint64 productId)
{
    return sql.query(QStringLiteral("SELECT ri.* FROM recipe_items ri JOIN recipes r ON r.id = ri.recipe_id "
                                    "WHERE r.product_id = ? ORDER BY ri.id"),
        { productId });
}

void deductProductStock(data::Sql& sql, const QDateTime& now, StockDirection direction, const QString& movementType,
    const QString& note, qint64 productId, qint64 quantity, const StockPlace& place)
{
    const QList<QVariantMap> recipe = loadProductRecipeItems(sql, productId);
    // A recipe takes over completely: the product's own stock and tracked flag are not consulted,
    // and branch mode plays no part. If a later ingredient throws, the earlier ones are already
    // taken and depend on the caller's rollback.
    if (!recipe.isEmpty()) {
        for (const QVariantMap& item : recipe) {
            const qint64 ingredient = core::readInt(item, QStringLiteral("ingredient_product_id"));
            changeIngredient(sql, now, direction, ingredient, core::readDouble(item, QStringLiteral("quantity")), quantity,
                movementType, note + QStringLiteral(" (reçete)"), QStringLiteral("Yetersiz stok (reçete malzemesi #%1)"),
                place.shortfalls);
        }
        return;
    }
    // Untracked products must leave here, since the guarded update would match no row for them and
    // look like a shortage. A zero quantity would otherwise journal an empty movement.
    if (quantity == 0 || !isTrackedProduct(sql, productId))
        return;

    // Signed once for both the updates and the journal: a sale of 3 adds -3, while the positive
    // quantity serves as the floor.
    const qint64 change = direction == StockDirection::Return ? quantity : -quantity;
    // A branch id alone is not enough, as stockPlaceFor fills it with the mode off too. The
    // presence test comes before the dereference.
    const bool onBranch = place.branchMode && place.branchId && *place.branchId > 0;
    if (!onBranch) {
        if (direction == StockDirection::Return)
            sql.execute(kReturnUpdate, { change, productId });
        else if (sql.execute(kGuardedUpdate, { change, productId, quantity }) == 0) {
            if (!place.shortfalls)
                throw SaleStockError(QStringLiteral("Yetersiz stok (ürün #%1)").arg(productId).toStdString());
            noteShortfall(sql, *place.shortfalls, productId, quantity, productStock(sql, productId));
            sql.execute(kShortUpdate, { change, productId });
        }
        catalog::insertStockMovement(sql, now, change, movementType, note, productId);
        return;
    }

    const QString updatedAt = core::isoLocalText(now);
    if (direction == StockDirection::Return) {
        // A branch without a row for the product has nothing to give back to.
        if (sql.execute(QStringLiteral("UPDATE branch_product_stock SET quantity = MAX(0, quantity + ?), updated_at = ? "
                                       "WHERE product_id = ? AND branch_id = ?"),
                { change, updatedAt, productId, *place.branchId })
            == 0)
            return;
    } else if (sql.execute(QStringLiteral("UPDATE branch_product_stock SET quantity = quantity + ?, updated_at = ? "
                                          "WHERE product_id = ? AND branch_id = ? AND quantity >= ?"),
                   { change, updatedAt, productId, *place.branchId, quantity })
        == 0) {
        // Reached both when the branch holds too few and when it has no row, as either way the
        // update changes nothing.
        if (!place.shortfalls)
            throw SaleStockError(QStringLiteral("Yetersiz şube stoku (ürün #%1)").arg(productId).toStdString());
        // A branch without a row for the product has had none of it: the row starts below zero.
        const qint64 had = core::parseIntLoose(sql.scalar(
            QStringLiteral("SELECT quantity FROM branch_product_stock WHERE product_id = ? AND branch_id = ?"),
            { productId, *place.branchId }));
        noteShortfall(sql, *place.shortfalls, productId, quantity, had);
        // One statement serves both cases for a sale of 3: a missing row is inserted at -3, and a
        // row holding 1 becomes -2. The conflict clause needs a unique key on product and branch.
        sql.execute(QStringLiteral("INSERT INTO branch_product_stock (product_id, branch_id, quantity, updated_at) "
                                   "VALUES (?, ?, ?, ?) ON CONFLICT (product_id, branch_id) "
                                   "DO UPDATE SET quantity = quantity + excluded.quantity, updated_at = excluded.updated_at"),
            { productId, *place.branchId, change, updatedAt });
    }
    // Passing the branch id ties the movement to the branch whose row changed; the shared-stock
    // path above leaves it out.
    catalog::insertStockMovement(sql, now, change, movementType, note, productId, place.branchId);
}

void deductModifierStock(data::Sql& sql, const QDateTime& now, StockDirection direction, const QString& modifiersJson,
    const QString& movementType, const QString& note, qint64 quantity, StockShortfalls* shortfalls)
{
    if (modifiersJson.trimmed().isEmpty())
        return;
    const QJsonDocument document = QJsonDocument::fromJson(modifiersJson.toUtf8());
    // Text that fails to parse gives a null document, so this one test covers broken JSON as well
    // as a top-level object.
    if (!document.isArray())
        return;
    for (const QJsonValue& element : document.array()) {
        if (!element.isObject())
            continue;
        const QJsonObject option = element.toObject();
        const qint64 ingredient = core::readInt(option, QStringLiteral("ingredient_product_id"));
        // Uses the same path as recipe ingredients, so tracking, rounding, shortages and
        // journalling follow the same rules, scaled by the units sold.
        changeIngredient(sql, now, direction, ingredient, core::readDouble(option, QStringLiteral("deduct_quantity")),
            quantity, movementType, note + QStringLiteral(" (modifier)"),
            QStringLiteral("Yetersiz stok (modifier malzemesi #%1)"), shortfalls);
    }
}

bool deductVariantStock(data::Sql& sql, const QDateTime& now, const QString& note, qint64 quantity, qint64 variantId,
    StockShortfalls* shortfalls)
{
    const std::optional<QVariantMap> variant
        = sql.queryOne(QStringLiteral("SELECT * FROM product_variants WHERE id = ?"), { variantId });
    if (!variant)
        return false;
    const qint64 productId = core::readInt(*variant, QStringLiteral("product_id"));
    if (productId <= 0)
        return false;
    const qint64 stock = core::parseIntLoose(variant->value(QStringLiteral("stock")));
    // Selling exactly what is left is allowed and leaves 0; with 2 in stock, a sale of 3 gives -1
    // and is short. Without shortfalls the caller gets the same false as for a missing variant,
    // not an exception.
    if (stock - quantity < 0) {
        if (!shortfalls)
            return false;
        const QString label = (core::readText(*variant, QStringLiteral("size")) + QLatin1Char(' ')
            + core::readText(*variant, QStringLiteral("color"))).trimmed();
        noteShortfall(sql, *shortfalls, productId, quantity, stock, label);
    }
    sql.execute(QStringLiteral("UPDATE product_variants SET stock = ? WHERE id = ?"), { stock - quantity, variantId });
    // Must follow the variant's update, because the product's total is summed from the stored
    // rows.
    resumVariantProduct(sql, productId);
    // An empty note skips the journal while the stock still changes.
    if (!note.isEmpty())
        catalog::insertStockMovement(sql, now, -quantity, catalog::movement::kSale, variantNote(note, *variant), productId);
    return true;
}

bool returnVariantStock(data::Sql& sql, const QDateTime& now, const QString& note, qint64 quantity, qint64 variantId)
{
    const std::optional<QVariantMap> variant
        = sql.queryOne(QStringLiteral("SELECT * FROM product_variants WHERE id = ?"), { variantId });
    if (!variant)
        return false;
    const qint64 productId = core::readInt(*variant, QStringLiteral("product_id"));
    if (productId <= 0)
        return false;
    const qint64 stock = core::parseIntLoose(variant->value(QStringLiteral("stock")));
    // Not clamped, unlike product returns: a variant at -2 that gets 1 back stands at -1, so an
    // earlier shortage stays visible.
    sql.execute(QStringLiteral("UPDATE product_variants SET stock = ? WHERE id = ?"), { stock + quantity, variantId });
    resumVariantProduct(sql, productId);
    catalog::insertStockMovement(sql, now, quantity, catalog::movement::kRefund, variantNote(note, *variant), productId);
    return true;
}

StockPlace stockPlaceFor(data::Sql& sql, qint64 activeBranchId)
{
    const QString mode = data::readAppSettingValue(sql, QStringLiteral("franchise_stock_mode")).value_or(QString());
    StockPlace place;
    // Case and surrounding spaces in the setting do not matter, but without an active branch above
    // 0 the mode stays off.
    place.branchMode = mode.trimmed().toLower() == QLatin1String("branch") && activeBranchId > 0;
    if (activeBranchId > 0)
        place.branchId = activeBranchId;
    // The shortfalls pointer is still null here, so a caller that wants shortages noted instead of
    // thrown has to set it before using the place.
    return place;
}

} // namespace tarvo::sales
