/*
 * Builds the sales screen's catalogue and the list of variants from the database.
 * loadSellableCatalog first reads the branch's own prices into a hash, then hands hash and filter
 * to a second read, where readSellableCatalog walks the products table once, drops what the screen
 * does not sell and notes each kept product's position under its category. The two reads run one
 * after the other because the second applies the prices as it goes. getActiveVariants is a
 * separate read that shares nothing with them.
 */
#include "sales/sales_catalog_loader.h"

#include "catalog/category_inference.h"
#include "catalog/product_store.h"
#include "catalog/stock_quantity.h"
#include "core/money_text.h"
#include "data/database_service.h"
#include "data/sql.h"
#include "platform/log.h"

#include <QCoroFuture>
#include <QHash>

#include <vector>

namespace tarvo::sales {

namespace {

// The readings of the product store's row reader, so a product reads here as it reads everywhere.
qint64 intAt(const data::Statement& s, int column, qint64 fallback)
{
    // A null column and a text that does not parse both give the fallback, while a stored 0 is a
    // real value and stays 0.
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

// Texts that many products share (a category, a unit), read from the stored bytes without a copy
// and turned into a value once per distinct text. Few distinct texts: a short list beats a hash here.
template <typename Value>
class SharedTexts {
public:
    // The key is the raw stored bytes, so texts that differ in outer spaces get entries of their
    // own, though make sees them trimmed. The returned reference points into the vector and holds
    // until the next call that adds an entry.
    template <typename Make>
    const Value& of(QByteArrayView stored, Make make)
    {
        if (m_last < m_entries.size() && QByteArrayView(m_entries[m_last].first) == stored)
            return m_entries[m_last].second;
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            if (QByteArrayView(m_entries[i].first) == stored) {
                m_last = i;
                return m_entries[i].second;
            }
        }
        m_entries.emplace_back(stored.toByteArray(), make(QString::fromUtf8(stored).trimmed()));
        m_last = m_entries.size() - 1;
        return m_entries.back().second;
    }

private:
    std::vector<std::pair<QByteArray, Value>> m_entries;
    std::size_t m_last = 0;
};

SellableCatalog readSellableCatalog(data::Sql& sql, const SellableFilter& filter, const QHash<qint64, double>& branchPrices)
{
    SellableCatalog catalog;
    QList<PosProduct> products;
    const QString adet = QStringLiteral("Adet");
    const QString retail = QStringLiteral("retail");
    const QString restaurant = QStringLiteral("restaurant");
    // Stored category text -> resolved name, none when the screen does not sell it.
    SharedTexts<std::optional<QString>> categories;
    SharedTexts<QString> units;
    // Reserved once: growing a list of half a million products would hold two copies for a moment.
    products.reserve(sql.scalar(QStringLiteral("SELECT COUNT(*) FROM products")).toLongLong());
    data::Statement s = sql.prepare(QStringLiteral("SELECT id, barcode, name, category, stock, price, is_stock_tracked, "
                                                   "buy_price, vat_rate, unit_type, image_path, product_type FROM products"));
    while (s.step()) {
        // Compared as bytes and in full: a null or any other text, such as "Restaurant", counts as
        // retail.
        const bool isRestaurant = !s.isNull(11) && s.columnBytes(11) == QByteArrayView("restaurant");
        if (!isProductTypeEnabled(filter.mode, isRestaurant ? restaurant : retail))
            continue;
        const std::optional<QString>& category = categories.of(s.columnBytes(3), [&](const QString& stored) {
            const QString resolved
                = stored.isEmpty() ? catalog::kFallbackCategoryName : catalog::inferCategory(stored, filter.allCategoryNames);
            // A rejected category is remembered as none, so its later rows are skipped without
            // resolving it again.
            return filter.activeCategoryNames.contains(resolved) ? std::optional<QString>(resolved) : std::nullopt;
        });
        if (!category)
            continue;
        PosProduct product;
        product.id = s.columnInt64(0);
        product.barcode = trimmedTextAt(s, 1);
        product.name = s.isNull(2) ? QString() : s.columnText(2);
        product.category = *category;
        product.stock = s.isNull(4) ? 0 : catalog::readStockValue(s.value(4));
        product.price = doubleAt(s, 5, 0);
        // A branch price of 0 counts and a negative one does not: with 50 stored, a branch price
        // of 0 gives 0, and -1 leaves 50.
        if (const auto branchPrice = branchPrices.constFind(product.id);
            branchPrice != branchPrices.constEnd() && *branchPrice >= 0)
            product.price = *branchPrice;
        product.stockTracked = catalog::isStockTracked(s.value(6));
        product.buyPrice = doubleAt(s, 7, 0);
        product.vatRate = int(intAt(s, 8, 18));
        // A null unit keeps PosProduct's own default, while an empty or blank one becomes "Adet".
        if (!s.isNull(9))
            product.unitType
                = units.of(s.columnBytes(9), [&](const QString& stored) { return stored.isEmpty() ? adet : stored; });
        product.imagePath = s.columnBytes(10).isEmpty() ? QString() : trimmedTextAt(s, 10);
        product.productType = isRestaurant ? restaurant : retail;
        // Must come before the append: size() is then the index this product is about to get, 0
        // for the first, and product.category has not been moved away yet.
        catalog.rowsByCategory[product.category].append(products.size());
        products.append(std::move(product));
    }
    catalog.indexes = buildProductIndexes(products);
    return catalog;
}

} // namespace

QCoro::Task<SellableCatalog> loadSellableCatalog(
    data::DatabaseService* database, std::optional<qint64> branchId, SellableFilter filter)
{
    QHash<qint64, double> priceById;
    // Without a branch, or with an id below 1, the hash stays empty and the stored prices stand.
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
                    // insert replaces, so if a product has two rows for the branch, the one read
                    // later wins.
                    prices.insert(productId, core::parseDoubleLoose(s.value(1)));
                }
                return prices;
            });
            // Awaited inside the try, so that a failing read ends in the catch below and the
            // products still load.
            priceById = co_await readingPrices;
        } catch (...) {
            platform::logCurrentException(QStringLiteral("Şube fiyatları uygulanırken hata: "));
            priceById.clear();
        }
    }
    // The job owns the filter and the prices by move, so it does not lean on this coroutine's
    // variables while it runs on the database's thread.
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
            // The order is fixed by the query; the rows are then converted one by one, so the list
            // keeps it.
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
