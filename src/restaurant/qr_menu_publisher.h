#pragma once

#include "core/ordered_json.h"
#include "restaurant/qr_menu_document.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tarvo::catalog {
class CategoryService;
}
namespace tarvo::cloud {
class BusinessSyncSettings;
class CloudEdge;
} // namespace tarvo::cloud
namespace tarvo::data {
class DatabaseService;
}
namespace tarvo::platform {
class Clock;
class PreferencesLoader;
} // namespace tarvo::platform

namespace tarvo::restaurant {

class QrMenuSettings;

struct MenuCatalogPublishResult {
    bool success = false;
    QString message;
};

// One publish made from the QR menu screen.
struct QrMenuPublishResult {
    QString slug;
    QString liveUrl;
    QString htmlPath; // the local page
    int productCount = 0;
    int categoryCount = 0;
    bool published = false; // the cloud took the catalogue
    QString cloudMessage; // empty when the cloud step did not run
};

// Builds the menu catalogue from the database and settings and publishes it (the cloud serves the
// public menu from it); writes the local menu page. Owned by the program: a publish under way when
// the screen closes still finishes. Use it from the UI thread.
class MenuCatalogPublisher {
public:
    struct Services {
        data::DatabaseService* database = nullptr;
        QrMenuSettings* settings = nullptr;
        catalog::CategoryService* categories = nullptr;
        cloud::CloudEdge* edge = nullptr;
        platform::PreferencesLoader* preferences = nullptr;
        cloud::BusinessSyncSettings* pairing = nullptr;
        std::function<bool()> restaurantMode; // empty: not in restaurant mode
        QString dataFolder; // <documents>/TARVO_Data
        std::shared_ptr<platform::Clock> clock;
        std::chrono::milliseconds publishTimeout = std::chrono::seconds(45);
        std::chrono::milliseconds registerTimeout = std::chrono::seconds(15);
    };

    explicit MenuCatalogPublisher(Services services);

    // Posts the catalogue of the preferred (or saved) slug to the cloud from the paired main register
    // and stores the table tokens of the reply. Refusals and failures come back in the result; only
    // a failure to read the catalogue throws.
    QCoro::Task<MenuCatalogPublishResult> publishMenuCatalog(std::optional<QString> preferredSlug = std::nullopt);
    // The catalogue without device_id and business_id.
    QCoro::Task<core::OrderedJson> buildMenuCatalog(QString slug);
    // Each {id, table_token} of the reply's tables gives the stored table of that id its token; the
    // list is saved whenever one pair came back. False when that save failed.
    QCoro::Task<bool> applyPublishedTableTokens(QJsonObject reply);
    // The backup's silent re-publish: never throws, nobody waits for it.
    QCoro::Task<> autoPublishQrMenu();

    // The screen's publish: the local page, the slug's registration and the cloud catalogue. Throws
    // when the page cannot be built or written.
    QCoro::Task<QrMenuPublishResult> publishQrMenu();
    // Reserves the slug for the business on the main register; every failure is dropped.
    QCoro::Task<> registerMenuSlugIfPrimary(QString slug);
    // <data folder>/<slug>/qr_menu/index.html, written whole or not at all; throws on failure.
    static QString writeQrMenuHtml(const QString& dataFolder, const QString& slug, const QString& html);

private:
    Services m_services;
};

} // namespace tarvo::restaurant
