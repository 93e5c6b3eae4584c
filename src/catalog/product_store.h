#pragma once

#include "catalog/product_images.h"
#include "catalog/product_record.h"
#include "catalog/product_sql.h"

#include <QFuture>
#include <QList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace tarvo::data {
class DatabaseService;
class DataChangeNotifier;
} // namespace tarvo::data

namespace tarvo::platform {
class Clock;
}

namespace tarvo::catalog {

struct CountedStock {
    qint64 productId = 0;
    double quantity = 0; // in the product's unit
};

// The product operations other code calls. Each one catches its failure, logs one Turkish line and
// gives its neutral value (-1, false, none or an empty list); a failed transaction leaves nothing.
// After every committed write of business data the notifier is told, on the database worker thread.
class ProductStore {
public:
    ProductStore(data::DatabaseService& database, data::DataChangeNotifier& notifier,
        std::shared_ptr<const platform::Clock> clock, QString dataFolder);

    const ProductImageFiles& images() const { return m_images; }

    // New id, or -1. is_stock_tracked defaults to 1; a positive opening stock of a tracked product is
    // journaled "MANUEL_EKLEME".
    QFuture<qint64> insertProduct(QVariantMap values);
    // Rows changed (0 for a missing id), or -1. Writes only the known columns the map names; a stock
    // edit of a product that was tracked before the call is journaled unless skipped.
    QFuture<int> updateProduct(qint64 id, QVariantMap values, bool skipStockMovement = false);
    // Rows deleted, or -1. The product goes with its variants, recipe, modifier links and branch
    // prices in one transaction; its picture files are removed after the commit.
    QFuture<int> deleteProduct(qint64 id);

    QFuture<QList<ProductRecord>> getAllProducts(); // on the read connection
    QFuture<QList<ProductLite>> listProductsLite();
    QFuture<QList<ProductRecord>> getStockTrackedProducts();
    QFuture<std::optional<ProductRecord>> getProduct(qint64 id);
    // The stored row with its values as stored (a form tells unreadable values apart); none when
    // missing or on failure (logged).
    QFuture<std::optional<QVariantMap>> getProductRow(qint64 id);

    // The picture part of a product form's save.
    struct ImageChange {
        // The stored path when its file may be deleted (a confined path); empty otherwise, and then
        // only the product's own files in product_images go.
        QString deletablePath;
        std::optional<QString> pickedFile; // a new picture to copy in
        bool removed = false; // drop the stored picture
    };
    // Saves a product form in one transaction (saveProductFormRows), then its picture: a picked file
    // is copied in, or a removed one deleted, and image_path follows. A failed picture step keeps the
    // saved rows and says so in imageFailed. Failed, logged, when the transaction failed.
    QFuture<ProductFormSaveResult> saveProductForm(ProductFormWrite write, ImageChange image);

    QFuture<std::optional<ProductRecord>> findProductByBarcode(
        QString barcode, std::optional<qint64> excludeProductId = std::nullopt);
    QFuture<std::optional<ProductVariant>> findVariantByBarcode(
        QString barcode, std::optional<qint64> excludeProductId = std::nullopt);

    QFuture<QList<ProductVariant>> getProductVariants(qint64 productId);
    // False when nothing was saved: an id below 1, or a refused barcode (the old variants stay).
    QFuture<bool> saveProductVariants(qint64 productId, QList<ProductVariant> variants);
    QFuture<bool> syncVariantStock(qint64 productId);

    QFuture<QList<BranchProductPrice>> getBranchProductPrices();
    QFuture<bool> upsertBranchProductPrice(qint64 productId, qint64 branchId, double price);

    // True when the product exists and is stock-tracked, whether or not its stock changed.
    QFuture<bool> applyCountedStock(double countedQuantity, qint64 productId);
    // The same for many products, one transaction each, in order; gives the ids that succeeded.
    QFuture<QList<qint64>> applyCountedStocks(QList<CountedStock> counts);

    QFuture<QList<QVariantMap>> getModifierGroups(bool activeOnly = false);
    QFuture<QList<QVariantMap>> getActiveModifierOptions();
    QFuture<QList<QVariantMap>> getProductModifierGroupLinks();
    QFuture<std::optional<QVariantMap>> getCompanyInfo();

private:
    data::DatabaseService& m_database;
    data::DataChangeNotifier* m_notifier;
    std::shared_ptr<const platform::Clock> m_clock;
    ProductImageFiles m_images;
};

} // namespace tarvo::catalog
