#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo::data {
class DatabaseService;
}

namespace tarvo::restaurant {

// Which tables a waiter serves and who serves a table. The assignment screens own the setting;
// these operations only read it.
class WaiterTables {
public:
    virtual ~WaiterTables() = default;
    // Ids of the QR menu tables assigned to the waiter; none for an id below 1.
    virtual QCoro::Task<QStringList> tablesAssignedToWaiter(qint64 waiterId) = 0;
    virtual QCoro::Task<std::optional<qint64>> waiterIdForTable(QString tableId) = 0;
};

// Reads the stored assignments (setting table_waiter_assignments: table id → user id) against the
// stored table list. A read that fails counts as no assignment.
class StoredWaiterTables final : public WaiterTables {
public:
    explicit StoredWaiterTables(data::DatabaseService& database)
        : m_database(database)
    {
    }
    QCoro::Task<QStringList> tablesAssignedToWaiter(qint64 waiterId) override;
    QCoro::Task<std::optional<qint64>> waiterIdForTable(QString tableId) override;

private:
    data::DatabaseService& m_database;
};

} // namespace tarvo::restaurant
