/*
 * Runs the modifier reads and writes as database jobs and hands each result back as a future.
 * Every method passes runOr an error text, a fallback value and a job that calls the matching
 * store function. The writing jobs also tell the notifier that data changed, after the store call
 * has returned, so a store call that throws announces nothing. Updates and deletes stay silent
 * when no row was affected, while inserts and the replacement of a product's groups announce every
 * completed call.
 */
#include "catalog/modifier_service.h"

#include "data/data_change_notifier.h"
#include "data/database_service.h"

namespace tarvo::catalog {

// Both objects are borrowed and must outlive the service and its pending jobs. The notifier is
// kept as a pointer so that a job can copy it; capturing a reference member the same way would try
// to copy the notifier itself.
ModifierService::ModifierService(data::DatabaseService& database, data::DataChangeNotifier& notifier)
    : m_database(database)
    , m_notifier(&notifier)
{
}

QFuture<qint64> ModifierService::insertModifierGroup(ModifierGroupValues values)
{
    // The fallback -1 cannot be mistaken for a row count or an ordinary row id.
    return m_database.runOr<qint64>(QStringLiteral("Modifier grubu eklenirken hata oluştu: "), -1,
        [values, notifier = m_notifier](data::Sql& sql) {
            // The catalog:: prefix is needed: without it the name would resolve to this method,
            // which hides the store function.
            const qint64 id = catalog::insertModifierGroup(sql, values);
            notifier->notifyDataChanged();
            return id;
        });
}

QFuture<int> ModifierService::updateModifierGroup(qint64 id, ModifierGroupValues values)
{
    return m_database.runOr<int>(QStringLiteral("Modifier grubu güncellenirken hata oluştu: "), -1,
        [id, values, notifier = m_notifier](data::Sql& sql) {
            const int changed = catalog::updateModifierGroup(sql, id, values);
            // A count of 0 means nothing was changed, so listeners are spared a pointless reload;
            // the caller still gets the 0, distinct from the fallback -1.
            if (changed > 0)
                notifier->notifyDataChanged();
            return changed;
        });
}

QFuture<int> ModifierService::deleteModifierGroup(qint64 id)
{
    return m_database.runOr<int>(QStringLiteral("Modifier grubu silinirken hata oluştu: "), -1,
        [id, notifier = m_notifier](data::Sql& sql) {
            const int deleted = catalog::deleteModifierGroup(sql, id);
            if (deleted > 0)
                notifier->notifyDataChanged();
            return deleted;
        });
}

QFuture<qint64> ModifierService::countProductsUsingGroup(qint64 groupId)
{
    return m_database.runOr<qint64>(QStringLiteral("Modifier grubunun ürünleri sayılırken hata oluştu: "), -1,
        [groupId](data::Sql& sql) { return catalog::countProductsUsingGroup(sql, groupId); });
}

QFuture<qint64> ModifierService::insertModifierOption(ModifierOptionValues values)
{
    return m_database.runOr<qint64>(QStringLiteral("Modifier seçeneği eklenirken hata oluştu: "), -1,
        [values, notifier = m_notifier](data::Sql& sql) {
            const qint64 id = catalog::insertModifierOption(sql, values);
            notifier->notifyDataChanged();
            return id;
        });
}

QFuture<int> ModifierService::updateModifierOption(qint64 id, ModifierOptionValues values)
{
    return m_database.runOr<int>(QStringLiteral("Modifier seçeneği güncellenirken hata oluştu: "), -1,
        [id, values, notifier = m_notifier](data::Sql& sql) {
            const int changed = catalog::updateModifierOption(sql, id, values);
            if (changed > 0)
                notifier->notifyDataChanged();
            return changed;
        });
}

QFuture<int> ModifierService::deleteModifierOption(qint64 id)
{
    return m_database.runOr<int>(QStringLiteral("Modifier seçeneği silinirken hata oluştu: "), -1,
        [id, notifier = m_notifier](data::Sql& sql) {
            const int deleted = catalog::deleteModifierOption(sql, id);
            if (deleted > 0)
                notifier->notifyDataChanged();
            return deleted;
        });
}

QFuture<std::optional<QList<qint64>>> ModifierService::getProductModifierGroupIds(qint64 productId)
{
    // The optional separates two outcomes: an empty list is a product without groups, nullopt is
    // the fallback.
    return m_database.runOr<std::optional<QList<qint64>>>(
        QStringLiteral("Ürünün modifier grupları getirilirken hata oluştu: "), std::nullopt,
        [productId](data::Sql& sql) { return std::optional<QList<qint64>>(readProductModifierGroupIds(sql, productId)); });
}

QFuture<bool> ModifierService::replaceProductModifierGroups(qint64 productId, QList<qint64> groupIds)
{
    return m_database.runOr<bool>(QStringLiteral("Ürünün modifier grupları kaydedilirken hata oluştu: "), false,
        [productId, groupIds, notifier = m_notifier](data::Sql& sql) {
            catalog::replaceProductModifierGroups(sql, productId, groupIds);
            notifier->notifyDataChanged();
            // True says that the replacement ran to its end, not that the product's groups differ
            // from before.
            return true;
        });
}

} // namespace tarvo::catalog
