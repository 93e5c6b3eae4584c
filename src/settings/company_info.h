#pragma once

#include <QFuture>
#include <QString>

#include <optional>

namespace tarvo::data {
class DatabaseService;
class Sql;
} // namespace tarvo::data

namespace tarvo::settings {

// The business's own details in the one row of company_info. A missing value is stored as NULL; an
// empty text stays an empty text.
struct CompanyInfoValues {
    QString name;
    std::optional<QString> taxNo;
    std::optional<QString> address;
    std::optional<QString> phone;
};

// Writes the row inside the caller's job: inserts id 1 when the table is empty, else updates the first
// row (by id). Texts are trimmed. Throws on a database error.
void saveCompanyInfoRow(data::Sql& sql, const CompanyInfoValues& values);

// saveCompanyInfoRow as its own job: true once written; a failure is logged and gives false. The caller
// checks rights: the pairing import and the main branch save write it for the business itself.
QFuture<bool> saveCompanyInfo(data::DatabaseService& database, CompanyInfoValues values);

} // namespace tarvo::settings
