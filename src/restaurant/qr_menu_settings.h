#pragma once

#include "restaurant/qr_menu_records.h"
#include "restaurant/table_order_events.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo::data {
class DatabaseService;
}
namespace tarvo::platform {
class Clock;
}

namespace tarvo::restaurant {

// The menu's slug and public base address (read once per run) and the restaurant's table list
// (read afresh every time). Lives as long as the program; use it from the UI thread.
class QrMenuSettings : public QObject {
    Q_OBJECT
public:
    struct Services {
        data::DatabaseService* database = nullptr;
        std::shared_ptr<platform::Clock> clock;
        BusinessEventPost publish; // empty: nothing reaches the cloud
        // This device is paired as the business's main register, read anew.
        std::function<QCoro::Task<bool>()> pairedAsPrimary;
        // Marks the data changed (a cloud backup follows).
        std::function<void()> notifyDataChanged;
    };

    explicit QrMenuSettings(Services services, QObject* parent = nullptr);

    bool isLoaded() const { return m_loaded; }
    const QString& slug() const { return m_slug; }
    const QString& baseUrl() const { return m_baseUrl; }
    QString liveMenuUrl() const { return buildLiveMenuUrl(m_baseUrl, m_slug); }

    QCoro::Task<> loadQrMenuSettings();
    // The preferred or saved slug slugified, else the company name's, else "menu-<ms>"; stored every time.
    QCoro::Task<QString> ensureMenuSlug(std::optional<QString> preferred = std::nullopt);
    // The typed slug slugified (empty allowed) and the typed address normalised (the public menu
    // site's when unusable), kept here and stored; false when a write failed.
    QCoro::Task<bool> saveMenuSlug(QString text);
    QCoro::Task<bool> saveMenuBaseUrl(QString text);
    QCoro::Task<bool> saveSlugAndBaseUrl(QString slugText, QString addressText);

    // The stored list; none when it could not be read (logged).
    QCoro::Task<std::optional<QList<RestaurantTable>>> loadTables();
    // Stores the sorted list, marks the data changed and, on the main register, posts it; the sorted
    // list, or none when the write failed (nothing posted then).
    QCoro::Task<std::optional<QList<RestaurantTable>>> saveTables(QList<RestaurantTable> tables);
    QCoro::Task<cloud::BusinessEventPushResult> publishQrMenuTablesEvent(QString tablesJson);
    // The products rows that belong on the menu (isMenuProduct), in table order; none readable: empty.
    QCoro::Task<QList<QVariantMap>> getMenuProducts(QStringList activeNames);

signals:
    // The stored table list changed (saved here or by an incoming event).
    void tablesChanged();

private:
    QCoro::Task<> publishTablesIfPrimary(QString tablesJson);

    Services m_services;
    QString m_slug;
    QString m_baseUrl = kDefaultMenuBaseUrl;
    bool m_loaded = false;
};

} // namespace tarvo::restaurant
