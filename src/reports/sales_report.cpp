#include "reports/sales_report.h"

#include "core/money_text.h"
#include "data/database_service.h"
#include "data/shared_texts.h"
#include "platform/log.h"
#include "reports/branch_scope.h"
#include "reports/period_lines.h"
#include "reports/report_period.h"
#include "reports/report_rows.h"
#include "reports/sales_takings.h"

#include <QHash>

#include <limits>
#include <vector>

namespace tarvo::reports {

namespace {

const QString kRetail = QStringLiteral("Perakende");
const QString kMainAccount = QStringLiteral("Ana Hesap");
const QString kOnAccount = QStringLiteral("Veresiye");

// Names looked up once per id, with a fallback for ids without a row.
class NameCache {
public:
    NameCache(data::Sql& sql, const QString& select) : m_statement(sql.prepare(select)) { }

    std::optional<QString> nameOf(qint64 id)
    {
        const auto found = m_names.constFind(id);
        if (found != m_names.constEnd())
            return *found;
        std::optional<QString> name;
        m_statement.bind(1, id);
        if (m_statement.step() && !m_statement.isNull(0))
            name = m_statement.columnText(0);
        m_statement.reset();
        m_names.insert(id, name);
        return name;
    }

private:
    data::Statement m_statement;
    QHash<qint64, std::optional<QString>> m_names;
};

// Units sold per product id: ids as the catalogue hands them out (small, dense) sum in place, any
// other in a hash.
class SoldUnits {
public:
    void add(qint64 product, double units)
    {
        if (product >= 0 && product < kDenseIds) {
            if (size_t(product) >= m_dense.size())
                m_dense.resize(size_t(product) + 1, kNone);
            double& sum = m_dense[size_t(product)];
            sum = sum == kNone ? units : sum + units;
        } else {
            m_sparse[product] += units;
        }
        m_any = true;
    }
    bool isEmpty() const { return !m_any; }
    template <typename F>
    void forEach(F&& visit) const
    {
        for (size_t i = 0; i < m_dense.size(); ++i) {
            if (m_dense[i] != kNone)
                visit(qint64(i), m_dense[i]);
        }
        for (auto it = m_sparse.cbegin(); it != m_sparse.cend(); ++it)
            visit(it.key(), it.value());
    }

private:
    static constexpr qint64 kDenseIds = 1 << 20;
    static constexpr double kNone = -std::numeric_limits<double>::infinity();
    std::vector<double> m_dense;
    QHash<qint64, double> m_sparse;
    bool m_any = false;
};

// Unit cost of every product at today's buy prices: a product with a recipe costs what its
// ingredients cost, any other its own buy price.
QHash<qint64, double> readProductUnitCosts(data::Sql& sql)
{
    QHash<qint64, double> costs;
    data::Statement products = sql.prepare(QStringLiteral("SELECT id, buy_price FROM products"));
    while (products.step())
        costs.insert(products.columnInt64(0), numberAt(products, 1));
    data::Statement recipes = sql.prepare(
        QStringLiteral("SELECT r.product_id, TOTAL(ri.quantity * ing.buy_price) FROM recipes r "
                       "LEFT JOIN recipe_items ri ON ri.recipe_id = r.id "
                       "LEFT JOIN products ing ON ing.id = ri.ingredient_product_id GROUP BY r.product_id"));
    while (recipes.step())
        costs.insert(recipes.columnInt64(0), numberAt(recipes, 1));
    return costs;
}

} // namespace

QList<std::pair<QString, double>> SalesReportSummary::figures() const
{
    return {
        { QStringLiteral("nakit"), nakit },
        { QStringLiteral("nakit_iade"), nakitIade },
        { QStringLiteral("pos"), pos },
        { QStringLiteral("pos_iade"), posIade },
        { QStringLiteral("acik_hesap"), acikHesap },
        { QStringLiteral("acik_hesap_iade"), acikHesapIade },
        { QStringLiteral("toplam"), toplam },
        { QStringLiteral("toplam_iade"), toplamIade },
        { QStringLiteral("kasa_nakit"), kasaNakit },
        { QStringLiteral("urun_maliyeti"), urunMaliyeti },
        { QStringLiteral("net_kar"), netKar },
        { QStringLiteral("kar_orani"), karOrani },
        { QStringLiteral("gelirler"), gelirler },
        { QStringLiteral("giderler"), giderler },
        { QStringLiteral("alinan_odemeler"), alinanOdemeler },
        { QStringLiteral("firma_odemeleri"), firmaOdemeleri },
        { QStringLiteral("musteri_alacagi"), musteriAlacagi },
        { QStringLiteral("ciro"), ciro },
    };
}

QVariantMap SalesReportSummary::toMap() const
{
    QVariantMap map;
    for (const auto& [key, value] : figures())
        map.insert(key, value);
    return map;
}

QVariantMap SalesReportRow::toMap() const
{
    return {
        { QStringLiteral("sale_code"), saleCode },
        { QStringLiteral("customer_name"), customerName },
        { QStringLiteral("quantity"), quantity },
        { QStringLiteral("amount"), amount },
        { QStringLiteral("discount"), discount },
        { QStringLiteral("payment_type"), paymentType },
        { QStringLiteral("date"), date },
        { QStringLiteral("time"), time },
        { QStringLiteral("staff_name"), staffName },
        { QStringLiteral("branch_name"), branchName },
        { QStringLiteral("is_refunded"), isRefunded },
    };
}

QVariantMap SalesReport::toMap() const
{
    QVariantList rows;
    rows.reserve(sales.size());
    for (const SalesReportRow& row : sales)
        rows.append(row.toMap());
    QVariantMap map { { QStringLiteral("summary"), summary.toMap() }, { QStringLiteral("sales"), rows } };
    if (error)
        map.insert(QStringLiteral("error"), *error);
    return map;
}

SalesReport readSalesReport(data::Sql& sql, const QDateTime& from, const QDateTime& to, std::optional<qint64> branchId)
{
    return sql.transaction(
        [&] {
            const ReportBounds bounds = reportBounds(from, to);
            const BranchScope scope = resolveBranchScope(sql, branchId);
            SalesReport report;
            SalesReportSummary& summary = report.summary;

            // Who logged each sale; a log is written after its sale, so none before the range matters.
            const SaleLoggers loggers = readSaleLoggers(sql, bounds.start, std::nullopt);
            const QHash<qint64, QString> userNames = readUserFullNames(sql);
            NameCache accountNames(sql, QStringLiteral("SELECT name FROM cari_accounts WHERE id = ?"));
            NameCache olderCustomerNames(sql, QStringLiteral("SELECT name FROM customers WHERE id = ?"));
            NameCache branchNames(sql, QStringLiteral("SELECT name FROM business_branches WHERE id = ?"));

            const OrderScope inScope { QStringLiteral("o.created_at >= ? AND o.created_at <= ?")
                    + branchScopeClause(scope, QStringLiteral("o")),
                QVariantList { bounds.start, bounds.end } + branchScopeParams(scope) };
            // Every order gives one row: counted first in the same snapshot, the rows are laid out
            // once instead of growing by copies through a year of orders.
            reserveReportRows(report.sales,
                core::parseIntLoose(sql.scalar(QStringLiteral("SELECT COUNT(*) FROM orders o WHERE ") + inScope.where, inScope.params)));

            // The orders alone, newest first: one row each with the order figures. Texts repeated over
            // many orders (payment types, days, minutes, names) are made once and shared by the rows.
            data::Statement orders = sql.prepare(
                QStringLiteral("SELECT o.id, o.total_amount, o.payment_type, o.created_at, o.is_refunded, o.customer_id, "
                               "o.branch_id FROM orders o WHERE ")
                + inScope.where + QStringLiteral(" ORDER BY o.created_at DESC, o.id DESC"));
            orders.bindAll(inScope.params);
            data::SharedTexts paymentTypes;
            ReportTimeTexts times;
            QHash<qint64, QString> staffNames; // by user id, "—" for a user without a name
            OrderSlots rowOf;
            double standing = 0;
            double standingOnAccount = 0;
            while (orders.step()) {
                const qint64 id = orders.columnInt64(0);
                rowOf.add(id, qint32(report.sales.size()));
                report.sales.append(SalesReportRow());
                SalesReportRow* row = &report.sales.last();
                row->saleCode = id;
                row->amount = numberAt(orders, 1);
                const QString paymentType = paymentTypes.text(storedBytes(orders, 2));
                row->paymentType = paymentType.isEmpty() ? kNoValue : paymentType;
                std::tie(row->date, row->time) = times.dateAndTime(storedBytes(orders, 3));
                row->isRefunded = !orders.isNull(4) && orders.columnInt64(4) == 1;

                std::optional<QString> customer;
                if (!orders.isNull(5)) {
                    const qint64 customerId = orders.columnInt64(5);
                    customer = accountNames.nameOf(customerId);
                    if (!customer)
                        customer = olderCustomerNames.nameOf(customerId);
                }
                row->customerName = customer ? *customer : kRetail;
                const std::optional<QString> branch = orders.isNull(6) ? std::nullopt : branchNames.nameOf(orders.columnInt64(6));
                row->branchName = branch ? *branch : kMainAccount;
                const std::optional<qint64> logger = loggers.userOf(id);
                if (!logger) {
                    row->staffName = kNoValue;
                } else {
                    auto staff = staffNames.constFind(*logger);
                    if (staff == staffNames.constEnd()) {
                        const QString name = userNames.value(*logger);
                        staff = staffNames.insert(*logger, name.isEmpty() ? kNoValue : name);
                    }
                    row->staffName = *staff;
                }

                if (!row->isRefunded) {
                    standing += row->amount;
                    if (paymentType == kOnAccount)
                        standingOnAccount += row->amount;
                }
            }
            rowOf.finish();

            // Then one pass over their lines, added up inside SQLite's loop: per order its units and
            // what its lines came to before the discount, per product the units of standing orders.
            SalesReportRow* rows = report.sales.data();
            std::vector<double> gross(size_t(report.sales.size()), 0.0);
            SoldUnits soldUnits;
            visitOrderLines(sql, rowOf, inScope, QStringLiteral("oi.product_id, oi.quantity, oi.unit_price"), {},
                [&](qint32 slot, const data::VisitedRow& line) {
                    if (line.isNull(1))
                        return;
                    // A NULL quantity or price reads as 0, as SQLite reads it.
                    const qint64 quantity = line.int64(2);
                    SalesReportRow& row = rows[slot];
                    row.quantity += quantity;
                    gross[size_t(slot)] += double(quantity) * line.number(3);
                    if (!row.isRefunded)
                        soldUnits.add(line.int64(1), double(quantity));
                });
            for (qsizetype i = 0; i < report.sales.size(); ++i)
                rows[i].discount = core::roundToKurus(qMax(0.0, gross[size_t(i)] - rows[i].amount));

            double cost = 0;
            if (!soldUnits.isEmpty()) {
                const QHash<qint64, double> unitCosts = readProductUnitCosts(sql);
                soldUnits.forEach([&](qint64 product, double units) { cost += units * unitCosts.value(product); });
            }

            const SalesTakings takings = readSalesTakings(sql, bounds, scope);
            const double customerCredit = core::parseDoubleLoose(sql.scalar(QStringLiteral(
                "SELECT TOTAL(ABS(balance)) FROM cari_accounts WHERE type = 'customer' AND balance < 0")));

            summary.nakit = core::roundToKurus(takings.cash());
            summary.pos = core::roundToKurus(takings.card());
            summary.nakitIade = takings.cashRefunds;
            summary.posIade = takings.cardRefunds;
            summary.acikHesap = core::roundToKurus(standingOnAccount);
            summary.acikHesapIade = takings.onAccountRefunds;
            summary.toplam = core::roundToKurus(standing);
            summary.toplamIade = core::roundToKurus(takings.cashRefunds + takings.cardRefunds + takings.onAccountRefunds);
            summary.kasaNakit = core::roundToKurus(takings.cashInRegister());
            summary.urunMaliyeti = core::roundToKurus(cost);
            summary.gelirler = takings.income;
            summary.giderler = takings.expense;
            summary.alinanOdemeler = takings.customerPayments;
            summary.firmaOdemeleri = takings.supplierPayments;
            summary.musteriAlacagi = core::roundToKurus(customerCredit);
            summary.ciro = summary.toplam;
            summary.netKar = core::roundToKurus(summary.ciro - summary.urunMaliyeti);
            summary.karOrani = summary.ciro > 0 ? (summary.ciro - summary.urunMaliyeti) / summary.ciro * 100 : 0;
            return report;
        },
        data::TransactionKind::Deferred);
}

QFuture<SalesReport> salesReport(data::DatabaseService& database, QDateTime from, QDateTime to, std::optional<qint64> branchId)
{
    SalesReport failed;
    failed.error = kSalesReportFailed;
    return database.readOr(QStringLiteral("Satış raporu oluşturulurken hata oluştu: "), failed,
        [from, to, branchId](data::Sql& sql) { return readSalesReport(sql, from, to, branchId); });
}

QFuture<QVariantMap> salesReportMap(
    data::DatabaseService& database, QDateTime from, QDateTime to, std::optional<qint64> branchId)
{
    return salesReport(database, std::move(from), std::move(to), branchId).then([](const SalesReport& report) {
        return report.toMap();
    });
}

} // namespace tarvo::reports
