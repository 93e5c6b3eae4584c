#pragma once

#include "data/sql.h"
#include "reports/branch_scope.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tarvo::cashregister {

// SQL of the accounting journal (accounting_transactions) and the day-end rows (daily_registers),
// for use inside a job or another subsystem's transaction; everything throws SqlError.

// The titles of the income rows booked for review (money taken for a payment that ended without its
// sale, or a card charge whose sale could not be written) end with this. Such a row keeps the money
// in the cash and bank position, but it is no sale's takings.
inline const QString kReviewTitleEnd = QStringLiteral("İNCELEME GEREKİYOR");
inline bool isReviewEntryTitle(const QString& title) { return title.trimmed().endsWith(kReviewTitleEnd); }

// A journal row ready for insertAccountingEntryRow. No checks: the sale commit builds its rows with
// it inside its own transaction. branch_id is set only for a branch above 0.
QVariantMap accountingEntryToMap(const QString& title, const QString& type, const QString& category, double amount,
    const QString& paymentMethod, const QString& createdAt, std::optional<qint64> branchId);
qint64 insertAccountingEntryRow(data::Sql& sql, const QVariantMap& entry);
int deleteAccountingEntryRow(data::Sql& sql, qint64 id);

// Journal rows with from <= created_at and created_at < to (or <= to when endInclusive), newest
// first; an empty type means both types.
QList<QVariantMap> accountingEntryRows(data::Sql& sql, const QString& from, const QString& to, bool endInclusive,
    const reports::BranchScope& scope, const QString& type = {});

// One journal row as plain values, for lists that may hold a year of rows: a row costs its texts,
// not a map of its columns.
struct AccountingEntryLine {
    qint64 id = 0;
    QString title;
    QString type;
    QString category;
    double amount = 0;
    QString paymentMethod;
    QString createdAt;
    std::optional<qint64> branchId;
};

} // namespace tarvo::cashregister

// Its members move by their bytes, so a year of lines grows in place rather than line by line.
Q_DECLARE_TYPEINFO(tarvo::cashregister::AccountingEntryLine, Q_RELOCATABLE_TYPE);

namespace tarvo::cashregister {

// The rows of accountingEntryRows, in its order, as lines.
QList<AccountingEntryLine> accountingEntryLines(data::Sql& sql, const QString& from, const QString& to,
    bool endInclusive, const reports::BranchScope& scope, const QString& type = {});

// The figures of one day-end close.
struct DayEndFigures {
    double expectedCash = 0;
    double actualCash = 0;
    double expectedBank = 0;
    double actualBank = 0;
    std::optional<QString> note;
};

// The day-end row: difference = (actual − expected) of cash plus that of the bank, the note
// trimmed, branch_id only for a branch above 0.
QVariantMap dailyRegisterToMap(
    const DayEndFigures& figures, const QString& date, const QString& createdAt, std::optional<qint64> branchId);
qint64 insertDailyRegisterRow(data::Sql& sql, const QVariantMap& row);
// All day-end rows of the scope, newest date first.
QList<QVariantMap> dayEndHistoryRows(data::Sql& sql, const reports::BranchScope& scope);

// created_at of the scope's newest day-end row; nothing when there is none (or its time is NULL).
std::optional<QString> lastDayEndTimeIn(data::Sql& sql, const reports::BranchScope& scope);

} // namespace tarvo::cashregister
