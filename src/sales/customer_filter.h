#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tarvo::sales {

// One customer account as the on-account picker lists it, read from a customer map (id, name,
// phone, balance; the other keys are not used). A missing name is told apart from an empty one.
struct PickerCustomer {
    qint64 id = 0;
    std::optional<QString> name;
    std::optional<QString> phone;
    double balance = 0; // what the customer owes; a number or its text, 0 when unreadable

    static PickerCustomer fromMap(const QVariantMap& map);

    // "Müşteri" for a missing name.
    QString title() const;
    // The first character of the title in upper case; "?" for an empty name.
    QString badgeLetter() const;
    // The phone when there is one and "Bakiye: <balance> ₺", joined with " · ".
    QString subtitle() const;
};

// The customers whose name or phone contains the search text (trimmed, case ignored on both sides),
// in the loaded order; every customer for a blank text.
QList<PickerCustomer> filterPickerCustomers(const QList<PickerCustomer>& customers, const QString& searchText);

} // namespace tarvo::sales
