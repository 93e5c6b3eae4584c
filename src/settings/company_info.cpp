/*
 * Keeps the business details in a single company_info row. saveCompanyInfo wraps
 * saveCompanyInfoRow in a database job of its own; code already inside a job can call the latter
 * directly.
 */
#include "settings/company_info.h"

#include "core/null_text.h"
#include "data/database_service.h"
#include "data/sql.h"

#include <QVariant>

namespace tarvo::settings {

void saveCompanyInfoRow(data::Sql& sql, const CompanyInfoValues& values)
{
    // A passed text is stored even when empty.
    const QVariantList columns { core::trimmedNullIfNone(values.name), core::trimmedNullIfNone(values.taxNo),
        core::trimmedNullIfNone(values.address), core::trimmedNullIfNone(values.phone) };
    // The lowest id wins if there are several rows; the others stay as they are.
    const std::optional<QVariantMap> row = sql.queryOne(QStringLiteral("SELECT id FROM company_info ORDER BY id LIMIT 1"));
    if (!row) {
        sql.execute(QStringLiteral("INSERT INTO company_info (id, my_company_name, tax_no, address, phone) "
                                   "VALUES (1, ?, ?, ?, ?)"),
            columns);
        return;
    }
    const QVariant id = row->value(QStringLiteral("id"));
    // The id goes last to match the final placeholder; a null id falls back to 1, the id the
    // insert uses.
    sql.execute(QStringLiteral("UPDATE company_info SET my_company_name = ?, tax_no = ?, address = ?, phone = ? "
                               "WHERE id = ?"),
        columns + QVariantList { id.isNull() ? QVariant(qint64(1)) : id });
}

QFuture<bool> saveCompanyInfo(data::DatabaseService& database, CompanyInfoValues values)
{
    // The values move into the job, which therefore needs nothing of the caller's when it runs.
    return database.runOr<bool>(QStringLiteral("Firma bilgileri kaydedilirken hata oluştu: "), false,
        [values = std::move(values)](data::Sql& sql) {
            saveCompanyInfoRow(sql, values);
            return true;
        });
}

} // namespace tarvo::settings
