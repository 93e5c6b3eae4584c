#pragma once

#include "cloud/active_branch.h"
#include "sales/sale_record_store.h"
#include "sales/sale_request.h"
#include "sales/tenders_in_progress.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tarvo::data {
class DatabaseService;
class DataChangeNotifier;
} // namespace tarvo::data

namespace tarvo::platform {
class Clock;
}

namespace tarvo::sales {

inline constexpr int kOrderHistoryPageSize = 100;

struct OrderHistoryPage {
    QList<OrderHistoryRow> rows; // newest first
    std::optional<HistoryCursor> next; // where the following page starts; none after the last page
};

// What a commit or a check-only run came to.
struct SaleCommitOutcome {
    qint64 orderId = -1; // above 0: stored (a check gives 1 when it would be); 0: its feed event was stored before
    bool tableOrdersChanged = false; // refused: a table order it settles is no longer open
    // Refused as sent (not a database failure): sending it again gives the same answer.
    std::optional<QString> refusal;
    bool stored() const { return orderId > 0; }
};

// A sale paid on another device that took more stock than this register had.
struct SaleStockReview {
    qint64 orderId = 0;
    QString notes; // one shortage per line
    QString createdAt;
    double totalAmount = 0;
};

// Records sales and refunds and reads the order history. Every operation catches its own failure,
// logs one line and gives its neutral value (-1, false, nothing, an empty list). Use it from the UI
// thread; the references must outlive the service and every task it returned.
class SaleRecordService {
public:
    SaleRecordService(data::DatabaseService& database, const platform::Clock& clock,
        data::DataChangeNotifier& notifier, cloud::ActiveBranchResolver resolveActiveBranchId);

    // The order, its items, stock, accounting rows, debt and shift totals in one transaction; the new
    // order id, or -1 with nothing stored; 0 when the request's feed event was already stored.
    QCoro::Task<qint64> commitSale(SaleRequest request);
    // The same work, always rolled back: whether commitSale would store this sale now (the checkout
    // asks before charging a card).
    QCoro::Task<bool> checkSale(SaleRequest request);
    // The same two, telling a refusal for changed table orders apart from other failures.
    QCoro::Task<SaleCommitOutcome> commitSaleOutcome(SaleRequest request);
    QCoro::Task<SaleCommitOutcome> checkSaleOutcome(SaleRequest request);
    // A peer's sale map (see saleRequestFromMap).
    QCoro::Task<qint64> commitSaleMap(QVariantMap sale);

    // Refunds units of one order line; the quantity is rounded to whole units. Nothing when refused
    // or failed (nothing written). Cash refunds go to the refunder's open shift, else the newest one.
    QCoro::Task<std::optional<RefundRecord>> refundOrderItem(
        qint64 orderId, qint64 itemId, double quantity, std::optional<qint64> refunderUserId);

    // Money taken before its sale: the row id once written, none on failure (the tender is then not
    // taken). releaseTender takes a tender back out (a cash part removed); true when it is gone.
    QCoro::Task<std::optional<qint64>> holdTender(TenderInProgress tender);
    QCoro::Task<bool> releaseTender(qint64 heldId);
    // Review rows for money that ended without its sale, written together with the removal of the
    // payment's tenders in progress; true when written (on false the tenders stay for the next start).
    QCoro::Task<bool> bookReviewEntries(QString saleReference, QList<ReviewEntry> entries);
    // The start-up step: books what an earlier process left in progress (see bookLeftoverTenderRows).
    QCoro::Task<LeftoverTenders> bookLeftoverTenders();

    // The short-stock sales no one has looked at yet, oldest first; none when the read failed.
    QCoro::Task<std::optional<QList<SaleStockReview>>> openStockReviews();
    // Marks one as looked at; false when it was already or the write failed.
    QCoro::Task<bool> markStockReviewed(qint64 orderId, std::optional<qint64> userId);

    QCoro::Task<OrderHistoryPage> listOrderHistory(
        std::optional<HistoryCursor> after = std::nullopt, int limit = kOrderHistoryPageSize);
    // The refundable lines of an order (lines of deleted products are left out), by product name.
    QCoro::Task<QList<QVariantMap>> listOrderItemsForRefund(qint64 orderId);

private:
    QCoro::Task<qint64> activeBranchId();

    data::DatabaseService& m_database;
    const platform::Clock& m_clock;
    data::DataChangeNotifier& m_notifier;
    cloud::ActiveBranchResolver m_resolveActiveBranchId;
};

// "05.03.2025 14:07" for an ISO date-time; "—" for an empty text; any other text as it is.
QString formatHistoryTime(const QString& text);

} // namespace tarvo::sales
