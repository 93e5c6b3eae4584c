/*
 * Joins two roles in one class: the page that shows a table's checkout, and the TableCheckoutUi
 * with the questions and messages a checkout needs. The questions are coroutines, so a caller
 * waits for the answer with co_await while the event loop keeps running. closePage ends the page
 * and hands its result to the code that opened it.
 */
#pragma once

#include "restaurant/table_checkout_controller.h"
#include "restaurant/ui/restaurant_page.h"
#include "restaurant/ui/restaurant_screen_services.h"

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tarvo::restaurant::ui {

// The table checkout: the open lines of one table, adding and cancelling, the customer, the cash
// field and the four payments. Closes with true after a payment or when the table was emptied.
class TableCheckoutScreen : public RestaurantPage, public TableCheckoutUi {
    Q_OBJECT
public:
    TableCheckoutScreen(RestaurantScreenServices services, QVariantMap user, TableOverview overview, QWidget* parent = nullptr);
    ~TableCheckoutScreen() override;

    // The reference points into m_controller and is valid only while this screen lives, so code
    // that holds it across a co_await must first check that the screen still exists.
    TableCheckoutController& controller() { return *m_controller; }

    // TableCheckoutUi
    void showMessage(QString text, CheckoutTone tone) override;
    QCoro::Task<std::optional<qint64>> openRegister(qint64 userId) override;
    QCoro::Task<std::optional<qint64>> pickOnAccountCustomer() override;
    QCoro::Task<std::optional<sales::MultiTenderResult>> collectTenders(double total, sales::ChargeCard chargeCard,
        std::function<QCoro::Task<>(QList<sales::TenderPart>)> onCancelledWithParts, sales::TenderHolding holding) override;
    QCoro::Task<bool> confirmCancelLine(QString productName) override;
    QCoro::Task<std::optional<PickedProduct>> pickProduct() override;
    QCoro::Task<> showUnrecordedCardCharge(QString text) override;
    // TablesScreen::openCheckout receives this value: true makes it load the tables again, false
    // leaves its tiles alone.
    void closePage(bool result) override { finish(result); }

private:
    void redraw();
    void rebuildLines();
    void rebuildCustomers();

    RestaurantScreenServices m_services;
    // Members are destroyed in reverse order, so the controller goes before m_dialogs and
    // m_services. Keep it declared after them.
    std::unique_ptr<sales::CheckoutUi> m_dialogs;
    std::unique_ptr<TableCheckoutController> m_controller;
    int m_builtCustomers = -1;

    QToolButton* m_addAction = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_loadingPage = nullptr;
    QWidget* m_content = nullptr;
    QLabel* m_headerCount = nullptr;
    QPushButton* m_addButton = nullptr;
    QVBoxLayout* m_lines = nullptr;
    QLabel* m_total = nullptr;
    QComboBox* m_customer = nullptr;
    QLineEdit* m_received = nullptr;
    QLabel* m_change = nullptr;
    QPushButton* m_openRegister = nullptr;
    QList<QPushButton*> m_payButtons;
};

} // namespace tarvo::restaurant::ui
