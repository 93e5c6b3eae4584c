#pragma once

#include "sales/card_sale.h"
#include "sales/multi_tender.h"
#include "sales/payment_desk.h"
#include "sales/sale_record_service.h"
#include "restaurant/table_order_records.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo::auth {
struct AuditEntry;
class StaffSession;
} // namespace tarvo::auth
namespace tarvo::platform {
class Clock;
}
namespace tarvo::sales {
class SaleRecordService;
}

namespace tarvo::restaurant {

class TableOrderService;
class WaiterTables;

inline const QString kTableCardPrefix = QStringLiteral("TABLE-");
inline const QString kNoTableShiftText = QStringLiteral("Ödeme için önce kasayı açmalısınız.");
inline const QString kOnAccountNeedsCustomer = QStringLiteral("Veresiye için müşteri seçin.");
inline const QString kReceivedBelowTotal = QStringLiteral("Alınan tutar toplamdan az.");
inline const QString kTableSaleNotStored = QStringLiteral("Satış kaydedilemedi.");
inline const QString kTableOrdersChanged = QStringLiteral("Masa siparişleri değişti; masayı yeniden açın.");
inline const QString kNoTablePaymentRight = QStringLiteral("Masa ödemesi alma yetkiniz yok.");

// What the cashier asked for at the table.
struct TablePaymentInput {
    QString paymentType; // "Nakit", "Kredi Kartı", "Parçalı" or "Veresiye"
    double total = 0;
    QString receivedText; // the "Ödenen (nakit)" field
    bool hasCustomer = false;
    std::optional<double> cardAmount;
    std::optional<double> cashAmount;
};

// How the table's sale is stored, or why it is refused.
struct TablePaymentDecision {
    QString paymentType; // "Nakit" with a customer and too little cash becomes "Veresiye"
    std::optional<double> cashAmount;
    std::optional<double> cardAmount;
    double received = 0; // the field read as a decimal number, 0 when unreadable
    QString refusal; // empty: accepted
    bool accepted() const { return refusal.isEmpty(); }
};
TablePaymentDecision decideTablePayment(const TablePaymentInput& input);

// The notice of a card charged without its sale, with the terminal reference it was charged under.
QString tableUnrecordedCardNotice(const sales::CardApproval& approval);

// "<table> — <total> tahsil edildi (Fiş #<id>)." and, for cash above the total, " Para üstü: <change>".
QString tablePaidMessage(const QString& tableName, double total, qint64 orderId, std::optional<double> change);

// Administrators take every table payment; anyone else unless their row holds the negative right
// restoran.masa_odeme_yapamaz. Nobody without an active session.
QCoro::Task<bool> sessionMayTakeTablePayment(auth::StaffSession& session);

// One table's sale as it is handed over: everything by value, so it finishes whatever the screen does.
struct TableSale {
    QString tableId;
    QString tableName;
    QList<QVariantMap> orders; // the overview's orders (for the waiter)
    QList<qint64> orderIds;
    QList<TableOrderLine> lines;
    QString paymentType;
    double total = 0;
    std::optional<double> cashAmount;
    std::optional<double> cardAmount;
    std::optional<qint64> customerId;
    std::optional<qint64> shiftId;
    std::optional<qint64> userId;
    QString saleReference; // the payment attempt whose tenders in progress it settles
    // Money already taken that has to be booked for review when no sale is stored for it.
    std::optional<sales::CardApproval> charged;
    QList<sales::TenderPart> tenderParts;
};

struct TableSaleOutcome {
    enum class Result { stored, refused, notStored, tableChanged };
    Result result = Result::notStored;
    qint64 orderId = -1;
    QString message; // the refusal or failure text to show
    // A card charged without its sale: the notice for the cashier (already booked for review).
    std::optional<QString> unrecordedNotice;
    bool stored() const { return result == Result::stored; }
};

// Takes table payments into sales. Lives as long as the services (the app context owns it): a charge
// it started always ends with its sale or its review row, whatever happens to the checkout screen.
class TablePaymentService : public QObject {
    Q_OBJECT
public:
    struct Services {
        sales::SaleRecordService* sales = nullptr;
        sales::PaymentDesk* desk = nullptr;
        TableOrderService* tableOrders = nullptr;
        WaiterTables* waiterTables = nullptr;
        std::shared_ptr<platform::Clock> clock;
        std::function<bool()> terminalEnabled;
        std::function<QCoro::Task<>()> cancelTerminalSale;
        std::function<QFuture<qint64>(auth::AuditEntry)> writeLog;
        // The signed-in user may take table payments (administrators always may).
        std::function<QCoro::Task<bool>()> mayTakeTablePayment;
    };

    explicit TablePaymentService(Services services, QObject* parent = nullptr);

    bool terminalEnabled() const { return m_services.terminalEnabled && m_services.terminalEnabled(); }
    QCoro::Task<bool> mayTakeTablePayment();
    QString newSaleReference() const;

    // The table's waiter: its assignment, else the first order's assigned waiter, else its approver.
    QCoro::Task<std::optional<qint64>> waiterForSale(QString tableId, QList<QVariantMap> orders);
    // Whether the sale would be stored now (lines, shift, open orders and stock as they are).
    QCoro::Task<sales::SaleCommitOutcome> checkTableSale(TableSale sale);
    // Stores the sale and completes its table orders in one transaction; when nothing was stored, the
    // money already taken is booked for review. On success the log row and the completion events.
    QCoro::Task<TableSaleOutcome> recordTableSale(TableSale sale);
    // The card button: check, charge the total on the terminal ("TABLE-<table id>-<ms>"), record.
    QCoro::Task<TableSaleOutcome> payTableByCard(TableSale sale);
    // One card part of the split dialog, written to the tenders in progress once approved.
    sales::ChargeCard splitCardCharge(QString tableId, QString saleReference, std::optional<qint64> userId);
    // Tenders of a split dialog that ended without a sale.
    QCoro::Task<bool> bookSplitParts(QList<sales::TenderPart> parts, QString saleReference);
    sales::TenderHolding tenderHolding(QString saleReference, std::optional<qint64> userId);

private:
    sales::SaleRequest saleRequest(const TableSale& sale, std::optional<qint64> waiter) const;
    QCoro::Task<std::optional<QString>> bookUnstored(TableSale sale);

    Services m_services;
};

} // namespace tarvo::restaurant
