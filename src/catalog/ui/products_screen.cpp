/*
 * Hosts the product list, campaigns, stock movements and stock count as tabs, and carries out the
 * writes these tabs ask for. A write goes through mayWrite first, then calls the store or a
 * function lent in the services, then reloads what it changed and reports in a snack bar. The work
 * runs as coroutines on the UI thread, so a QPointer to the screen is tested after a wait, and a
 * generation counter lets a newer load overtake an older one. m_allProducts, m_searchIndex and
 * m_shown belong together: the index is built from the list, and m_shown holds positions in it.
 * refreshChrome derives the visible and enabled state of the buttons from the rights, the current
 * tab and the running work, so it has to be called after any of these changes.
 */
#include "catalog/ui/products_screen.h"

#include "auth/permissions.h"
#include "auth/staff_session.h"
#include "catalog/category_service.h"
#include "catalog/product_store.h"
#include "catalog/ui/campaigns_tab.h"
#include "catalog/ui/card_list_pages.h"
#include "catalog/ui/product_list_dialogs.h"
#include "catalog/ui/product_list_screen.h"
#include "catalog/ui/stock_count_screen.h"
#include "catalog/ui/stock_movements_tab.h"
#include "cloud/ui/data_flow_reload.h"
#include "core/date_time_text.h"
#include "core/kit_colors.h"
#include "core/refusals.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/decorated_box.h"
#include "core/ui/desktop_cards.h"
#include "core/ui/export_notice.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/page_header.h"
#include "core/ui/snack_bar.h"
#include "data/database_service.h"
#include "platform/clock.h"

#include <QCoroFuture>
#include <QtConcurrent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>

#include <numeric>

namespace tarvo::catalog::ui {

namespace {

// Set as the window colour of the screen's palette in the constructor.
const QColor kPageBackground { 0xF5, 0xF7, 0xFA };
// The floating buttons keep this far from the screen's right and bottom edges.
constexpr int kFloatingRight = 24;
// Also the bottom margin of the standalone layout, as kFloatingRight equals its right margin of
// 24. The floating buttons therefore end on the same lines as the laid-out content, which lets
// them stand in the pager row.
constexpr int kFloatingBottom = 16;
// Shorter than this the screen's rows stand closer together.
constexpr int kShortBelow = 740;

core::KitButton* outlined(const QString& text, const QString& icon, QWidget* parent)
{
    return new core::KitButton(text, core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::hairline),
        core::KitIcon::named(icon), parent);
}

// A radius of 26 on a fixed 52 x 52 button makes it a circle. The 22 icon with 14 of padding on
// both sides takes 50, so it fits; change these numbers together.
core::KitButton* roundButton(const QString& icon, const QString& tooltip, QWidget* parent)
{
    core::KitButtonStyle look = core::KitButtonStyle::filled(Qt::white, core::colors::primaryBlue);
    look.radius = 26;
    look.padding = QMargins(14, 14, 14, 14);
    look.iconSize = 22;
    auto* button = new core::KitButton({}, look, core::KitIcon::named(icon), parent);
    button->setToolTip(tooltip);
    button->setFixedSize(52, 52);
    return button;
}

// There is no default branch, so a compiler can warn when a new tab has no title here; tabIcon is
// built the same way and needs the same addition.
QString tabTitle(ProductsTab tab)
{
    switch (tab) {
    case ProductsTab::products: return QStringLiteral("Ürünler");
    case ProductsTab::campaigns: return QStringLiteral("Kampanyalar");
    case ProductsTab::movements: return QStringLiteral("Stok Hareketleri");
    case ProductsTab::stockCount: return QStringLiteral("Stok Sayımı");
    }
    return {};
}

QString tabIcon(ProductsTab tab)
{
    switch (tab) {
    case ProductsTab::products: return QStringLiteral("inventory");
    case ProductsTab::campaigns: return QStringLiteral("payments");
    case ProductsTab::movements: return QStringLiteral("insights");
    case ProductsTab::stockCount: return QStringLiteral("check_circle");
    }
    return {};
}

} // namespace

// The order matters. m_allProducts starts as an empty list and not as null, because refreshChrome
// reads it before the first load. The widgets must exist before refreshChrome, and the loads come
// last. The coroutines started here are not awaited: a QCoro task starts running when it is called
// and goes on after its handle is dropped.
ProductsScreen::ProductsScreen(ProductsScreenServices services, ProductsScreenOptions options, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_options(std::move(options))
    , m_tabs(productsScreenTabs(m_options.productsOnly))
    , m_allProducts(std::make_shared<const QList<ProductRecord>>())
{
    setObjectName(QStringLiteral("productsScreen"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kPageBackground);
    setPalette(palette);
    if (!m_options.embedded)
        core::markAsPage(this);
    // Created before refreshChrome runs, which offers the new campaign button only when this
    // pointer is set. The screen passes itself as the second argument and is also the parent, so
    // the object goes with the screen.
    if (m_services.campaigns)
        m_campaignActions = new sales::ui::CampaignTabActions(*m_services.campaigns, *this, this);
    buildLayout();
    if (m_services.categories)
        m_hooks.follow(m_services.categories, &CategoryService::categoriesChanged, [this] { refreshChrome(); });
    refreshChrome();
    // A products-only screen skips the catalog lock, here and in mayWrite, so its
    // m_catalogEditable keeps its initial value.
    if (!m_options.productsOnly)
        applyCatalogEditRight();
    // Changes from the data flow use the quiet reload, so the list stays in place under the user
    // instead of giving way to the spinner.
    if (m_services.dataFlow) {
        auto* reload = new cloud::ui::DataFlowReload(this, [this] {
            if (m_hooks.isOpen())
                reloadProductsQuietly();
        });
        // A sale applied from another device changes stock as well.
        reload->followDataFlow(m_services.dataFlow,
            { QStringLiteral("products"), QStringLiteral("orders"), QStringLiteral("order_items") });
    }
    reloadProductsTab();
}

// Members are destroyed after this body but before QWidget's destructor deletes the child widgets.
// Without the explicit delete the tabs would still exist when m_countSheet and the other members
// are already gone.
ProductsScreen::~ProductsScreen()
{
    m_hooks.close();
    // The tabs read the screen's members (the count sheet above all): they go first.
    delete m_body;
}

// Builds one of three arrangements: compact (embedded and products only) with a single toolbar,
// embedded with tabs and a plain button row, or standalone with a page header and floating
// buttons. Widgets that an arrangement does not create stay null, which is why later methods test
// some of them. Visibility is mostly left to refreshChrome, which the constructor calls next.
void ProductsScreen::buildLayout()
{
    auto* column = core::makeColumn(this, 12);
    const bool compact = m_options.embedded && m_options.productsOnly;
    // Standalone gets margins of 24, 20, 24 and 16, embedded with tabs gets none, and compact
    // keeps what makeColumn set.
    if (!compact)
        column->setContentsMargins(m_options.embedded ? 0 : 24, m_options.embedded ? 0 : 20, m_options.embedded ? 0 : 24,
            m_options.embedded ? 0 : kFloatingBottom);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("productSearchField"));
    m_search->setPlaceholderText(QStringLiteral("Ürün adı veya barkod..."));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(core::KitIcon::named(QStringLiteral("search")).icon(18, core::colors::slateText), QLineEdit::LeadingPosition);
    // The search runs on each change of the text, so the button beside the field merely repeats
    // it.
    connect(m_search, &QLineEdit::textChanged, this, [this] { applySearch(); });
    m_searchButton = new QToolButton(this);
    m_searchButton->setObjectName(QStringLiteral("productSearchButton"));
    m_searchButton->setToolTip(QStringLiteral("Ara"));
    m_searchButton->setIcon(core::KitIcon::named(QStringLiteral("search")).icon(18, core::colors::primaryBlue));
    connect(m_searchButton, &QToolButton::clicked, this, [this] { applySearch(); });

    m_countChip = core::makeLabel({}, 13, 700, core::colors::primaryBlue, 1, this);
    m_countChip->setObjectName(QStringLiteral("productCountChip"));
    auto* chip = new core::DecoratedBox(core::BoxDecoration { core::colors::lightBlue, 14, std::nullopt, 0, {} }, this);
    chip->setContentsMargins(12, 6, 12, 6);
    core::makeRow(chip)->addWidget(m_countChip);

    m_categoriesButton = outlined(QStringLiteral("Kategoriler"), QStringLiteral("category"), this);
    connect(m_categoriesButton, &QAbstractButton::clicked, this, [this] { openCategories(); });
    m_recipesButton = outlined(QStringLiteral("Reçete Yönetimi"), QStringLiteral("receipt"), this);
    // Opens the recipe management directly, without mayWrite; the button itself is shown only to
    // users who may edit.
    connect(m_recipesButton, &QAbstractButton::clicked, this, [this] {
        if (m_services.openRecipeManagement)
            m_services.openRecipeManagement(this);
    });
    m_exportButton = outlined(QStringLiteral("Excel'e Aktar"), QStringLiteral("open_in_new"), this);
    m_exportButton->setObjectName(QStringLiteral("exportExcelButton"));
    connect(m_exportButton, &QAbstractButton::clicked, this, [this] { exportProductListExcel(); });

    // The button is created with the screen as its parent and is moved later: into the compact
    // toolbar, or into the floating row for the other two arrangements.
    m_newProduct = new core::KitButton(QStringLiteral("Yeni Ürün"), core::KitButtonStyle::filled(core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("add")), this);
    connect(m_newProduct, &QAbstractButton::clicked, this, [this] { openProductEditor(std::nullopt); });
    // Both looks share the member and the click handler below, so refreshChrome and
    // openQuickProductAdd need not know which one was built.
    if (compact) {
        m_quickAdd = outlined(QStringLiteral("Hızlı Ekle"), QStringLiteral("barcode"), this);
    } else {
        m_quickAdd = roundButton(QStringLiteral("barcode"), QStringLiteral("Hızlı Ürün Ekle"), this);
    }
    connect(m_quickAdd, &QAbstractButton::clicked, this, [this] { openQuickProductAdd(); });

    if (compact) {
        m_toolbar = new QWidget(this);
        m_toolbarLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_toolbar);
        m_toolbarLayout->setContentsMargins(0, 0, 0, 0);
        m_toolbarLayout->setSpacing(8);
        auto* searchRow = core::makeRow(8);
        searchRow->addWidget(m_search, 1);
        searchRow->addWidget(m_searchButton);
        searchRow->addWidget(chip);
        auto* actionRow = core::makeRow(8);
        actionRow->addStretch(1);
        actionRow->addWidget(m_categoriesButton);
        actionRow->addWidget(m_quickAdd);
        actionRow->addWidget(m_newProduct);
        // resizeEvent fetches the action row as item 1 of this layout, so the search row has to be
        // added first and nothing may be put between the two.
        m_toolbarLayout->addLayout(searchRow, 1);
        m_toolbarLayout->addLayout(actionRow);
        // The recipe and export buttons have no place in this toolbar. They are still children of
        // the screen, and refreshChrome keeps them hidden in compact mode.
        column->addWidget(m_toolbar);
    } else {
        if (!m_options.embedded) {
            m_header = new core::PageHeader(core::PageHeader::Fields { QStringLiteral("Ürün Yönetimi"),
                                                QStringLiteral("Stok, fiyat ve kategori bilgilerini yönetin"),
                                                core::KitIcon::named(QStringLiteral("inventory")),
                                                { m_categoriesButton, m_recipesButton, m_exportButton, chip }, nullptr,
                                                core::colors::primaryBlue },
                this);
            column->addWidget(m_header);
        } else {
            auto* row = core::makeRow(8);
            row->addStretch(1);
            row->addWidget(m_categoriesButton);
            row->addWidget(m_recipesButton);
            row->addWidget(m_exportButton);
            row->addWidget(chip);
            column->addLayout(row);
        }
        // Field and button sit in a widget of their own, so refreshChrome can hide the whole row
        // on the other tabs. In compact mode the toolbar takes its place and m_searchRow stays
        // null.
        m_searchRow = new QWidget(this);
        auto* row = core::makeRow(m_searchRow, 8);
        row->addWidget(m_search, 1);
        row->addWidget(m_searchButton);
        column->addWidget(m_searchRow);
    }

    m_tabBar = new QTabBar(this);
    m_tabBar->setObjectName(QStringLiteral("productsTabBar"));
    // The tabs are added before currentChanged is connected. QTabBar makes the first added tab
    // current and emits the signal, and selectTab would then reach for m_body and the pages before
    // they exist.
    for (ProductsTab tab : m_tabs)
        m_tabBar->addTab(core::KitIcon::named(tabIcon(tab)).icon(18, core::colors::primaryBlue), tabTitle(tab));
    m_tabBar->setVisible(m_tabs.size() > 1);
    connect(m_tabBar, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0 && index < m_tabs.size())
            selectTab(m_tabs[index]);
    });
    column->addWidget(m_tabBar);

    // selectTab uses a tab's position in m_tabs as the page index here. The pages below must
    // therefore be added in the order of m_tabs: products, campaigns, movements, stock count. A
    // new tab needs its page at the matching place.
    m_body = new QStackedWidget(this);
    m_productsPage = new QStackedWidget(m_body);
    m_productsSpinner = centredSpinner(m_productsPage);
    // The single-row actions start a coroutine and drop its task, while the two bulk actions
    // return theirs, so the list can wait for the end of the work. Recipe and modifiers are set
    // only when the host lent the function behind them.
    ProductListActions listActions;
    listActions.edit = [this](const ProductRecord& p) { openProductEditor(p); };
    listActions.remove = [this](const ProductRecord& p) { deleteProductConfirmed(p); };
    if (m_services.openRecipeEditor)
        listActions.recipe = [this](const ProductRecord& p) { openRecipeEditorForProduct(p); };
    if (m_services.openModifierAssignment)
        listActions.modifiers = [this](const ProductRecord& p) { openModifierAssignmentFor(p); };
    listActions.bulkDelete = [this](QList<qint64> ids) { return deleteSelectedProducts(std::move(ids)); };
    listActions.bulkStock = [this](QList<qint64> ids, qint64 quantity) {
        return setStockOfSelectedProducts(std::move(ids), quantity);
    };
    const ProductImageFiles images = m_services.products ? m_services.products->images() : ProductImageFiles(QString());
    m_productList = new ProductListScreen(images, std::move(listActions), m_productsPage);
    m_productsPage->addWidget(m_productsSpinner);
    m_productsPage->addWidget(m_productList);
    m_body->addWidget(m_productsPage);

    // With products only, the campaign, movement and count widgets stay null. refreshChrome,
    // refreshCountPage and the reload methods test for that, and new code that touches these tabs
    // has to do so too.
    if (!m_options.productsOnly) {
        CampaignsTabActions campaignActions;
        campaignActions.create = [this] { createCampaign(); };
        campaignActions.edit = [this](const Campaign& c) { editCampaign(c); };
        campaignActions.toggle = [this](const Campaign& c) { toggleCampaign(c); };
        campaignActions.remove = [this](const Campaign& c) { deleteCampaign(c); };
        m_campaignsTab = new CampaignsTab(std::move(campaignActions), m_body);
        m_body->addWidget(m_campaignsTab);
        m_movementsTab = new StockMovementsTab(m_body);
        m_body->addWidget(m_movementsTab);
        m_countPage = new QStackedWidget(m_body);
        m_countSpinner = centredSpinner(m_countPage);
        StockCountActions countActions;
        countActions.applyOne = [this](qint64 id) { return applyCountedStockForProduct(id); };
        countActions.applySelected = [this](QList<qint64> ids) { return equalizeSelectedStock(std::move(ids)); };
        // The count screen works on m_countSheet, which reloadStockCountTab refills. After a
        // refill refreshCountPage has to call its reload, so that it shows the new rows.
        m_stockCount = new StockCountScreen(m_countSheet, images, std::move(countActions), m_countPage);
        m_countEmpty = new core::InfoPlaceholder(
            core::KitIcon::named(QStringLiteral("check_circle")), QStringLiteral("Stok takipli ürün bulunamadı"), std::nullopt, m_countPage);
        m_countEmpty->setObjectName(QStringLiteral("stockCountEmpty"));
        m_countPage->addWidget(m_countSpinner);
        m_countPage->addWidget(m_stockCount);
        m_countPage->addWidget(m_countEmpty);
        m_body->addWidget(m_countPage);
    }
    column->addWidget(m_body, 1);

    // Not part of the column layout: it floats above the other widgets, and placeFloating sets its
    // position and size by hand.
    m_floating = new QWidget(this);
    m_floating->setObjectName(QStringLiteral("productsFloatingButtons"));
    auto* floatingRow = core::makeRow(m_floating, 12);
    m_backup = roundButton(QStringLiteral("wifi"), QStringLiteral("Sunucuya Yedekle"), m_floating);
    connect(m_backup, &QAbstractButton::clicked, this, [this] { runBackupNow(); });
    m_newCampaign = new core::KitButton(QStringLiteral("Yeni Kampanya"), core::KitButtonStyle::filled(core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("payments")), m_floating);
    connect(m_newCampaign, &QAbstractButton::clicked, this, [this] { createCampaign(); });
    floatingRow->addWidget(m_backup);
    if (!compact) {
        // Giving a widget a new parent hides it. The refreshChrome call that follows buildLayout
        // sets the visibility again.
        m_quickAdd->setParent(m_floating);
        m_newProduct->setParent(m_floating);
        floatingRow->addWidget(m_quickAdd);
        floatingRow->addWidget(m_newProduct);
    }
    floatingRow->addWidget(m_newCampaign);
    m_floating->setVisible(!m_options.embedded);

    // Lies over the whole screen while a backup runs, and so also takes the clicks meant for the
    // widgets under it. It is in no layout; resizeEvent fits it to the screen.
    m_overlay = new QWidget(this);
    m_overlay->setObjectName(QStringLiteral("backupOverlay"));
    m_overlay->setAttribute(Qt::WA_StyledBackground);
    // The selector with the object name keeps the dark background off the card inside. An alpha of
    // 89 out of 255 is about 35 % black.
    m_overlay->setStyleSheet(QStringLiteral("#backupOverlay { background: rgba(0, 0, 0, 89); }"));
    auto* overlayColumn = core::makeColumn(m_overlay);
    auto* card = new core::DecoratedBox(core::BoxDecoration { Qt::white, 16, std::nullopt, 0, {} }, m_overlay);
    card->setContentsMargins(28, 24, 28, 24);
    auto* cardColumn = core::makeColumn(card, 12);
    cardColumn->addWidget(new core::BusySpinner(32, 3, core::colors::primaryBlue, card), 0, Qt::AlignHCenter);
    cardColumn->addWidget(core::makeLabel(QStringLiteral("Yedekleniyor..."), 15, 700, core::colors::headingInk, 1, card));
    overlayColumn->addStretch(1);
    overlayColumn->addWidget(card, 0, Qt::AlignCenter);
    overlayColumn->addStretch(1);
    m_overlay->hide();
}

// Adapts what the layouts cannot settle by themselves: the row gaps, the direction of the compact
// toolbar, and the two widgets placed by hand.
void ProductsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // In a short window the gaps between the rows close in, so the list keeps room for its rows.
    if (!m_options.embedded) {
        // A height of 739 gives a gap of 8 and a height of 740 gives 12. The spacing is touched
        // only when it changes, so ordinary resizing causes no extra layout passes, and the
        // product list gets the same gap as the screen.
        const int gap = event->size().height() < kShortBelow ? 8 : 12;
        if (layout()->spacing() != gap) {
            layout()->setSpacing(gap);
            m_productList->setRowGap(gap);
        }
    }
    // Beside a side panel the compact toolbar gets narrow: its buttons then go under the search
    // field instead of cutting their captions.
    if (m_toolbarLayout) {
        const QLayoutItem* actions = m_toolbarLayout->itemAt(1);
        // The search row is granted 320. If the action row asks for 400, the rows stand one above
        // the other below a width of 720 and side by side from 720 on.
        const bool narrow = width() < 320 + (actions ? actions->sizeHint().width() : 0);
        m_toolbarLayout->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    }
    placeFloating();
    m_overlay->setGeometry(rect());
}

// Has to run again whenever the size of the screen, the current tab or the set of visible buttons
// changes; resizeEvent and refreshChrome call it for that.
void ProductsScreen::placeFloating()
{
    // isHidden is true only for a widget that was hidden itself. Testing isVisible instead would
    // also skip the placing while the window has not been shown yet.
    if (!m_floating || m_floating->isHidden())
        return;
    m_floating->adjustSize();
    const QSize size = m_floating->sizeHint();
    // On the product list the buttons stand at the end of the pager row, which keeps their room:
    // they cover neither the list's scroll bar nor its last rows nor the pager.
    const bool besidePager = m_currentTab == ProductsTab::products && !size.isEmpty();
    // The extra 12 keeps the pager clear of the buttons: a button row of 300 x 52 reserves 312 x
    // 52. On the other tabs, or with an empty row, the default QSize gives the room back.
    m_productList->setFooterRoom(besidePager ? QSize(size.width() + 12, size.height()) : QSize());
    // On a screen of 1200 x 800 a row of 300 x 52 goes to x = 1200 - 300 - 24 = 876 and y = 800 -
    // 52 - 16 = 732.
    m_floating->setGeometry(width() - size.width() - kFloatingRight, height() - size.height() - kFloatingBottom, size.width(), size.height());
    // Raising the buttons would also put them above the overlay, so a visible overlay is raised
    // once more after them.
    m_floating->raise();
    if (m_overlay->isVisible())
        m_overlay->raise();
}

// Without a permissions service the answer is no, so the buttons that depend on a right stay
// hidden.
bool ProductsScreen::hasRight(const QString& key) const
{
    return m_services.permissions && m_services.permissions->hasPermission(m_options.user, product_rights::kModule, key);
}

// Worked out anew on each call and not stored, so a change of permissions or of m_catalogEditable
// takes effect at the next refreshChrome.
ProductsScreenRights ProductsScreen::rights() const
{
    return productsScreenRights([this](const QString& key) { return hasRight(key); }, m_catalogEditable);
}

// Returns copies in the order of m_shown, which holds positions in m_allProducts and not product
// ids.
QList<ProductRecord> ProductsScreen::shownProducts() const
{
    QList<ProductRecord> shown;
    shown.reserve(m_shown.size());
    for (int position : m_shown)
        shown.append((*m_allProducts)[position]);
    return shown;
}

// Reached from the tab bar and from code. A tab that this screen does not offer is ignored.
void ProductsScreen::selectTab(ProductsTab tab)
{
    const qsizetype index = m_tabs.indexOf(tab);
    if (index < 0)
        return;
    // After a click the bar already stands on the tab. When code selects the tab, the bar is moved
    // with its signals blocked; otherwise currentChanged would call this method a second time and
    // start the tab's load twice.
    if (m_tabBar->currentIndex() != int(index)) {
        const QSignalBlocker blocker(m_tabBar);
        m_tabBar->setCurrentIndex(int(index));
    }
    // Set before refreshChrome, which decides by m_currentTab which buttons belong on screen.
    m_currentTab = tab;
    m_body->setCurrentIndex(int(index));
    refreshChrome();
    // Every selection reads the tab again.
    switch (tab) {
    case ProductsTab::movements: reloadStockMovements(); break;
    case ProductsTab::stockCount: reloadStockCountTab(); break;
    case ProductsTab::campaigns: loadCampaignList(); break;
    // The product list is not read again here; it keeps the rows of its last load.
    case ProductsTab::products: break;
    }
}

// Brings the buttons, the overlay and the tabs in line with the current state. It starts no load,
// so it may be called freely after any change.
void ProductsScreen::refreshChrome()
{
    const ProductsScreenRights r = rights();
    const bool onProducts = m_currentTab == ProductsTab::products;
    const bool compact = m_options.embedded && m_options.productsOnly;
    // Counts all loaded products, not the ones the search left over.
    m_countChip->setText(QStringLiteral("%1 ürün").arg(m_allProducts->size()));
    // The compact screen shows the product list alone, so there the button does not depend on the
    // current tab.
    m_categoriesButton->setVisible((onProducts || compact) && r.canEdit && bool(m_services.openCategoryPanel));
    m_recipesButton->setVisible(!compact && onProducts && r.canEdit && bool(m_services.openRecipeManagement));
    m_exportButton->setVisible(!compact && onProducts);
    // The export writes m_allProducts, so it waits until a running load has replaced the list.
    m_exportButton->setEnabled(!m_exporting && !m_productsLoading);
    if (m_searchRow)
        m_searchRow->setVisible(onProducts);

    // Adding is the basic condition for this group. The backup button therefore needs the right to
    // add as well as the right to edit, and is not offered on a products-only screen.
    const bool floatingOnProducts = !m_options.embedded && onProducts && r.canAdd;
    m_backup->setVisible(floatingOnProducts && r.canEdit && !m_options.productsOnly && bool(m_services.runBackupNow));
    if (compact) {
        m_quickAdd->setVisible(r.canAdd && bool(m_services.openQuickProductAdd));
        m_newProduct->setVisible(r.canAdd && bool(m_services.openProductDialog));
    } else {
        m_quickAdd->setVisible(floatingOnProducts && bool(m_services.openQuickProductAdd));
        m_newProduct->setVisible(floatingOnProducts && bool(m_services.openProductDialog));
    }
    m_newCampaign->setVisible(!m_options.embedded && m_currentTab == ProductsTab::campaigns && !m_options.productsOnly
        && r.canEdit && m_campaignActions);
    // The same flag makes runBackupNow and openQuickProductAdd return early, so a call that does
    // not come from these buttons is held back as well.
    for (core::KitButton* button : { m_backup, m_quickAdd, m_newProduct })
        button->setEnabled(!m_busy);
    m_overlay->setVisible(m_busy);
    if (m_busy)
        m_overlay->raise();
    m_productList->setRights(r.canEdit, r.canDelete);
    if (m_stockCount)
        m_stockCount->reload(r.mayCount);
    if (m_campaignsTab)
        refreshCampaigns();
    // Comes last, because the size of the floating row depends on which of its buttons were just
    // shown or hidden.
    placeFloating();
}

// Hands the list its data even while the spinner covers it. The list, the positions and the total
// go together in one call, since the positions mean nothing without their list.
void ProductsScreen::refreshProductsPage()
{
    m_productsPage->setCurrentWidget(m_productsLoading ? m_productsSpinner : static_cast<QWidget*>(m_productList));
    m_productList->setProducts(m_allProducts, m_shown, m_allProducts->size());
}

// Loading goes before the empty test: the sheet is empty during the first load, and the
// placeholder would otherwise claim that there is nothing to count.
void ProductsScreen::refreshCountPage()
{
    if (!m_countPage)
        return;
    if (m_countLoading)
        m_countPage->setCurrentWidget(m_countSpinner);
    else if (m_countSheet.size() == 0)
        m_countPage->setCurrentWidget(m_countEmpty);
    else
        m_countPage->setCurrentWidget(m_stockCount);
    m_stockCount->reload(rights().mayCount);
}

// Expects m_campaignsTab to exist; both callers test it. The campaigns are passed along with the
// products, so the refreshChrome after a product load also brings the campaigns tab up to date.
void ProductsScreen::refreshCampaigns()
{
    m_campaignsTab->setLoading(m_campaignsLoading);
    m_campaignsTab->setCampaigns(m_campaigns, *m_allProducts, rights().canEdit && m_campaignActions);
}

// Says nothing while the screen is not shown, so coroutines may call it at their end without
// testing that themselves.
void ProductsScreen::message(const QString& text, const QColor& color, int durationMs)
{
    if (m_hooks.isShown())
        core::showColoredSnackBar(this, text, color, durationMs);
}

// The gate before a write. Without a session it refuses; then it reads the catalog lock, if the
// write changes the catalog, and last the session's right for the key. Counting stock and the
// backup pass false and skip the lock. The result is also false when the screen went away during a
// wait, so callers can leave on false without touching a member. The key is taken by value,
// because a reference might not survive the waits.
QCoro::Task<bool> ProductsScreen::mayWrite(QString key, bool changesCatalog)
{
    QPointer<ProductsScreen> self(this);
    bool allowed = m_services.session != nullptr;
    if (allowed && changesCatalog && !m_options.productsOnly) {
        // The lock is read again: the answer given at opening may not have arrived yet.
        auto reading = readCatalogEditRight();
        allowed = co_await reading;
        if (!self)
            co_return false;
    }
    if (allowed) {
        auto checking = m_services.session->checkSessionRight(product_rights::kModule, key);
        allowed = co_await checking;
        if (!self)
            co_return false;
    }
    // The refusal is reported here, so callers return on false without a message of their own.
    if (!allowed)
        message(core::kNoRightText, core::colors::error);
    co_return allowed;
}

QCoro::Task<bool> ProductsScreen::readCatalogEditRight()
{
    // The seams are copied first: the screen may go while they are awaited.
    return catalog::readCatalogEditRight(m_services.catalogEdit);
}

// Started by the constructor and not awaited. The screen is usable meanwhile, and the
// refreshChrome at the end shows or hides the buttons once the answer is in.
QCoro::Task<> ProductsScreen::applyCatalogEditRight()
{
    QPointer<ProductsScreen> self(this);
    auto reading = readCatalogEditRight();
    const bool editable = co_await reading;
    if (!self || !m_hooks.isOpen())
        co_return;
    m_catalogEditable = editable;
    refreshChrome();
}

void ProductsScreen::applySearch()
{
    // Until the keys of a new load are built, the load applies the text itself when they are.
    if (!m_searchReady)
        return;
    // The shortcut rests on a row that matches the longer text also matching the shorter one
    // inside it. Going from "kah" to "kahve" searches m_shown alone, while going back to "kah" or
    // over to "çay" searches the whole index again. An empty previous text takes the full search
    // too.
    const QString previous = m_query;
    m_query = productSearchQuery(m_search->text());
    // Typing on only narrows: search among the rows already shown.
    m_shown = !previous.isEmpty() && m_query.contains(previous) ? m_searchIndex.filterWithin(m_query, m_shown)
                                                                : m_searchIndex.filter(m_query);
    // During a load the spinner is up and the list is about to be replaced; the load hands the
    // rows over itself and reads the field again.
    if (!m_productsLoading)
        m_productList->setProducts(m_allProducts, m_shown, m_allProducts->size());
}

// The visible reload: spinner first, then the rows, then the search index. With an empty search
// field the page appears as soon as the rows are there; with a text it waits for the index,
// because the filter needs it.
QCoro::Task<> ProductsScreen::reloadProductsTab()
{
    QPointer<ProductsScreen> self(this);
    if (!m_services.products)
        co_return;
    // The newest load wins. If one call takes 1 and a second takes 2 before the first has its
    // rows, the first finds 1 != 2 after its wait and leaves everything alone, and the second ends
    // the loading state. reloadProductsQuietly uses the same counter.
    const quint64 generation = ++m_productsGeneration;
    m_productsLoading = true;
    refreshProductsPage();
    m_exportButton->setEnabled(false);
    QFuture<QList<ProductRecord>> reading = m_services.products->getAllProducts();
    QList<ProductRecord> rows = co_await reading;
    if (!self || !m_hooks.isOpen() || generation != m_productsGeneration)
        co_return;
    // A new list is put in place of the old one, which is not changed. Whoever still holds the old
    // pointer, such as an index being built, keeps reading consistent rows.
    m_allProducts = std::make_shared<const QList<ProductRecord>>(std::move(rows));
    // The search keys are built off the UI thread; without a search the first page need not wait.
    m_searchReady = false;
    // The lambda holds its own shared pointer, so the rows stay alive in the worker thread even if
    // the screen goes or another load replaces m_allProducts.
    QFuture<ProductSearchIndex> building
        = QtConcurrent::run([products = m_allProducts] { return ProductSearchIndex(*products); });
    m_query = productSearchQuery(m_search->text());
    if (m_query.isEmpty()) {
        // Without a search each position is shown: three products give 0, 1, 2.
        m_shown.resize(m_allProducts->size());
        std::iota(m_shown.begin(), m_shown.end(), 0);
        m_productsLoading = false;
        refreshProductsPage();
        refreshChrome();
    }
    ProductSearchIndex index = co_await building;
    if (!self || !m_hooks.isOpen() || generation != m_productsGeneration)
        co_return;
    // The index is in place before m_searchReady opens applySearch again.
    m_searchIndex = std::move(index);
    m_searchReady = true;
    const bool wasLoading = m_productsLoading;
    m_productsLoading = false;
    // Filters if the spinner is still up, if a search text was set, or if the field changed while
    // applySearch was closed. With the field empty all along, the page is already right and is not
    // set a second time, which spares the list a needless refresh.
    if (wasLoading || !m_query.isEmpty() || productSearchQuery(m_search->text()) != m_query) {
        m_query = productSearchQuery(m_search->text());
        m_shown = m_searchIndex.filter(m_query);
        refreshProductsPage();
        refreshChrome();
    }
}

// Reads everything into locals while the old list stays usable, and swaps at the end. No spinner
// appears, and typing goes on working in between.
QCoro::Task<> ProductsScreen::reloadProductsQuietly()
{
    QPointer<ProductsScreen> self(this);
    if (!m_services.products)
        co_return;
    // Raising the counter while a visible load runs would make that load give up and leave its
    // spinner standing. So a full reload is started instead, which takes over the loading state
    // and ends it.
    if (m_productsLoading) {
        auto reloading = reloadProductsTab();
        co_await reloading;
        co_return;
    }
    const quint64 generation = ++m_productsGeneration;
    QFuture<QList<ProductRecord>> reading = m_services.products->getAllProducts();
    QList<ProductRecord> rows = co_await reading;
    if (!self || !m_hooks.isOpen() || generation != m_productsGeneration)
        co_return;
    auto products = std::make_shared<const QList<ProductRecord>>(std::move(rows));
    // Meanwhile typing searches the list still shown, with its own keys.
    QFuture<ProductSearchIndex> building = QtConcurrent::run([products] { return ProductSearchIndex(*products); });
    ProductSearchIndex index = co_await building;
    if (!self || !m_hooks.isOpen() || generation != m_productsGeneration)
        co_return;
    // List, index and positions change without a wait between them, so applySearch cannot run in
    // the middle and apply positions of one list to the other.
    m_allProducts = std::move(products);
    m_searchIndex = std::move(index);
    // Also needed when this reload overtook a visible one that was still building its index: that
    // one had closed the search and left without opening it.
    m_searchReady = true;
    m_query = productSearchQuery(m_search->text());
    m_shown = m_searchIndex.filter(m_query);
    refreshProductsPage();
    refreshChrome();
}

// Follows the pattern of the product load, with a counter of its own, so reloading the products
// does not cancel a load of the count sheet.
QCoro::Task<> ProductsScreen::reloadStockCountTab()
{
    QPointer<ProductsScreen> self(this);
    if (!m_services.products || !m_countPage)
        co_return;
    const quint64 generation = ++m_countGeneration;
    m_countLoading = true;
    refreshCountPage();
    QFuture<QList<ProductRecord>> reading = m_services.products->getStockTrackedProducts();
    QList<ProductRecord> rows = co_await reading;
    if (!self || !m_hooks.isOpen() || generation != m_countGeneration)
        co_return;
    // Filled before refreshCountPage, which chooses between the sheet and the placeholder by its
    // size.
    m_countSheet.load(std::move(rows));
    m_countLoading = false;
    refreshCountPage();
}

// Runs each time the movements tab is selected. If the tab is selected twice in quick succession,
// the counter makes the first read's rows be dropped.
QCoro::Task<> ProductsScreen::reloadStockMovements()
{
    QPointer<ProductsScreen> self(this);
    if (!m_services.database || !m_movementsTab)
        co_return;
    const quint64 generation = ++m_movementsGeneration;
    m_movementsLoading = true;
    m_movementsTab->setLoading(true);
    QFuture<QList<StockMovementRow>> reading = getRecentStockMovements(*m_services.database);
    QList<StockMovementRow> rows = co_await reading;
    if (!self || !m_hooks.isOpen() || generation != m_movementsGeneration)
        co_return;
    m_movements = std::move(rows);
    m_movementsLoading = false;
    // The service clock is preferred and the system time stands in when there is none. The tab
    // gets the time together with the rows.
    const QDateTime now = m_services.clock ? m_services.clock->now() : QDateTime::currentDateTime();
    m_movementsTab->setMovements(m_movements, now);
    m_movementsTab->setLoading(false);
}

QCoro::Task<> ProductsScreen::loadCampaignList()
{
    if (!m_campaignActions)
        co_return;
    auto loading = m_campaignActions->loadCampaignList();
    co_await loading;
}

// Remembers the state even when there is no tab to show it, and passes it on if there is one.
void ProductsScreen::setCampaignsLoading(bool loading)
{
    m_campaignsLoading = loading;
    if (m_campaignsTab)
        m_campaignsTab->setLoading(loading);
}

// Goes through refreshCampaigns, so the tab receives the products, the loading state and the
// editing right of the same moment along with the campaigns.
void ProductsScreen::setCampaigns(QList<Campaign> campaigns)
{
    m_campaigns = std::move(campaigns);
    if (m_campaignsTab)
        refreshCampaigns();
}

// The message comes after the reload, so it stands over the new rows. It also appears when a newer
// load overtook this one, since the write it reports has happened either way. Text and colour are
// taken by value, as they have to last over the wait.
QCoro::Task<> ProductsScreen::reloadProductsThenSay(QString text, QColor color)
{
    QPointer<ProductsScreen> self(this);
    auto reloading = reloadProductsTab();
    co_await reloading;
    if (self)
        message(text, color);
}

// Without a product the dialog creates one; with a product it edits it, and the right that is
// asked for changes accordingly.
QCoro::Task<> ProductsScreen::openProductEditor(std::optional<ProductRecord> product)
{
    QPointer<ProductsScreen> self(this);
    if (!m_services.openProductDialog)
        co_return;
    const bool editing = product.has_value();
    auto allowing = mayWrite(editing ? product_rights::kEdit : product_rights::kAdd, true);
    const bool allowed = co_await allowing;
    if (!allowed || !self)
        co_return;
    // Read after mayWrite has waited, so it reflects the rights at the moment the dialog opens.
    const bool offerDelete = editing && rights().canDelete;
    // A copy keeps the seam's captures alive while it runs, even if the screen goes meanwhile.
    const auto openDialog = m_services.openProductDialog;
    // The dialog gets the id alone and not the record from the list, which may be older than the
    // stored row.
    auto opening = openDialog(this, editing ? std::optional<qint64>(product->id) : std::nullopt, offerDelete);
    const ProductDialogOutcome outcome = co_await opening;
    if (!self || !m_hooks.isOpen())
        co_return;
    // The dialog merely reports the wish to delete. deleteProductConfirmed then checks the delete
    // right, which mayWrite did not test above, and asks the user.
    if (outcome == ProductDialogOutcome::deleteRequested && editing) {
        auto deleting = deleteProductConfirmed(*product);
        co_await deleting;
        co_return;
    }
    if (outcome != ProductDialogOutcome::saved)
        co_return;
    auto reporting = reloadProductsThenSay(editing ? QStringLiteral("Ürün güncellendi") : QStringLiteral("Ürün eklendi"), core::colors::success);
    co_await reporting;
}

// The product is taken by value: a reload during one of the waits may replace the list that the
// caller's reference points into.
QCoro::Task<> ProductsScreen::deleteProductConfirmed(ProductRecord product)
{
    QPointer<ProductsScreen> self(this);
    auto allowing = mayWrite(product_rights::kDelete, true);
    const bool allowed = co_await allowing;
    if (!allowed || !self)
        co_return;
    auto asking = confirmProductDelete(this, product.name);
    const bool confirmed = co_await asking;
    if (!confirmed || !self)
        co_return;
    // The right and the confirmation both come before this call, and the result is the number of
    // rows deleted. With 0 the list is reloaded as well, since the row shown may be out of date.
    QFuture<int> deleting = m_services.products->deleteProduct(product.id);
    const int deleted = co_await deleting;
    if (!self)
        co_return;
    // Only a row that really went is reported as deleted.
    auto reporting = deleted > 0 ? reloadProductsThenSay(QStringLiteral("Ürün silindi"), core::colors::warning)
                                 : reloadProductsThenSay(QStringLiteral("Ürün silinemedi."), core::colors::error);
    co_await reporting;
}

// Works through the ids one after the other and reports how many rows really went. Of five ids,
// one missing from the list and one for which the store returns 0 leave a message about 3.
QCoro::Task<> ProductsScreen::deleteSelectedProducts(QList<qint64> productIds)
{
    QPointer<ProductsScreen> self(this);
    auto allowing = mayWrite(product_rights::kDelete, true);
    const bool allowed = co_await allowing;
    if (!allowed || !self)
        co_return;
    // Built after the wait for the right, so it reflects the list as it is now; an id that left
    // the list in the meantime is skipped. The set keeps the test quick for long selections.
    QSet<qint64> known;
    for (const ProductRecord& p : *m_allProducts)
        known.insert(p.id);
    int deletedCount = 0;
    for (qint64 id : productIds) {
        if (!known.contains(id))
            continue;
        QFuture<int> deleting = m_services.products->deleteProduct(id);
        const int deleted = co_await deleting;
        // If the screen closes during the run, the loop ends here and the remaining ids are left
        // as they are.
        if (!self)
            co_return;
        if (deleted > 0)
            ++deletedCount;
    }
    auto reporting = reloadProductsThenSay(QStringLiteral("%1 ürün silindi").arg(deletedCount), core::colors::warning);
    co_await reporting;
}

// Gives all selected products the same quantity. The counts go to the store in a single call, and
// the message gives the number of ids it returned as applied, which can be lower than the number
// selected.
QCoro::Task<> ProductsScreen::setStockOfSelectedProducts(QList<qint64> productIds, qint64 quantity)
{
    QPointer<ProductsScreen> self(this);
    auto allowing = mayWrite(product_rights::kEdit, true);
    const bool allowed = co_await allowing;
    if (!allowed || !self)
        co_return;
    QList<CountedStock> counts;
    for (qint64 id : productIds)
        counts.append(CountedStock { id, double(quantity) });
    QFuture<QList<qint64>> applying = m_services.products->applyCountedStocks(counts);
    const QList<qint64> applied = co_await applying;
    if (!self)
        co_return;
    auto reporting = reloadProductsThenSay(QStringLiteral("%1 ürünün stoku güncellendi").arg(applied.size()), core::colors::success);
    co_await reporting;
}

// Applies the count typed for one product. Counting has a right of its own and does not depend on
// the catalog lock, hence the false passed to mayWrite.
QCoro::Task<> ProductsScreen::applyCountedStockForProduct(qint64 productId)
{
    QPointer<ProductsScreen> self(this);
    if (!m_countSheet.hasField(productId))
        co_return;
    auto allowing = mayWrite(product_rights::kCount, false);
    const bool allowed = co_await allowing;
    if (!allowed || !self)
        co_return;
    // Read after the right has been checked, so a number changed during that wait counts as it
    // stands now. Without a usable value the reading carries the text that tells the user why.
    const StockQuantityReading counted = m_countSheet.countedReading(productId);
    if (!counted.value) {
        message(counted.refusal, core::colors::warning);
        co_return;
    }
    QFuture<bool> applying = m_services.products->applyCountedStock(*counted.value, productId);
    const bool applied = co_await applying;
    if (!self || !m_hooks.isOpen())
        co_return;
    if (!applied) {
        message(QStringLiteral("Stok eşitleme başarısız"), core::colors::error);
        co_return;
    }
    message(QStringLiteral("Stok sayımı uygulandı"), core::colors::success);
    // The sheet is read first, as the user is looking at it. The product list shows stock as well
    // and follows, under its spinner.
    auto counting = reloadStockCountTab();
    co_await counting;
    if (!self)
        co_return;
    auto reloading = reloadProductsTab();
    co_await reloading;
}

// The selected rows go to the store in one call. The sheet picks the counts out of the chosen ids,
// and the message gives the number the store returned as applied.
QCoro::Task<> ProductsScreen::equalizeSelectedStock(QList<qint64> productIds)
{
    QPointer<ProductsScreen> self(this);
    auto allowing = mayWrite(product_rights::kCount, false);
    const bool allowed = co_await allowing;
    if (!allowed || !self)
        co_return;
    const QList<CountedStock> counts = m_countSheet.selectedCounts(productIds);
    QFuture<QList<qint64>> applying = m_services.products->applyCountedStocks(counts);
    const QList<qint64> applied = co_await applying;
    if (!self)
        co_return;
    auto counting = reloadStockCountTab();
    co_await counting;
    if (!self)
        co_return;
    auto reporting = reloadProductsThenSay(QStringLiteral("%1 ürün eşitlendi").arg(applied.size()), core::colors::success);
    co_await reporting;
}

// Writes the whole loaded catalogue, whatever the search field or the filters of the list leave
// visible.
QCoro::Task<> ProductsScreen::exportProductListExcel()
{
    QPointer<ProductsScreen> self(this);
    if (m_exporting)
        co_return;
    if (m_allProducts->isEmpty()) {
        message(QStringLiteral("Dışa aktarılacak ürün bulunamadı."), core::colors::warning);
        co_return;
    }
    // There is no wait between the test above and this line, so a second click cannot start a
    // second export. refreshChrome also disables the button.
    m_exporting = true;
    refreshChrome();
    const QStringList headers { QStringLiteral("Barkod"), QStringLiteral("Ürün Adı"), QStringLiteral("Kategori"),
        QStringLiteral("Alış Fiyatı"), QStringLiteral("Satış Fiyatı"), QStringLiteral("Stok Miktarı"), QStringLiteral("KDV") };
    // The seven cells of a row follow the order of the headers, so a new column has to be added at
    // the same place in both. A null text is replaced by an empty one, which keeps text cells from
    // holding a null string.
    QList<QVariantList> rows;
    rows.reserve(m_allProducts->size());
    for (const ProductRecord& p : *m_allProducts)
        rows.append(QVariantList { p.barcode.isNull() ? QString(QLatin1String("")) : p.barcode, p.name.isNull() ? QString(QLatin1String("")) : p.name,
            p.category.isNull() ? QString(QLatin1String("")) : p.category, p.buyPrice, p.price, stockValue(p.stock), p.vatRate });
    const QDate today = (m_services.clock ? m_services.clock->now() : QDateTime::currentDateTime()).date();
    QFuture<core::ExcelExportResult> writing = core::writeExcelTable(m_services.exportPlatform, headers,
        QStringLiteral("urun_listesi_") + core::fileStamp(today), rows, QStringLiteral("Ürünler"));
    // A failure in the future is thrown again at co_await, so both kinds of error end in the
    // handlers below as a message.
    try {
        const core::ExcelExportResult result = co_await writing;
        if (!self)
            co_return;
        if (m_hooks.isShown())
            core::showExportSaved(this, QStringLiteral("Ürün listesi"), result.path, m_services.exportPlatform.opener);
    } catch (const core::ExcelExportError& error) {
        if (!self)
            co_return;
        message(QStringLiteral("Excel aktarımı başarısız: ") + error.message(), core::colors::error);
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        message(QStringLiteral("Excel aktarımı başarısız: ") + QString::fromUtf8(error.what()), core::colors::error);
    }
    // Reached after success and after both kinds of error. The early returns above skip it only
    // when the screen, and the flag with it, is gone.
    m_exporting = false;
    refreshChrome();
}

// Saving a recipe also changes the product's buying price, so the products are loaded again before
// the message. Closing the editor without saving changes nothing here.
QCoro::Task<> ProductsScreen::openRecipeEditorForProduct(ProductRecord product)
{
    QPointer<ProductsScreen> self(this);
    if (!m_services.openRecipeEditor)
        co_return;
    auto allowing = mayWrite(product_rights::kEdit, true);
    const bool allowed = co_await allowing;
    if (!allowed || !self)
        co_return;
    const auto openEditor = m_services.openRecipeEditor;
    auto opening = openEditor(this, product);
    const bool saved = co_await opening;
    if (!saved || !self || !m_hooks.isOpen())
        co_return;
    auto reporting = reloadProductsThenSay(QStringLiteral("Reçete kaydedildi; alış fiyatı birim maliyete güncellendi"), core::colors::success);
    co_await reporting;
}

QCoro::Task<> ProductsScreen::openModifierAssignmentFor(ProductRecord product)
{
    QPointer<ProductsScreen> self(this);
    if (!m_services.openModifierAssignment)
        co_return;
    auto allowing = mayWrite(product_rights::kEdit, true);
    const bool allowed = co_await allowing;
    if (!allowed || !self)
        co_return;
    // Copied for the same reason as in openProductEditor: the function must outlive the task it
    // started, even if the screen goes.
    const auto openAssignment = m_services.openModifierAssignment;
    auto opening = openAssignment(this, product);
    const bool saved = co_await opening;
    if (!saved || !self)
        co_return;
    // The product list is not reloaded here, unlike after a recipe; the message alone confirms the
    // change and stays up longer than usual.
    message(QStringLiteral("Modifier grupları güncellendi"), core::colors::darkInk, core::kLongSnackBarMs);
}

// Returns at once while a backup runs. The page reports no result, so the products are reloaded
// each time it closes.
QCoro::Task<> ProductsScreen::openQuickProductAdd()
{
    QPointer<ProductsScreen> self(this);
    if (!m_services.openQuickProductAdd || m_busy)
        co_return;
    auto allowing = mayWrite(product_rights::kAdd, true);
    const bool allowed = co_await allowing;
    if (!allowed || !self)
        co_return;
    const auto openPage = m_services.openQuickProductAdd;
    auto opening = openPage(this);
    co_await opening;
    if (!self)
        co_return;
    // Closed without saving too: the page may have stored products before.
    auto reloading = reloadProductsTab();
    co_await reloading;
}

// The panel is opened and not awaited. When the category service is present, its categoriesChanged
// signal leads to refreshChrome.
QCoro::Task<> ProductsScreen::openCategories()
{
    QPointer<ProductsScreen> self(this);
    if (!m_services.openCategoryPanel)
        co_return;
    auto allowing = mayWrite(product_rights::kEdit, true);
    const bool allowed = co_await allowing;
    if (!allowed || !self)
        co_return;
    m_services.openCategoryPanel(this);
}

// Holds m_busy from the click to the end, which shows the overlay and disables the buttons. It
// asks for the right to edit but not for the catalog lock, since a backup changes no product.
QCoro::Task<> ProductsScreen::runBackupNow()
{
    QPointer<ProductsScreen> self(this);
    if (!m_services.runBackupNow || m_busy)
        co_return;
    // Taken before the first wait, so a second press meanwhile starts nothing.
    m_busy = true;
    refreshChrome();
    auto allowing = mayWrite(product_rights::kEdit, false);
    const bool allowed = co_await allowing;
    if (!self)
        co_return;
    // A refusal skips the backup but does not return, because the busy state below still has to be
    // cleared.
    if (allowed) {
        try {
            const auto backUp = m_services.runBackupNow;
            auto backing = backUp();
            const ServerBackupOutcome outcome = co_await backing;
            if (!self)
                co_return;
            // There are three results: a file written and uploaded is a success, a file written
            // but not uploaded is a warning with the same summary text, and no file is an error.
            if (outcome.wroteFile)
                message(outcome.summary, outcome.uploaded ? core::colors::success : core::colors::warning);
            else
                message(QStringLiteral("Yedekleme dosyası oluşturulamadı."), core::colors::error);
        } catch (const std::exception& error) {
            if (!self)
                co_return;
            message(QStringLiteral("Yedekleme hatası: ") + QString::fromUtf8(error.what()), core::colors::error);
        }
    }
    // The refused, finished and failed runs meet here. An early return added above while the
    // screen still exists would leave the overlay up for good.
    m_busy = false;
    refreshChrome();
}

// The common frame of the four campaign commands: they need campaign actions and the right to edit
// under the catalog lock. The function is taken by value and lives in this coroutine until the
// end, so the campaign captured in it survives the waits.
QCoro::Task<> ProductsScreen::runCampaignAction(std::function<QCoro::Task<>(sales::ui::CampaignTabActions&)> action)
{
    QPointer<ProductsScreen> self(this);
    if (!m_campaignActions)
        co_return;
    auto allowing = mayWrite(product_rights::kEdit, true);
    const bool allowed = co_await allowing;
    if (!allowed || !self)
        co_return;
    // m_campaignActions is a child of the screen, so it may be used here because self was tested
    // just before.
    auto acting = action(*m_campaignActions);
    co_await acting;
}

// Passes on the task of runCampaignAction and is no coroutine itself. Without a campaign the
// editor starts a new one.
QCoro::Task<> ProductsScreen::createCampaign()
{
    return runCampaignAction([](sales::ui::CampaignTabActions& a) { return a.saveCampaignFromEditor(std::nullopt); });
}

QCoro::Task<> ProductsScreen::editCampaign(Campaign campaign)
{
    // The campaign is captured by copy, because the lambda runs only after mayWrite has waited,
    // when the parameter of this method no longer exists. The two methods below rely on the same.
    return runCampaignAction([campaign](sales::ui::CampaignTabActions& a) { return a.saveCampaignFromEditor(campaign); });
}

QCoro::Task<> ProductsScreen::toggleCampaign(Campaign campaign)
{
    return runCampaignAction([campaign](sales::ui::CampaignTabActions& a) { return a.toggleCampaignActive(campaign); });
}

QCoro::Task<> ProductsScreen::deleteCampaign(Campaign campaign)
{
    return runCampaignAction([campaign](sales::ui::CampaignTabActions& a) { return a.deleteCampaignConfirmed(campaign); });
}

} // namespace tarvo::catalog::ui
