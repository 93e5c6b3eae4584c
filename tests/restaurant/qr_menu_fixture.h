/*
 * Wires the menu publisher, settings, table and category services to one shared test database and
 * gives tests short helpers to fill it. Most services are built with the fixture itself, while the
 * device and publisher exist only after useCloud has run. Flags such as primary and restaurantMode
 * are read through lambdas at the time of a call, so a test can change them midway. The publish
 * time limit is instead handed over when a publisher is made.
 */
#pragma once

#include "restaurant_fixture.h"

#include "catalog/category_service.h"
#include "cloud/business_sync_settings.h"
#include "cloud/cloud_fixture.h"
#include "data/app_settings.h"
#include "data/data_change_notifier.h"
#include "restaurant/qr_menu_publisher.h"
#include "restaurant/qr_menu_settings.h"
#include "restaurant/qr_menu_tables.h"
#include "restaurant/table_assignment_service.h"
#include "support/tls_test_certificates.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace tarvo::test {

// The QR menu's services over the restaurant fixture's database, with one device's cloud side
// pointed at the given base address (empty: no cloud).
class QrMenuFixture : public RestaurantFixture {
protected:
    void SetUp() override
    {
        RestaurantFixture::SetUp();
        // Databases of earlier versions carry the English category name; the menu sends it along.
        run([](data::Sql& sql) {
            // Checked first because adding a column that already exists is an SQL error.
            if (!sql.hasColumn(QStringLiteral("product_categories"), QStringLiteral("name_en")))
                sql.exec(QStringLiteral("ALTER TABLE product_categories ADD COLUMN name_en TEXT"));
        });
    }
    // The publisher holds pointers into the device, so replacing the device means a new publisher
    // as well. An empty address also blanks the key.
    void useCloud(const QString& baseUrl, const QString& key = QStringLiteral("stand-in-anon-key"))
    {
        device = std::make_unique<CloudDevice>(baseUrl, baseUrl.isEmpty() ? QString() : key, QList<QSslCertificate> { testCaCertificate() });
        makePublisher();
    }
    // A new publisher over the same device (a changed time limit, say).
    void makePublisher()
    {
        // Needs a device, as it takes addresses inside it. A new publishTimeout takes effect only
        // through another call here.
        publisher = std::make_unique<restaurant::MenuCatalogPublisher>(restaurant::MenuCatalogPublisher::Services {
            .database = db.get(),
            .settings = &settings,
            .categories = &categories,
            .edge = &device->edge,
            .preferences = &device->loader,
            .pairing = &pairing,
            .restaurantMode = [this] { return restaurantMode; },
            .dataFolder = folders.dataFolder(),
            .clock = clock,
            .publishTimeout = publishTimeout,
        });
    }
    void setSetting(const QString& key, const QString& value)
    {
        run([key, value](data::Sql& sql) { data::writeAppSetting(sql, key, value); });
    }
    QString setting(const QString& key)
    {
        return run([key](data::Sql& sql) { return data::readAppSettingValue(sql, key).value_or(QStringLiteral("<none>")); });
    }
    // The slug comes from the sort order, 2 giving "c2", so categories with the same order share a
    // slug. An empty English name is stored as NULL.
    void addCategory(const QString& name, int sortOrder, bool active = true, const QString& nameEn = {})
    {
        exec(QStringLiteral("INSERT INTO product_categories (slug, name, sort_order, is_active, name_en) VALUES (?, ?, ?, ?, ?)"),
            { QStringLiteral("c%1").arg(sortOrder), name, sortOrder, active ? 1 : 0, nameEn.isEmpty() ? QVariant() : QVariant(nameEn) });
    }

    bool primary = true;
    std::chrono::milliseconds publishTimeout = std::chrono::seconds(45);
    data::FunctionDataChangeNotifier notifier;
    // Takes the database while the fixture is being constructed, before SetUp runs, and refers to
    // the notifier, which must stay declared above it.
    catalog::CategoryService categories { *db, notifier, clock };
    cloud::BusinessSyncSettings pairing;
    restaurant::QrMenuSettings settings { restaurant::QrMenuSettings::Services {
        .database = db.get(),
        .clock = clock,
        .publish = events.poster(),
        .pairedAsPrimary = [this]() -> QCoro::Task<bool> { co_return primary; },
        .notifyDataChanged = {},
    } };
    restaurant::TableAssignmentService assignments { restaurant::TableAssignmentService::Services {
        .database = db.get(), .clock = clock, .publish = events.poster(), .pairedAsPrimary = [this]() -> QCoro::Task<bool> { co_return primary; } } };
    // Points at settings and assignments, so it is declared after them and destroyed before them.
    restaurant::QrMenuTableActions tableActions { restaurant::QrMenuTableActions::Services {
        .settings = &settings,
        .database = db.get(),
        .assignments = &assignments,
        .orders = &orders,
        .publish = events.poster(),
        .clock = clock,
    } };
    // Declared before the publisher so that it is destroyed after it.
    std::unique_ptr<CloudDevice> device;
    std::unique_ptr<restaurant::MenuCatalogPublisher> publisher;
};

// Goes through the compact text, so key order is lost; anything but a JSON object gives an empty
// one.
inline QJsonObject jsonObject(const core::OrderedJson& json) { return QJsonDocument::fromJson(json.toCompactJson()).object(); }

} // namespace tarvo::test
