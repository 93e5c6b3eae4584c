#pragma once

#include "restaurant/ui/restaurant_page.h"
#include "restaurant/ui/restaurant_screen_services.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>
#include <QVariantMap>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tarvo::core {
class KitLabel;
}

namespace tarvo::restaurant::ui {

inline const QString kSetupCompletedKey = QStringLiteral("restaurant_setup_completed");

// One hub tile of the restaurant home.
struct HubTile {
    int number = 0;
    QString title;
    QString subtitle;
    QString badge; // empty: none
};
QList<HubTile> restaurantHubTiles(int tableCount, int pendingTables, bool waiterModule);
QString setupReminderText(int tableCount);

// The restaurant section: the setup reminder and one tile per restaurant screen.
class RestaurantHomeScreen : public QWidget {
    Q_OBJECT
public:
    RestaurantHomeScreen(RestaurantScreenServices services, QVariantMap user, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool setupCompleted() const { return m_setupCompleted; }
    int tableCount() const { return m_tableCount; }
    int pendingTableCount() const { return m_pendingTables; }
    QCoro::Task<> load();
    // Tile n opens its screen (the tile numbers of the hub).
    QCoro::Task<> openTile(int number);
    QCoro::Task<> openWizard();

private:
    QCoro::Task<> refreshPending();
    void redraw();

    RestaurantScreenServices m_services;
    QVariantMap m_user;
    bool m_loading = true;
    bool m_setupCompleted = false;
    int m_tableCount = 0;
    int m_pendingTables = 0;

    QToolButton* m_refresh = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_bannerText = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_tiles = nullptr;
    QVBoxLayout* m_tilesLayout = nullptr;
};

// The five pages of the first setup; "Bitir" stores the setup as done and ends with true.
class RestaurantSetupWizard : public RestaurantPage {
    Q_OBJECT
public:
    explicit RestaurantSetupWizard(RestaurantScreenServices services, QWidget* parent = nullptr);

    int step() const { return m_step; }
    QString pageText(int step) const;
    QCoro::Task<> load();
    void next();
    void back();
    QCoro::Task<> finishSetup();

private:
    void redraw();

    RestaurantScreenServices m_services;
    int m_step = 0;
    int m_tableCount = 0;
    bool m_paired = false;
    bool m_finishing = false;

    QProgressBar* m_progress = nullptr;
    QStackedWidget* m_pages = nullptr;
    QList<core::KitLabel*> m_texts;
    QPushButton* m_back = nullptr;
    QPushButton* m_forward = nullptr;
};

// The nine sections of the restaurant's usage guide.
struct GuideSection {
    QString title;
    QStringList lines;
};
QList<GuideSection> restaurantGuideSections();

class RestaurantUsageGuide : public RestaurantPage {
    Q_OBJECT
public:
    explicit RestaurantUsageGuide(QWidget* parent = nullptr);
};

} // namespace tarvo::restaurant::ui
