#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QVariantMap>

#include <optional>

namespace tarvo::data {
class DatabaseService;
class DataChangeNotifier;
} // namespace tarvo::data

namespace tarvo::platform {
class Clock;
}

namespace tarvo::cashregister {

// Opens, looks up and closes register shifts. Every operation catches its own failure, logs one
// line and gives its neutral value (-1 or nothing). Use it from the UI thread; the references must
// outlive the service and every task it returned.
class ShiftService {
public:
    ShiftService(data::DatabaseService& database, const platform::Clock& clock, data::DataChangeNotifier& notifier);

    // The user's open shift id, opening one with the balance when there is none (an existing shift
    // keeps its own balance); -1 on failure.
    QCoro::Task<qint64> openShift(qint64 userId, double openingBalance);
    QCoro::Task<std::optional<QVariantMap>> findOpenShift(qint64 userId);
    QCoro::Task<std::optional<QVariantMap>> getShift(qint64 shiftId);
    // The closed row; a shift closed before comes back with its first count and nothing is written.
    // Nothing for an unknown id, a counted amount that is not a finite number of 0 or more, or a failure.
    QCoro::Task<std::optional<QVariantMap>> closeShift(qint64 shiftId, double countedCash);

    QDateTime now() const;

private:
    data::DatabaseService& m_database;
    const platform::Clock& m_clock;
    data::DataChangeNotifier& m_notifier;
};

} // namespace tarvo::cashregister
