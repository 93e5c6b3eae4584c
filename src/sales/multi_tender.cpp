/*
 * Collects a payment split over several tenders, and books what was taken when such a payment is
 * cancelled. Typed text becomes a rounded amount, which the ledger checks against what is left.
 * Received and remaining amounts are computed from the parts on each call, so removing a part
 * needs no other update. On a cancel, the sums by method decide whether a terminal cancel is
 * tried, which entries are booked and what the message says.
 */
#include "sales/multi_tender.h"

#include "core/kit_colors.h"
#include "core/amount_input.h"
#include "core/money_text.h"
#include "devices/terminal/payment_terminal_service.h"
#include "platform/clock.h"
#include "platform/log.h"

#include <cmath>

namespace tarvo::sales {

namespace {

// Just under one kuruş, so 0.01 counts as money while 0 or a binary rounding residue does not.
constexpr double kZeroTolerance = 0.009;


// A template because both part types have a method and an amount but are separate types. The
// finished sum is rounded since doubles drift: 0.1 added three times is slightly more than 0.3.
template <typename Part>
double sumByMethod(const QList<Part>& parts, const QString& method)
{
    double sum = 0;
    for (const Part& part : parts)
        if (part.method == method)
            sum += part.amount;
    return core::roundToKurus(sum);
}

} // namespace

bool MultiTenderResult::terminalUsed() const
{
    // One card part charged through the terminal is enough; a card taken with the terminal off
    // does not count.
    for (const TenderPart& part : parts)
        if (part.isCard() && part.viaTerminal && part.amount > kZeroTolerance)
            return true;
    return false;
}

QList<devices::PaymentPart> MultiTenderResult::paymentParts() const
{
    QList<devices::PaymentPart> out;
    out.reserve(parts.size());
    // Just method and amount are passed on, so a caller that needs to know about the terminal has
    // to ask terminalUsed().
    for (const TenderPart& part : parts)
        out.append({ part.method, part.amount });
    return out;
}

std::optional<double> parseTenderAmount(const QString& text)
{
    const std::optional<double> typed = core::readDecimalText(text);
    if (!typed)
        return std::nullopt;
    // Rounded before the check, so 0.006 becomes 0.01 and is accepted, while 0.004 becomes 0 and
    // gives none.
    const double amount = core::roundToKurus(*typed);
    if (amount <= kZeroTolerance)
        return std::nullopt;
    return amount;
}

double sumPaymentPartsByMethod(const QList<TenderPart>& parts, const QString& method)
{
    return sumByMethod(parts, method);
}

double sumPaymentPartsByMethod(const QList<devices::PaymentPart>& parts, const QString& method)
{
    return sumByMethod(parts, method);
}

TenderLedger::TenderLedger(double total)
    : m_total(core::roundToKurus(total))
{
}

double TenderLedger::receivedAmount() const
{
    double sum = 0;
    for (const TenderPart& part : m_parts)
        sum += part.amount;
    return core::roundToKurus(sum);
}

double TenderLedger::remainingAmount() const
{
    // Never negative, even if the parts add up to more than the total.
    return std::max(0.0, core::roundToKurus(m_total - receivedAmount()));
}

TenderLedger::Check TenderLedger::checkTender(const QString& typed) const
{
    const std::optional<double> amount = parseTenderAmount(typed);
    if (!amount)
        return { std::nullopt, core::amountRefusalOr(typed, kInvalidTenderAmount) };
    // With 100.10 due and 60 received, 40.10 is accepted and 40.11 refused; the tolerance keeps
    // binary noise from refusing the exact rest.
    if (*amount - remainingAmount() > kZeroTolerance)
        return { std::nullopt, kTenderAboveRemaining };
    return { amount, QString() };
}

bool TenderLedger::removeCashPart(qsizetype index)
{
    // A card part stays, because dropping its row would not give back a charge already made. A bad
    // index also returns false and leaves the parts as they are.
    if (index < 0 || index >= m_parts.size() || m_parts[index].isCard())
        return false;
    m_parts.removeAt(index);
    return true;
}

QString TenderLedger::remainingText() const
{
    return QString::number(remainingAmount(), 'f', 2);
}

QString TenderLedger::cancelConfirmationText() const
{
    const double card = sumPaymentPartsByMethod(m_parts, kCardTender);
    const double cash = sumPaymentPartsByMethod(m_parts, kCashTender);
    QString text = QStringLiteral("Bu ana kadar ") + core::formatLiraPlain(receivedAmount()) + QStringLiteral(" tahsil edildi.\n");
    if (cash > kZeroTolerance)
        text += QStringLiteral("Nakit: ") + core::formatLiraPlain(cash) + QLatin1Char('\n');
    if (card > kZeroTolerance)
        text += QStringLiteral("Kredi Kartı: ") + core::formatLiraPlain(card) + QLatin1Char('\n');
    text += QStringLiteral("\nEkranı kapatırsanız satış kaydı OLUŞTURULMAYACAK.");
    // The advice to reverse the charge on the device is added just when card money was taken; cash
    // alone does not need it.
    if (card > kZeroTolerance)
        text += QStringLiteral(" Kart ile alınan tutar POS cihazından otomatik geri alınamaz; müşteriye iade etmeniz "
                               "gerekiyorsa POS cihazından manuel İPTAL/İADE işlemi yapmalısınız.");
    text += QStringLiteral("\n\nYine de iptal etmek istediğinize emin misiniz?");
    return text;
}

ChargeCard terminalCardCharge(devices::terminal::PaymentTerminalService& terminal,
    std::function<bool()> terminalEnabled, const platform::Clock& clock, QString referencePrefix)
{
    // The terminal and the clock are captured by reference and must outlive the returned function.
    return [&terminal, terminalEnabled = std::move(terminalEnabled), &clock,
               referencePrefix = std::move(referencePrefix)](double amount) -> QCoro::Task<CardChargeOutcome> {
        // Copied before the first suspension: the function object may be gone when the charge ends.
        devices::terminal::PaymentTerminalService& service = terminal;
        CardChargeOutcome outcome;
        // With the terminal off the outcome returns before a reference or viaTerminal is set, so
        // the part is not taken for a terminal charge.
        if (!terminalEnabled()) {
            outcome.approved = true;
            co_return outcome;
        }
        // The captures are read for the last time here; after the await below, just locals may be
        // used.
        const QString reference = referencePrefix + QString::number(clock.nowMsecsSinceEpoch());
        outcome.reference = reference;
        outcome.viaTerminal = true;
        auto sale = service.paymentTerminalSale(reference, amount);
        const devices::terminal::PaymentResult result = co_await sale;
        outcome.approved = result.success;
        outcome.authCode = result.authCode;
        outcome.rrn = result.rrn;
        if (!result.success)
            outcome.declineReason = result.message;
        co_return outcome;
    };
}

CancelledSplitMessage cancelledSplitPaymentMessage(double cardSum, bool rowsWritten)
{
    QString text = QStringLiteral("İşlem iptal edildi. ");
    if (cardSum > kZeroTolerance)
        text += core::formatLiraPlain(cardSum)
            + QStringLiteral(" kredi kartı tahsilatı için POS cihazından manuel iptal/iade yapmanız gerekebilir. ");
    if (!rowsWritten)
        return { text + QStringLiteral("Tutarlar muhasebe kayıtlarına eklenemedi!"), core::colors::error };
    return { text + QStringLiteral("Tutarlar muhasebe kayıtlarına \"İnceleme Gerekiyor\" notuyla eklendi."),
        core::colors::warning };
}

// Parts and services are taken by value: the coroutine keeps its own copies across each await,
// where references could dangle.
QCoro::Task<bool> recordCancelledSplitPayment(QList<TenderPart> parts, CancelledSplitPaymentServices services)
{
    const double card = sumPaymentPartsByMethod(parts, kCardTender);
    const double cash = sumPaymentPartsByMethod(parts, kCashTender);
    // Nothing worth booking counts as success, with no terminal call, entry or message.
    if (card <= kZeroTolerance && cash <= kZeroTolerance)
        co_return true;

    if (card > kZeroTolerance && services.terminalEnabled && services.terminalEnabled() && services.cancelTerminalSale) {
        // Only a sale still pending on the terminal is cancelled; its failure changes nothing here.
        try {
            auto cancelling = services.cancelTerminalSale();
            co_await cancelling;
        } catch (...) {
            platform::logCurrentException(QStringLiteral("POS işlemi iptal edilirken hata oluştu: "));
        }
    }

    // Both rows and the removal of the tenders in progress in one transaction: a failure leaves the
    // tenders for the next start instead of half a booking.
    QList<ReviewEntry> entries;
    // Card 60 and cash 40 give two entries, 60 for the card and 40 for the cash; a method with
    // nothing taken gets none.
    if (card > kZeroTolerance)
        entries.append({ kCancelledSplitCardTitle, card, QStringLiteral("BANKA") });
    if (cash > kZeroTolerance)
        entries.append({ kCancelledSplitCashTitle, cash, QStringLiteral("KASA") });
    // Stays false when no booking function is set, so the message then says the amounts could not
    // be added.
    bool written = false;
    if (services.bookEntries) {
        auto booking = services.bookEntries(entries);
        written = co_await booking;
    }

    // Asked after the awaits, because the screen may have closed meanwhile; the booking result is
    // returned either way.
    if (services.isShown && services.isShown() && services.showMessage) {
        const CancelledSplitMessage message = cancelledSplitPaymentMessage(card, written);
        services.showMessage(message.text, message.color);
    }
    co_return written;
}

} // namespace tarvo::sales
