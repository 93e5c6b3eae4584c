#pragma once

#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <functional>

namespace tarvo::auth {
class PermissionChecks;
}
namespace tarvo::mobile::ui {

class MenuTileGrid;

// Who may see what of the phone's restaurant views; the mode is the business operation mode.
struct RestaurantHubRules {
    const auth::PermissionChecks* checks = nullptr;
    bool restaurantMode = false;

    bool canSeeRestaurantHub(const QVariantMap& user) const;
    bool canSeeKitchenQueue(const QVariantMap& user) const;
    bool canSeeQrMenuStatus(const QVariantMap& user) const;
    // The tiles of the hub, in order: "Mutfak", "QR Menü", "Masalar", "Sipariş Onay", "Garson Paneli".
    QStringList hubTiles(const QVariantMap& user) const;
};

struct MobileRestaurantHubServices {
    const auth::PermissionChecks* checks = nullptr;
    std::function<bool()> restaurantMode; // read at each drawing
    std::function<QWidget*(const QVariantMap& user, QWidget* parent)> kitchenQueue;
    std::function<QWidget*(QWidget* parent)> qrMenuStatus;
    std::function<QWidget*(const QVariantMap& user, QWidget* parent)> waiterTables;
    std::function<QWidget*(const QVariantMap& user, QWidget* parent)> waiterApprovals;
    std::function<QWidget*(const QVariantMap& user, QWidget* parent)> waiterShell;
};

// The phone's restaurant module: one tile per restaurant view the user may use, each opened as a page
// on top. A user who may only work as a waiter gets the waiter shell in its place. The rights are read
// afresh every time the hub is shown.
class MobileRestaurantHub : public QWidget {
    Q_OBJECT
public:
    MobileRestaurantHub(MobileRestaurantHubServices services, QVariantMap user, QWidget* parent = nullptr);

    bool showsWaiterShell() const { return m_shell != nullptr; }
    QStringList tileTitles() const { return m_tiles; }
    // Opens the page of a tile shown now; false for a title that is not among them.
    bool openTile(const QString& title);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    RestaurantHubRules rules() const;

    MobileRestaurantHubServices m_services;
    QVariantMap m_user;
    QStringList m_tiles;
    QWidget* m_shell = nullptr;
    QWidget* m_scaffold = nullptr;
    MenuTileGrid* m_grid = nullptr;
    QWidget* m_refusal = nullptr;
};

} // namespace tarvo::mobile::ui
