#include "reports/reports_schema.h"

namespace tarvo::reports {

void prepareReportsSchema(data::Sql& sql)
{
    sql.exec(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_orders_created_at_id ON orders(created_at, id);"
        "CREATE INDEX IF NOT EXISTS idx_accounting_transactions_created_at ON accounting_transactions(created_at);"
        // Covers the lines a report reads, so a year's lines are read without touching the table.
        "CREATE INDEX IF NOT EXISTS idx_order_items_order_product_quantity_price "
        "ON order_items(order_id, product_id, quantity, unit_price);"
        // The few lines with options chosen, with what their report reads: the options' report finds
        // them without reading every line of the year from the table.
        "CREATE INDEX IF NOT EXISTS idx_order_items_order_modifiers "
        "ON order_items(order_id, modifiers_json, quantity) WHERE modifiers_json IS NOT NULL;"
        "CREATE INDEX IF NOT EXISTS idx_user_logs_action_created_at ON user_logs(action, created_at);"
        "CREATE INDEX IF NOT EXISTS idx_table_orders_created_at ON table_orders(created_at);"
        "CREATE INDEX IF NOT EXISTS idx_table_orders_prepared_at ON table_orders(prepared_at);"));
}

} // namespace tarvo::reports
