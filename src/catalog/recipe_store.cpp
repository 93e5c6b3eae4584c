/*
 * Runs the recipe SQL as database jobs and hands the results back as futures. Each job is given a
 * log text and a fallback value for a failure. The jobs capture their arguments, the clock and the
 * notifier by value instead of the store itself.
 */
#include "catalog/recipe_store.h"

#include "catalog/product_sql.h"
#include "catalog/recipe_sql.h"
#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "platform/clock.h"

namespace tarvo::catalog {

// The database and the notifier are not owned and must outlive the store and its pending jobs.
RecipeStore::RecipeStore(
    data::DatabaseService& database, data::DataChangeNotifier& notifier, std::shared_ptr<const platform::Clock> clock)
    : m_database(database)
    , m_notifier(&notifier)
    , m_clock(std::move(clock))
{
}

QFuture<bool> RecipeStore::saveRecipe(QList<QVariantMap> items, QString recipeName, qint64 productId)
{
    if (items.isEmpty())
        return QtFuture::makeReadyFuture(false);
    return m_database.runOr<bool>(QStringLiteral("Reçete kaydedilirken hata oluştu: "), false,
        [items, recipeName, productId, clock = m_clock, notifier = m_notifier](data::Sql& sql) {
            // The transaction has ended when this returns, so the notification below follows the
            // commit. For a list without a valid item over an existing recipe, changed is true and
            // stored is false: listeners are told, yet the caller gets false.
            const SavedRecipe saved = saveRecipeRows(sql, clock->now(), items, recipeName, productId);
            if (saved.changed)
                notifier->notifyDataChanged();
            return saved.stored;
        });
}

QFuture<RecipeDeletion> RecipeStore::deleteRecipe(qint64 productId)
{
    return m_database.runOr<RecipeDeletion>(QStringLiteral("Reçete silinirken hata oluştu: "), RecipeDeletion::failed,
        [productId, notifier = m_notifier](data::Sql& sql) {
            // Nothing was deleted here, so the listeners are not told.
            if (!deleteRecipeRows(sql, productId))
                return RecipeDeletion::noneStored;
            notifier->notifyDataChanged();
            return RecipeDeletion::deleted;
        });
}

QFuture<QList<ProductRecord>> RecipeStore::getRawMaterials()
{
    return m_database.runOr<QList<ProductRecord>>(QStringLiteral("Hammadde ürünler getirilirken hata oluştu: "), {},
        [](data::Sql& sql) { return readRawMaterials(sql); });
}

QFuture<QList<RecipeItemWithCost>> RecipeStore::getProductRecipeItems(qint64 productId)
{
    return m_database.runOr<QList<RecipeItemWithCost>>(QStringLiteral("Reçete kalemleri getirilirken hata oluştu: "),
        {}, [productId](data::Sql& sql) { return readRecipeItemsWithCost(sql, productId); });
}

} // namespace tarvo::catalog
