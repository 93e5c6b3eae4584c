#pragma once

#include "sales/sales_screen_state.h"
#include "sales/sales_screen_ui.h"
#include "sales/ui/pos_product_grid.h"
#include "sales/ui/sales_screen_actions.h"

#include "core/ui/screen_hooks.h"
#include "devices/hardware_settings_store.h"
#include "platform/window_manager.h"

#include <QCoroTask>
#include <QFuture>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>

class QBoxLayout;
class QLineEdit;
class QScrollArea;
class QShortcut;

namespace tarvo::core {
class KioskMode;
class KitButton;
class KitLabel;
class OnlineLookupOverlay;
class PosPreferences;
class KeyboardSearchField;
} // namespace tarvo::core

namespace tarvo::devices {
class CustomerDisplayController;
class CustomerDisplayLink;
class HardwareManager;
} // namespace tarvo::devices

namespace tarvo::sales::ui {

class CartSide;
class ShortcutTile;

// The customer display of the screen; without a link the state's own sink (if any) gets the payloads.
struct SalesScreenDisplaySetup {
    devices::CustomerDisplayLink* link = nullptr;
    std::function<QFuture<devices::AdvertSettings>()> loadAdverts;
    core::KioskMode* kiosk = nullptr;
    std::function<QList<platform::DisplayInfo>()> displays; // throws when they cannot be read
};

// What the screen is made of. The references must outlive the screen.
struct SalesScreenSetup {
    // The state's services for the screen (which is the state's SalesScreenUi).
    std::function<SalesScreenServices(SalesScreenUi& ui)> services;
    core::PosPreferences& preferences; // the on-screen keyboards and the number dialog
    // Printing of the preview receipt (F9); none: printing counts as off.
    devices::HardwareManager* hardware = nullptr;
    SalesScreenDisplaySetup display;
    bool kiosk = false; // the shell runs in kiosk mode
    std::function<void()> exitKiosk; // "Kiosk Çıkış"
    SalesScreenActions actions;
    // The compact device status chips of the top bar; empty: none.
    std::function<QWidget*(QWidget* parent)> hardwareStatus;
    PosProductCardDelegate::ImageResolver images;
};

// The sign-in's user record as the sales screen reads it: id, name, username and the rights.
SalesScreenUser salesScreenUserFromRecord(const QVariantMap& record);

// The point-of-sale screen: catalogue (top bar, search row, category chips, product grid) beside or
// above the cart side, the function keys, and the dialogs the state asks for. It owns the state and
// redraws on its changes. Wide (cart beside the catalogue) from 900 logical pixels on, and from 760
// on in a window wider than high; narrow (stacked, compact) otherwise.
class SalesScreen : public QWidget, public SalesScreenUi {
    Q_OBJECT
public:
    static constexpr int kWideLayoutMinWidth = 900;
    static constexpr int kLandscapeWideMinWidth = 760;
    // Below this height the search keyboard starts closed.
    static constexpr int kKeyboardOpenMinHeight = 800;
    static constexpr int kCategoryStripHeight = 88;
    static constexpr int kShortCategoryStripHeight = 68;
    static bool isWideLayoutFor(QSize size);

    explicit SalesScreen(SalesScreenSetup setup, QWidget* parent = nullptr);
    ~SalesScreen() override;

    SalesScreenState& state() { return *m_state; }
    const SalesScreenActions& actions() const { return m_setup.actions; }
    // The payment and top-bar actions, for code that needs the made screen (its state) to bind them.
    void setActions(SalesScreenActions actions) { m_setup.actions = std::move(actions); }
    bool isWideLayout() const { return m_wide; }

    // The search row's "Fiyat Gör" (F7) and "Yazdır" (F9).
    QCoro::Task<> openProductSearch();
    QCoro::Task<> printReceiptPreview();
    // The function key's action when the user holds its right; false when the key did nothing.
    bool triggerFunctionKey(int key);

    QLineEdit* searchField() const;
    QLineEdit* weightField() const { return m_weight; }
    CartSide* cartSide() const { return m_cartSide; }
    PosProductGrid* grid() const { return m_grid; }
    core::OnlineLookupOverlay* lookupOverlay() const { return m_overlay; }
    devices::CustomerDisplayController* displayController() const { return m_display; }

    // --- SalesScreenUi ---
    bool isShown() const override;
    void showMessage(const QString& text, MessageKind kind) override;
    void playClickSound() override;
    void setOnlineLookupShown(bool shown) override;
    void runAfterFrame(std::function<void()> step) override;
    void showActiveCart(int index, bool animatePages) override;
    QCoro::Task<std::optional<qint64>> openRegisterDialog(qint64 userId) override;
    QCoro::Task<std::optional<bool>> confirmFoundProduct(catalog::BarcodeLookupResult result, QString sourceLabel) override;
    QCoro::Task<std::optional<double>> askSalePrice(QString productName, std::optional<double> initialPrice) override;
    QCoro::Task<std::optional<catalog::ProductVariant>> pickVariant(
        QString productName, QList<catalog::ProductVariant> variants, double basePrice) override;
    QCoro::Task<std::optional<QList<CartLineModifier>>> pickModifiers(
        QList<QVariantMap> groupRows, QString productName, double basePrice) override;
    QCoro::Task<std::optional<QString>> askNumber(QString title, QString label, QString initialText) override;
    QCoro::Task<std::optional<QString>> askQuantity(QString productName, QString initialText) override;

signals:
    // Every message bar the screen shows, as it is queued.
    void messageShown(const QString& text, tarvo::sales::MessageKind kind);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildCatalogueSide();
    QWidget* buildTopBar();
    QWidget* buildSearchBar();
    QWidget* buildCategoryStrip();
    void bindFunctionKeys();
    void applyLayout();
    void keepSearchBarInView();
    void fitKeyboard();
    void refresh();
    void refreshTopBar();
    void refreshSearchBar();
    void refreshCategories();
    void refreshGrid();

    SalesScreenSetup m_setup;
    std::unique_ptr<SalesScreenState> m_state;
    devices::CustomerDisplayController* m_display = nullptr;
    bool m_wide = true;
    bool m_roomy = true;
    bool m_started = false;

    QBoxLayout* m_split = nullptr;
    QWidget* m_catalogueSide = nullptr;
    QScrollArea* m_catalogueScroll = nullptr;
    QWidget* m_titles = nullptr;
    QWidget* m_priceListBox = nullptr;
    QWidget* m_topBar = nullptr;
    QWidget* m_searchBar = nullptr;
    QWidget* m_divider = nullptr;
    CartSide* m_cartSide = nullptr;
    core::OnlineLookupOverlay* m_overlay = nullptr;

    // Top bar.
    core::KitButton* m_exitKiosk = nullptr;
    core::KitButton* m_openRegister = nullptr;
    core::KitButton* m_dayEnd = nullptr;
    core::KitButton* m_orderHistory = nullptr;
    core::KitButton* m_tables = nullptr;
    core::KitButton* m_displayButton = nullptr;
    core::KitButton* m_refresh = nullptr;

    // Search bar.
    core::KeyboardSearchField* m_search = nullptr;
    core::KitButton* m_clearSearch = nullptr;
    ShortcutTile* m_addTile = nullptr;
    ShortcutTile* m_priceTile = nullptr;
    ShortcutTile* m_printTile = nullptr;
    core::KitButton* m_returnMode = nullptr;
    QLineEdit* m_weight = nullptr;

    // Categories and grid.
    QScrollArea* m_categoryStrip = nullptr;
    QWidget* m_chipRow = nullptr;
    QList<core::KitButton*> m_chips;
    QStringList m_drawnChips;
    PosProductGrid* m_grid = nullptr;
    // What the grid shows: the state's visible list (by generation and loaded length) or a notice.
    struct DrawnGrid {
        quint64 generation = 0;
        qsizetype size = -1;
        QString notice;
        bool loading = true;
        bool drawn = false;
        bool operator==(const DrawnGrid&) const = default;
    } m_drawnGrid;

    QList<QShortcut*> m_shortcuts;
    core::ScreenHooks m_hooks { this };
};

} // namespace tarvo::sales::ui
