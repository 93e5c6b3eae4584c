/*
 * Offers the product store to the rest of the program as asynchronous calls: a method packs its
 * arguments into a job, hands it to the database service and returns a future. The jobs leave the
 * SQL mostly to the row functions and add what lies outside the database, namely the current time,
 * the image files and the change notice. A job that throws yields the fallback value given beside
 * its log text. Notices are sent after the row function has returned, so listeners that read again
 * find the new data.
 */
#include "catalog/product_store.h"

#include "catalog/product_sql.h"
#include "catalog/stock_journal.h"
#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "platform/log.h"

namespace tarvo::catalog {

namespace {

const QString kCountFailed = QStringLiteral("Stok sayımı uygulanırken hata oluştu: ");

} // namespace

// Jobs may run after the calling method has returned, so they capture copies of the clock pointer
// and the image helper and never this. The notifier is captured as a plain pointer and must
// outlive every queued job.
ProductStore::ProductStore(data::DatabaseService& database, data::DataChangeNotifier& notifier,
    std::shared_ptr<const platform::Clock> clock, QString dataFolder)
    : m_database(database)
    , m_notifier(&notifier)
    , m_clock(std::move(clock))
    , m_images(std::move(dataFolder))
{
}

// Ids are above 0, so -1 can only mean that the insert failed.
QFuture<qint64> ProductStore::insertProduct(QVariantMap values)
{
    return m_database.runOr<qint64>(QStringLiteral("Ürün eklenirken hata oluştu: "), -1,
        [values, clock = m_clock, notifier = m_notifier](data::Sql& sql) {
            // The clock is read inside the job, so a movement carries the time at which it is
            // written and not the time at which the call was queued.
            const qint64 id = insertProductRow(sql, clock->now(), values);
            if (id > 0)
                notifier->notifyDataChanged();
            return id;
        });
}

// The result has three cases: -1 for a failure, 0 when the id is missing or the map names no known
// column, and otherwise the rows changed. Only the last one sends a notice.
QFuture<int> ProductStore::updateProduct(qint64 id, QVariantMap values, bool skipStockMovement)
{
    return m_database.runOr<int>(QStringLiteral("Ürün güncellenirken hata oluştu: "), -1,
        [id, values, skipStockMovement, clock = m_clock, notifier = m_notifier](data::Sql& sql) {
            const int changed = updateProductRow(sql, clock->now(), id, values, skipStockMovement);
            if (changed > 0)
                notifier->notifyDataChanged();
            return changed;
        });
}

QFuture<int> ProductStore::deleteProduct(qint64 id)
{
    return m_database.runOr<int>(QStringLiteral("Ürün silinirken hata oluştu: "), -1,
        [id, images = m_images, notifier = m_notifier](data::Sql& sql) {
            // An id that does not exist deletes no product row, so the files stay untouched, no
            // notice goes out and the caller gets 0.
            const DeletedProduct deleted = deleteProductRows(sql, id);
            // Files go only once the rows are gone for good: a failed delete keeps both.
            if (deleted.rows > 0) {
                images.deleteProductImages(id, deleted.imagePath);
                notifier->notifyDataChanged();
            }
            return deleted.rows;
        });
}

QFuture<QList<ProductRecord>> ProductStore::getAllProducts()
{
    return m_database.readOr<QList<ProductRecord>>(
        QStringLiteral("Ürünler getirilirken hata oluştu: "), {}, [](data::Sql& sql) { return readAllProducts(sql); });
}

QFuture<QList<ProductLite>> ProductStore::listProductsLite()
{
    return m_database.readOr<QList<ProductLite>>(QStringLiteral("Ürünler (lite) getirilirken hata oluştu: "), {},
        [](data::Sql& sql) { return readProductsLite(sql); });
}

QFuture<QList<ProductRecord>> ProductStore::getStockTrackedProducts()
{
    return m_database.runOr<QList<ProductRecord>>(QStringLiteral("Stoklu ürünler getirilirken hata oluştu: "), {},
        [](data::Sql& sql) { return readStockTrackedProducts(sql); });
}

QFuture<std::optional<ProductRecord>> ProductStore::getProduct(qint64 id)
{
    return m_database.runOr<std::optional<ProductRecord>>(QStringLiteral("Ürün getirilirken hata oluştu: "),
        std::nullopt, [id](data::Sql& sql) { return readProduct(sql, id); });
}

// Returns the stored columns by name without the defaults that getProduct fills in: a NULL VAT
// rate reads as 18 there and stays empty here.
QFuture<std::optional<QVariantMap>> ProductStore::getProductRow(qint64 id)
{
    return m_database.runOr<std::optional<QVariantMap>>(QStringLiteral("Ürün getirilirken hata oluştu: "),
        std::nullopt, [id](data::Sql& sql) { return sql.queryOne(QStringLiteral("SELECT * FROM products WHERE id = ?"), { id }); });
}

// Works in two stages: the rows are saved in one transaction, then the picture is handled and its
// path written by a second, small update. The fallback is a default result, whose outcome is
// Failed, so a database error in the first stage needs no code here.
QFuture<ProductFormSaveResult> ProductStore::saveProductForm(ProductFormWrite write, ImageChange image)
{
    return m_database.runOr<ProductFormSaveResult>(QStringLiteral("Ürün kaydedilirken hata oluştu: "),
        ProductFormSaveResult {},
        [write, image, images = m_images, clock = m_clock, notifier = m_notifier](data::Sql& sql) {
            ProductFormSaveResult result = saveProductFormRows(sql, clock->now(), write);
            // Covers a missing product and both kinds of duplicate. Nothing was written, so
            // neither the notice nor the image step may run.
            if (!result.saved())
                return result;
            notifier->notifyDataChanged();
            // The rows are committed: a failing picture must not turn the save into a failure, or a
            // retry would store the product a second time.
            try {
                // Holds the path the row should end up with. It starts as the stored one, so a
                // form that leaves the picture alone passes the comparison below without a write.
                // Empty text means no picture, and an empty optional means that the copy failed.
                std::optional<QString> path = result.imagePath;
                // A picked file goes before the removed flag: if both are set, the new picture is
                // stored and the removal branch is skipped.
                if (image.pickedFile) {
                    path = images.copyProductImage(image.deletablePath, result.id, *image.pickedFile);
                    // The copy reports failure through an empty optional as well as by throwing.
                    // Either way the flag is set and the row keeps the path it had.
                    result.imageFailed = !path.has_value();
                } else if (image.removed && !result.imagePath.isEmpty()) {
                    images.deleteProductImages(result.id, image.deletablePath);
                    path = QString();
                }
                // A failed copy has no path and stops here, so the stored path is not cleared by
                // mistake.
                if (path && *path != result.imagePath) {
                    // The new id is known only after the save and the copy needs it, so the path
                    // is written separately. A removed picture is stored as NULL. The map names
                    // only image_path, so stock and the other columns stay as just saved.
                    updateProductRow(sql, clock->now(), result.id,
                        { { QStringLiteral("image_path"), path->isEmpty() ? QVariant() : QVariant(*path) } }, true);
                    // Set after the update, so if that throws the result still shows the path that
                    // is in the row.
                    result.imagePath = *path;
                }
            } catch (...) {
                platform::logCurrentException(QStringLiteral("Ürün resmi kaydedilemedi: "));
                result.imageFailed = true;
            }
            return result;
        });
}

QFuture<std::optional<ProductRecord>> ProductStore::findProductByBarcode(
    QString barcode, std::optional<qint64> excludeProductId)
{
    return m_database.runOr<std::optional<ProductRecord>>(QStringLiteral("Yerel barkod araması hatası: "),
        std::nullopt,
        [barcode, excludeProductId](data::Sql& sql) { return lookupProductByBarcode(sql, barcode, excludeProductId); });
}

QFuture<std::optional<ProductVariant>> ProductStore::findVariantByBarcode(
    QString barcode, std::optional<qint64> excludeProductId)
{
    return m_database.runOr<std::optional<ProductVariant>>(QStringLiteral("Yerel barkod araması hatası: "),
        std::nullopt,
        [barcode, excludeProductId](data::Sql& sql) { return lookupVariantByBarcode(sql, barcode, excludeProductId); });
}

QFuture<QList<ProductVariant>> ProductStore::getProductVariants(qint64 productId)
{
    return m_database.runOr<QList<ProductVariant>>(QStringLiteral("Ürün varyantları getirilirken hata oluştu: "), {},
        [productId](data::Sql& sql) { return readProductVariants(sql, productId); });
}

QFuture<bool> ProductStore::saveProductVariants(qint64 productId, QList<ProductVariant> variants)
{
    return m_database.runOr<bool>(QStringLiteral("Ürün varyantları kaydedilirken hata oluştu: "), false,
        [productId, variants, notifier = m_notifier](data::Sql& sql) {
            // The row function returns silently for such an id, so the test is repeated here to
            // answer false and keep the notice from going out.
            if (productId < 1)
                return false;
            saveProductVariantRows(sql, productId, variants);
            // Sent for an empty list as well, since that removes the stored variants and clears
            // has_variants.
            notifier->notifyDataChanged();
            return true;
        });
}

QFuture<bool> ProductStore::syncVariantStock(qint64 productId)
{
    return m_database.runOr<bool>(QStringLiteral("Varyant stoğu eşitlenirken hata oluştu: "), false,
        [productId, notifier = m_notifier](data::Sql& sql) {
            if (productId < 1)
                return false;
            syncVariantStockRow(sql, productId);
            // Has to follow the sync directly, because another write in between would replace the
            // count. A product that does not exist gives 0 and no notice, though the call still
            // returns true.
            if (sql.changes() > 0)
                notifier->notifyDataChanged();
            return true;
        });
}

QFuture<QList<BranchProductPrice>> ProductStore::getBranchProductPrices()
{
    return m_database.runOr<QList<BranchProductPrice>>(QStringLiteral("Şube fiyatları getirilirken hata oluştu: "),
        {}, [](data::Sql& sql) { return readBranchProductPrices(sql); });
}

QFuture<bool> ProductStore::upsertBranchProductPrice(qint64 productId, qint64 branchId, double price)
{
    return m_database.runOr<bool>(QStringLiteral("Şube fiyatı kaydedilirken hata oluştu: "), false,
        [productId, branchId, price, clock = m_clock, notifier = m_notifier](data::Sql& sql) {
            upsertBranchProductPriceRow(sql, clock->now(), productId, branchId, price);
            notifier->notifyDataChanged();
            return true;
        });
}

// Two answers come back from the row function: the return value says whether the count was
// applied, and changed says whether there is something to announce. They are kept apart so that an
// applied count that alters nothing causes no reload.
QFuture<bool> ProductStore::applyCountedStock(double countedQuantity, qint64 productId)
{
    return m_database.runOr<bool>(kCountFailed, false,
        [countedQuantity, productId, clock = m_clock, notifier = m_notifier](data::Sql& sql) {
            bool changed = false;
            const bool applied = sql.transaction(
                [&] { return applyCountedStockRow(sql, clock->now(), productId, countedQuantity, &changed); });
            // Stands outside the transaction, so the notice does not go out while the change could
            // still be undone.
            if (changed)
                notifier->notifyDataChanged();
            return applied;
        });
}

// Each count has its own transaction and its own catch, so one failure does not cost the others.
// If the second of three throws, it is logged and the ids of the first and third are returned. The
// caller learns which counts were left out by comparing the returned ids with its list.
QFuture<QList<qint64>> ProductStore::applyCountedStocks(QList<CountedStock> counts)
{
    return m_database.runOr<QList<qint64>>(kCountFailed, {}, [counts, clock = m_clock, notifier = m_notifier](data::Sql& sql) {
        QList<qint64> applied;
        bool anyChanged = false;
        for (const CountedStock& count : counts) {
            try {
                bool changed = false;
                if (sql.transaction(
                        [&] { return applyCountedStockRow(sql, clock->now(), count.productId, count.quantity, &changed); }))
                    applied.append(count.productId);
                // Skipped when the transaction throws, so a change that was undone is not
                // announced.
                anyChanged = anyChanged || changed;
            } catch (...) {
                platform::logCurrentException(kCountFailed);
            }
        }
        // One notice after the loop covers the whole list, so a long stock count does not make
        // listeners reload for each product.
        if (anyChanged)
            notifier->notifyDataChanged();
        return applied;
    });
}

QFuture<QList<QVariantMap>> ProductStore::getModifierGroups(bool activeOnly)
{
    return m_database.runOr<QList<QVariantMap>>(QStringLiteral("Modifier grupları getirilirken hata oluştu: "), {},
        [activeOnly](data::Sql& sql) {
            return sql.query(activeOnly
                    ? QStringLiteral("SELECT * FROM modifier_groups WHERE is_active = 1 ORDER BY sort_order ASC, name ASC")
                    : QStringLiteral("SELECT * FROM modifier_groups ORDER BY sort_order ASC, name ASC"));
        });
}

QFuture<QList<QVariantMap>> ProductStore::getActiveModifierOptions()
{
    return m_database.runOr<QList<QVariantMap>>(QStringLiteral("Modifier seçenekleri getirilirken hata oluştu: "), {},
        [](data::Sql& sql) {
            return sql.query(
                QStringLiteral("SELECT * FROM modifier_options WHERE is_active = 1 ORDER BY sort_order ASC, name ASC"));
        });
}

QFuture<QList<QVariantMap>> ProductStore::getProductModifierGroupLinks()
{
    return m_database.runOr<QList<QVariantMap>>(
        QStringLiteral("Ürün modifier bağlantıları getirilirken hata oluştu: "), {},
        [](data::Sql& sql) { return sql.query(QStringLiteral("SELECT * FROM product_modifier_groups")); });
}

QFuture<std::optional<QVariantMap>> ProductStore::getCompanyInfo()
{
    // If the table holds several rows, the one with the lowest id is used, so the answer does not
    // vary between calls. An empty table is not an error and gives no value.
    return m_database.runOr<std::optional<QVariantMap>>(QStringLiteral("Firma bilgileri getirilirken hata oluştu: "),
        std::nullopt, [](data::Sql& sql) { return sql.queryOne(QStringLiteral("SELECT * FROM company_info ORDER BY id LIMIT 1")); });
}

} // namespace tarvo::catalog
