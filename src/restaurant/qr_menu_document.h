#pragma once

#include "core/ordered_json.h"
#include "data/sql.h"
#include "restaurant/qr_menu_records.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace tarvo::restaurant {

// One time slot of the time-based menu.
struct MenuSlot {
    QString id = QStringLiteral("slot");
    QString labelTr = QStringLiteral("Menü");
    QString labelEn = QStringLiteral("Menu");
    QString start = QStringLiteral("00:00");
    QString end = QStringLiteral("23:59");
    QStringList categories;

    // Texts as text (a number as its text), the default when missing; categories the non-empty
    // texts of a list.
    static MenuSlot fromJson(const QJsonObject& object);
    core::OrderedJson toJson() const; // id, label_tr, label_en, start, end, categories
    bool operator==(const MenuSlot&) const = default;
};

// When the public menu offers which categories (qr_menu_schedules).
struct MenuSchedule {
    bool enabled = false; // only the JSON value true enables it
    QString timezone = QStringLiteral("Europe/Istanbul");
    QList<MenuSlot> menuSlots;

    static MenuSchedule fromJson(const QJsonObject& object);
    core::OrderedJson toJson() const; // enabled, timezone, slots
    bool operator==(const MenuSchedule&) const = default;
};

// The colours of the public menu (qr_menu_theme); not validated on reading.
struct MenuTheme {
    static inline const QString kPrimary = QStringLiteral("#1565c0");
    static inline const QString kAccent = QStringLiteral("#ff6f00");
    static inline const QString kHero = QStringLiteral("#0f172a");

    QString primary = kPrimary;
    QString accent = kAccent;
    QString hero = kHero;
    bool hideBranding = false; // only the JSON value true hides it

    static MenuTheme fromJson(const QJsonObject& object);
    core::OrderedJson toJson() const; // primary, accent, hero, hide_branding
    bool operator==(const MenuTheme&) const = default;
};

inline const QString kMenuThemeKey = QStringLiteral("qr_menu_theme");
inline const QString kMenuScheduleKey = QStringLiteral("qr_menu_schedules");
inline const QString kMenuLocaleKey = QStringLiteral("qr_menu_default_locale");

// The stored presentation settings; anything missing or unreadable reads as the default.
MenuTheme readMenuTheme(data::Sql& sql);
MenuSchedule readMenuSchedule(data::Sql& sql);
QString readMenuDefaultLocale(data::Sql& sql); // "en" or "tr"

// What the menu document is built from, read in one job.
struct MenuCatalogSource {
    std::optional<QVariantMap> company; // the first company_info row
    QList<QVariantMap> products; // every products row, in read order
    core::OrderedJson modifierGroups; // rows in column order
    core::OrderedJson modifierOptions;
    core::OrderedJson productModifierGroups;
    QList<QVariantMap> categoryRows; // every product_categories row, by sort order then name
    MenuTheme theme;
    MenuSchedule schedule;
    QString locale;
    QList<RestaurantTable> tables;
};
MenuCatalogSource readMenuCatalogSource(data::Sql& sql);

// One product of the published menu.
struct MenuCatalogProduct {
    core::OrderedJson entry; // the product object, without image_url
    QString name;
    QString category; // resolved
    bool featured = false;
    qint64 menuSortOrder = 0;
    QString imagePath; // trimmed; empty without a picture
};

// Featured first, then menu_sort_order ascending, then name by character codes.
bool compareMenuProducts(const MenuCatalogProduct& a, const MenuCatalogProduct& b);

// The rows that go on the published menu, as product objects in catalogue order: a name, a category
// resolving (among all names) to an active one, show_in_menu not 0 and, in restaurant mode, not a
// retail product.
QList<MenuCatalogProduct> selectMenuCatalogProducts(
    const MenuCatalogSource& source, const QStringList& activeNames, const QStringList& allNames, bool restaurantMode);

// The picture paths of the selected products, each once.
QStringList menuCatalogImagePaths(const QList<MenuCatalogProduct>& products);

// {default_locale, schedules, category_i18n} of the source.
core::OrderedJson menuSettingsPayload(const MenuCatalogSource& source);

// The catalogue the cloud serves the public menu from; images maps a stored picture path to its
// Base64 text (or a data URL).
core::OrderedJson assembleMenuCatalog(const QString& slug, const MenuCatalogSource& source,
    const QList<MenuCatalogProduct>& products, const QStringList& activeNames, const QMap<QString, QString>& images);

} // namespace tarvo::restaurant
