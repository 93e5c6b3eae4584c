#pragma once

#include "restaurant/table_order_records.h"
#include "restaurant/table_payment_service.h"
#include "sales/multi_tender.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace tarvo::restaurant {

class TableOrderService;

// The product the picker closed with.
struct PickedProduct {
    qint64 productId = 0;
    QString name;
    double unitPrice = 0; // the price plus the chosen options' price changes
    std::optional<QString> modifiersJson; // none when no option was chosen
};

enum class CheckoutTone { success, warning, failure }; // green, orange, red

// The dialogs and the page the checkout drives; the screen implements it, tests record it. Every
// call takes its arguments by value and completes when its dialog closes.
class TableCheckoutUi {
public:
    virtual ~TableCheckoutUi() = default;
    virtual void showMessage(QString text, CheckoutTone tone) = 0;
    // The open-register dialog: the shift id, or none when cancelled.
    virtual QCoro::Task<std::optional<qint64>> openRegister(qint64 userId) = 0;
    virtual QCoro::Task<std::optional<qint64>> pickOnAccountCustomer() = 0;
    virtual QCoro::Task<std::optional<sales::MultiTenderResult>> collectTenders(double total, sales::ChargeCard chargeCard,
        std::function<QCoro::Task<>(QList<sales::TenderPart>)> onCancelledWithParts, sales::TenderHolding holding)
        = 0;
    // "Kalemi iptal et": true on "İptal Et".
    virtual QCoro::Task<bool> confirmCancelLine(QString productName) = 0;
    virtual QCoro::Task<std::optional<PickedProduct>> pickProduct() = 0;
    virtual QCoro::Task<> showUnrecordedCardCharge(QString text) = 0;
    // The page closes; true after a payment or when the table was emptied.
    virtual void closePage(bool result) = 0;
};

// The table checkout's state and actions: the open lines of one table's orders, the customer, the
// cash field, the shift, and the four payments. One payment at a time; the money is taken by the
// payment service, which outlives this controller.
class TableCheckoutController : public QObject {
    Q_OBJECT
public:
    struct Services {
        TableOrderService* tableOrders = nullptr;
        TablePaymentService* payments = nullptr;
        std::function<QCoro::Task<std::optional<qint64>>(qint64 userId)> findOpenShift; // the user's open shift id
        std::function<QCoro::Task<QList<QVariantMap>>()> listCustomers;
    };

    TableCheckoutController(Services services, TableCheckoutUi& ui, QVariantMap user, TableOverview overview,
        QObject* parent = nullptr);

    const TableOverview& overview() const { return m_overview; }
    QList<qint64> orderIds() const { return m_overview.orderIds(); }
    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    const QList<TableOrderLine>& lines() const { return m_lines; }
    const QList<QVariantMap>& customers() const { return m_customers; }
    std::optional<qint64> customerId() const { return m_customerId; }
    std::optional<qint64> shiftId() const { return m_shiftId; }
    const QString& receivedText() const { return m_receivedText; }

    double total() const;
    qint64 itemCount() const;
    // received − total when received covers it, else 0.
    double change() const;
    bool receivedCoversTotal() const;
    bool paymentsEnabled() const { return !m_busy && m_shiftId && !m_lines.isEmpty(); }

    void setCustomerId(std::optional<qint64> id);
    void setReceivedText(const QString& text);

    QCoro::Task<> load();
    // The table's open orders and their lines read again after they changed elsewhere (a waiter's
    // order, a guest's order approved, a line changed on another device); the customer, the cash
    // typed and the shift stay. While the first load or a payment runs nothing is replaced: the read
    // follows when it has ended.
    QCoro::Task<> refreshFromTable();
    QCoro::Task<> openRegister(); // "Kasayı Aç"
    QCoro::Task<> cancelLine(qint64 itemId);
    QCoro::Task<> increaseLine(qint64 itemId);
    QCoro::Task<> addProduct();
    QCoro::Task<> payCash();
    QCoro::Task<> payCard();
    QCoro::Task<> paySplit();
    QCoro::Task<> payOnAccount();

signals:
    void changed();

private:
    std::optional<qint64> userId() const;
    void setBusy(bool busy);
    void show(const QString& text, CheckoutTone tone);
    void closePage(bool result);
    QCoro::Task<bool> ensureShift(bool silent);
    // The right and the shift before any money is taken; false with the reason shown.
    QCoro::Task<bool> readyToPay();
    QCoro::Task<> reloadLines();
    QCoro::Task<> payTable(QString paymentType);
    QCoro::Task<> finishPayment(TableSaleOutcome outcome, QString typeAsked, double received);
    TableSale tableSale(const QString& paymentType) const;

    Services m_services;
    TableCheckoutUi& m_ui;
    QVariantMap m_user;
    TableOverview m_overview;
    QList<TableOrderLine> m_lines;
    QList<QVariantMap> m_customers;
    std::optional<qint64> m_customerId;
    std::optional<qint64> m_shiftId;
    QString m_receivedText;
    bool m_loading = true;
    bool m_busy = false;
    bool m_refreshDue = false; // a change came while loading or paying
    bool m_closing = false;
    quint64 m_readGeneration = 0; // only the newest read of the lines is applied
};

} // namespace tarvo::restaurant
