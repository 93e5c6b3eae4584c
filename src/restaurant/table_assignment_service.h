#pragma once

#include "cloud/sync_data_hooks.h"
#include "restaurant/table_order_events.h"
#include "restaurant/waiter_tables.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo::data {
class DatabaseService;
}
namespace tarvo::platform {
class Clock;
}

namespace tarvo::restaurant {

using cloud::WaiterAssignmentMap;
using cloud::WaiterUsernameMap;

// The stored text of table_waiter_assignments as a map: members whose value is a whole number or the
// number of its text, above 0; anything unreadable is no assignment.
WaiterAssignmentMap parseWaiterAssignments(const std::optional<QString>& text);
// Entries with an empty table id or a user id below 1 left out.
WaiterAssignmentMap cleanWaiterAssignments(const WaiterAssignmentMap& assignments);

// Which waiter serves which table: the setting table_waiter_assignments, read afresh by every
// operation. Lives as long as the program; use it from the UI thread.
class TableAssignmentService : public QObject, public WaiterTables {
    Q_OBJECT
public:
    struct Services {
        data::DatabaseService* database = nullptr;
        std::shared_ptr<platform::Clock> clock;
        BusinessEventPost publish; // empty: nothing reaches the cloud
        std::function<QCoro::Task<bool>()> pairedAsPrimary; // read anew
    };

    explicit TableAssignmentService(Services services, QObject* parent = nullptr);

    QCoro::Task<WaiterAssignmentMap> readWaiterAssignments();
    QCoro::Task<QStringList> tablesAssignedToWaiter(qint64 waiterId) override;
    QCoro::Task<std::optional<qint64>> waiterIdForTable(QString tableId) override;

    // Stores the cleaned map (ids remapped by the given usernames to this device's users), tells the
    // listeners and, with publish on and on the main register, posts it without waiting. False when
    // the write failed: nothing is told or posted then.
    QCoro::Task<bool> saveWaiterAssignments(
        WaiterAssignmentMap assignments, bool publish = true, std::optional<WaiterUsernameMap> usernames = std::nullopt);
    // The screen's choice: none or an id below 1 removes the table's entry.
    QCoro::Task<bool> assignWaiterToTable(QString tableId, std::optional<qint64> waiterId);
    QCoro::Task<cloud::BusinessEventPushResult> publishWaiterAssignmentsEvent(WaiterAssignmentMap assignments);
    // The stored map posted again when it is not empty and this is the main register.
    QCoro::Task<> republishWaiterAssignments();

    // For the appliers that changed the stored tables or assignments themselves.
    void notifyChanged() { emit changed(); }

signals:
    void changed();

private:
    QCoro::Task<> publishIfPrimary(WaiterAssignmentMap assignments);

    Services m_services;
};

} // namespace tarvo::restaurant
