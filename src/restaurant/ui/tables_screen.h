#pragma once

#include "restaurant/qr_menu_records.h"
#include "restaurant/table_order_records.h"
#include "restaurant/ui/restaurant_page.h"
#include "restaurant/ui/restaurant_screen_services.h"

#include <QCoroTask>
#include <QList>
#include <QVariantMap>

#include <optional>

class QGridLayout;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace tarvo::restaurant::ui {

enum class TableState { free, waitingForPayment, waitingForApproval };

// What one tile shows, derived from the tables and the two overviews.
struct TableTile {
    RestaurantTable table;
    std::optional<TableOverview> active;
    std::optional<TableOverview> pending;
    TableState state() const;
    QString statusText() const; // "Boş", "Ödeme bekliyor", "Garson onayı bekliyor"
};
QList<TableTile> buildTableTiles(const QList<RestaurantTable>& tables, const QList<TableOverview>& active,
    const QList<TableOverview>& full);
// 4 columns above 1100 pixels, 3 above 700, else 2.
int tableGridColumns(int width);

// The tables overview: every table with its state; a tap opens its checkout or the review of its
// waiting order. Follows every change of the table orders while it is shown.
class TablesScreen : public RestaurantPage {
    Q_OBJECT
public:
    TablesScreen(RestaurantScreenServices services, QVariantMap user, bool asPage, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    const QList<TableTile>& tiles() const { return m_tiles; }
    QCoro::Task<> load();
    QCoro::Task<> tapTable(QString tableId);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> openCheckout(TableOverview overview);
    void redraw();
    void rebuildGrid();
    void fitTileHeights();
    QWidget* buildTile(const TableTile& tile);

    RestaurantScreenServices m_services;
    QVariantMap m_user;
    bool m_loading = true;
    int m_generation = 0;
    QList<RestaurantTable> m_tables;
    QList<TableOverview> m_active;
    QList<TableOverview> m_full;
    QList<TableTile> m_tiles;
    int m_builtColumns = 0;

    QToolButton* m_refresh = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_loadingPage = nullptr;
    QWidget* m_emptyPage = nullptr;
    QScrollArea* m_gridPage = nullptr;
    QWidget* m_grid = nullptr;
    QGridLayout* m_gridLayout = nullptr;
    QList<QWidget*> m_tileWidgets; // the tiles of the grid as built; gone with it
};

} // namespace tarvo::restaurant::ui
