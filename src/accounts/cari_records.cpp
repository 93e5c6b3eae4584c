/*
 * Reads current accounts and movements out of loosely typed database rows and turns them into
 * signs, side words and display texts. Missing or unusable values become defaults here, so the
 * rest works with filled records. The meaning of a balance's sign depends on the account type; the
 * debt and credit tests hold that rule, and the label and balance texts are built on them so that
 * they agree.
 */
#include "accounts/cari_records.h"

#include "core/date_time_text.h"
#include "core/money_text.h"

#include <cmath>

namespace tarvo::accounts {

namespace {

// Below this a balance is shown as settled.
constexpr double kSideTolerance = 0.009;

// An absent column gives an invalid QVariant and an SQL NULL a null one; both count as no value.
bool hasValue(const QVariant& value) { return value.isValid() && !value.isNull(); }

qint64 readId(const QVariant& value)
{
    if (!hasValue(value))
        return 0;
    return core::parseIntLoose(value);
}

// Keeps a missing text apart from an empty one, which readTextOr cannot do.
std::optional<QString> readOptionalText(const QVariant& value)
{
    if (!hasValue(value))
        return std::nullopt;
    return value.toString();
}

QString readTextOr(const QVariant& value, const QString& fallback)
{
    return hasValue(value) ? value.toString() : fallback;
}

} // namespace

double readMoney(const QVariant& value)
{
    // A boolean is no amount, so it reads 0 instead of going to the number parser.
    if (!hasValue(value) || value.metaType().id() == QMetaType::Bool)
        return 0;
    const double number = core::parseDoubleLoose(value);
    return std::isfinite(number) ? number : 0;
}

// A customer at 250 and a supplier at -250 are both on the debt side. Within the tolerance this
// and isCreditBalance are both false, which is how the label and text functions recognise a
// settled account.
bool CariAccount::isDebtBalance() const
{
    if (std::fabs(balance) < kSideTolerance)
        return false;
    return isCustomer() ? balance > 0 : balance < 0;
}

bool CariAccount::isCreditBalance() const
{
    if (std::fabs(balance) < kSideTolerance)
        return false;
    return isCustomer() ? balance < 0 : balance > 0;
}

QString CariAccount::accountBalanceLabel() const
{
    if (isDebtBalance())
        return QStringLiteral("Borçlu");
    if (isCreditBalance())
        return QStringLiteral("Alacaklı");
    return QStringLiteral("Dengede");
}

CariAccount CariAccount::fromMap(const QVariantMap& row, const QDateTime& now)
{
    CariAccount account;
    account.id = readId(row.value(QStringLiteral("id")));
    account.name = readTextOr(row.value(QStringLiteral("name")), QStringLiteral(""));
    // A row without a type is taken as a customer, which also decides how the sign of its balance
    // is read.
    account.type = readTextOr(row.value(QStringLiteral("type")), kCustomerType);
    account.phone = readOptionalText(row.value(QStringLiteral("phone")));
    account.balance = readMoney(row.value(QStringLiteral("balance")));
    account.createdAt = readTextOr(row.value(QStringLiteral("created_at")), core::isoLocalText(now));
    return account;
}

CariMovement CariMovement::fromMap(const QVariantMap& row, const QDateTime& now)
{
    CariMovement movement;
    movement.id = readId(row.value(QStringLiteral("id")));
    movement.accountId = readId(row.value(QStringLiteral("customer_id")));
    movement.amount = readMoney(row.value(QStringLiteral("amount")));
    // A missing type reads as a debt, whereas an unknown one is kept and later counts as a
    // payment.
    movement.type = readTextOr(row.value(QStringLiteral("type")), kDebtMovement);
    movement.date = readTextOr(row.value(QStringLiteral("date")), core::isoLocalText(now));
    movement.description = readOptionalText(row.value(QStringLiteral("description")));
    return movement;
}

bool isValidCariType(const QString& type) { return type == kCustomerType || type == kSupplierType; }

// The amount is expected without a sign. On a supplier account a debt of 100 gives -100 and a
// payment of 40 then gives +40, leaving -60 still owed.
double balanceDelta(const QString& accountType, const QString& movementType, double amount)
{
    const bool debt = movementType == kDebtMovement;
    if (accountType == kCustomerType)
        return debt ? amount : -amount;
    return debt ? -amount : amount;
}

QString cariBalanceText(const CariAccount& account)
{
    // The sign is dropped because the word in front tells the side.
    const QString amount = QString::number(std::fabs(account.balance), 'f', 2) + QStringLiteral(" ₺");
    if (account.isDebtBalance())
        return QStringLiteral("Borç: ") + amount;
    if (account.isCreditBalance())
        return QStringLiteral("Alacak: ") + amount;
    return QStringLiteral("0,00 ₺");
}

QString balanceStatusText(const CariAccount& account) { return account.accountBalanceLabel(); }

QString movementKindText(const CariAccount& account, const CariMovement& movement)
{
    const QString description = movement.description.value_or(QString()).trimmed();
    if (!description.isEmpty())
        return description;
    const bool debt = movement.type == kDebtMovement;
    if (account.isCustomer())
        return debt ? QStringLiteral("Borçlandırma") : QStringLiteral("Tahsilat");
    return debt ? QStringLiteral("Alış / Borç") : QStringLiteral("Ödeme");
}

// Traced for -1234567.891: fixed is "1234567.89", dots go in at 4 and then at 1, and the result is
// "-1.234.567,89".
QString formatGroupedAmount(double amount)
{
    QString fixed = QString::number(std::fabs(amount), 'f', 2);
    // Tests the rounded text as well, so -0.001 is shown as "0,00" without a minus.
    const bool negative = amount < 0 && fixed != QLatin1String("0.00");
    const qsizetype point = fixed.indexOf(QLatin1Char('.'));
    QString integerPart = fixed.left(point);
    // Works from the right so that an insertion does not move the positions still to come.
    // Stopping above 0 keeps "100" from getting a leading dot.
    for (qsizetype i = integerPart.size() - 3; i > 0; i -= 3)
        integerPart.insert(i, QLatin1Char('.'));
    return (negative ? QStringLiteral("-") : QString()) + integerPart + QLatin1Char(',') + fixed.mid(point + 1);
}

QString formatDottedDateTime(const QString& text)
{
    const std::optional<QDateTime> time = core::tryParseDateTime(text);
    if (!time)
        return text;
    return time->toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString formatReceiptDate(const std::optional<QString>& text)
{
    // Tested first so that a missing optional is not dereferenced.
    if (!text || text->isEmpty())
        return QString();
    return formatDottedDateTime(*text);
}

} // namespace tarvo::accounts
