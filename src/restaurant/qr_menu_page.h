#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>
#include <utility>
#include <vector>

namespace tarvo::restaurant {

// What the local menu page shows: the business, the menu's slug and order address, and the products
// (rows of products as maps) under their categories.
struct QrMenuPageInput {
    QString title; // the business name; may be empty
    std::optional<QString> address;
    std::optional<QString> phone;
    QString slug;
    std::optional<QString> orderUrl; // none: the page cannot send orders
    QStringList categoryNames; // in menu order
    std::vector<std::pair<QString, QList<QVariantMap>>> productsByCategory;
    QList<QVariantMap> menuProducts; // every product of the menu, not grouped
};

// "&", "<", ">" and the double quote as entities; the single quote stays (attributes are
// double-quoted).
QString escapeHtml(const QString& text);

// "05.03.2025 09:07".
QString formatMenuStamp(const QDateTime& when);

// A stored price or amount read as a number: a number as it is, a text parsed (C locale, trimmed),
// 0 for anything else.
double menuPriceNumber(const QVariant& value);

// The text SQLite gives a stored number: a whole real keeps ".0" ("12.0"), an integer has none.
// Texts are parsed first (see menuPriceNumber), so no stored text ever reaches markup as it is.
QString storedNumberText(const QVariant& value);

// The self-contained page (style and scripts inline) that lists the menu and sends a guest's cart
// to the order address, stamped with the given time. Texts are escaped; nothing is read from files.
QString buildQrMenuHtml(const QrMenuPageInput& input, const QDateTime& stampTime);

} // namespace tarvo::restaurant
