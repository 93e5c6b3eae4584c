#pragma once

#include "sales/checkout_ui.h"
#include "sales/on_account_customers.h"
#include "sales/sale_completion.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>

#include <optional>

class QLabel;

namespace tarvo::core {
class KitButton;
class PosPreferences;
} // namespace tarvo::core

namespace tarvo::sales {
class CheckoutController;
}

namespace tarvo::sales::ui {

struct SalesScreenActions;

// "Satış Tamamlandı": the result message, the reprint and the e-invoice offer.
class SaleCompletedDialog : public QDialog {
    Q_OBJECT
public:
    // Without an issuer nothing is offered.
    SaleCompletedDialog(SaleCompletedView view, EInvoiceIssuer* issuer, QWidget* parent = nullptr);

    QString messageText() const;
    QString hintText() const; // empty when hidden
    QString errorText() const;
    QString noticeText() const; // empty when hidden
    QString resultText() const; // the issued invoice's box; empty when hidden
    core::KitButton* reprintButton() const { return m_reprint; } // null without a reprint action
    core::KitButton* invoiceButton() const { return m_invoice; } // null without an offer
    core::KitButton* okButton() const { return m_ok; }
    bool isIssuing() const { return m_issuing; }
    bool isPrinting() const { return m_printing; }

    QCoro::Task<> reprint();
    QCoro::Task<> issueInvoice();

    // Escape and the close button act as "Tamam", except while printing or issuing.
    void reject() override;

private:
    void refresh();

    SaleCompletedView m_view;
    EInvoiceIssuer* m_issuer;
    std::optional<EInvoiceOutcome> m_outcome;
    bool m_issuing = false;
    bool m_printing = false;
    QString m_error;

    QLabel* m_message = nullptr;
    QLabel* m_hint = nullptr;
    QLabel* m_notice = nullptr;
    QLabel* m_progress = nullptr;
    QLabel* m_result = nullptr;
    QLabel* m_errorLabel = nullptr;
    core::KitButton* m_reprint = nullptr;
    core::KitButton* m_invoice = nullptr;
    core::KitButton* m_ok = nullptr;
};

QCoro::Task<> showSaleCompletedDialog(QWidget* parent, SaleCompletedView view, EInvoiceIssuer* issuer);

// The checkout's dialogs over the sales screen.
class CheckoutDialogs final : public CheckoutUi {
public:
    // The picker services, preferences and issuer must outlive this object; preferences and issuer may
    // be null.
    CheckoutDialogs(QWidget* screen, OnAccountPickerServices pickerServices, core::PosPreferences* preferences,
        EInvoiceIssuer* issuer);

    QCoro::Task<> showSaleCompleted(SaleCompletedView view) override;
    QCoro::Task<> showUnrecordedCardCharge(QString text) override;
    QCoro::Task<std::optional<qint64>> pickOnAccountCustomer() override;
    QCoro::Task<std::optional<MultiTenderResult>> collectTenders(double total, ChargeCard chargeCard,
        std::function<QCoro::Task<>(QList<TenderPart>)> onCancelledWithParts, TenderHolding holding) override;
    QCoro::Task<bool> showSplitBill(SplitBillServices services) override;

private:
    QPointer<QWidget> m_screen;
    OnAccountPickerServices m_pickerServices;
    core::PosPreferences* m_preferences;
    EInvoiceIssuer* m_issuer;
};

// Points the screen's F1, F2, F3, F4 and F6 at the controller; a controller gone meanwhile does nothing.
void bindCheckoutActions(SalesScreenActions& actions, CheckoutController& controller);

inline const QString kUnrecordedCardTitle = QStringLiteral("Kart Ödemesi Kaydedilemedi");

} // namespace tarvo::sales::ui
