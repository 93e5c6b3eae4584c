/*
 * Builds the row maps of the journal and the day-end table, and writes and reads those rows on a
 * connection the caller passes in. A write goes from a map builder to an insert function, which
 * hands the map and its list of allowed columns to insertRow. The two journal reads share one
 * filter and one order but differ in what a row becomes, a map or a plain line. Nothing here opens
 * a transaction or catches an error, so both are up to the caller.
 */
#include "register/accounting_store.h"

#include "core/money_text.h"
#include "data/shared_texts.h"

#include <QSet>

#include <algorithm>

namespace tarvo::cashregister {

namespace {

// Inserts a row map whose keys must all be known columns of the table.
qint64 insertRow(data::Sql& sql, const QString& table, const QSet<QString>& columns, const QVariantMap& row)
{
    // Names and values are filled in the same pass, so the nth placeholder belongs to the nth
    // name. The map must hold at least one column, since SQLite does not accept empty lists here.
    QStringList names;
    QVariantList values;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        // Column names become part of the SQL text, so only listed ones get through, while values
        // are bound. An unknown key throws before any statement runs.
        if (!columns.contains(it.key()))
            throw data::SqlError(1 /* SQLITE_ERROR */, QStringLiteral("Bilinmeyen sütun: %1.%2").arg(table, it.key()));
        names.append(it.key());
        values.append(it.value());
    }
    // One mark per column: the keys amount and title give (amount,title) VALUES (?,?).
    const QString placeholders = QStringList(names.size(), QStringLiteral("?")).join(QLatin1Char(','));
    return sql.insert(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(QLatin1Char(',')), placeholders), values);
}

} // namespace

QVariantMap accountingEntryToMap(const QString& title, const QString& type, const QString& category, double amount,
    const QString& paymentMethod, const QString& createdAt, std::optional<qint64> branchId)
{
    QVariantMap entry {
        { QStringLiteral("title"), title },
        { QStringLiteral("type"), type },
        { QStringLiteral("category"), category },
        { QStringLiteral("amount"), core::roundToKurus(amount) },
        { QStringLiteral("payment_method"), paymentMethod },
        { QStringLiteral("created_at"), createdAt },
    };
    // The key is left out rather than set to null, so the column takes its table default.
    if (branchId && *branchId > 0)
        entry.insert(QStringLiteral("branch_id"), *branchId);
    return entry;
}

qint64 insertAccountingEntryRow(data::Sql& sql, const QVariantMap& entry)
{
    // id is not among the columns, so a map that carries one, such as a row read back with SELECT
    // *, is refused.
    static const QSet<QString> columns { QStringLiteral("title"), QStringLiteral("type"), QStringLiteral("category"),
        QStringLiteral("amount"), QStringLiteral("payment_method"), QStringLiteral("created_at"),
        QStringLiteral("branch_id") };
    const QVariant amount = entry.value(QStringLiteral("amount"));
    // An amount that is not floating goes on as it came, keeping its own type instead of being
    // turned into a double.
    if (!core::isFloatingVariant(amount))
        return insertRow(sql, QStringLiteral("accounting_transactions"), columns, entry);
    // A journal row holds kuruş, whoever wrote the entry.
    QVariantMap rounded = entry;
    rounded.insert(QStringLiteral("amount"), core::roundToKurus(amount.toDouble()));
    return insertRow(sql, QStringLiteral("accounting_transactions"), columns, rounded);
}

int deleteAccountingEntryRow(data::Sql& sql, qint64 id)
{
    return sql.execute(QStringLiteral("DELETE FROM accounting_transactions WHERE id = ?"), { id });
}

namespace {

// The condition and parameters shared by the journal range reads.
std::pair<QString, QVariantList> journalRangeFilter(
    const QString& from, const QString& to, bool endInclusive, const reports::BranchScope& scope, const QString& type)
{
    // Times are compared as text, so the bounds must be written in the same layout as the stored
    // created_at.
    QString condition = endInclusive ? QStringLiteral("created_at >= ? AND created_at <= ?")
                                     : QStringLiteral("created_at >= ? AND created_at < ?");
    // Parameters must follow the order of the marks in the condition: from, to, those of the
    // scope, then the type. Moving a clause means moving its parameters too.
    condition += reports::branchScopeClausePlain(scope);
    QVariantList params { from, to };
    params += reports::branchScopeParams(scope);
    if (!type.isEmpty()) {
        condition += QStringLiteral(" AND type = ?");
        params.append(type);
    }
    return { condition, params };
}

// Texts in the order SQLite sorts them (their UTF-8 bytes, which is code point order): UTF-16 units
// agree with it except that surrogates, which stand for code points above U+FFFF, come last.
int compareAsStored(QStringView a, QStringView b)
{
    // Swaps the two top blocks: 0xE000-0xFFFF moves down to 0xD800-0xF7FF and surrogates move up
    // to 0xF800-0xFFFF. For U+FF01 against U+1F600 the first units are 0xFF01 and 0xD83D; their
    // ranks 0xF701 and 0xF83D put U+FF01 first, as its UTF-8 bytes do.
    const auto rank = [](char16_t unit) -> char32_t {
        if (unit >= 0xD800 && unit < 0xE000)
            return char32_t(unit) + 0x2000;
        return unit >= 0xE000 ? char32_t(unit) - 0x800 : char32_t(unit);
    };
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = a.at(i).unicode();
        const char16_t y = b.at(i).unicode();
        if (x != y)
            return rank(x) < rank(y) ? -1 : 1;
    }
    // With no difference in the common part, the shorter text comes first, as in a byte
    // comparison.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The journal order: by time, then by id.
bool isOlderLine(const AccountingEntryLine& a, const AccountingEntryLine& b)
{
    const int order = compareAsStored(a.createdAt, b.createdAt);
    // Strict, as std::sort requires: a line is not older than itself. The id settles equal times,
    // so reversing this order gives exactly created_at DESC, id DESC.
    return order < 0 || (order == 0 && a.id < b.id);
}

} // namespace

QList<QVariantMap> accountingEntryRows(data::Sql& sql, const QString& from, const QString& to, bool endInclusive,
    const reports::BranchScope& scope, const QString& type)
{
    const auto [condition, params] = journalRangeFilter(from, to, endInclusive, scope, type);
    return sql.query(
        QStringLiteral("SELECT * FROM accounting_transactions WHERE %1 ORDER BY created_at DESC, id DESC").arg(condition),
        params);
}

QList<AccountingEntryLine> accountingEntryLines(data::Sql& sql, const QString& from, const QString& to,
    bool endInclusive, const reports::BranchScope& scope, const QString& type)
{
    const auto [condition, params] = journalRangeFilter(from, to, endInclusive, scope, type);
    data::SharedTexts types;
    data::SharedTexts categories;
    data::SharedTexts methods;
    QList<AccountingEntryLine> lines;
    // The rows are taken inside SQLite's own loop, which walks the range oldest first along an
    // index; the list is then turned round. Should the loop ever come another way, the lines are
    // sorted, so the order never depends on the plan.
    bool oldestFirst = true;
    // The visitor reads columns by their position in this list, 0 for id up to 7 for branch_id, so
    // a change here must be matched there.
    sql.visitRows(QStringLiteral("id, title, type, category, amount, payment_method, created_at, branch_id"),
        QStringLiteral("FROM accounting_transactions WHERE %1").arg(condition), params,
        [&](const data::VisitedRow& row) {
            AccountingEntryLine line;
            line.id = row.int64(0);
            line.title = row.text(1);
            line.type = types.text(row.bytes(2));
            line.category = categories.text(row.bytes(3));
            // As the map rows read it: a number, or a text that reads as one.
            line.amount = row.isNumber(4) ? row.number(4) : core::parseDoubleLoose(QVariant(row.text(4)));
            line.paymentMethod = methods.text(row.bytes(5));
            line.createdAt = row.text(6);
            // A NULL branch stays empty instead of turning into 0.
            if (!row.isNull(7))
                line.branchId = row.int64(7);
            // Must come before the append, which moves the line's texts away. One pair out of
            // order settles the matter, and later rows are no longer compared.
            if (oldestFirst && !lines.isEmpty())
                oldestFirst = isOlderLine(lines.constLast(), line);
            lines.append(std::move(line));
        });
    if (!oldestFirst)
        std::sort(lines.begin(), lines.end(), isOlderLine);
    // Lines are oldest first here whichever way they came: ids 1, 2, 3 at one time end up as 3, 2,
    // 1.
    std::reverse(lines.begin(), lines.end());
    return lines;
}

QVariantMap dailyRegisterToMap(
    const DayEndFigures& figures, const QString& date, const QString& createdAt, std::optional<qint64> branchId)
{
    // Cash 980 against an expected 1000 and bank 505 against 500 give -20 + 5 = -15, so a shortage
    // in one is offset by a surplus in the other. Only the difference is rounded. A missing note
    // keeps its key with a null value.
    QVariantMap row {
        { QStringLiteral("date"), date },
        { QStringLiteral("expected_cash"), figures.expectedCash },
        { QStringLiteral("actual_cash"), figures.actualCash },
        { QStringLiteral("expected_bank"), figures.expectedBank },
        { QStringLiteral("actual_bank"), figures.actualBank },
        { QStringLiteral("difference"),
            core::roundToKurus((figures.actualCash - figures.expectedCash) + (figures.actualBank - figures.expectedBank)) },
        { QStringLiteral("note"), figures.note ? QVariant(figures.note->trimmed()) : QVariant() },
        { QStringLiteral("created_at"), createdAt },
    };
    if (branchId && *branchId > 0)
        row.insert(QStringLiteral("branch_id"), *branchId);
    return row;
}

qint64 insertDailyRegisterRow(data::Sql& sql, const QVariantMap& row)
{
    static const QSet<QString> columns { QStringLiteral("date"), QStringLiteral("expected_cash"),
        QStringLiteral("actual_cash"), QStringLiteral("expected_bank"), QStringLiteral("actual_bank"),
        QStringLiteral("difference"), QStringLiteral("note"), QStringLiteral("created_at"), QStringLiteral("branch_id") };
    return insertRow(sql, QStringLiteral("daily_registers"), columns, row);
}

QList<QVariantMap> dayEndHistoryRows(data::Sql& sql, const reports::BranchScope& scope)
{
    // 1=1 gives the scope clause something to attach its AND to, and keeps the statement valid
    // when the clause is empty. Of several closes on one date, the latest comes first.
    return sql.query(QStringLiteral("SELECT * FROM daily_registers WHERE 1=1%1 ORDER BY date DESC, created_at DESC")
                         .arg(reports::branchScopeClausePlain(scope)),
        reports::branchScopeParams(scope));
}

std::optional<QString> lastDayEndTimeIn(data::Sql& sql, const reports::BranchScope& scope)
{
    // Newest by created_at alone, while the history sorts by date first.
    const std::optional<QVariantMap> row = sql.queryOne(
        QStringLiteral("SELECT created_at FROM daily_registers WHERE 1=1%1 ORDER BY created_at DESC LIMIT 1")
            .arg(reports::branchScopeClausePlain(scope)),
        reports::branchScopeParams(scope));
    if (!row)
        return std::nullopt;
    const QVariant value = row->value(QStringLiteral("created_at"));
    // SQLite sorts NULL lowest, so under DESC a row without a time is picked only when no row in
    // the scope has one.
    if (value.isNull())
        return std::nullopt;
    return value.toString();
}

} // namespace tarvo::cashregister
