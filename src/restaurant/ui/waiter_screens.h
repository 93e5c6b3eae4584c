#pragma once

#include "core/coalesced_reload.h"
#include "core/ui/bottom_sheet_dialog.h"
#include "core/ui/screen_hooks.h"
#include "restaurant/qr_menu_records.h"
#include "restaurant/waiter_cart.h"
#include "restaurant/ui/restaurant_page.h"
#include "restaurant/ui/restaurant_screen_services.h"
#include "restaurant/ui/waiter_widgets.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QVBoxLayout;

namespace tarvo::core {
class KitButton;
}
namespace tarvo::platform {
class Haptics;
}
namespace tarvo::restaurant {
class WaiterCallNotifier;
}

namespace tarvo::restaurant::ui {

// What the waiter's tabs and the table menu work with: the restaurant screens' services (the table
// orders, assignments, menu, option sheet and the order review) and the waiter's own.
struct WaiterScreenServices {
    RestaurantScreenServices restaurant;
    WaiterCallNotifier* waiterCalls = nullptr;
    std::function<bool(const QVariantMap& user)> canApprove; // canApproveRestaurantOrders
    std::function<bool(const QVariantMap& user)> canAddTableOrders;
    platform::Haptics* haptics = nullptr; // none: no pulse
    std::function<qint64()> nowMicros; // cart line keys
};

// The "Onay" tab: the guests' orders waiting on the waiter's tables, oldest first; a tap opens the
// order's review.
class WaiterApprovalsScreen : public QWidget {
    Q_OBJECT
public:
    WaiterApprovalsScreen(WaiterScreenServices services, QVariantMap user, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    const QList<QVariantMap>& orders() const { return m_orders; }
    int reloadCount() const { return m_reload.runCount(); }
    void reload(bool silent = false) { m_reload.request(silent); }
    QCoro::Task<> openOrder(QVariantMap order);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> reloadWaiterApprovals(bool silent);
    void redraw();

    WaiterScreenServices m_services;
    QVariantMap m_user;
    qint64 m_userId = 0;
    bool m_loading = true;
    bool m_stale = false;
    QList<QVariantMap> m_orders;
    QStackedWidget* m_content = nullptr;
    QLabel* m_denied = nullptr;
    QVBoxLayout* m_list = nullptr;
    core::CoalescedReload m_reload;
    core::ScreenHooks m_hooks { this };
};

// The "Masalar" tab: the waiter's tables with their waiting orders and waiter calls, and what can be
// done at each.
class WaiterTablesScreen : public QWidget {
    Q_OBJECT
public:
    WaiterTablesScreen(WaiterScreenServices services, QVariantMap user, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    const QList<RestaurantTable>& tables() const { return m_tables; }
    QList<QVariantMap> ordersOf(const QString& tableId) const { return m_ordersByTable.value(tableId); }
    int reloadCount() const { return m_reload.runCount(); }
    void reload(bool silent = false) { m_reload.request(silent); }

    // The card's actions, as its buttons and a tap run them.
    QCoro::Task<> approveTable(RestaurantTable table);
    QCoro::Task<> openTableMenu(RestaurantTable table);
    QCoro::Task<> acknowledgeCall(RestaurantTable table);
    void tapTable(const RestaurantTable& table);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> reloadWaiterHome(bool silent);
    void redraw();
    QWidget* tableCard(const RestaurantTable& table, const WaiterLook& look);
    void onServiceChanged();

    WaiterScreenServices m_services;
    QVariantMap m_user;
    qint64 m_userId = 0;
    bool m_loading = true;
    bool m_stale = false;
    QList<RestaurantTable> m_tables;
    QHash<QString, QList<QVariantMap>> m_ordersByTable;
    QStackedWidget* m_content = nullptr;
    QVBoxLayout* m_list = nullptr;
    core::CoalescedReload m_reload;
    core::ScreenHooks m_hooks { this };
};

// The menu of one table: products under their categories, a cart with its sheet, and "Mutfağa
// Gönder". Ends with true once the order reached the kitchen.
class WaiterTableMenuScreen : public RestaurantPage {
    Q_OBJECT
public:
    WaiterTableMenuScreen(WaiterScreenServices services, QVariantMap user, RestaurantTable table, QWidget* parent = nullptr);
    ~WaiterTableMenuScreen() override;

    bool isLoading() const { return m_loading; }
    bool isSending() const { return m_sending; }
    // An order stored by an earlier press whose event did not go out: the cart is locked to it.
    std::optional<qint64> storedOrderId() const { return m_storedOrderId; }
    const WaiterCart& cart() const { return m_cart; }
    QString title() const { return m_table.name + QStringLiteral(" — Menü"); }
    core::KitButton* cartButton() const { return m_cartButton; }
    core::BottomSheetDialog* cartSheet() const { return m_sheet; }

    QCoro::Task<> addProductToWaiterCart(QVariantMap product);
    void changeLine(const QString& key, int delta);
    void openCartSheet();
    void setNoteText(const QString& text);
    QCoro::Task<> sendWaiterCart();

private:
    QCoro::Task<> loadWaiterTableMenu();
    void redraw();
    void redrawCartButton();
    void redrawSheet();
    QString lineLabel(const sales::CartLine& line) const;

    WaiterScreenServices m_services;
    QVariantMap m_user;
    RestaurantTable m_table;
    bool m_loading = true;
    bool m_sending = false;
    bool m_closed = false;
    std::optional<qint64> m_storedOrderId;
    MenuProductGroups m_groups;
    QStringList m_categories;
    QHash<qint64, QString> m_names;
    WaiterCart m_cart;
    QString m_note;

    QStackedWidget* m_content = nullptr;
    QVBoxLayout* m_menu = nullptr;
    core::KitButton* m_cartButton = nullptr;
    QPointer<core::BottomSheetDialog> m_sheet;
    QVBoxLayout* m_sheetLines = nullptr;
    QLabel* m_sheetTotal = nullptr;
    QPlainTextEdit* m_sheetNote = nullptr;
    core::KitButton* m_sendButton = nullptr;
};

} // namespace tarvo::restaurant::ui
