/*
 * Shapes customer data between the database, the forms and the screens, with plain functions that
 * keep no state and do no database work. Rows become maps through customerRowToMap and
 * customerMovementToMap, and customerMovementTotals relies on the type words the latter puts in.
 * Typed texts go through checkCustomerForm, whose input customerUpdateValues can turn into an
 * update map. Open amounts up to 0.009 are treated as nothing, so rounding leftovers do not show
 * up as debt.
 */
#include "accounts/customer_records.h"

#include "accounts/cari_records.h"
#include "core/date_time_text.h"
#include "core/money_text.h"
#include "core/turkish_text.h"

#include <stdexcept>

namespace tarvo::accounts {

namespace {

// A column missing from the row gives an invalid variant, so the caller's map still has the key,
// with a null value.
QVariant storedOrNull(const QVariantMap& row, const QString& key)
{
    const QVariant value = row.value(key);
    return value.isValid() ? value : QVariant();
}

// A text of blanks alone counts as none, just like an empty one.
std::optional<QString> trimmedOrNone(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QVariant noneAsNull(const std::optional<QString>& text) { return text ? QVariant(*text) : QVariant(); }

} // namespace

QVariantMap customerRowToMap(const QVariantMap& row)
{
    QVariantMap map;
    for (const char* key : { "id", "name", "phone", "address", "note", "balance", "tckn_vkn", "tax_office" })
        map.insert(QString::fromLatin1(key), storedOrNull(row, QString::fromLatin1(key)));
    const QVariant corporate = row.value(QStringLiteral("is_corporate"));
    qint64 flag = 0;
    // An integer is passed on unchanged and not narrowed to 0 or 1, so a stored 5 stays 5.
    // Whatever the integer test turns down must be a text that reads as a whole number, or the
    // whole row is refused.
    if (corporate.isValid() && !corporate.isNull()) {
        if (core::isIntegerVariant(corporate)) {
            flag = corporate.toLongLong();
        } else {
            const std::optional<qint64> whole
                = corporate.typeId() == QMetaType::QString ? core::readWholeNumberText(corporate.toString()) : std::nullopt;
            if (!whole)
                throw std::invalid_argument("is_corporate bir tam sayı değil");
            flag = *whole;
        }
    }
    map.insert(QStringLiteral("is_corporate"), flag);
    return map;
}

QVariantMap customerMovementToMap(const QVariantMap& row)
{
    return {
        { QStringLiteral("id"), storedOrNull(row, QStringLiteral("id")) },
        { QStringLiteral("customer_id"), storedOrNull(row, QStringLiteral("customer_id")) },
        { QStringLiteral("amount"), storedOrNull(row, QStringLiteral("amount")) },
        { QStringLiteral("type"),
            row.value(QStringLiteral("type")).toString() == kPaymentMovement ? kCollectionEntry : kDebtEntry },
        { QStringLiteral("note"), storedOrNull(row, QStringLiteral("description")) },
        { QStringLiteral("created_at"), storedOrNull(row, QStringLiteral("date")) },
    };
}

// A corporate customer needs a number of exactly 10 characters, checked first, and then a tax
// office. For a private customer the number may be left blank but must otherwise have 11
// characters, and the tax office is not looked at. A number of 10 characters thus passes for a
// company and fails for a person.
std::optional<QString> validateCustomerTaxFields(bool isCorporate, const QString& taxOffice, const QString& taxNumber)
{
    const qsizetype length = taxNumber.trimmed().size();
    if (isCorporate) {
        if (length != 10)
            return QStringLiteral("Kurumsal müşteri için 10 haneli VKN girilmelidir.");
        if (taxOffice.trimmed().isEmpty())
            return QStringLiteral("Kurumsal müşteri için Vergi Dairesi zorunludur.");
        return std::nullopt;
    }
    if (length != 0 && length != 11)
        return QStringLiteral("TC Kimlik No 11 haneli olmalıdır.");
    return std::nullopt;
}

// Stops at the first broken rule, the name before the tax fields, and leaves input at its
// defaults. Callers must therefore look at error before using input.
CustomerFormCheck checkCustomerForm(const QString& name, const QString& phone, const QString& address,
    const QString& note, const QString& taxNumber, const QString& taxOffice, bool isCorporate)
{
    CustomerFormCheck check;
    const QString trimmedName = name.trimmed();
    if (trimmedName.isEmpty()) {
        check.error = QStringLiteral("Ad Soyad / Ünvan zorunludur.");
        return check;
    }
    check.error = validateCustomerTaxFields(isCorporate, taxOffice, taxNumber);
    if (check.error)
        return check;
    check.input.name = trimmedName;
    check.input.phone = trimmedOrNone(phone);
    check.input.address = trimmedOrNone(address);
    check.input.note = trimmedOrNone(note);
    check.input.taxNumber = trimmedOrNone(taxNumber);
    // A tax office typed for a private customer is dropped without an error.
    check.input.taxOffice = isCorporate ? trimmedOrNone(taxOffice) : std::nullopt;
    check.input.isCorporate = isCorporate;
    return check;
}

// updateCustomerAccount writes every column whose key is present, so a field left empty on the
// form clears what was stored. The tax office is held back for a private customer here as well, as
// the input need not come from checkCustomerForm.
QVariantMap customerUpdateValues(const CustomerFormInput& input)
{
    return {
        { QStringLiteral("name"), input.name },
        { QStringLiteral("phone"), noneAsNull(input.phone) },
        { QStringLiteral("address"), noneAsNull(input.address) },
        { QStringLiteral("note"), noneAsNull(input.note) },
        { QStringLiteral("tckn_vkn"), noneAsNull(input.taxNumber) },
        { QStringLiteral("tax_office"), noneAsNull(input.isCorporate ? input.taxOffice : std::nullopt) },
        { QStringLiteral("is_corporate"), qint64(input.isCorporate ? 1 : 0) },
    };
}

QString formatCustomerDetailMoney(double amount) { return formatGroupedAmount(amount) + QStringLiteral(" ₺"); }

// The time is turned into local time before the day is taken, so the day can differ from the
// stored one: 22:30 UTC on 5 May shows as the 6th in a UTC+3 zone.
QString formatMovementDate(const QVariant& createdAt)
{
    const QString text = createdAt.isNull() ? QString() : createdAt.toString();
    if (text.trimmed().isEmpty())
        return QStringLiteral("—");
    const std::optional<QDateTime> time = core::tryParseDateTime(text);
    if (!time)
        return text;
    return time->toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
}

// A remaining amount of 0.005 with a balance of 40 gives 40; a remaining amount of 0 with a
// balance of -20 gives 0, so credit is never shown as something to collect.
double customerOpenAmount(const AccountTableRow& row)
{
    if (row.remaining > 0.009)
        return row.remaining;
    if (row.balance > 0.009)
        return row.balance;
    return 0;
}

QStringList customerExportHeaders()
{
    return { QStringLiteral("Müşteri Adı"), QStringLiteral("Telefon"), QStringLiteral("Alışveriş Sayısı"),
        QStringLiteral("Açık Hesap"), QStringLiteral("Ödeme"), QStringLiteral("Kalan Borç"),
        QStringLiteral("Son Ödeme Tarihi"), QStringLiteral("Güncel Bakiye") };
}

// The cells must stay in the order of customerExportHeaders, as nothing else ties a value to its
// title.
QList<QVariantList> customerExportRows(const QList<AccountTableRow>& rows)
{
    QList<QVariantList> cells;
    cells.reserve(rows.size());
    for (const AccountTableRow& row : rows) {
        cells.append({ row.name, row.phone.value_or(QString()), qint64(0), row.remaining, 0.0, customerOpenAmount(row), QString(),
            row.balance });
    }
    return cells;
}

// Debts of 100 and 50 with 120 paid leave 30. When the movements cancel out, as with 100 and 100,
// a balance of 25 is shown instead, and a balance of -25 gives 0. Movements of any other type are
// left out of both sums.
CustomerMovementTotals customerMovementTotals(const QList<QVariantMap>& movements, double balance)
{
    CustomerMovementTotals totals;
    for (const QVariantMap& movement : movements) {
        const double amount = core::parseDoubleLoose(movement.value(QStringLiteral("amount")));
        if (movement.value(QStringLiteral("type")).toString() == kDebtEntry)
            totals.debt += amount;
        else if (movement.value(QStringLiteral("type")).toString() == kCollectionEntry)
            totals.paid += amount;
    }
    const double open = totals.debt - totals.paid;
    totals.remaining = open > 0.009 ? open : (balance > 0.009 ? balance : 0.0);
    return totals;
}

// Both sides go through the same Turkish lower-casing, so the case of the letters does not matter.
// Only the outer blanks of the query are dropped; those inside it must match.
bool customerRowMatches(const AccountTableRow& row, const QString& query)
{
    const QString key = core::turkishLower(query.trimmed());
    if (key.isEmpty())
        return true;
    return core::turkishLower(row.name).contains(key) || core::turkishLower(row.phone.value_or(QString())).contains(key);
}

} // namespace tarvo::accounts
