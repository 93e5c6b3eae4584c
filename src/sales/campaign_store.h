#pragma once

#include "catalog/campaign.h"

#include <QFuture>
#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace tarvo::data {
class DatabaseService;
class DataChangeNotifier;
} // namespace tarvo::data

namespace tarvo::platform {
class Clock;
}

namespace tarvo::sales {

// The operations on promotions. None throws: a failure logs one line and gives -1, 0 or an empty
// list. The notifier is told after each write that changed a row, on the database worker thread.
class CampaignStore {
public:
    CampaignStore(data::DatabaseService& database, data::DataChangeNotifier& notifier,
        std::shared_ptr<const platform::Clock> clock);

    // The columns a row may set; any other key of a given map is left out.
    static const QStringList& writableColumns();

    // Newest first; only is_active = 1 with activeOnly.
    QFuture<QList<QVariantMap>> listPromotions(bool activeOnly = false);
    // The same rows read as records (the clock stands in for an unreadable created_at).
    QFuture<QList<catalog::Campaign>> listCampaigns(bool activeOnly = false);
    // The new id, or -1. created_at defaults to now and is_active to 1.
    QFuture<qint64> insertPromotion(QVariantMap row);
    // Rows changed, 0 on error or when the map names no writable column.
    QFuture<int> updatePromotion(qint64 id, QVariantMap values);
    QFuture<int> setPromotionActive(qint64 id, bool active);
    QFuture<int> deletePromotion(qint64 id); // rows deleted, 0 on error

    const platform::Clock& clock() const { return *m_clock; }

private:
    data::DatabaseService& m_database;
    data::DataChangeNotifier* m_notifier;
    std::shared_ptr<const platform::Clock> m_clock;
};

} // namespace tarvo::sales
