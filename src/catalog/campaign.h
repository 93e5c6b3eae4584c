#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

namespace tarvo::catalog {

// One buy-X-get-Y-free rule, a row of promotions. The free product may be the bought one.
struct Campaign {
    qint64 id = 0;
    QString name;
    qint64 buyProductId = 0;
    qint64 buyQuantity = 1;
    qint64 freeProductId = 0;
    qint64 freeQuantity = 1;
    bool active = true;
    QDateTime createdAt;

    bool isSameProduct() const { return buyProductId == freeProductId; }

    // Lenient: quantities stored as reals are cut to whole numbers and default to 1, is_active counts
    // only when it is 1 (missing counts as 1), and an unreadable or missing created_at becomes now.
    static Campaign fromMap(const QVariantMap& row, const QDateTime& now);
    bool operator==(const Campaign&) const = default;
};

} // namespace tarvo::catalog
