#include "sales/sales_catalog_loader.h"

#include "catalog/category_inference.h"
#include "catalog/product_store.h"
#include "core/money_text.h"
#include "data/database_service.h"
#include "data/sql.h"
#include "platform/log.h"

#include <QCoroFuture>
#include <QHash>

namespace tarvo::sales {

namespace {

// The readings of the product store's row reader, so a product reads here as it reads everywhere.
qint64 intAt(const data::Statement& s, int column, qint64 fallback)
{
    return s.isNull(column) ? fallback : core::tryParseIntLoose(s.value(column)).value_or(fallback);
}

double doubleAt(const data::Statement& s, int column, double fallback)
{
    return s.isNull(column) ? fallback : core::tryParseDoubleLoose(s.value(column)).value_or(fallback);
}

QString trimmedTextAt(const data::Statement& s, int column)
{
    return s.isNull(column) ? QString() : s.columnText(column).trimmed();
}

SellableCatalog readSellableCatalog(data::Sql& sql, const SellableFilter& filter, const QHash<qint64, double>& branchPrices)
{
    SellableCatalog catalog;
    // Shared texts: a category, a unit or a type is held once however many products carry it.
    QHash<QString, std::optional<QString>> keptCategory; // stored text -> resolved name, none when not sold
    const QString adet = QStringLiteral("Adet");
    const QString retail = QStringLiteral("retail");
    const QString restaurant = QStringLiteral("restaurant");
    QHash<QString, QString> units;
    data::Statement s = sql.prepare(QStringLiteral("SELECT id, barcode, name, category, stock, price, is_stock_tracked, "
                                                   "buy_price, vat_rate, unit_type, image_path, product_type FROM products"));
    while (s.step()) {
        const bool isRestaurant = !s.isNull(11) && s.columnText(11) == restaurant;
        if (!isProductTypeEnabled(filter.mode, isRestaurant ? restaurant : retail))
            continue;
        const QString storedCategory = trimmedTextAt(s, 3);
        auto category = keptCategory.constFind(storedCategory);
        if (category == keptCategory.constEnd()) {
            const QString resolved = storedCategory.isEmpty()
                ? catalog::kFallbackCategoryName
                : catalog::inferCategory(storedCategory, filter.allCategoryNames);
            category = keptCategory.insert(storedCategory,
                filter.activeCategoryNames.contains(resolved) ? std::optional<QString>(resolved) : std::nullopt);
        }
        if (!*category)
            continue;
        PosProduct product;
        product.id = s.columnInt64(0);
        product.barcode = trimmedTextAt(s, 1);
        product.name = s.isNull(2) ? QString() : s.columnText(2);
        product.category = **category;
        product.stock = intAt(s, 4, 0);
        product.price = doubleAt(s, 5, 0);
        if (const auto branchPrice = branchPrices.constFind(product.id);
            branchPrice != branchPrices.constEnd() && *branchPrice >= 0)
            product.price = *branchPrice;
        product.stockTracked = catalog::isStockTracked(s.value(6));
        product.buyPrice = doubleAt(s, 7, 0);
        product.vatRate = int(intAt(s, 8, 18));
        const QString unit = s.isNull(9) ? adet : s.columnText(9).trimmed();
        if (unit.isEmpty() || unit == adet) {
            product.unitType = adet;
        } else {
            auto held = units.constFind(unit);
            if (held == units.constEnd())
                held = units.insert(unit, unit);
            product.unitType = *held;
        }
        product.imagePath = trimmedTextAt(s, 10);
        product.productType = isRestaurant ? restaurant : retail;
        catalog.rowsByCategory[product.category].append(catalog.products.size());
        catalog.products.append(std::move(product));
    }
    catalog.indexes = buildProductIndexes(catalog.products);
    return catalog;
}

} // namespace

QCoro::Task<SellableCatalog> loadSellableCatalog(
    data::DatabaseService* database, std::optional<qint64> branchId, SellableFilter filter)
{
    QHash<qint64, double> priceById;
    if (branchId && *branchId >= 1) {
        try {
            const qint64 branch = *branchId;
            auto readingPrices = database->read([branch](data::Sql& sql) {
                QHash<qint64, double> prices;
                data::Statement s
                    = sql.prepare(QStringLiteral("SELECT product_id, price FROM branch_product_prices WHERE branch_id = ?"));
                s.bind(1, branch);
                while (s.step()) {
                    const qint64 productId = core::parseIntLoose(s.value(0));
                    if (productId < 1)
                        continue;
                    prices.insert(productId, core::parseDoubleLoose(s.value(1)));
                }
                return prices;
            });
            priceById = co_await readingPrices;
        } catch (...) {
            platform::logCurrentException(QStringLiteral("Şube fiyatları uygulanırken hata: "));
            priceById.clear();
        }
    }
    auto reading = database->readOr<SellableCatalog>(QStringLiteral("Ürünler getirilirken hata oluştu: "), {},
        [filter = std::move(filter), priceById = std::move(priceById)](
            data::Sql& sql) { return readSellableCatalog(sql, filter, priceById); });
    co_return co_await reading;
}

QCoro::Task<QList<catalog::ProductVariant>> getActiveVariants(data::DatabaseService& database)
{
    auto reading = database.readOr<QList<catalog::ProductVariant>>(
        QStringLiteral("Varyantlar getirilirken hata oluştu: "), {}, [](data::Sql& sql) {
            QList<catalog::ProductVariant> variants;
            const auto rows = sql.query(QStringLiteral("SELECT * FROM product_variants WHERE is_active = 1 "
                                                       "ORDER BY product_id ASC, sort_order ASC, id ASC"));
            variants.reserve(rows.size());
            for (const auto& row : rows)
                variants.append(catalog::ProductVariant::fromMap(row));
            return variants;
        });
    co_return co_await reading;
}

} // namespace tarvo::sales
