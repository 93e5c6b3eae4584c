#pragma once

#include "accounts/cari_records.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

namespace tarvo::data {
class DatabaseService;
}

namespace tarvo::platform {
class Clock;
class PrintHandOff;
} // namespace tarvo::platform

namespace tarvo::accounts {

// One line of an account statement.
struct StatementRow {
    QString dateText; // dd.MM.yyyy HH:mm, or the stored text when it is no time
    QString kindText; // movementKindText
    double debt = 0;
    double credit = 0;
    double runningBalance = 0; // from 0: a debt adds, anything else subtracts, on every kind of account
};

// The lines of the movements, oldest first by their stored date text (movements of one date keep
// their order).
QList<StatementRow> buildStatementRows(const CariAccount& account, QList<CariMovement> movements);

// Everything one statement document shows.
struct CariStatement {
    QString companyName;
    QDateTime reportTime;
    QString documentNumber; // "EKSTRE-<id>-<yyyyMMdd>"
    CariAccount account;
    QList<StatementRow> rows;
};

// The statement of an account as of `now`: the company name is the stored my_company_name trimmed,
// "Tarvo" when there is no company row or no name (a blank name stays blank).
CariStatement makeCariStatement(
    const std::optional<QString>& storedCompanyName, const QDateTime& now, CariAccount account, QList<CariMovement> movements);

// The A4 document of a statement; the table runs on over as many pages as it needs, the balance box
// and the signatures close it. Throws devices::PdfLayoutError (a missing font face included).
QByteArray renderCariStatementPdf(const CariStatement& statement);

// "cari_ekstre_<name>.pdf" with \ / : * ? " < > | in the name made "_" and the result trimmed; the
// account id stands in for a name that leaves nothing.
QString cariStatementJobName(const CariAccount& account);

// The statement document of the account and its movements, as of now: reads the company name, loads
// the faces on the calling (UI) thread and lays the pages out on a worker. Failures (the font, the
// company row, the layout) reach the caller as exceptions.
QCoro::Task<QByteArray> buildCariStatementPdf(
    data::DatabaseService& database, const platform::Clock& clock, CariAccount account, QList<CariMovement> movements);

// Builds the statement and hands it to the print dialog under its job name, offered as A4 with 2 cm
// margins; done when the dialog is. Failures, the printer's included, reach the caller. Used by every
// screen that prints an account statement; the references must outlive the task.
QCoro::Task<> printCariStatement(platform::PrintHandOff& handOff, data::DatabaseService& database,
    const platform::Clock& clock, CariAccount account, QList<CariMovement> movements);

} // namespace tarvo::accounts
