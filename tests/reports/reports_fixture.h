/*
 * Gives report tests a database on which real sales, register entries, current accounts, suppliers
 * and purchase invoices can be written. It builds on the sale record fixture: set-up adds the
 * register and report tables to that database, and the services below share its connection and
 * notifier. Small helpers cover what tests change directly, such as branches and buying prices.
 */
#pragma once

#include "sales/sale_record_fixture.h"

#include "accounts/cari_account_service.h"
#include "accounts/purchase_invoice_service.h"
#include "accounts/supplier_service.h"
#include "register/accounting_service.h"
#include "register/register_schema.h"
#include "reports/reports_schema.h"

#include <memory>

namespace tarvo::test {

// The sale record fixture with the register, the current accounts and the purchase invoices that
// write what the reports read, all on the same day.
class ReportsFixture : public SaleRecordFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first, because the tables below are added to the database it works
        // with.
        SaleRecordFixture::SetUp();
        run([](data::Sql& sql) {
            cashregister::prepareRegisterSchema(sql);
            reports::prepareReportsSchema(sql);
        });
    }

    void addBranch(qint64 id, bool main, const QString& name = {})
    {
        exec(QStringLiteral("INSERT INTO business_branches (id, name, is_main, created_at, updated_at) "
                            "VALUES (?, ?, ?, '2026-01-01', '2026-01-01')"),
            { id, name.isEmpty() ? QStringLiteral("Şube %1").arg(id) : name, main ? 1 : 0 });
    }
    void setBuyPrice(qint64 productId, double buyPrice)
    {
        exec(QStringLiteral("UPDATE products SET buy_price = ? WHERE id = ?"), { buyPrice, productId });
    }
    qint64 itemOf(qint64 orderId)
    {
        // This is the lowest item id, so on an order with several lines refund() touches the first
        // one alone.
        return scalar(QStringLiteral("SELECT id FROM order_items WHERE order_id = ? ORDER BY id LIMIT 1"), { orderId })
            .toLongLong();
    }
    bool refund(qint64 orderId, double quantity)
    {
        return test::await(service.refundOrderItem(orderId, itemOf(orderId), quantity, std::nullopt)).has_value();
    }
    QDateTime day() const { return clock.now(); }

    // Declared ahead of the services, since three of them are given it while they are built.
    std::shared_ptr<platform::ManualClock> sharedClock
        = std::make_shared<platform::ManualClock>(QDateTime(QDate(2026, 3, 5), QTime(14, 7)));
    // The branch is read at each call, so a test can change it between two operations.
    cashregister::AccountingService accounting { *db, clock, notifier, [this] { return QtFuture::makeReadyFuture(branch); } };
    accounts::CariAccountService cari { *db, notifier, sharedClock };
    accounts::SupplierService suppliers { *db, notifier, sharedClock };
    accounts::PurchaseInvoiceService purchases { *db, notifier, sharedClock };
};

} // namespace tarvo::test
