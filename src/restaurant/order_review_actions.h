#pragma once

#include "auth/audit_log.h"
#include "restaurant/table_order_events.h"
#include "restaurant/table_order_records.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo::platform {
class Clock;
}

namespace tarvo::restaurant {

class TableOrderService;

// How a decision on a submitted order ended.
struct ReviewOutcome {
    enum class Kind {
        decided, // approved or rejected here: the page closes with true
        noLongerAwaiting, // decided elsewhere meanwhile: nothing posted or logged, the page closes
        refused, // nothing changed: the page stays with its edits
    };
    Kind kind = Kind::refused;
    QString message; // refused and noLongerAwaiting: what to show
    std::optional<QString> syncWarning; // decided, but the other devices were not told
};

// The table name a reviewed order is shown and posted under: its table_name, "Masa" when it has none
// (an empty text stays empty).
QString reviewTableName(const QVariantMap& order);

// The approval and rejection of one reviewed order with their event and log row. It runs to its end
// whatever becomes of the page that started it; it lives as long as the program.
class TableOrderReviewActions {
public:
    struct Services {
        TableOrderService* orders = nullptr;
        BusinessEventPost publish; // empty: nothing reaches the cloud
        std::shared_ptr<platform::Clock> clock;
        std::function<QFuture<qint64>(auth::AuditEntry)> writeLog; // empty: no log rows
    };

    explicit TableOrderReviewActions(Services services);

    // Approves with the edited lines (each passed on with product, name, quantity, price and options
    // only); a blank note stores none.
    QCoro::Task<ReviewOutcome> approveFromReview(qint64 userId, QVariantMap order, QList<TableOrderLine> lines, QString note);
    QCoro::Task<ReviewOutcome> rejectFromReview(QVariantMap order);

private:
    Services m_services;
};

} // namespace tarvo::restaurant
