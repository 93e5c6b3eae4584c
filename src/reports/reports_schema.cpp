#include "reports/reports_schema.h"

namespace tarvo::reports {

void prepareReportsSchema(data::Sql& sql)
{
    sql.exec(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_orders_created_at_id ON orders(created_at, id);"
        "CREATE INDEX IF NOT EXISTS idx_accounting_transactions_created_at ON accounting_transactions(created_at);"
        // Covers what the reports read of a period's orders, so a year of them is read from the index
        // alone instead of looking up every order's row.
        "CREATE INDEX IF NOT EXISTS idx_orders_created_at_report "
        "ON orders(created_at, id, is_refunded, branch_id, total_amount, payment_type, customer_id);"
        // The takings' pass over a period's journal rows, read from the index alone.
        "CREATE INDEX IF NOT EXISTS idx_accounting_transactions_created_at_takings "
        "ON accounting_transactions(created_at, type, payment_method, category, amount, branch_id);"
        // Likewise for the table and waiter reports, over the few orders that have a table or a waiter.
        "CREATE INDEX IF NOT EXISTS idx_orders_created_at_table "
        "ON orders(created_at, is_refunded, branch_id, table_id, table_name, total_amount) WHERE table_id IS NOT NULL;"
        "CREATE INDEX IF NOT EXISTS idx_orders_created_at_waiter "
        "ON orders(created_at, is_refunded, branch_id, waiter_user_id, total_amount) WHERE waiter_user_id IS NOT NULL;"
        // Covers the lines a report reads, so a year's lines are read without touching the table.
        "CREATE INDEX IF NOT EXISTS idx_order_items_order_product_quantity_price "
        "ON order_items(order_id, product_id, quantity, unit_price);"
        // The few lines with options chosen, with what their report reads: the options' report finds
        // them without reading every line of the year from the table.
        "CREATE INDEX IF NOT EXISTS idx_order_items_order_modifiers "
        "ON order_items(order_id, modifiers_json, quantity) WHERE modifiers_json IS NOT NULL;"
        "CREATE INDEX IF NOT EXISTS idx_user_logs_action_created_at ON user_logs(action, created_at);"
        // The sale logs in the order the staff figures read them, with what they read: a year of
        // them is read from the index alone instead of looking up every log's row.
        "CREATE INDEX IF NOT EXISTS idx_user_logs_sales_created_at "
        "ON user_logs(action, created_at, id, user_id, description) WHERE action = 'Satis';"
        "CREATE INDEX IF NOT EXISTS idx_table_orders_created_at ON table_orders(created_at);"
        "CREATE INDEX IF NOT EXISTS idx_table_orders_prepared_at ON table_orders(prepared_at);"));
}

} // namespace tarvo::reports
