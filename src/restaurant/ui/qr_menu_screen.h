#pragma once

#include "restaurant/qr_menu_analytics.h"
#include "restaurant/qr_menu_publisher.h"
#include "restaurant/qr_menu_records.h"
#include "restaurant/qr_menu_tables.h"
#include "restaurant/ui/restaurant_page.h"

#include <QCoroTask>
#include <QList>

#include <functional>
#include <optional>

class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace tarvo::data {
class DatabaseService;
}
namespace tarvo::platform {
class FileOpener;
}
namespace tarvo::core {
class KitButton;
}

namespace tarvo::restaurant::ui {

// What the QR menu screen works with; everything outlives the screen.
struct QrMenuScreenServices {
    QrMenuSettings* settings = nullptr;
    MenuCatalogPublisher* publisher = nullptr;
    QrMenuTableActions* tables = nullptr;
    data::DatabaseService* database = nullptr; // the premium settings
    QrMenuAnalyticsServices analytics;
    platform::FileOpener* opener = nullptr;
};

// The register's page for the public QR menu: the slug and server address, publishing, the premium
// and analytics cards, and the tables with one QR code each.
class QrMenuScreen : public RestaurantPage {
    Q_OBJECT
public:
    explicit QrMenuScreen(QrMenuScreenServices services, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isPublishing() const { return m_publishing; }
    bool isAdding() const { return m_adding; }
    const QList<RestaurantTable>& tables() const { return m_tables; }
    const std::optional<QrMenuPublishResult>& lastPublish() const { return m_lastPublish; }

    QCoro::Task<> loadQrMenuScreen();
    QCoro::Task<> publish();
    QCoro::Task<> addNamedTable();
    QCoro::Task<> addNextTable();
    QCoro::Task<> renameTable(QString id, QString newName);
    QCoro::Task<> deleteTable(QString id);
    void copyLink(const QString& link);
    void openLink(const QString& link);
    void openLocalPage();

private:
    // A named table, or the next numbered one without a name.
    QCoro::Task<> addTable(std::optional<QString> name);
    QCoro::Task<> confirmRename(RestaurantTable table);
    QCoro::Task<> confirmDelete(RestaurantTable table);
    void redraw();
    void redrawTables();
    void redrawLastPublish();
    QWidget* tableTile(const RestaurantTable& table, QWidget* parent);
    void say(const QString& text, const QColor& colour);

    QrMenuScreenServices m_services;
    bool m_loading = true;
    bool m_publishing = false;
    bool m_adding = false;
    QList<RestaurantTable> m_tables;
    std::optional<QrMenuPublishResult> m_lastPublish;

    QStackedWidget* m_stack = nullptr;
    QLineEdit* m_slug = nullptr;
    QLineEdit* m_server = nullptr;
    QLineEdit* m_tableName = nullptr;
    core::KitButton* m_publish = nullptr;
    core::KitButton* m_add = nullptr;
    core::KitButton* m_addNext = nullptr;
    QWidget* m_slugNote = nullptr;
    QWidget* m_tilesBox = nullptr;
    QVBoxLayout* m_tiles = nullptr;
    QWidget* m_lastPublishBox = nullptr;
    QVBoxLayout* m_lastPublishLayout = nullptr;
};

} // namespace tarvo::restaurant::ui
