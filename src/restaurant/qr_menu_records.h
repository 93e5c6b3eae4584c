#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <utility>
#include <vector>

namespace tarvo::restaurant {

// The public menu site used when no usable base address is stored.
inline const QString kDefaultMenuBaseUrl = QStringLiteral("https://menu.tarvo.app");

// One table of the restaurant, as kept in the setting qr_menu_tables.
struct RestaurantTable {
    QString id; // never empty in a read list
    QString name; // trimmed; never empty in a read list
    qint64 sortOrder = 0;
    QString tableToken; // empty until a publish reply carries one

    // id as text, name as trimmed text, sort_order a whole number or the number of its text (0 when
    // unreadable), table_token as text.
    static RestaurantTable fromMap(const QVariantMap& map);
    // id, name, sort_order, and table_token only when it is not empty.
    QVariantMap toMap() const;
    RestaurantTable withName(const QString& newName) const;
    RestaurantTable withToken(const QString& newToken) const;
    bool operator==(const RestaurantTable&) const = default;
};

// Sort order ascending, then name by character codes.
bool compareRestaurantTables(const RestaurantTable& a, const RestaurantTable& b);
void sortRestaurantTables(QList<RestaurantTable>& tables);

// The JSON array of the tables' map forms, in list order, keys in map-form order.
QString encodeRestaurantTables(const QList<RestaurantTable>& tables);
// Missing, blank, not an array or undecodable: no tables. Elements that are not objects and tables
// without id or name are dropped; the rest sorted.
QList<RestaurantTable> parseRestaurantTables(const std::optional<QString>& text);

// The menu's address part: lower case, Turkish letters folded, other runs turned into one "-", no
// "-" at either end, at most 48 characters.
QString slugifyMenuName(const QString& text);
QString slugFromCompanyName(const std::optional<QString>& name);
// A trimmed http:// or https:// address without one trailing "/"; none otherwise.
std::optional<QString> normaliseMenuBaseUrl(const std::optional<QString>& text);
// The base address without one trailing "/", "/" and the slug; empty when the slug slugifies to nothing.
QString buildLiveMenuUrl(const QString& baseUrl, const QString& slug);

// A products row that belongs on the menu: a name, show_in_menu not 0 (NULL counts as 1) and a
// category text that resolves to one of the active category names.
bool isMenuProduct(const QVariantMap& row, const QStringList& activeNames);

using MenuProductGroups = std::vector<std::pair<QString, QList<QVariantMap>>>;
// Every name a group, in the given order; each row under the name its category text resolves to
// among them (rows that resolve to none are dropped), in row order.
MenuProductGroups groupMenuProductsByCategory(const QList<QVariantMap>& rows, const QStringList& orderedNames);
// The given names that are groups, in order (empty groups included).
QStringList orderedMenuCategories(const MenuProductGroups& groups, const QStringList& orderedNames);

} // namespace tarvo::restaurant
