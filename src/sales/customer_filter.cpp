/*
 * Reads customer maps into picker rows, derives the texts a row shows and narrows the list by a
 * search text. Name and phone stay optional, so just a missing name gets the default title.
 */
#include "sales/customer_filter.h"

#include "core/money_text.h"
#include "core/turkish_text.h"

namespace tarvo::sales {

namespace {

std::optional<QString> optionalText(const QVariantMap& map, const char* key)
{
    const QVariant value = map.value(QString::fromLatin1(key));
    // An absent key gives an invalid QVariant; that and a null value both count as missing.
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

} // namespace

PickerCustomer PickerCustomer::fromMap(const QVariantMap& map)
{
    PickerCustomer customer;
    customer.id = core::parseIntLoose(map.value(QStringLiteral("id")));
    customer.name = optionalText(map, "name");
    customer.phone = optionalText(map, "phone");
    customer.balance = core::parseDoubleLoose(map.value(QStringLiteral("balance")));
    return customer;
}

QString PickerCustomer::title() const
{
    return name.value_or(QStringLiteral("Müşteri"));
}

QString PickerCustomer::badgeLetter() const
{
    const QString shown = title();
    // An empty name gets here, since a missing one already has the default title; at(0) below
    // needs at least one character.
    if (shown.isEmpty())
        return QStringLiteral("?");
    // A letter outside the basic plane is two code units; keep it whole.
    const qsizetype length = shown.at(0).isHighSurrogate() && shown.size() > 1 ? 2 : 1;
    return core::turkishUpper(shown.left(length));
}

QString PickerCustomer::subtitle() const
{
    const QString balanceText = QStringLiteral("Bakiye: ") + QString::number(balance, 'f', 2) + QStringLiteral(" ₺");
    // An empty phone counts as none, or the separator would stand alone before the balance.
    if (!phone || phone->isEmpty())
        return balanceText;
    return *phone + QStringLiteral(" · ") + balanceText;
}

QList<PickerCustomer> filterPickerCustomers(const QList<PickerCustomer>& customers, const QString& searchText)
{
    const QString query = core::turkishLower(searchText.trimmed());
    if (query.isEmpty())
        return customers;
    QList<PickerCustomer> shown;
    for (const PickerCustomer& customer : customers) {
        // A missing name or phone is searched as empty text, which cannot match because the query
        // is not empty here.
        if (core::turkishLower(customer.name.value_or(QString())).contains(query)
            || core::turkishLower(customer.phone.value_or(QString())).contains(query))
            shown.append(customer);
    }
    return shown;
}

} // namespace tarvo::sales
