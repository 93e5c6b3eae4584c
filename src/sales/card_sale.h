#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace tarvo::platform {
class Clock;
}

namespace tarvo::sales {

inline const QString kCartCardPrefix = QStringLiteral("CART-");
inline const QString kSplitCardPrefix = QStringLiteral("SPLIT-");
inline const QString kItemSplitCardPrefix = QStringLiteral("ITEM-SPLIT-");
inline const QString kTerminalFailedText = QStringLiteral("İşlem Başarısız: POS cihazına ulaşılamadı veya işlem reddedildi.");

// A terminal reference: the prefix and the clock's milliseconds since the epoch.
QString terminalReference(const QString& prefix, const platform::Clock& clock);
// "SPLIT-P<person>-<milliseconds>" for a card share of a split bill.
QString shareCardReference(int personNumber, const platform::Clock& clock);

// The red bar of a refused charge: the fixed text, a line break and the reason in brackets.
QString terminalFailureText(const QString& reason);

// A card amount the terminal approved.
struct CardApproval {
    QString reference;
    std::optional<QString> authCode;
    double amount = 0;
    std::optional<QString> rrn;
};

class SaleRecordService;

// The journal row that keeps an approved charge visible when no sale was stored for it.
QString unrecordedCardTitle(const CardApproval& approval);
// The modal telling the cashier that the card was charged but the sale is missing.
QString unrecordedCardNotice(const CardApproval& approval);

// Books an approved charge that ended without an order as income to be reviewed ("BANKA"), and takes
// the payment's tenders in progress out in the same transaction. The terminal protocol has no
// reversal, so the cashier has to void it on the device if needed. The service must outlive the task;
// true when the row was written.
QCoro::Task<bool> recordUnrecordedCardCharge(SaleRecordService& sales, CardApproval approval, QString saleReference);

} // namespace tarvo::sales
