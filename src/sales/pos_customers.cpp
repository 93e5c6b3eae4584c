/*
 * Reads the customer accounts from the database as one map per row, keyed by column name. The
 * query and the row conversion run inside the function given to the database service, with an
 * empty list as the fallback result.
 */
#include "sales/pos_customers.h"

#include "core/money_text.h"
#include "data/database_service.h"
#include "data/sql.h"

#include <QCoroFuture>

namespace tarvo::sales {

QCoro::Task<QList<QVariantMap>> listCustomers(data::DatabaseService& database)
{
    auto reading = database.readOr<QList<QVariantMap>>(
        QStringLiteral("Müşteriler getirilirken hata oluştu: "), {}, [](data::Sql& sql) {
            // NOCASE folds ASCII letters only, so names starting with letters such as "Ç" or "Ş"
            // sort after "z".
            const auto rows = sql.query(QStringLiteral("SELECT id, name, phone, address, note, balance, tckn_vkn, "
                                                       "tax_office, is_corporate FROM cari_accounts WHERE type = ? "
                                                       "ORDER BY name COLLATE NOCASE ASC"),
                { QStringLiteral("customer") });
            QList<QVariantMap> customers;
            customers.reserve(rows.size());
            for (QVariantMap row : rows) {
                // Overwrites the raw column value under the same key, so readers get a number.
                row.insert(QStringLiteral("is_corporate"), core::parseIntLoose(row.value(QStringLiteral("is_corporate"))));
                customers.append(row);
            }
            return customers;
        });
    co_return co_await reading;
}

} // namespace tarvo::sales
