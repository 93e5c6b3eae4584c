/*
 * Builds the texts around a card charge: references made from the clock, the refusal message, and
 * the wording for a charge that was approved but has no stored sale. In that last case
 * recordUnrecordedCardCharge books the amount through the sale record service under the title
 * built here, and unrecordedCardNotice words the same approval for the cashier.
 */
#include "sales/card_sale.h"

#include "core/money_text.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "sales/sale_record_service.h"

namespace tarvo::sales {

namespace {
const QString kNoCode = QStringLiteral("—");
}

QString terminalReference(const QString& prefix, const platform::Clock& clock)
{
    return prefix + QString::number(clock.nowMsecsSinceEpoch());
}

QString shareCardReference(int personNumber, const platform::Clock& clock)
{
    return terminalReference(QStringLiteral("SPLIT-P%1-").arg(personNumber), clock);
}

QString terminalFailureText(const QString& reason)
{
    return kTerminalFailedText + QStringLiteral("\n(") + reason + QLatin1Char(')');
}

QString unrecordedCardTitle(const CardApproval& approval)
{
    // A missing and an empty approval code both show as the dash.
    const QString code = approval.authCode && !approval.authCode->isEmpty() ? *approval.authCode : kNoCode;
    return QStringLiteral("KAYDEDİLEMEYEN KART ÖDEMESİ (") + approval.reference + QStringLiteral(", Onay: ") + code
        + QStringLiteral(") — İNCELEME GEREKİYOR");
}

QString unrecordedCardNotice(const CardApproval& approval)
{
    const QString code = approval.authCode && !approval.authCode->isEmpty() ? *approval.authCode : kNoCode;
    return QStringLiteral("Kart ile ") + core::formatLiraPlain(approval.amount) + QStringLiteral(" tahsil edildi (Onay kodu: ")
        + code + QStringLiteral(") ancak satış kaydedilemedi. Gerekirse POS cihazından manuel İPTAL/İADE yapın.");
}

// The approval and the sale reference are taken by value, so the coroutine's frame keeps them
// while it is suspended; sales stays a reference.
QCoro::Task<bool> recordUnrecordedCardCharge(SaleRecordService& sales, CardApproval approval, QString saleReference)
{
    auto booking = sales.bookReviewEntries(
        saleReference, { { unrecordedCardTitle(approval), approval.amount, QStringLiteral("BANKA") } });
    const bool written = co_await booking;
    if (!written)
        platform::logFailure(QStringLiteral("Kaydedilemeyen kart ödemesi muhasebeye yazılamadı: "), approval.reference);
    co_return written;
}

} // namespace tarvo::sales
