/*
 * Loads the latest stock movements with their product names and turns them into what the movements
 * list displays. The query copies each row as stored, with the time still a text; the helpers then
 * make the type label, the time, the signed change and the day title. Grouping goes through the
 * same time parsing and day title, so a row's heading and its displayed time come from one reading
 * of created_at.
 */
#include "catalog/stock_movement_reads.h"

#include "catalog/stock_journal.h"
#include "catalog/stock_quantity.h"
#include "core/money_text.h"
#include "core/date_time_text.h"
#include "data/database_service.h"

#include <QHash>

#include <algorithm>

namespace tarvo::catalog {

QFuture<QList<StockMovementRow>> getRecentStockMovements(data::DatabaseService& database, int limit)
{
    return database.readOr<QList<StockMovementRow>>(
        QStringLiteral("Stok hareketleri getirilirken hata oluştu: "), {}, [limit](data::Sql& sql) {
            data::Statement s = sql.prepare(QStringLiteral(
                "SELECT sm.id, sm.product_id, sm.change_amount, sm.movement_type, sm.note, sm.created_at, "
                "sm.branch_id, p.name FROM stock_movements sm INNER JOIN products p ON sm.product_id = p.id "
                "ORDER BY sm.created_at DESC LIMIT ?"));
            // Parameters are bound from 1, while the columns below are read from 0.
            s.bind(1, limit);
            QList<StockMovementRow> rows;
            while (s.step()) {
                StockMovementRow row;
                row.id = s.columnInt64(0);
                row.productId = s.columnInt64(1);
                row.changeAmount = s.isNull(2) ? 0 : readStockValue(s.value(2));
                // A NULL text column leaves the field a null QString, so a missing type, note,
                // time or name stays distinct from an empty one.
                if (!s.isNull(3))
                    row.movementType = s.columnText(3);
                if (!s.isNull(4))
                    row.note = s.columnText(4);
                if (!s.isNull(5))
                    row.createdAt = s.columnText(5);
                if (!s.isNull(6))
                    row.branchId = s.columnInt64(6);
                if (!s.isNull(7))
                    row.productName = s.columnText(7);
                rows.append(std::move(row));
            }
            return rows;
        });
}

QString stockMovementTypeLabel(const QString& movementType)
{
    // Trimming serves only this test. The lookup below uses the text as stored, so a known type
    // with blanks around it is not matched and comes back unchanged.
    if (movementType.trimmed().isEmpty())
        return QStringLiteral("—");
    static const QHash<QString, QString> labels {
        { movement::kSale, QStringLiteral("Satış") },
        { movement::kRefund, QStringLiteral("İade") },
        { movement::kManual, QStringLiteral("Manuel") },
        { movement::kCount, QStringLiteral("Sayım Düzeltmesi") },
        { movement::kPurchase, QStringLiteral("Alış Faturası") },
    };
    // The second argument is the fallback, which is how transfer_out and transfer_in, absent from
    // the table, are returned as they are.
    return labels.value(movementType, movementType);
}

std::optional<QDateTime> movementLocalTime(const QString& createdAt)
{
    const std::optional<QDateTime> parsed = core::tryParseDateTime(createdAt.trimmed());
    if (!parsed)
        return std::nullopt;
    return parsed->toLocalTime();
}

QString movementTimeText(const QString& createdAt)
{
    const std::optional<QDateTime> time = movementLocalTime(createdAt);
    return time ? time->toString(QStringLiteral("dd.MM.yyyy HH:mm")) : QStringLiteral("—");
}

QString movementChangeText(double change)
{
    return change > 0 ? QLatin1Char('+') + stockText(change) : stockText(change);
}

QString movementDayTitle(const QDate& day)
{
    static const QStringList months { QStringLiteral("Ocak"), QStringLiteral("Şubat"), QStringLiteral("Mart"),
        QStringLiteral("Nisan"), QStringLiteral("Mayıs"), QStringLiteral("Haziran"), QStringLiteral("Temmuz"),
        QStringLiteral("Ağustos"), QStringLiteral("Eylül"), QStringLiteral("Ekim"), QStringLiteral("Kasım"),
        QStringLiteral("Aralık") };
    // Months count from 1 and the list from 0: March is 3 and reads entry 2, "Mart". For an
    // invalid date month() is 0, and value(-1) gives an empty text instead of failing.
    return QStringLiteral("%1 %2 %3").arg(day.day()).arg(months.value(day.month() - 1)).arg(day.year(), 4, 10, QLatin1Char('0'));
}

QList<StockMovementDay> groupStockMovementsByDay(const QList<StockMovementRow>& rows, const QDateTime& now)
{
    struct Group {
        StockMovementDay day;
        // Time of the row that opened the group; later rows do not change it.
        QDateTime first;
    };
    QList<Group> groups;
    // Day title to index in groups. An index stays valid when append moves the list's storage,
    // which a pointer to a group would not.
    QHash<QString, qsizetype> positions;
    static const QDateTime epoch = QDateTime::fromSecsSinceEpoch(0);
    for (const StockMovementRow& row : rows) {
        const std::optional<QDateTime> time = movementLocalTime(row.createdAt);
        const QString title = movementDayTitle((time ? *time : now.toLocalTime()).date());
        auto found = positions.constFind(title);
        if (found == positions.cend()) {
            positions.insert(title, groups.size());
            // A row without a readable time carries today's title but the epoch as its sort time.
            // If it opens today's group, that group sorts as 1970; if a readable row opened it,
            // the group keeps that row's time.
            groups.append(Group { StockMovementDay { title, { row } }, time.value_or(epoch) });
        } else {
            groups[*found].day.rows.append(row);
        }
    }
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.first > b.first; });
    QList<StockMovementDay> days;
    days.reserve(groups.size());
    for (Group& group : groups)
        days.append(std::move(group.day));
    return days;
}

} // namespace tarvo::catalog
