#pragma once

#include "catalog/campaign.h"
#include "catalog/product_record.h"
#include "catalog/products_screen_state.h"
#include "catalog/stock_count_sheet.h"
#include "catalog/stock_movement_reads.h"
#include "core/excel_export.h"
#include "core/ui/screen_hooks.h"
#include "sales/ui/campaign_tab_actions.h"

#include <QCoroTask>
#include <QList>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace tarvo::auth {
class PermissionChecks;
class StaffSession;
} // namespace tarvo::auth

namespace tarvo::cloud {
class DataFlowStatus;
}

namespace tarvo::data {
class DatabaseService;
}

namespace tarvo::platform {
class Clock;
}

namespace tarvo::sales {
class CampaignStore;
}

namespace tarvo::core {
class BusySpinner;
class KitButton;
class KitLabel;
} // namespace tarvo::core

namespace tarvo::catalog {
class CategoryService;
class ProductStore;
} // namespace tarvo::catalog

namespace tarvo::catalog::ui {

class CampaignsTab;
class ProductListScreen;
class StockCountScreen;
class StockMovementsTab;

// How the product dialog closed.
enum class ProductDialogOutcome { closed, saved, deleteRequested };

// What a server backup made: the file, the upload, and the text to show.
struct ServerBackupOutcome {
    bool wroteFile = false;
    bool uploaded = false;
    QString summary;
};

// The services the screen works with; the pointers must outlive it. A missing seam leaves its button
// out (recipes, modifiers, categories, quick add, backup) or its action doing nothing.
struct ProductsScreenServices {
    data::DatabaseService* database = nullptr;
    ProductStore* products = nullptr;
    CategoryService* categories = nullptr;
    sales::CampaignStore* campaigns = nullptr;
    auth::StaffSession* session = nullptr; // guards every write
    const auth::PermissionChecks* permissions = nullptr; // decides what is offered
    std::shared_ptr<const platform::Clock> clock;
    core::ExportPlatform exportPlatform;
    CatalogEditSources catalogEdit;
    // Tells when data from other devices was applied: the product list follows stock and product
    // changes. None: it reloads only for this screen's own changes.
    cloud::DataFlowStatus* dataFlow = nullptr;

    // Opens the product dialog for a product id, or for a new product; offerDelete shows its delete button.
    std::function<QCoro::Task<ProductDialogOutcome>(QWidget* parent, std::optional<qint64> productId, bool offerDelete)>
        openProductDialog;
    std::function<QCoro::Task<>(QWidget* parent)> openQuickProductAdd; // completes when the page closed
    std::function<void(QWidget* parent)> openCategoryPanel;
    std::function<void(QWidget* parent)> openRecipeManagement;
    std::function<QCoro::Task<bool>(QWidget* parent, ProductRecord product)> openRecipeEditor; // true: saved
    std::function<QCoro::Task<bool>(QWidget* parent, ProductRecord product)> openModifierAssignment; // true: saved
    std::function<QCoro::Task<ServerBackupOutcome>()> runBackupNow; // throws on failure
};

struct ProductsScreenOptions {
    QVariantMap user; // the signed-in user's row
    bool embedded = false; // part of another view: no header or floating buttons of its own
    bool productsOnly = false; // the remote catalogue view: the product list only, no catalogue lock
};

// The back-office catalogue screen: products with search, campaigns, the stock journal and the stock
// count, each tab loaded when it is selected. It writes nothing itself: every change goes through
// the stores, after the signed-in session was checked for the right it needs.
class ProductsScreen : public QWidget, public sales::ui::CampaignTabHost {
    Q_OBJECT
public:
    ProductsScreen(ProductsScreenServices services, ProductsScreenOptions options, QWidget* parent = nullptr);
    ~ProductsScreen() override;

    const QList<ProductsTab>& tabs() const { return m_tabs; }
    ProductsTab currentTab() const { return m_currentTab; }
    void selectTab(ProductsTab tab);

    // State
    const QList<ProductRecord>& allProducts() const { return *m_allProducts; }
    QList<ProductRecord> shownProducts() const;
    const QString& query() const { return m_query; }
    bool productsLoading() const { return m_productsLoading; }
    bool countLoading() const { return m_countLoading; }
    bool movementsLoading() const { return m_movementsLoading; }
    bool catalogEditable() const { return m_catalogEditable; }
    bool isBusy() const { return m_busy; }
    bool isExporting() const { return m_exporting; }
    ProductsScreenRights rights() const;
    StockCountSheet& countSheet() { return m_countSheet; }
    const QList<StockMovementRow>& movements() const { return m_movements; }
    const QList<Campaign>& campaigns() const { return m_campaigns; }

    // Loaders
    QCoro::Task<> reloadProductsTab() override;
    // The same behind the list already shown: no spinner, and the page, filters, search and selection
    // stay as they are; the new list, its search keys and the rows the search keeps change together.
    QCoro::Task<> reloadProductsQuietly();
    QCoro::Task<> reloadStockCountTab();
    QCoro::Task<> reloadStockMovements();
    QCoro::Task<> loadCampaignList();
    QCoro::Task<> applyCatalogEditRight();
    // The catalogue lock as it is now; the branches are read only in "central_hq".
    QCoro::Task<bool> readCatalogEditRight();
    void applySearch();

    // Actions; each checks its right first.
    QCoro::Task<> openProductEditor(std::optional<ProductRecord> product);
    QCoro::Task<> deleteProductConfirmed(ProductRecord product);
    QCoro::Task<> deleteSelectedProducts(QList<qint64> productIds);
    QCoro::Task<> setStockOfSelectedProducts(QList<qint64> productIds, qint64 quantity);
    QCoro::Task<> applyCountedStockForProduct(qint64 productId);
    QCoro::Task<> equalizeSelectedStock(QList<qint64> productIds);
    QCoro::Task<> exportProductListExcel();
    QCoro::Task<> openRecipeEditorForProduct(ProductRecord product);
    QCoro::Task<> openModifierAssignmentFor(ProductRecord product);
    QCoro::Task<> openQuickProductAdd();
    QCoro::Task<> openCategories();
    QCoro::Task<> runBackupNow();
    QCoro::Task<> createCampaign();
    QCoro::Task<> editCampaign(Campaign campaign);
    QCoro::Task<> toggleCampaign(Campaign campaign);
    QCoro::Task<> deleteCampaign(Campaign campaign);

    // CampaignTabHost
    void setCampaignsLoading(bool loading) override;
    void setCampaigns(QList<Campaign> campaigns) override;
    QList<ProductRecord> campaignProducts() const override { return *m_allProducts; }

    // Parts, for the shell and for tests
    QTabBar* tabBar() const { return m_tabBar; }
    QLineEdit* searchField() const { return m_search; }
    QToolButton* searchButton() const { return m_searchButton; }
    core::KitLabel* countChip() const { return m_countChip; }
    core::KitButton* categoriesButton() const { return m_categoriesButton; }
    core::KitButton* recipesButton() const { return m_recipesButton; }
    core::KitButton* exportButton() const { return m_exportButton; }
    core::KitButton* newProductButton() const { return m_newProduct; }
    core::KitButton* quickAddButton() const { return m_quickAdd; }
    core::KitButton* backupButton() const { return m_backup; }
    core::KitButton* newCampaignButton() const { return m_newCampaign; }
    QWidget* busyOverlay() const { return m_overlay; }
    ProductListScreen* productList() const { return m_productList; }
    StockCountScreen* stockCount() const { return m_stockCount; }
    QWidget* stockCountEmptyView() const { return m_countEmpty; }
    StockMovementsTab* movementsTab() const { return m_movementsTab; }
    CampaignsTab* campaignsTab() const { return m_campaignsTab; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildLayout();
    void refreshChrome();
    void refreshProductsPage();
    void refreshCountPage();
    void refreshCampaigns();
    void placeFloating();
    bool hasRight(const QString& key) const;
    // True when the session holds the right (and, for catalogue changes, the catalogue may be edited
    // here); otherwise the refusal is shown.
    QCoro::Task<bool> mayWrite(QString key, bool changesCatalog);
    // Reloads the product list, then shows the text if the screen is still there.
    QCoro::Task<> reloadProductsThenSay(QString text, QColor color);
    // Runs a campaign action once the session holds the edit right.
    QCoro::Task<> runCampaignAction(std::function<QCoro::Task<>(sales::ui::CampaignTabActions&)> action);
    void message(const QString& text, const QColor& color, int durationMs = 2000);

    ProductsScreenServices m_services;
    ProductsScreenOptions m_options;
    QList<ProductsTab> m_tabs;
    ProductsTab m_currentTab = ProductsTab::products;

    std::shared_ptr<const QList<ProductRecord>> m_allProducts;
    ProductSearchIndex m_searchIndex;
    QList<int> m_shown;
    QString m_query;
    QList<StockMovementRow> m_movements;
    StockCountSheet m_countSheet;
    QList<Campaign> m_campaigns;
    bool m_productsLoading = true;
    bool m_searchReady = false; // the search keys belong to the products now held
    bool m_catalogEditable = true;
    bool m_campaignsLoading = false;
    bool m_movementsLoading = false;
    bool m_countLoading = false;
    bool m_busy = false;
    bool m_exporting = false;
    quint64 m_productsGeneration = 0;
    quint64 m_countGeneration = 0;
    quint64 m_movementsGeneration = 0;

    sales::ui::CampaignTabActions* m_campaignActions = nullptr;

    QWidget* m_header = nullptr;
    QWidget* m_toolbar = nullptr;
    QBoxLayout* m_toolbarLayout = nullptr; // the compact toolbar's: one row, or two when narrow
    QWidget* m_searchRow = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_searchButton = nullptr;
    core::KitLabel* m_countChip = nullptr;
    core::KitButton* m_categoriesButton = nullptr;
    core::KitButton* m_recipesButton = nullptr;
    core::KitButton* m_exportButton = nullptr;
    core::BusySpinner* m_exportSpinner = nullptr;
    QTabBar* m_tabBar = nullptr;
    QStackedWidget* m_body = nullptr;
    QStackedWidget* m_productsPage = nullptr;
    QWidget* m_productsSpinner = nullptr;
    ProductListScreen* m_productList = nullptr;
    CampaignsTab* m_campaignsTab = nullptr;
    StockMovementsTab* m_movementsTab = nullptr;
    QStackedWidget* m_countPage = nullptr;
    QWidget* m_countSpinner = nullptr;
    StockCountScreen* m_stockCount = nullptr;
    QWidget* m_countEmpty = nullptr;
    QWidget* m_floating = nullptr;
    core::KitButton* m_backup = nullptr;
    core::KitButton* m_quickAdd = nullptr;
    core::KitButton* m_newProduct = nullptr;
    core::KitButton* m_newCampaign = nullptr;
    QWidget* m_overlay = nullptr;
    core::ScreenHooks m_hooks { this };
};

} // namespace tarvo::catalog::ui
