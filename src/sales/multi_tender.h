#pragma once

#include "devices/receipt_data.h"
#include "sales/tenders_in_progress.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tarvo::platform {
class Clock;
}

namespace tarvo::devices::terminal {
class PaymentTerminalService;
}

namespace tarvo::sales {

inline const QString kCashTender = QStringLiteral("Nakit");
inline const QString kCardTender = QStringLiteral("Kredi Kartı");

// The review rows of a split payment that ended without its sale.
inline const QString kCancelledSplitCardTitle = QStringLiteral("İPTAL EDİLEN PARÇALI ÖDEME (Kredi Kartı) — İNCELEME GEREKİYOR");
inline const QString kCancelledSplitCashTitle = QStringLiteral("İPTAL EDİLEN PARÇALI ÖDEME (Nakit) — İNCELEME GEREKİYOR");

// One tender taken in the multi-tender dialog. A card part remembers how it was charged, so money
// that ends up without a sale can be traced on the terminal's slips.
struct TenderPart {
    QString method; // kCashTender or kCardTender
    double amount = 0;
    std::optional<QString> reference; // card: the reference sent to the terminal
    std::optional<QString> authCode; // card: the terminal's approval code
    bool viaTerminal = false; // card: charged on the payment terminal (not a standalone device)
    std::optional<qint64> heldId; // its row among the tenders in progress, once written there

    bool isCard() const { return method == kCardTender; }

    static TenderPart cash(double amount) { return { kCashTender, amount, std::nullopt, std::nullopt, false, std::nullopt }; }
    static TenderPart card(double amount, std::optional<QString> reference = std::nullopt,
        std::optional<QString> authCode = std::nullopt, bool viaTerminal = false)
    {
        return { kCardTender, amount, std::move(reference), std::move(authCode), viaTerminal, std::nullopt };
    }
};

// What the dialog hands back once the total is covered: the tenders in the order they were taken.
struct MultiTenderResult {
    QList<TenderPart> parts;

    // True when a card part was charged on the terminal: the receipt step and the result message
    // treat such a sale as terminal-backed.
    bool terminalUsed() const;
    QList<devices::PaymentPart> paymentParts() const;
};

// The amount typed for a tender in kuruş: blanks trimmed, "," read as ".", valid only above 0.009.
std::optional<double> parseTenderAmount(const QString& text);

// Sum of the parts with exactly this method; 0 when none.
double sumPaymentPartsByMethod(const QList<TenderPart>& parts, const QString& method);
double sumPaymentPartsByMethod(const QList<devices::PaymentPart>& parts, const QString& method);

inline const QString kInvalidTenderAmount = QStringLiteral("Geçerli bir tutar girin.");
inline const QString kTenderAboveRemaining = QStringLiteral("Girilen tutar kalan tutardan fazla olamaz.");
inline const QString kCardChargeFailed = QStringLiteral("İşlem Başarısız: POS cihazına ulaşılamadı veya işlem reddedildi.");

// The tenders taken against one amount due. The received and remaining figures are derived on
// every use, so removing a part raises the remaining amount again.
class TenderLedger {
public:
    explicit TenderLedger(double total);

    double total() const { return m_total; }
    const QList<TenderPart>& parts() const { return m_parts; }
    double receivedAmount() const;
    // Never below 0.
    double remainingAmount() const;
    bool isCovered() const { return remainingAmount() <= 0.009; }

    // The amount a typed text allows as the next tender, or the error text to show. Nothing above
    // the remaining amount is taken: the dialog gives no change.
    struct Check {
        std::optional<double> amount;
        QString error;
    };
    Check checkTender(const QString& typed) const;

    void add(TenderPart part) { m_parts.append(std::move(part)); }
    // Only a cash part can be taken back: a card part is charged and has to stay visible.
    bool removeCashPart(qsizetype index);

    // The remaining amount as the amount field shows it ("125.50").
    QString remainingText() const;
    // The question asked before the taken parts are abandoned.
    QString cancelConfirmationText() const;

private:
    double m_total;
    QList<TenderPart> m_parts;
};

// The outcome of one card charge asked for by the dialog.
struct CardChargeOutcome {
    bool approved = false;
    std::optional<QString> reference;
    std::optional<QString> authCode;
    bool viaTerminal = false;
    // Declined: the terminal's reason, shown in brackets after the failure text.
    QString declineReason;
    std::optional<QString> rrn;
    std::optional<qint64> heldId; // approved: its row among the tenders in progress
};

// Charges one card amount. It may also throw; the dialog reads that as not approved.
using ChargeCard = std::function<QCoro::Task<CardChargeOutcome>(double amount)>;

// The charge through the payment terminal: reference = prefix + milliseconds since the epoch. While
// the terminal is off the card is taken on a standalone device and approved at once without a charge.
// The references must outlive the function and every task it returned.
ChargeCard terminalCardCharge(devices::terminal::PaymentTerminalService& terminal,
    std::function<bool()> terminalEnabled, const platform::Clock& clock, QString referencePrefix);

// What booking the parts of an abandoned split payment needs.
struct CancelledSplitPaymentServices {
    std::function<bool()> terminalEnabled;
    std::function<QCoro::Task<>()> cancelTerminalSale;
    // Writes the review rows, and takes the payment's tenders out of the tenders in progress, in one
    // transaction: true when written. On false nothing changed and the tenders stay for the next start.
    std::function<QCoro::Task<bool>(QList<ReviewEntry> entries)> bookEntries;
    std::function<bool()> isShown;
    std::function<void(const QString& text, const QColor& color)> showMessage;
};

// Writes tenders taken by a payment dialog to the tenders in progress before they count as taken,
// and takes a removed one out again. Optional: without it nothing is written.
struct TenderHolding {
    // The row id, none when it could not be written (the tender is then not taken).
    std::function<QCoro::Task<std::optional<qint64>>(TenderPart part)> hold;
    // True when the row is gone.
    std::function<QCoro::Task<bool>(qint64 heldId)> release;
    // The payment attempt the tenders belong to; the sale stored for them names it.
    QString saleReference;
    // A card approved by the terminal that could not be written: booked for review at once.
    std::function<QCoro::Task<>(TenderPart part)> bookUnheldCard;
};

inline const QString kTenderNotHeldText = QStringLiteral("Ödeme kaydedilemedi! Tutarı kontrol edin.");

// Books the money already taken by a split payment that ends without a sale as two income rows to
// be reviewed (card to "BANKA", cash to "KASA"); no order, stock or shift total is written. A sale
// still pending on the terminal is cancelled first; approved charges cannot be reversed from here.
// Gives true when every row needed was written.
QCoro::Task<bool> recordCancelledSplitPayment(QList<TenderPart> parts, CancelledSplitPaymentServices services);

// The message after the booking: orange when every row was written, red when one failed.
struct CancelledSplitMessage {
    QString text;
    QColor color;
};
CancelledSplitMessage cancelledSplitPaymentMessage(double cardSum, bool rowsWritten);

} // namespace tarvo::sales
