#pragma once

#include "auth/permissions.h"
#include "catalog/barcode_lookup_result.h"
#include "catalog/campaign.h"
#include "catalog/product_record.h"
#include "core/operation_mode.h"
#include "core/pos_preferences.h"
#include "devices/receipt_data.h"
#include "sales/cart.h"
#include "sales/cart_catalog.h"
#include "sales/customer_display_payload.h"
#include "sales/pos_product.h"
#include "sales/sales_screen_ui.h"
#include "sales/scan_to_cart.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace tarvo::data {
class DatabaseService;
}
namespace tarvo::platform {
class Clock;
}
namespace tarvo::catalog {
class BarcodeLookupService;
class CategoryService;
class ProductStore;
} // namespace tarvo::catalog
namespace tarvo::devices {
class BarcodeScannerService;
class CustomerDisplayController;
} // namespace tarvo::devices
namespace tarvo::cashregister {
class ShiftService;
}
namespace tarvo::core {
class BusinessProfileSource;
}

namespace tarvo::sales {

class CampaignStore;
class CustomerDisplaySink;

inline constexpr int kSalesCartCount = 8;

// The signed-in user the screen was opened for. Rights are read from this record, not from the
// staff session.
struct SalesScreenUser {
    qint64 id = 0; // 0: nobody (no shift is looked up)
    QString name;
    QString username;
    auth::PermissionSet permissions;
};

// The rights the sales screen reads.
enum class SalesRight {
    Sell, // satis/satis_yapabilir: payment block, F1 F2 F4 F6
    Discount, // satis/iskonto_uygulayabilir: basket and line discount buttons
    ChangePrice, // satis/fiyat_degistirebilir
    Refund, // satis/iade_yapabilir: return-mode chip, order history
    OnAccount, // satis/veresiye_satabilir: F3, the customer selector
    DayEnd, // muhasebe/gun_sonu_yapabilir: open register / Z report
};

// What the state works with. References must outlive the state. The std::function seams may be
// empty: each says what an empty one means.
struct SalesScreenServices {
    data::DatabaseService& database;
    catalog::ProductStore& products;
    catalog::CategoryService& categories;
    CampaignStore& campaigns;
    // None: every unknown code is "not found".
    catalog::BarcodeLookupService* barcodeLookup = nullptr;
    devices::BarcodeScannerService& scanner;
    cashregister::ShiftService& shifts;
    const platform::Clock& clock;
    SalesScreenUi& ui;
    SalesScreenUser user;
    // The business mode and its change notification; null: retail.
    core::BusinessProfileSource* businessProfile = nullptr;
    // The active branch id; empty or none: no branch prices.
    std::function<std::optional<qint64>()> activeBranchId;
    // The active branch's name for receipts; empty or none: "Ana Hesap".
    std::function<std::optional<QString>()> activeBranchName;
    // The POS preferences (auto add, beep, keyboard); empty: all on.
    std::function<core::PosPreferenceValues()> posPreferences;
    // Refreshes the table orders then gives the active order count; empty: no table orders (0).
    std::function<QCoro::Task<int>()> refreshTableOrderCount;
    // The active order count as held now (for the change listener); empty: 0.
    std::function<int()> activeTableOrderCount;
    // The modifier group rows of a product (with their "options"); empty seam: no modifiers.
    std::function<QCoro::Task<QList<QVariantMap>>(qint64 productId)> loadModifierGroups;
    // Where display payloads go when no display controller is set (tests, no display); may be null.
    CustomerDisplaySink* displaySink = nullptr;
};

// The state of the sales screen: the catalogue it sells from, its eight carts and every operation
// that changes them. It holds no widgets; the screen redraws on changed() and asks nothing but
// through SalesScreenUi. Everything runs on the UI thread. After endSalesScreen (or while the UI is
// not shown) handlers that were still waiting change nothing.
//
// Its work is kept by part: sales_screen_catalogue.cpp (the catalogue index and the grid's search),
// sales_screen_carts.cpp (the carts and line edits), sales_screen_scan_lookup.cpp (from a code to a
// cart line) and sales_screen_receipt_display.cpp (receipts and the customer display); the lifecycle,
// rights and shift here in sales_screen_state.cpp.
class SalesScreenState : public QObject {
    Q_OBJECT
public:
    explicit SalesScreenState(SalesScreenServices services, QObject* parent = nullptr);
    ~SalesScreenState() override;

    // --- lifecycle ---
    // Once, when first shown (the UI must already answer isShown(), or the first reload is dropped):
    // starts the catalogue and customer reloads, takes the scanner slot,
    // follows the category list, and registers finishSalesScreenEntry after the first frame.
    void startSalesScreen();
    // After the first frame: note fields, the open shift (the open-register dialog when none), and the
    // customer display opened silently with a second screen.
    QCoro::Task<> finishSalesScreenEntry();
    // Once, when the screen goes: stops following notifications and gives the scanner slot back when
    // it is still ours. Idempotent.
    void endSalesScreen();
    bool ended() const { return m_ended; }
    // Whether handlers may still write: started, not ended and the UI is shown.
    bool isActive() const;

    // --- catalogue ---
    QCoro::Task<> reloadSalesCatalog();
    // Category list or business mode changed: reload while shown.
    void onCatalogSourceChanged();
    void onTableOrdersChanged();

    const QList<PosProduct>& products() const { return m_productIndexes.byId.products(); }
    const ProductIndexes& productIndexes() const { return m_productIndexes; }
    const VariantIndexes& variantIndexes() const { return m_variantIndexes; }
    const QList<catalog::Campaign>& campaigns() const { return m_campaigns; }
    const QStringList& categoryNames() const { return m_categoryNames; }
    const std::optional<QString>& selectedCategory() const { return m_selectedCategory; }
    void selectCategory(const std::optional<QString>& name);
    // The catalogue for the cart rules; refers to the state's maps (valid until the next reload).
    CartCatalog cartCatalog() const;
    const PosProduct* findPosProductById(qint64 id) const;
    const PosProduct* findPosProductByBarcode(const QString& text) const;
    // Adds a products row to the maps (found by id and barcode until the next reload) or gives the
    // product already held under its id.
    PosProduct registerPosProduct(const QVariantMap& row);

    // The grid: with a search text, every product whose name or barcode contains it (plain lower
    // case, all categories); without, the selected category's products (none without a selection).
    // Loaded a page at a time, in catalogue order: this is what is loaded so far. A search of three
    // letters or more is answered by the database's search table, so the list follows the text once
    // searchRunning() is false again; until then it keeps the previous result.
    QList<PosProduct> visibleProducts() const { return m_visible; }
    bool visibleHasMore() const { return m_visibleMore; }
    // The next page of the grid, appended (a search goes to the database first).
    void loadMoreVisible();
    bool searchRunning() const { return m_searchRunning; }
    // Changes whenever visibleProducts() is replaced rather than extended.
    quint64 visibleGeneration() const { return m_visibleGeneration; }
    static constexpr int kGridPage = 240;
    // The grid's empty-state text for the current state; empty when the grid has something to show
    // or is loading.
    QString gridEmptyText() const;

    // --- flags ---
    bool catalogueLoading() const { return m_catalogueLoading; }
    bool onlineLookupShown() const { return m_onlineLookup; }
    bool lookupBusy() const { return m_lookupBusy; }
    bool busy() const { return m_busy; } // a payment runs
    void setBusy(bool busy);
    std::optional<qint64> openShiftId() const { return m_openShiftId; }
    void setOpenShiftId(std::optional<qint64> id); // Z report clears it
    int activeTableOrderCount() const { return m_activeTableOrderCount; }
    bool detailsExpanded() const { return m_detailsExpanded; }
    void setDetailsExpanded(bool expanded);

    // --- permissions (of the user record the screen was given) ---
    bool allows(SalesRight right) const;
    // The row of adjustment buttons: any of discount, price change or refund.
    bool showsAdjustmentRow() const;
    const SalesScreenUser& user() const { return m_services.user; }

    // --- carts ---
    const std::array<Cart, kSalesCartCount>& carts() const { return m_carts; }
    const Cart& cart(int index) const { return m_carts.at(std::size_t(index)); }
    int activeCartIndex() const { return m_activeCart; }
    const Cart& activeCart() const { return cart(m_activeCart); }
    // Changes one cart and redraws; index out of range does nothing.
    void mutateCart(int index, const std::function<void(Cart&)>& change);
    void mutateActiveCart(const std::function<void(Cart&)>& change) { mutateCart(m_activeCart, change); }
    // Stores the note fields into the active cart, makes index active, shows its notes, moves the
    // pages and refreshes the customer display. The active index itself does nothing.
    void switchToCart(int index);
    // The cashier swiped the pages there: as switchToCart without moving the pages.
    void onCartPageChanged(int index);
    // A cart-row action on page index: switches there first when it is not the active cart.
    void focusCartForAction(int index);
    void toggleReturnMode();
    static qint64 cartItemCount(const Cart& cart);

    // The paid amount text of each cart (the field on screen is always the active cart's).
    const QString& paidText(int index) const { return m_paidTexts.at(std::size_t(index)); }
    const QString& activePaidText() const { return paidText(m_activeCart); }
    void setPaidText(int index, const QString& text); // redraws and refreshes the display
    void setActivePaidText(const QString& text) { setPaidText(m_activeCart, text); }

    // The details panel's fields and the search and weight fields, as typed.
    const QString& saleNoteText() const { return m_saleNoteText; }
    const QString& phoneText() const { return m_phoneText; }
    void setSaleNoteText(const QString& text); // no redraw: the field holds it
    void setPhoneText(const QString& text);
    // The active cart's note and phone into the two fields (redraw).
    void syncCartNoteFields();
    // The two fields, trimmed, into the active cart.
    void storeCartNoteFields();
    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text); // redraws the grid
    void clearProductSearch();
    const QString& weightText() const { return m_weightText; }
    void setWeightText(const QString& text);

    // --- scan to cart ---
    // A scanner code (also the fallback of the search): variant, product, then the lookup chain.
    // Dropped while a lookup runs, for known codes too.
    QCoro::Task<> handleScannedBarcode(QString text);
    // Enter / F5 / "Ürün Ekle" with the search field's text.
    void submitProductSearch(const QString& text);
    // Variant picker, modifier picker or straight add; a product card tap.
    QCoro::Task<> addProductWithOptions(PosProduct product);
    // Click, category selection, the add, then the success message once a line landed or merged.
    QCoro::Task<> addProductWithNotice(PosProduct product, std::optional<catalog::ProductVariant> variant = std::nullopt,
        std::optional<QString> message = std::nullopt);
    // The stock tests, then merge or append; true when a line landed or merged.
    bool addProductToCart(const PosProduct& product, const QList<CartLineModifier>& modifiers,
        const std::optional<catalog::ProductVariant>& variant = std::nullopt);

    // --- line and basket edits (the active cart) ---
    // Quantity dialog of the line: empty text no change, 0 removes, above the stock refused.
    QCoro::Task<> editLineQuantity(QString lineKey);
    // Price of the selected line (else the first), typed "12,5" or "12.5"; negative or letters refused.
    QCoro::Task<> changeLinePrice();
    QCoro::Task<> editLineDiscount(); // percent, unreadable 0, clamped 0..100
    QCoro::Task<> editBasketDiscount(); // above 0 writes a "Iskonto" user-log row
    QCoro::Task<> editServiceCharge();
    // Quantity buttons and selection of a line of the active cart (no dialog).
    void selectLine(const std::optional<QString>& lineKey);
    void incrementLine(const QString& lineKey);
    void decrementLine(const QString& lineKey); // 1 removes
    void removeLine(const QString& lineKey);
    void clearActiveCart(); // reset cart, its paid text and the note fields
    void setActiveCartCustomer(std::optional<qint64> customerId);
    void setActiveCartAutoPrint(bool on);

    // --- shift and customers ---
    // The user's open shift, else the open-register dialog; the id or none.
    QCoro::Task<std::optional<qint64>> ensureOpenShift();
    QCoro::Task<> reloadPosCustomers();
    const QList<QVariantMap>& customers() const { return m_customers; }

    // --- receipts and the customer display ---
    // Order items and receipt lines of the active cart (campaign gifts included).
    QList<QVariantMap> buildOrderItems() const;
    QList<devices::ReceiptLine> buildReceiptLines() const;
    // Reads the company information; the customer defaults to the active cart's.
    QCoro::Task<devices::ReceiptData> buildReceiptModel(std::optional<qint64> customerId,
        QList<devices::ReceiptLine> receiptLines, qint64 orderId, QString paymentType, double discount, double total,
        double change = 0, QList<devices::PaymentPart> paymentParts = {});
    // The active cart's payload (for the display controller).
    CustomerDisplayPayload customerDisplayPayload(const CustomerDisplayRequest& request) const;
    // The controller the screen made (it needs this state's payload first); null: the sink, if any.
    void setCustomerDisplay(devices::CustomerDisplayController* controller) { m_display = controller; }
    devices::CustomerDisplayController* customerDisplay() const { return m_display; }
    // The default display refresh (active cart, or idle); never throws.
    void sendCustomerDisplayState();

    const SalesScreenServices& services() const { return m_services; }

signals:
    // Any change the screen draws.
    void changed();
    // The active cart index changed (after changed()).
    void activeCartChanged(int index);

private:
    void redraw();
    core::PosPreferenceValues preferences() const;
    QCoro::Task<> runReload();
    QCoro::Task<> lookupUnknownCode(QString code);
    // What a lookup of an unknown code ends with.
    struct LookupOutcome {
        // The screen went or was hidden during a wait: nothing more is shown or added.
        bool screenGone = false;
        std::optional<PosProduct> product {}; // added once the lookup layer is gone
        std::optional<QString> message {}; // in place of the plain success message
    };
    // The chain from the lookup service's answer to the product to add: confirm, price, create, reload.
    QCoro::Task<LookupOutcome> resolveUnknownCode(QString code);
    // After each wait of a lookup: true when the screen went meanwhile; the lookup is then no longer busy.
    static bool lookupEnded(const QPointer<SalesScreenState>& self);
    // The options road of an add; true when a line landed or merged.
    QCoro::Task<bool> addWithOptions(PosProduct product);
    QCoro::Task<> addSearchMatch(PosProduct product);
    QCoro::Task<> refreshTableOrders();
    void showMessage(const QString& text, MessageKind kind);
    // The line a price or discount edit works on (the selected one, else the first) with its product;
    // none when the screen is gone or the cart is empty (then with a warning).
    struct EditedLine {
        const CartLine* line;
        const PosProduct* product;
    };
    std::optional<EditedLine> lineToEdit();
    // An edit that ends a wait: applied to the line by key in the cart it began in, which then selects it,
    // redraws and updates the display; false when the line went meanwhile.
    bool applyLineEdit(int cartIndex, const QString& key, const std::function<void(CartLine&)>& edit);
    // Asks for a cart-wide percent and stores it (unreadable 0, clamped 0..100) on the cart the ask began
    // in; the stored percent, none when nothing was stored.
    QCoro::Task<std::optional<double>> askCartPercent(QString title, QString label, double Cart::*percentField);
    void activateCart(int index, bool animatePages);
    // Rebuilds the first page of what the grid shows from the search text and the selected category.
    void refreshVisible();
    void appendCategoryPage();
    // The held products searched in order from the cursor: short texts, or when the table fails.
    void appendScannedPage();
    QCoro::Task<> loadSearchPage(quint64 ticket, bool replace);
    bool matchesSearch(const PosProduct& product) const;
    // Folds the products noted since the last time into the search table, in the background.
    void catchUpSearch();

    SalesScreenServices m_services;
    bool m_started = false;
    bool m_ended = false;

    bool m_catalogueLoading = true;
    bool m_onlineLookup = false;
    bool m_lookupBusy = false;
    bool m_busy = false;
    std::optional<qint64> m_openShiftId;
    QHash<QString, QList<qsizetype>> m_rowsByCategory; // positions in products()
    QList<catalog::Campaign> m_campaigns;
    ProductIndexes m_productIndexes;
    VariantIndexes m_variantIndexes;
    QStringList m_categoryNames;
    std::optional<QString> m_selectedCategory;
    QList<QVariantMap> m_customers;
    std::array<Cart, kSalesCartCount> m_carts;
    int m_activeCart = 0;
    std::array<QString, kSalesCartCount> m_paidTexts;
    QString m_searchText;
    int m_activeTableOrderCount = 0;
    QString m_saleNoteText;
    QString m_phoneText;
    QString m_weightText;
    bool m_detailsExpanded = false;
    devices::CustomerDisplayController* m_display = nullptr;
    QMetaObject::Connection m_categoryConnection;
    QMetaObject::Connection m_profileConnection;
    // Products with linked modifier groups, read with each reload so a scan of a product without
    // options never reaches the database; none when that read failed (then every add asks).
    std::optional<QSet<qint64>> m_productsWithModifiers;

    // What the grid shows, a page at a time.
    QList<PosProduct> m_visible;
    bool m_visibleMore = false;
    quint64 m_visibleGeneration = 0;
    QString m_visibleQuery; // the lowered search text shown or being searched; empty: the category
    qsizetype m_visibleCursor = 0; // the next position (category, short search) or the last id searched
    bool m_visibleScan = false; // the held list is searched instead of the table
    bool m_searchRunning = false;
    quint64 m_searchTicket = 0;
    bool m_searchCatchingUp = false;
};

} // namespace tarvo::sales
