/*
 * Runs sales, refunds, held payments, stock reviews and order history as coroutines that hand one
 * job to the database service and await its result. Each job comes with a log prefix and a neutral
 * value to give back when it fails. Operations that need a branch await its id first and read the
 * clock afterwards, so both are fixed before the job starts. Row work is left to the store
 * functions; this layer rounds, converts results and sends the change notice. Stored sales,
 * recorded refunds and booked leftovers send that notice, while checks, held tenders and review
 * marks do not.
 */
#include "sales/sale_record_service.h"

#include "core/date_time_text.h"

#include "core/money_text.h"
#include "core/record_reader.h"
#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "data/sql.h"
#include "platform/clock.h"
#include "platform/log.h"

#include <QCoroFuture>

#include <cmath>

namespace tarvo::sales {

namespace {

// Shared by real commits and check-only runs, so a refused check is logged under the same text as
// a refused sale.
const QString kCommitFailure = QStringLiteral("Sipariş kaydedilirken hata oluştu: ");

// Thrown at the end of a check-only commit so its transaction rolls back after all steps ran.
struct CheckOnlyRollback { };

// The order, its parts, journal rows, debt and shift totals are all kuruş amounts.
SaleRequest inKurus(SaleRequest request)
{
    // Rounding comes before the request is copied into the job, so the store's checks and rows all
    // work from the same amounts.
    request.totalAmount = core::roundToKurus(request.totalAmount);
    // An absent part stays absent: commitSaleRows reads that as a sign to derive it from the
    // payment type.
    if (request.cashAmount)
        request.cashAmount = core::roundToKurus(*request.cashAmount);
    if (request.cardAmount)
        request.cardAmount = core::roundToKurus(*request.cardAmount);
    return request;
}

} // namespace

SaleRecordService::SaleRecordService(data::DatabaseService& database, const platform::Clock& clock,
    data::DataChangeNotifier& notifier, cloud::ActiveBranchResolver resolveActiveBranchId)
    : m_database(database)
    , m_clock(clock)
    , m_notifier(notifier)
    , m_resolveActiveBranchId(std::move(resolveActiveBranchId))
{
}

QCoro::Task<qint64> SaleRecordService::activeBranchId()
{
    // Without a resolver the branch is 0, and ids below 1 are stored as no branch.
    if (!m_resolveActiveBranchId)
        co_return 0;
    auto resolving = m_resolveActiveBranchId();
    const qint64 id = co_await resolving;
    co_return id;
}

// Reduces the outcome to its id, so a refusal, a changed table order and a database failure all
// arrive as -1.
QCoro::Task<qint64> SaleRecordService::commitSale(SaleRequest raw)
{
    auto committing = commitSaleOutcome(std::move(raw));
    const SaleCommitOutcome outcome = co_await committing;
    co_return outcome.orderId;
}

QCoro::Task<bool> SaleRecordService::checkSale(SaleRequest raw)
{
    auto checking = checkSaleOutcome(std::move(raw));
    const SaleCommitOutcome outcome = co_await checking;
    co_return outcome.stored();
}

namespace {

// One commit on the worker: every failure logged, a changed table order told apart.
SaleCommitOutcome runCommit(data::Sql& sql, const SaleRequest& request, const QDateTime& now, qint64 branchId, bool checkOnly)
{
    SaleCommitOutcome outcome;
    try {
        // A real commit needs no wrapper here, as commitSaleRows opens its own transaction.
        if (!checkOnly) {
            outcome.orderId = commitSaleRows(sql, request, now, branchId);
            return outcome;
        }
        try {
            // The check wraps that transaction in an outer one, so Sql::transaction has to accept
            // nested calls. The throw after the last step undoes the inner work along with the
            // outer.
            sql.transaction([&] {
                commitSaleRows(sql, request, now, branchId);
                throw CheckOnlyRollback {};
            });
        } catch (const CheckOnlyRollback&) {
            // A marker for "would be stored", not an order id; no such order exists after the
            // rollback.
            outcome.orderId = 1;
        }
    } catch (const TableOrdersChangedError& changed) {
        platform::logFailure(kCommitFailure, changed);
        // This type derives from std::runtime_error, so its handler must stay ahead of the
        // std::exception one or the flag would never be set.
        outcome.tableOrdersChanged = true;
    } catch (const data::SqlError& error) {
        // No refusal text is set for a database error, which tells callers that sending the sale
        // again may work.
        platform::logFailure(kCommitFailure, error);
    } catch (const std::exception& error) {
        platform::logFailure(kCommitFailure, error);
        // The text comes from fail() in the store, which encodes it as UTF-8.
        outcome.refusal = QString::fromUtf8(error.what());
    }
    return outcome;
}

} // namespace

QCoro::Task<SaleCommitOutcome> SaleRecordService::commitSaleOutcome(SaleRequest raw)
{
    const SaleRequest request = inKurus(std::move(raw));
    auto resolvingBranch = activeBranchId();
    const qint64 branchId = co_await resolvingBranch;
    const QDateTime now = m_clock.now();
    // The lambda holds its own copies of request, time and branch, so the job does not reach into
    // this coroutine's frame.
    auto committing = m_database.runOr(kCommitFailure, SaleCommitOutcome(),
        [request, now, branchId](data::Sql& sql) { return runCommit(sql, request, now, branchId, false); });
    SaleCommitOutcome outcome = co_await committing;
    // An id of 0 means the sale was already there, so no screen has anything new to load.
    if (outcome.orderId > 0)
        m_notifier.notifyDataChanged();
    // Zero has a meaning only for a sale that carries a feed event; without one it is turned into
    // the failure value.
    if (outcome.orderId == 0 && request.feedEventId.isEmpty())
        outcome.orderId = -1;
    if (outcome.orderId < 0)
        outcome.orderId = -1;
    co_return outcome;
}

// Follows the same path as commitSaleOutcome up to the job, but sends no notice because its rows
// are rolled back.
QCoro::Task<SaleCommitOutcome> SaleRecordService::checkSaleOutcome(SaleRequest raw)
{
    const SaleRequest request = inKurus(std::move(raw));
    auto resolvingBranch = activeBranchId();
    const qint64 branchId = co_await resolvingBranch;
    const QDateTime now = m_clock.now();
    auto checking = m_database.runOr(kCommitFailure, SaleCommitOutcome(),
        [request, now, branchId](data::Sql& sql) { return runCommit(sql, request, now, branchId, true); });
    co_return co_await checking;
}

QCoro::Task<std::optional<QList<SaleStockReview>>> SaleRecordService::openStockReviews()
{
    // An empty list means nothing is waiting, while an empty optional means the read failed. The
    // LEFT JOIN keeps a review whose order row is gone.
    auto reading = m_database.readOr(QStringLiteral("Stok incelemeleri okunamadı: "), std::optional<QList<SaleStockReview>>(),
        [](data::Sql& sql) -> std::optional<QList<SaleStockReview>> {
            QList<SaleStockReview> reviews;
            for (const QVariantMap& row : sql.query(QStringLiteral(
                     "SELECT r.order_id, r.notes, r.created_at, o.total_amount FROM sale_stock_reviews r "
                     "LEFT JOIN orders o ON o.id = r.order_id WHERE r.reviewed_at IS NULL ORDER BY r.order_id")))
                reviews.append({ row.value(QStringLiteral("order_id")).toLongLong(), row.value(QStringLiteral("notes")).toString(),
                    row.value(QStringLiteral("created_at")).toString(), core::parseDoubleLoose(row.value(QStringLiteral("total_amount"))) });
            return reviews;
        });
    co_return co_await reading;
}

QCoro::Task<bool> SaleRecordService::markStockReviewed(qint64 orderId, std::optional<qint64> userId)
{
    const QString stamp = core::isoLocalText(m_clock.now());
    auto marking = m_database.runOr(QStringLiteral("Stok incelemesi kaydedilemedi: "), false, [orderId, userId, stamp](data::Sql& sql) {
        // The IS NULL condition lets the first mark stand: a second call changes no row and gives
        // false, leaving the earlier time and user in place.
        return sql.execute(QStringLiteral("UPDATE sale_stock_reviews SET reviewed_at = ?, reviewed_by_user_id = ? "
                                          "WHERE order_id = ? AND reviewed_at IS NULL"),
                   { stamp, userId ? QVariant(*userId) : QVariant(), orderId })
            > 0;
    });
    co_return co_await marking;
}

QCoro::Task<qint64> SaleRecordService::commitSaleMap(QVariantMap sale)
{
    auto committing = commitSale(saleRequestFromMap(sale));
    const qint64 orderId = co_await committing;
    co_return orderId;
}

QCoro::Task<std::optional<RefundRecord>> SaleRecordService::refundOrderItem(
    qint64 orderId, qint64 itemId, double quantity, std::optional<qint64> refunderUserId)
{
    // Halves round away from zero, so 1.5 refunds 2 units and 0.4 gives 0. Zero, negative and
    // non-finite quantities end up refused by refundOrderItemRows.
    const qint64 units = std::isfinite(quantity) ? qint64(std::llround(quantity)) : 0;
    const QDateTime now = m_clock.now();
    auto refunding = m_database.runOr(QStringLiteral("Ürün iadesi işlenirken hata oluştu: "),
        std::optional<RefundRecord>(), [orderId, itemId, units, now, refunderUserId](data::Sql& sql) {
            return refundOrderItemRows(sql, orderId, itemId, units, now, refunderUserId);
        });
    const std::optional<RefundRecord> record = co_await refunding;
    if (record)
        m_notifier.notifyDataChanged();
    co_return record;
}

QCoro::Task<std::optional<qint64>> SaleRecordService::holdTender(TenderInProgress tender)
{
    const QDateTime now = m_clock.now();
    auto holding = m_database.runOr(QStringLiteral("Ödeme kaydedilemedi: "), qint64(-1),
        [tender, now](data::Sql& sql) { return insertTenderInProgressRow(sql, tender, now); });
    const qint64 id = co_await holding;
    co_return id > 0 ? std::optional<qint64>(id) : std::nullopt;
}

QCoro::Task<bool> SaleRecordService::releaseTender(qint64 heldId)
{
    // The fallback is -1 so that a failure differs from a delete that found no row; a count of 0
    // still reports the tender as released.
    auto releasing = m_database.runOr(QStringLiteral("Ödeme kaydı geri alınamadı: "), -1,
        [heldId](data::Sql& sql) { return deleteTenderInProgressRow(sql, heldId); });
    const int deleted = co_await releasing;
    co_return deleted >= 0;
}

QCoro::Task<bool> SaleRecordService::bookReviewEntries(QString saleReference, QList<ReviewEntry> entries)
{
    auto resolvingBranch = activeBranchId();
    const qint64 branchId = co_await resolvingBranch;
    const QDateTime now = m_clock.now();
    auto booking = m_database.runOr(QStringLiteral("İnceleme kaydı muhasebeye yazılamadı: "), false,
        [saleReference, entries, now, branchId](data::Sql& sql) {
            bookReviewEntriesRows(sql, saleReference, entries, now,
                branchId >= 1 ? std::optional<qint64>(branchId) : std::nullopt);
            // Reached only when the booking did not throw; otherwise runOr gives the false passed
            // above.
            return true;
        });
    const bool written = co_await booking;
    if (written)
        m_notifier.notifyDataChanged();
    co_return written;
}

QCoro::Task<LeftoverTenders> SaleRecordService::bookLeftoverTenders()
{
    auto resolvingBranch = activeBranchId();
    const qint64 branchId = co_await resolvingBranch;
    const QDateTime now = m_clock.now();
    auto booking = m_database.runOr(QStringLiteral("Yarım kalan ödemeler muhasebeye yazılamadı: "), LeftoverTenders(),
        [now, branchId](data::Sql& sql) {
            return bookLeftoverTenderRows(sql, now, branchId >= 1 ? std::optional<qint64>(branchId) : std::nullopt);
        });
    const LeftoverTenders found = co_await booking;
    // A start with nothing left over sends no notice.
    if (found.any())
        m_notifier.notifyDataChanged();
    co_return found;
}

QCoro::Task<OrderHistoryPage> SaleRecordService::listOrderHistory(std::optional<HistoryCursor> after, int limit)
{
    // A limit of zero or less falls back to the default page size.
    const int pageSize = limit > 0 ? limit : kOrderHistoryPageSize;
    auto reading = m_database.readOr(QStringLiteral("Satış geçmişi getirilirken hata oluştu: "), QList<OrderHistoryRow>(),
        [after, pageSize](data::Sql& sql) { return orderHistoryRows(sql, after, pageSize); });
    OrderHistoryPage page;
    page.rows = co_await reading;
    // A full page is taken as a sign of more. With 200 orders and pages of 100, the second page
    // still carries a cursor and the third comes back empty without one. A failed read also gives
    // an empty page with no cursor.
    if (page.rows.size() == pageSize) {
        const OrderHistoryRow& last = page.rows.constLast();
        page.next = HistoryCursor { last.createdAt, last.id };
    }
    co_return page;
}

QCoro::Task<QList<QVariantMap>> SaleRecordService::listOrderItemsForRefund(qint64 orderId)
{
    auto reading = m_database.readOr(QStringLiteral("Satış kalemleri getirilirken hata oluştu: "),
        QList<QVariantMap>(), [orderId](data::Sql& sql) { return orderLineRows(sql, orderId); });
    QList<QVariantMap> rows = co_await reading;
    co_return rows;
}

QString formatHistoryTime(const QString& text)
{
    return core::formatShortDateTime(text);
}

} // namespace tarvo::sales
