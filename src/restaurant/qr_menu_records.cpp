/*
 * Turns restaurant tables into stored JSON text and back, derives the menu's slug and live
 * address, and selects and groups product rows for the menu. Stored text enters through
 * parseRestaurantTables, which reads each object with fromMap and returns a sorted list;
 * encodeRestaurantTables writes the same keys back. Address building runs through slugifyMenuName,
 * whatever text it starts from. Callers pass in rows and text and get values back, so nothing here
 * reads or writes the database.
 */
#include "restaurant/qr_menu_records.h"

#include "catalog/category_inference.h"
#include "core/money_text.h"
#include "core/ordered_json.h"
#include "core/turkish_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace tarvo::restaurant {

namespace {

constexpr int kMaxSlugLength = 48;

// Lets an id or token be stored as a number or as text: the integer 7 and the text "7" both come
// out as "7". Null and missing values become an empty string, which callers treat as absent.
QString textOf(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return {};
    if (core::isIntegerVariant(value))
        return QString::number(value.toLongLong());
    return value.toString();
}

} // namespace

RestaurantTable RestaurantTable::fromMap(const QVariantMap& map)
{
    RestaurantTable table;
    table.id = textOf(map.value(QStringLiteral("id")));
    table.name = textOf(map.value(QStringLiteral("name"))).trimmed();
    const QVariant order = map.value(QStringLiteral("sort_order"));
    table.sortOrder = core::isIntegerVariant(order) ? order.toLongLong()
                                                    : core::tryParseIntLoose(textOf(order).trimmed()).value_or(0);
    // Kept as stored, like the id and unlike the name, because ids are later compared exactly.
    table.tableToken = textOf(map.value(QStringLiteral("table_token")));
    return table;
}

QVariantMap RestaurantTable::toMap() const
{
    QVariantMap map { { QStringLiteral("id"), id }, { QStringLiteral("name"), name },
        { QStringLiteral("sort_order"), sortOrder } };
    // Leaving the key out loses nothing, since fromMap reads a missing token as empty.
    if (!tableToken.isEmpty())
        map.insert(QStringLiteral("table_token"), tableToken);
    return map;
}

RestaurantTable RestaurantTable::withName(const QString& newName) const
{
    RestaurantTable copy = *this;
    copy.name = newName;
    return copy;
}

RestaurantTable RestaurantTable::withToken(const QString& newToken) const
{
    RestaurantTable copy = *this;
    copy.tableToken = newToken;
    return copy;
}

// Names are compared by code unit, so with equal sort orders "Masa 10" comes before "Masa 2". Two
// tables equal in both fields give false either way round, as the sort requires.
bool compareRestaurantTables(const RestaurantTable& a, const RestaurantTable& b)
{
    if (a.sortOrder != b.sortOrder)
        return a.sortOrder < b.sortOrder;
    return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
}

void sortRestaurantTables(QList<RestaurantTable>& tables)
{
    // Stable, so tables with the same order and name keep their places from one save to the next.
    std::stable_sort(tables.begin(), tables.end(), compareRestaurantTables);
}

// Writes the members itself instead of calling toMap. A new field has to be added here and in
// fromMap, or it is lost on the next save.
QString encodeRestaurantTables(const QList<RestaurantTable>& tables)
{
    core::OrderedJson::Array elements;
    for (const RestaurantTable& table : tables) {
        core::OrderedJson::Object members { { QStringLiteral("id"), table.id }, { QStringLiteral("name"), table.name },
            { QStringLiteral("sort_order"), table.sortOrder } };
        if (!table.tableToken.isEmpty())
            members.push_back({ QStringLiteral("table_token"), table.tableToken });
        elements.push_back(core::OrderedJson::object(std::move(members)));
    }
    return core::OrderedJson::array(std::move(elements)).toCompactJsonText();
}

QList<RestaurantTable> parseRestaurantTables(const std::optional<QString>& text)
{
    QList<RestaurantTable> tables;
    if (!text || text->trimmed().isEmpty())
        return tables;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return tables;
    for (const QJsonValue& element : document.array()) {
        if (!element.isObject())
            continue;
        const RestaurantTable table = RestaurantTable::fromMap(element.toObject().toVariantMap());
        // The name is already trimmed here, so a name of spaces is dropped too. Repeated ids are
        // kept.
        if (!table.id.isEmpty() && !table.name.isEmpty())
            tables.append(table);
    }
    sortRestaurantTables(tables);
    return tables;
}

// " Çiğ Köfte & Co. " is trimmed and lowered, folded to "cig kofte & co.", turned into
// "cig-kofte-co-" and ends as "cig-kofte-co".
QString slugifyMenuName(const QString& text)
{
    QString lower = core::turkishLower(text.trimmed());
    if (lower.isEmpty())
        return {};
    // Only small letters are listed, so the lowering above has to come first.
    static const QList<std::pair<QChar, QChar>> folds { { u'ç', u'c' }, { u'ğ', u'g' }, { u'ı', u'i' }, { u'ö', u'o' },
        { u'ş', u's' }, { u'ü', u'u' } };
    for (const auto& [from, to] : folds)
        lower.replace(from, to);
    QString slug;
    bool inRun = false;
    for (const QChar c : lower) {
        // Letters outside a-z that have no fold count as separators: "café" gives "caf".
        const bool kept = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
        if (kept) {
            slug.append(c);
            inRun = false;
        } else if (!inRun) {
            slug.append(u'-');
            inRun = true;
        }
    }
    while (slug.contains(QStringLiteral("--")))
        slug.replace(QStringLiteral("--"), QStringLiteral("-"));
    if (slug.startsWith(u'-'))
        slug.remove(0, 1);
    if (slug.endsWith(u'-'))
        slug.chop(1);
    return slug.left(kMaxSlugLength);
}

QString slugFromCompanyName(const std::optional<QString>& name)
{
    if (!name || name->trimmed().isEmpty())
        return {};
    return slugifyMenuName(*name);
}

std::optional<QString> normaliseMenuBaseUrl(const std::optional<QString>& text)
{
    QString url = text.value_or(QString()).trimmed();
    if (url.isEmpty() || !(url.startsWith(QStringLiteral("http://")) || url.startsWith(QStringLiteral("https://"))))
        return std::nullopt;
    if (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

QString buildLiveMenuUrl(const QString& baseUrl, const QString& slug)
{
    // Slugified again so that callers may pass raw text: "Köşe Kafe" ends the address as
    // "/kose-kafe".
    const QString clean = slugifyMenuName(slug);
    if (clean.isEmpty())
        return {};
    QString base = baseUrl;
    if (base.endsWith(u'/'))
        base.chop(1);
    return base + u'/' + clean;
}

bool isMenuProduct(const QVariantMap& row, const QStringList& activeNames)
{
    if (textOf(row.value(QStringLiteral("name"))).trimmed().isEmpty())
        return false;
    const QVariant shown = row.value(QStringLiteral("show_in_menu"));
    if (!shown.isNull() && shown.isValid() && core::parseIntLoose(shown) == 0)
        return false;
    // inferCategory does not get the active names here. The text resolves on its own and then has
    // to equal an active name exactly, case included.
    return activeNames.contains(catalog::inferCategory(textOf(row.value(QStringLiteral("category")))));
}

MenuProductGroups groupMenuProductsByCategory(const QList<QVariantMap>& rows, const QStringList& orderedNames)
{
    MenuProductGroups groups;
    // Groups are made before any row is placed, which keeps empty categories and the given order.
    for (const QString& name : orderedNames)
        groups.push_back({ name, {} });
    for (const QVariantMap& row : rows) {
        const QString resolved = catalog::inferCategory(textOf(row.value(QStringLiteral("category"))), orderedNames);
        for (auto& [name, members] : groups) {
            if (name == resolved) {
                members.append(row);
                // Stops at the first match, so a name given twice has its rows in the first group
                // only.
                break;
            }
        }
    }
    return groups;
}

// Follows orderedNames rather than the order of the groups; the inner break adds a name once even
// when two groups carry it.
QStringList orderedMenuCategories(const MenuProductGroups& groups, const QStringList& orderedNames)
{
    QStringList names;
    for (const QString& name : orderedNames) {
        for (const auto& group : groups) {
            if (group.first == name) {
                names.append(name);
                break;
            }
        }
    }
    return names;
}

} // namespace tarvo::restaurant
