#include "sales/sales_catalog_loader.h"

#include "catalog/product_store.h"
#include "core/money_text.h"
#include "data/database_service.h"
#include "data/sql.h"
#include "platform/log.h"

#include <QCoroFuture>
#include <QHash>

namespace tarvo::sales {

QCoro::Task<QList<QVariantMap>> loadProductsWithBranchPrices(
    data::DatabaseService& database, catalog::ProductStore& products, std::optional<qint64> branchId)
{
    auto readingProducts = products.getAllProducts();
    const QList<catalog::ProductRecord> records = co_await readingProducts;
    QList<QVariantMap> rows;
    rows.reserve(records.size());
    for (const auto& record : records)
        rows.append(record.toMap());
    if (!branchId || *branchId < 1)
        co_return rows;

    try {
        const qint64 branch = *branchId;
        auto readingPrices = database.read([branch](data::Sql& sql) {
            return sql.query(QStringLiteral("SELECT product_id, price FROM branch_product_prices WHERE branch_id = ?"),
                { branch });
        });
        const QList<QVariantMap> priceRows = co_await readingPrices;
        if (priceRows.isEmpty())
            co_return rows;
        QHash<qint64, double> priceById;
        for (const QVariantMap& row : priceRows) {
            const qint64 productId = core::parseIntLoose(row.value(QStringLiteral("product_id")));
            if (productId < 1)
                continue;
            priceById.insert(productId, core::parseDoubleLoose(row.value(QStringLiteral("price"))));
        }
        QList<QVariantMap> priced = rows;
        for (QVariantMap& row : priced) {
            const auto price = priceById.constFind(core::parseIntLoose(row.value(QStringLiteral("id"))));
            // A negative branch price means "not set for this branch".
            if (price != priceById.constEnd() && *price >= 0)
                row.insert(QStringLiteral("price"), *price);
        }
        co_return priced;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Şube fiyatları uygulanırken hata: "));
    }
    co_return rows;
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
