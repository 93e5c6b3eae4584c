#pragma once

#include "sales/multi_tender.h"

#include <QCoroTask>
#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace tarvo::core {
class DialogSizeBox;
class KitButton;
class PosPreferences;
class TouchKeyboard;
} // namespace tarvo::core

namespace tarvo::sales::ui {

// What the dialog is given by its caller.
struct MultiTenderServices {
    ChargeCard chargeCard; // required
    // Books the parts taken when the payment ends without a sale: after "Vazgeç" is confirmed, and
    // when the dialog goes away with parts taken (its screen closed). Optional.
    std::function<QCoro::Task<>(QList<TenderPart>)> onCancelledWithParts;
    // The on-screen keypad follows this preference; none: no keypad.
    core::PosPreferences* preferences = nullptr;
    // Writes each tender to the tenders in progress before it counts as taken. Optional: without it
    // a tender is taken at once. A card tender is written by chargeCard itself (its heldId).
    TenderHolding holding;
};

struct TenderSession;

// Collects one amount due in cash and card tenders in any order and closes by itself, with the
// tenders, as soon as they cover it. It records nothing itself.
class MultiTenderDialog : public QDialog {
    Q_OBJECT
public:
    MultiTenderDialog(MultiTenderServices services, double total, QWidget* parent = nullptr);
    ~MultiTenderDialog() override;

    // The tenders once covered; nothing while open or after a cancel.
    std::optional<MultiTenderResult> result() const { return m_result; }
    const TenderLedger& ledger() const;
    bool isWaitingForTerminal() const { return m_waiting; }
    bool isCancelling() const { return m_cancelling; }
    QString errorText() const;

    QLineEdit* amountEdit() const { return m_amount; }
    core::KitButton* cashButton() const { return m_cashButton; }
    core::KitButton* cardButton() const { return m_cardButton; }
    core::KitButton* cancelButton() const { return m_cancelButton; }
    QWidget* terminalOverlay() const { return m_overlay; }

    // "Nakit Tahsil Et", "Fiziksel POS'tan Çek", "Kaldır" of a cash part, "Vazgeç".
    QCoro::Task<> takeCashTender();
    QCoro::Task<> takeCardTender();
    QCoro::Task<> removePaymentPart(qsizetype index);
    QCoro::Task<> cancelPaymentDialog();

    // Escape and the window's close button act as "Vazgeç"; ignored while a charge or the
    // cancelling runs.
    void reject() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildTotalsBand();
    QWidget* buildEntryPanel();
    QWidget* buildPaymentsPanel();
    void buildOverlay();
    void addPaymentPart(TenderPart part);
    void finishWhenCovered();
    void finish(std::optional<MultiTenderResult> result);
    void setError(const QString& text);
    void setWaiting(bool waiting);
    void setCancelling(bool cancelling);
    void refresh();
    void rebuildPartRows();
    void updateControls();
    void fitKeypad();

    std::shared_ptr<TenderSession> m_session;
    std::optional<MultiTenderResult> m_result;
    bool m_waiting = false;
    bool m_cancelling = false;
    bool m_confirming = false;
    bool m_finished = false;
    QString m_error;

    QLabel* m_totalValue = nullptr;
    QLabel* m_receivedValue = nullptr;
    QLabel* m_remainingValue = nullptr;
    QWidget* m_errorRow = nullptr;
    QLabel* m_errorLabel = nullptr;
    QBoxLayout* m_workArea = nullptr;
    QLineEdit* m_amount = nullptr;
    QWidget* m_content = nullptr;
    core::DialogSizeBox* m_box = nullptr;
    core::TouchKeyboard* m_keypad = nullptr;
    core::KitButton* m_cashButton = nullptr;
    core::KitButton* m_cardButton = nullptr;
    QWidget* m_cardSpinner = nullptr;
    core::KitButton* m_cancelButton = nullptr;
    QWidget* m_cancelSpinner = nullptr;
    QLabel* m_emptyPayments = nullptr;
    QVBoxLayout* m_partRows = nullptr;
    QWidget* m_overlay = nullptr;
};

// Shows the dialog over the parent without blocking: the tenders once the total is covered, nothing
// when the cashier cancelled or the parent went away.
QCoro::Task<std::optional<MultiTenderResult>> showMultiTenderDialog(
    QWidget* parent, MultiTenderServices services, double total);

// The question before taken tenders are abandoned: true only for "Evet, İptal Et".
QCoro::Task<bool> confirmTenderCancel(QWidget* parent, QString text);

} // namespace tarvo::sales::ui
