#pragma once

#include <QCoroTask>
#include <QList>
#include <QVariantMap>

namespace tarvo::data {
class DatabaseService;
}

namespace tarvo::sales {

// The on-account customers for the sales screen, by name ignoring case: id, name, phone, address,
// note, balance, tckn_vkn, tax_office, is_corporate (0 for none). A failing read gives none (logged).
QCoro::Task<QList<QVariantMap>> listCustomers(data::DatabaseService& database);

} // namespace tarvo::sales
