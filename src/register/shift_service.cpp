/*
 * Runs the shift operations as database jobs and hands their results back through coroutines. Each
 * call passes plain values into its job, waits for the result, and gives an empty value or -1 if
 * the job failed. Opening and closing also report a data change, after the job has finished and
 * just when it wrote something, so repeating a call causes no needless refresh.
 */
#include "register/shift_service.h"

#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "register/journal_time.h"
#include "register/shift_store.h"

#include <QCoroFuture>

namespace tarvo::cashregister {

ShiftService::ShiftService(
    data::DatabaseService& database, const platform::Clock& clock, data::DataChangeNotifier& notifier)
    : m_database(database)
    , m_clock(clock)
    , m_notifier(notifier)
{
}

QDateTime ShiftService::now() const
{
    return m_clock.now();
}

QCoro::Task<qint64> ShiftService::openShift(qint64 userId, double openingBalance)
{
    // The time is taken before the job is handed over, so waiting for the database does not move
    // the shift's start.
    const QString startTime = journalTimeText(m_clock.now());
    QFuture<std::optional<OpenedShift>> opening = m_database.runOr<std::optional<OpenedShift>>(
        QStringLiteral("Vardiya açılırken hata oluştu: "), std::nullopt,
        [userId, openingBalance, startTime](data::Sql& sql) -> std::optional<OpenedShift> {
            return openShiftRow(sql, userId, openingBalance, startTime);
        });
    const std::optional<OpenedShift> opened = co_await opening;
    if (!opened || opened->id <= 0)
        co_return -1;
    if (opened->created)
        m_notifier.notifyDataChanged();
    co_return opened->id;
}

// An empty result means either that the user has no open shift or that the query failed; the
// caller cannot tell which from the value.
QCoro::Task<std::optional<QVariantMap>> ShiftService::findOpenShift(qint64 userId)
{
    QFuture<std::optional<QVariantMap>> reading = m_database.runOr<std::optional<QVariantMap>>(
        QStringLiteral("Açık vardiya sorgulanırken hata oluştu: "), std::nullopt,
        [userId](data::Sql& sql) { return findOpenShiftRow(sql, userId); });
    co_return co_await reading;
}

QCoro::Task<std::optional<QVariantMap>> ShiftService::getShift(qint64 shiftId)
{
    QFuture<std::optional<QVariantMap>> reading = m_database.runOr<std::optional<QVariantMap>>(
        QStringLiteral("Vardiya getirilirken hata oluştu: "), std::nullopt,
        [shiftId](data::Sql& sql) { return readShiftRow(sql, shiftId); });
    co_return co_await reading;
}

QCoro::Task<std::optional<QVariantMap>> ShiftService::closeShift(qint64 shiftId, double countedCash)
{
    // This text is both the stored end time and the upper limit for the cash counted into the
    // shift, so one value must serve for both.
    const QString endTime = journalTimeText(m_clock.now());
    QFuture<std::optional<ClosedShift>> closing = m_database.runOr<std::optional<ClosedShift>>(
        QStringLiteral("Vardiya kapatılırken hata oluştu: "), std::nullopt,
        [shiftId, countedCash, endTime](data::Sql& sql) { return closeShiftRow(sql, shiftId, countedCash, endTime); });
    const std::optional<ClosedShift> closed = co_await closing;
    if (!closed)
        co_return std::nullopt;
    if (closed->closedNow)
        m_notifier.notifyDataChanged();
    co_return closed->row;
}

} // namespace tarvo::cashregister
