#include "backup/backup_restore.h"

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// Written out here, not read from the program: a table that drops out of the restore (its rows then
// never come back, a balance without its ledger lines) or moves shows as a difference.
TEST(RestoreOrder, IsTheThirtyFourTablesInTheirOrder)
{
    const QStringList expected { "users", "hardware_settings", "product_categories", "products", "product_variants",
        "modifier_groups", "modifier_options", "product_modifier_groups", "table_orders", "table_order_items",
        "app_settings", "business_branches", "branch_product_prices", "branch_product_stock", "branch_stock_transfers",
        "customers", "cari_accounts", "cari_transactions", "suppliers", "company_info", "orders", "order_items",
        "customer_transactions", "supplier_transactions", "stock_movements", "accounting_transactions", "daily_registers",
        "purchase_invoices", "purchase_invoice_items", "user_logs", "shifts", "recipes", "recipe_items", "promotions" };
    ASSERT_EQ(expected.size(), 34);
    EXPECT_EQ(backup::restoreOrder(), expected);
}

} // namespace
} // namespace tarvo::test
