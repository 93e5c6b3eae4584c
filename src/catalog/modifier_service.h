#pragma once

#include "catalog/modifier_store.h"

#include <QFuture>
#include <QList>

#include <optional>

namespace tarvo::data {
class DatabaseService;
class DataChangeNotifier;
} // namespace tarvo::data

namespace tarvo::catalog {

// The writes of modifier groups, their options and the product links. None of them throws: a failure
// logs one line and gives -1 (ids and counts), false or none. Each committed write tells the notifier,
// on the database worker thread. Nothing here checks rights: pulls and restores write through it too.
class ModifierService {
public:
    ModifierService(data::DatabaseService& database, data::DataChangeNotifier& notifier);

    QFuture<qint64> insertModifierGroup(ModifierGroupValues values);
    QFuture<int> updateModifierGroup(qint64 id, ModifierGroupValues values);
    QFuture<int> deleteModifierGroup(qint64 id); // with its options and links
    QFuture<qint64> countProductsUsingGroup(qint64 groupId);

    QFuture<qint64> insertModifierOption(ModifierOptionValues values);
    QFuture<int> updateModifierOption(qint64 id, ModifierOptionValues values);
    QFuture<int> deleteModifierOption(qint64 id);

    QFuture<std::optional<QList<qint64>>> getProductModifierGroupIds(qint64 productId);
    QFuture<bool> replaceProductModifierGroups(qint64 productId, QList<qint64> groupIds);

private:
    data::DatabaseService& m_database;
    data::DataChangeNotifier* m_notifier;
};

} // namespace tarvo::catalog
