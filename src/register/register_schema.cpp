#include "register/register_schema.h"

#include "register/shift_store.h"

namespace tarvo::cashregister {

void prepareRegisterSchema(data::Sql& sql)
{
    sql.exec(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_accounting_transactions_created_at ON accounting_transactions(created_at);"
        // The income or expense list of a range reads one type's rows, newest first, without
        // passing over the other type's.
        "CREATE INDEX IF NOT EXISTS idx_accounting_transactions_type_created_at "
        "ON accounting_transactions(type, created_at);"
        "CREATE INDEX IF NOT EXISTS idx_daily_registers_created_at ON daily_registers(created_at);"
        "CREATE INDEX IF NOT EXISTS idx_supplier_transactions_created_at ON supplier_transactions(created_at);"
        "CREATE INDEX IF NOT EXISTS idx_shifts_status ON shifts(status);"
        // The sale record's own index; created here too so the activity check never scans all orders.
        "CREATE INDEX IF NOT EXISTS idx_orders_created_at_id ON orders(created_at, id);"));
    prepareShiftDrawerColumns(sql);
}

} // namespace tarvo::cashregister
