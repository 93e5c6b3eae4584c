/*
 * Checks how the customer picker searches its loaded customers and which texts it shows for a row.
 * Customers are built through PickerCustomer::fromMap, so the tests also cover how absent, empty
 * and text values in a row are read.
 */
#include "sales/customer_filter.h"

#include <gtest/gtest.h>

using namespace tarvo;
using sales::PickerCustomer;

namespace {

// nullopt leaves the key out of the map, which is not the same as an empty text: a missing name
// gets the placeholder title, an empty one stays empty.
PickerCustomer customer(qint64 id, std::optional<QString> name, std::optional<QString> phone, QVariant balance = 0)
{
    QVariantMap map { { QStringLiteral("id"), id }, { QStringLiteral("balance"), balance } };
    if (name)
        map.insert(QStringLiteral("name"), *name);
    if (phone)
        map.insert(QStringLiteral("phone"), *phone);
    return PickerCustomer::fromMap(map);
}

QList<qint64> ids(const QList<PickerCustomer>& customers)
{
    QList<qint64> out;
    for (const PickerCustomer& c : customers)
        out.append(c.id);
    return out;
}

} // namespace

TEST(CustomerFilter, MatchesNameOrPhoneIgnoringCase)
{
    const QList<PickerCustomer> loaded {
        customer(1, QStringLiteral("Ayşe Yılmaz"), QStringLiteral("0532 111 22 33")),
        customer(2, QStringLiteral("IŞIK TEKSTİL"), QStringLiteral("05551234567")),
        customer(3, QStringLiteral("Mehmet"), std::nullopt),
        customer(4, std::nullopt, QStringLiteral("+90 532 444")),
        customer(5, QStringLiteral("İlker"), QStringLiteral("")),
    };
    struct Case {
        const char* search;
        QList<qint64> shown;
    };
    // Case is matched the Turkish way: "ışık" finds "IŞIK" and "ilker" finds "İlker". The search
    // is trimmed and may match anywhere in the name or phone, so "532" finds both 0532 and +90
    // 532. The shown customers keep their loaded order.
    const Case cases[] = {
        { "", { 1, 2, 3, 4, 5 } },
        { "   ", { 1, 2, 3, 4, 5 } },
        { "ayşe", { 1 } },
        { "  AYŞE ", { 1 } },
        { "ışık", { 2 } },
        { "tekstil", { 2 } },
        { "ilker", { 5 } },
        { "532", { 1, 4 } },
        { "e", { 1, 2, 3, 5 } },
        { "müşteri", {} }, // the placeholder title of a missing name is not searched
        { "xyz", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        EXPECT_EQ(ids(sales::filterPickerCustomers(loaded, QString::fromUtf8(c.search))), c.shown);
    }
}

TEST(CustomerFilter, RowTexts)
{
    struct Case {
        PickerCustomer customer;
        const char* title;
        const char* badge;
        const char* subtitle;
    };
    // A missing or empty phone also drops the separator before the balance. A balance given as
    // text is read as a number, "12.5" as 12.50, and unreadable text counts as 0. The badge is the
    // title's first letter in Turkish upper case, "İ" for "ismail", or "?" when the title is
    // empty.
    const Case cases[] = {
        { customer(1, QStringLiteral("ayşe"), QStringLiteral("0532"), 125.5), "ayşe", "A", "0532 · Bakiye: 125.50 ₺" },
        { customer(2, QStringLiteral("ismail"), std::nullopt, QStringLiteral("12.5")), "ismail", "İ", "Bakiye: 12.50 ₺" },
        { customer(3, std::nullopt, QStringLiteral(""), -40), "Müşteri", "M", "Bakiye: -40.00 ₺" },
        { customer(4, QStringLiteral(""), std::nullopt, QStringLiteral("borç")), "", "?", "Bakiye: 0.00 ₺" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(c.customer.title(), QString::fromUtf8(c.title));
        EXPECT_EQ(c.customer.badgeLetter(), QString::fromUtf8(c.badge));
        EXPECT_EQ(c.customer.subtitle(), QString::fromUtf8(c.subtitle));
    }
    EXPECT_EQ(customer(7, QStringLiteral("x"), std::nullopt).id, 7);
    EXPECT_EQ(PickerCustomer::fromMap({ { QStringLiteral("id"), QStringLiteral("12") } }).id, 12);
}
