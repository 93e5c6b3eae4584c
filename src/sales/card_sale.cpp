#include "sales/card_sale.h"

#include "core/money_text.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "register/accounting_service.h"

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

QCoro::Task<bool> recordUnrecordedCardCharge(cashregister::AccountingService& accounting, CardApproval approval)
{
    auto adding = accounting.addAccountingEntry(unrecordedCardTitle(approval), QStringLiteral("GELIR"),
        QStringLiteral("Satış"), approval.amount, QStringLiteral("BANKA"));
    const qint64 id = co_await adding;
    if (id <= 0)
        platform::logFailure(QStringLiteral("Kaydedilemeyen kart ödemesi muhasebeye yazılamadı: "), approval.reference);
    co_return id > 0;
}

} // namespace tarvo::sales
