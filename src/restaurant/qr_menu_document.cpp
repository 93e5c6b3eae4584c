/*
 * Builds the JSON catalogue that the public QR menu is served from. The database is read once into
 * a MenuCatalogSource; everything after that works on this copy without touching SQL. The rows are
 * then filtered and sorted into products, the caller collects their picture paths, loads the
 * pictures itself and passes them back as a map, and the assembly joins products, pictures,
 * tables, theme and settings. The same active category names should go to both the selection and
 * the assembly, because the first filters by them and the second lists them.
 */
#include "restaurant/qr_menu_document.h"

#include "catalog/category_inference.h"
#include "catalog/product_record.h"
#include "data/app_settings.h"
#include "restaurant/qr_menu_page.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace tarvo::restaurant {

namespace {

const QString kDataUrlPrefix = QStringLiteral("data:image/jpeg;base64,");

// A stored JSON value as text: a text as it is, a number as its digits; none when missing or null.
std::optional<QString> jsonText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        // A whole number prints without a fraction, so 3.0 gives "3". Others print with 17
        // significant digits, enough to read back the same double but not always pretty: 0.1 gives
        // "0.10000000000000001".
        const double number = value.toDouble();
        if (number == std::floor(number) && std::abs(number) < 9e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', 17);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Arrays and objects end here as well as null and missing values, so callers treat them as not
    // stored.
    default:
        return std::nullopt;
    }
}

// The fallback stands in only for a value that has no text form. A stored empty text is a text and
// stays empty.
QString jsonTextOr(const QJsonObject& object, const char* key, const QString& fallback)
{
    return jsonText(object.value(QLatin1String(key))).value_or(fallback);
}

// Missing, blank and malformed settings and JSON whose top level is not an object all give none.
// The readers below then use a default-built value and report no error.
std::optional<QJsonObject> storedObject(data::Sql& sql, const QString& key)
{
    const std::optional<QString> text = data::readAppSettingValue(sql, key);
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QString textOf(const QVariant& value) { return value.isNull() ? QString() : value.toString(); }

// Only NULL gives none. A blank text becomes an empty text, so the catalogue shows null for a
// column that was never filled and "" for one holding spaces.
std::optional<QString> trimmedOrNull(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toString().trimmed();
}

core::OrderedJson nullable(const std::optional<QString>& text) { return text ? core::OrderedJson(*text) : core::OrderedJson(); }

// A stored integer column read the way its text reads: whole numbers only, 0 otherwise.
qint64 wholeNumberOf(const QVariant& value, qint64 fallback)
{
    // The fallback is for NULL alone; text that is no whole number gives 0 whatever the fallback
    // is. For show_in_menu with fallback 1, NULL therefore keeps the product on the menu while
    // "abc" takes it off.
    if (value.isNull())
        return fallback;
    bool ok = false;
    const qint64 whole = value.toString().trimmed().toLongLong(&ok, 10);
    return ok ? whole : 0;
}

// Every row of a fixed statement, each an object in the statement's column order.
core::OrderedJson rowsInColumnOrder(data::Sql& sql, const QString& statementText)
{
    core::OrderedJson rows = core::OrderedJson::array();
    data::Statement statement = sql.prepare(statementText);
    while (statement.step()) {
        core::OrderedJson row = core::OrderedJson::object();
        for (int column = 0; column < statement.columnCount(); ++column)
            row.insert(statement.columnName(column), core::OrderedJson::fromVariant(statement.value(column)));
        rows.append(std::move(row));
    }
    return rows;
}

} // namespace

MenuSlot MenuSlot::fromJson(const QJsonObject& object)
{
    // The fresh slot supplies the defaults: each field passes its own initial value as the
    // fallback, so a change of default in the struct is enough.
    MenuSlot slot;
    slot.id = jsonTextOr(object, "id", slot.id);
    slot.labelTr = jsonTextOr(object, "label_tr", slot.labelTr);
    slot.labelEn = jsonTextOr(object, "label_en", slot.labelEn);
    slot.start = jsonTextOr(object, "start", slot.start);
    slot.end = jsonTextOr(object, "end", slot.end);
    const QJsonValue categories = object.value(QStringLiteral("categories"));
    if (categories.isArray()) {
        for (const QJsonValue& category : categories.toArray()) {
            // Null, nested lists and empty texts are dropped, while a number 5 becomes "5". Texts
            // are not trimmed and repeats are kept.
            const QString text = jsonText(category).value_or(QString());
            if (!text.isEmpty())
                slot.categories.append(text);
        }
    }
    return slot;
}

core::OrderedJson MenuSlot::toJson() const
{
    core::OrderedJson names = core::OrderedJson::array();
    for (const QString& category : categories)
        names.append(category);
    // These keys are the ones fromJson reads; rename one on both sides, or a value written here
    // falls back to its default when read.
    return core::OrderedJson::object({ { QStringLiteral("id"), id }, { QStringLiteral("label_tr"), labelTr },
        { QStringLiteral("label_en"), labelEn }, { QStringLiteral("start"), start }, { QStringLiteral("end"), end },
        { QStringLiteral("categories"), std::move(names) } });
}

MenuSchedule MenuSchedule::fromJson(const QJsonObject& object)
{
    MenuSchedule schedule;
    const QJsonValue enabled = object.value(QStringLiteral("enabled"));
    schedule.enabled = enabled.isBool() && enabled.toBool();
    schedule.timezone = jsonTextOr(object, "timezone", schedule.timezone);
    const QJsonValue storedSlots = object.value(QStringLiteral("slots"));
    if (storedSlots.isArray()) {
        for (const QJsonValue& slot : storedSlots.toArray()) {
            // Elements that are not objects are skipped, but an empty object counts as a slot and
            // gets the defaults, 00:00 to 23:59 with no categories.
            if (slot.isObject())
                schedule.menuSlots.append(MenuSlot::fromJson(slot.toObject()));
        }
    }
    return schedule;
}

core::OrderedJson MenuSchedule::toJson() const
{
    core::OrderedJson list = core::OrderedJson::array();
    for (const MenuSlot& slot : menuSlots)
        list.append(slot.toJson());
    return core::OrderedJson::object({ { QStringLiteral("enabled"), enabled }, { QStringLiteral("timezone"), timezone },
        { QStringLiteral("slots"), std::move(list) } });
}

MenuTheme MenuTheme::fromJson(const QJsonObject& object)
{
    // Each colour falls back on its own: an object holding only primary keeps the default accent
    // and hero.
    MenuTheme theme;
    theme.primary = jsonTextOr(object, "primary", theme.primary);
    theme.accent = jsonTextOr(object, "accent", theme.accent);
    theme.hero = jsonTextOr(object, "hero", theme.hero);
    const QJsonValue hide = object.value(QStringLiteral("hide_branding"));
    theme.hideBranding = hide.isBool() && hide.toBool();
    return theme;
}

core::OrderedJson MenuTheme::toJson() const
{
    return core::OrderedJson::object({ { QStringLiteral("primary"), primary }, { QStringLiteral("accent"), accent },
        { QStringLiteral("hero"), hero }, { QStringLiteral("hide_branding"), hideBranding } });
}

MenuTheme readMenuTheme(data::Sql& sql)
{
    const std::optional<QJsonObject> stored = storedObject(sql, kMenuThemeKey);
    return stored ? MenuTheme::fromJson(*stored) : MenuTheme();
}

MenuSchedule readMenuSchedule(data::Sql& sql)
{
    const std::optional<QJsonObject> stored = storedObject(sql, kMenuScheduleKey);
    return stored ? MenuSchedule::fromJson(*stored) : MenuSchedule();
}

QString readMenuDefaultLocale(data::Sql& sql)
{
    // Case and outer spaces do not matter, so " EN " gives "en". Only the exact code counts:
    // "en-US" gives "tr".
    const QString stored = data::readAppSettingValue(sql, kMenuLocaleKey).value_or(QString()).trimmed().toLower();
    return stored == QStringLiteral("en") ? stored : QStringLiteral("tr");
}

MenuCatalogSource readMenuCatalogSource(data::Sql& sql)
{
    MenuCatalogSource source;
    source.company = sql.queryOne(QStringLiteral("SELECT * FROM company_info ORDER BY id LIMIT 1"));
    source.products = sql.query(QStringLiteral("SELECT * FROM products ORDER BY id"));
    // The three modifier lists are copied with SELECT * and go into the catalogue as they are, so
    // a column added to one of these tables shows up in the published document.
    source.modifierGroups = rowsInColumnOrder(
        sql, QStringLiteral("SELECT * FROM modifier_groups WHERE is_active = 1 ORDER BY sort_order, name, id"));
    source.modifierOptions = rowsInColumnOrder(
        sql, QStringLiteral("SELECT * FROM modifier_options WHERE is_active = 1 ORDER BY sort_order, name, id"));
    source.productModifierGroups = rowsInColumnOrder(
        sql, QStringLiteral("SELECT * FROM product_modifier_groups ORDER BY product_id, sort_order, group_id"));
    // The order matters beyond display: when two rows share a name, menuSettingsPayload lets the
    // later one win, which here is the one with the higher sort_order.
    source.categoryRows = sql.query(QStringLiteral("SELECT * FROM product_categories ORDER BY sort_order, name"));
    source.theme = readMenuTheme(sql);
    source.schedule = readMenuSchedule(sql);
    source.locale = readMenuDefaultLocale(sql);
    source.tables = parseRestaurantTables(data::readAppSettingValue(sql, QStringLiteral("qr_menu_tables")));
    return source;
}

// Must stay a strict ordering, false for two equal products, because std::stable_sort relies on
// it. Names compare by code unit, not by Turkish alphabet: "Zeytin" comes before "Çay", as Z is
// 0x5A and Ç is 0xC7.
bool compareMenuProducts(const MenuCatalogProduct& a, const MenuCatalogProduct& b)
{
    if (a.featured != b.featured)
        return a.featured;
    if (a.menuSortOrder != b.menuSortOrder)
        return a.menuSortOrder < b.menuSortOrder;
    return a.name < b.name;
}

QList<MenuCatalogProduct> selectMenuCatalogProducts(
    const MenuCatalogSource& source, const QStringList& activeNames, const QStringList& allNames, bool restaurantMode)
{
    QList<MenuCatalogProduct> selected;
    for (const QVariantMap& row : source.products) {
        const QString name = textOf(row.value(QStringLiteral("name"))).trimmed();
        if (name.isEmpty())
            continue;
        // The category is resolved among all names and only then tested against the active ones.
        // Resolving among the active names alone would hide the inactive ones from the resolver,
        // so it could not settle on one of them and let the product drop out.
        const QString category = catalog::inferCategory(textOf(row.value(QStringLiteral("category"))), allNames);
        if (!activeNames.contains(category))
            continue;
        if (wholeNumberOf(row.value(QStringLiteral("show_in_menu")), 1) == 0)
            continue;
        const QVariant type = row.value(QStringLiteral("product_type"));
        // A product without a type counts as retail, so restaurant mode leaves it out. The
        // comparison is exact and case-sensitive.
        const QString productType = type.isNull() ? QStringLiteral("retail") : type.toString();
        if (restaurantMode && productType == QStringLiteral("retail"))
            continue;
        // Running out of stock does not remove a product; it stays listed with available false.
        // Tracking defaults to on and stock to 0, so a row with both NULL is unavailable, while an
        // untracked product with stock 0 is available.
        const bool tracked = wholeNumberOf(row.value(QStringLiteral("is_stock_tracked")), 1) != 0;
        const bool available = !tracked || wholeNumberOf(row.value(QStringLiteral("stock")), 0) > 0;

        MenuCatalogProduct product;
        product.name = name;
        product.category = category;
        product.featured = wholeNumberOf(row.value(QStringLiteral("is_featured")), 0) != 0;
        product.menuSortOrder = wholeNumberOf(row.value(QStringLiteral("menu_sort_order")), 0);
        // This trimmed path is also the key under which the assembly looks for the picture, so the
        // picture map has to use the same text.
        product.imagePath = textOf(row.value(QStringLiteral("image_path"))).trimmed();

        core::OrderedJson allergens = core::OrderedJson::array();
        for (const QString& allergen : catalog::parseStringList(row.value(QStringLiteral("allergens_json"))))
            allergens.append(allergen);
        const QVariant station = row.value(QStringLiteral("kitchen_station"));
        const QVariant unit = row.value(QStringLiteral("unit_type"));
        // Sorting and assembly read the plain fields set above, not this object, so a value
        // present in both has to be changed in both. A NULL station is written as "general" and a
        // NULL unit as "Adet"; an empty text in either stays empty.
        product.entry = core::OrderedJson::object({
            { QStringLiteral("id"), core::OrderedJson::fromVariant(row.value(QStringLiteral("id"))) },
            { QStringLiteral("name"), name },
            { QStringLiteral("name_en"), nullable(trimmedOrNull(row.value(QStringLiteral("name_en")))) },
            { QStringLiteral("menu_description"), nullable(trimmedOrNull(row.value(QStringLiteral("menu_description")))) },
            { QStringLiteral("menu_description_en"), nullable(trimmedOrNull(row.value(QStringLiteral("menu_description_en")))) },
            { QStringLiteral("allergens"), std::move(allergens) },
            { QStringLiteral("kitchen_station"), station.isNull() ? QStringLiteral("general") : station.toString() },
            { QStringLiteral("category"), category },
            { QStringLiteral("price"), double(menuPriceNumber(row.value(QStringLiteral("price")))) },
            { QStringLiteral("unit_type"), unit.isNull() ? QStringLiteral("Adet") : unit.toString() },
            { QStringLiteral("product_type"), productType },
            { QStringLiteral("available"), available },
            { QStringLiteral("is_featured"), product.featured },
            { QStringLiteral("menu_sort_order"), product.menuSortOrder },
            { QStringLiteral("image_path"), product.imagePath.isEmpty() ? core::OrderedJson() : core::OrderedJson(product.imagePath) },
        });
        selected.append(std::move(product));
    }
    // Stability makes ties predictable: products equal in all three criteria keep the order in
    // which the source lists them, which is by id.
    std::stable_sort(selected.begin(), selected.end(), compareMenuProducts);
    return selected;
}

// Walks the products in menu order and keeps the first appearance of each path. Products sharing a
// picture therefore need it loaded once, and the assembly gives it to each of them.
QStringList menuCatalogImagePaths(const QList<MenuCatalogProduct>& products)
{
    QStringList paths;
    for (const MenuCatalogProduct& product : products) {
        if (!product.imagePath.isEmpty() && !paths.contains(product.imagePath))
            paths.append(product.imagePath);
    }
    return paths;
}

core::OrderedJson menuSettingsPayload(const MenuCatalogSource& source)
{
    // A later row of the same name replaces the earlier one in its place.
    QStringList order;
    // The map sorts by key, so the row order is kept apart in the list above and used again when
    // the result is written.
    QMap<QString, core::OrderedJson> names;
    for (const QVariantMap& row : source.categoryRows) {
        const QString name = textOf(row.value(QStringLiteral("name")));
        if (name.isEmpty())
            continue;
        core::OrderedJson entry = core::OrderedJson::object({ { QStringLiteral("tr"), name } });
        const QString english = textOf(row.value(QStringLiteral("name_en"))).trimmed();
        if (!english.isEmpty())
            entry.insert(QStringLiteral("en"), english);
        // Has to be tested before the insert below, otherwise the name would already be present
        // and never reach the list. Rows A, B, A give the order A, B, with A holding the last
        // row's entry.
        if (!names.contains(name))
            order.append(name);
        // The whole entry is replaced, not merged: if the later row has no name_en, the English
        // name of the earlier one is gone too.
        names.insert(name, std::move(entry));
    }
    core::OrderedJson i18n = core::OrderedJson::object();
    for (const QString& name : order)
        i18n.insert(name, names.value(name));
    return core::OrderedJson::object({ { QStringLiteral("default_locale"), source.locale },
        { QStringLiteral("schedules"), source.schedule.toJson() }, { QStringLiteral("category_i18n"), std::move(i18n) } });
}

core::OrderedJson assembleMenuCatalog(const QString& slug, const MenuCatalogSource& source,
    const QList<MenuCatalogProduct>& products, const QStringList& activeNames, const QMap<QString, QString>& images)
{
    QSet<QString> filled;
    core::OrderedJson productList = core::OrderedJson::array();
    core::OrderedJson productImages = core::OrderedJson::object();
    for (const MenuCatalogProduct& product : products) {
        filled.insert(product.category);
        // Works on a copy, because image_url belongs only to the assembled document and the
        // caller's products stay unchanged.
        core::OrderedJson entry = product.entry;
        // A path missing from the map gives an empty text. The product is then published without
        // image_url but keeps its image_path.
        const QString base64 = images.value(product.imagePath);
        if (!product.imagePath.isEmpty() && !base64.isEmpty()) {
            // A value that already is a data URL keeps its own media type. Bare Base64 is labelled
            // as JPEG whatever the path's extension says, so the caller has to supply JPEG data in
            // that form.
            const QString url = base64.startsWith(QStringLiteral("data:")) ? base64 : kDataUrlPrefix + base64;
            // The picture goes into the document under its path and again in each product that
            // uses it, so its size counts at least twice.
            productImages.insert(product.imagePath, url);
            entry.insert(QStringLiteral("image_url"), url);
        }
        productList.append(std::move(entry));
    }
    core::OrderedJson categories = core::OrderedJson::array();
    // Lists the categories in the order of activeNames and leaves out those without a selected
    // product. With active names A, B, C and products only in C and A, the result is A, C.
    for (const QString& name : activeNames) {
        if (filled.contains(name))
            categories.append(name);
    }
    core::OrderedJson tables = core::OrderedJson::array();
    for (const RestaurantTable& table : source.tables)
        tables.append(core::OrderedJson::object({ { QStringLiteral("id"), table.id }, { QStringLiteral("name"), table.name },
            { QStringLiteral("sort_order"), table.sortOrder } }));

    const QVariant companyName = source.company ? source.company->value(QStringLiteral("my_company_name")) : QVariant();
    // A missing company row and a NULL column both come out as JSON null. The company name above
    // differs: it gets a built-in title in those cases, though an empty stored name stays empty.
    const auto companyText = [&](const char* key) {
        const QVariant value = source.company ? source.company->value(QLatin1String(key)) : QVariant();
        return value.isNull() ? core::OrderedJson() : core::OrderedJson(value.toString());
    };
    // The modifier rows are not narrowed to the selected products, and the link rows are read
    // without an active filter. A link can therefore name a product or group that this document
    // does not contain.
    return core::OrderedJson::object({
        { QStringLiteral("slug"), slug },
        { QStringLiteral("company_name"), companyName.isNull() ? QStringLiteral("Tarvo Menü") : companyName.toString() },
        { QStringLiteral("address"), companyText("address") },
        { QStringLiteral("phone"), companyText("phone") },
        { QStringLiteral("categories"), std::move(categories) },
        { QStringLiteral("products"), std::move(productList) },
        { QStringLiteral("modifier_groups"), source.modifierGroups },
        { QStringLiteral("modifier_options"), source.modifierOptions },
        { QStringLiteral("product_modifier_groups"), source.productModifierGroups },
        { QStringLiteral("product_images"), std::move(productImages) },
        { QStringLiteral("tables"), std::move(tables) },
        { QStringLiteral("theme"), source.theme.toJson() },
        { QStringLiteral("menu_settings"), menuSettingsPayload(source) },
    });
}

} // namespace tarvo::restaurant
