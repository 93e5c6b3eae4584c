#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo::restaurant {

// Which tables a waiter serves and who serves a table (TableAssignmentService in the program).
class WaiterTables {
public:
    virtual ~WaiterTables() = default;
    // Ids of the QR menu tables assigned to the waiter; none for an id below 1.
    virtual QCoro::Task<QStringList> tablesAssignedToWaiter(qint64 waiterId) = 0;
    virtual QCoro::Task<std::optional<qint64>> waiterIdForTable(QString tableId) = 0;
};

} // namespace tarvo::restaurant
