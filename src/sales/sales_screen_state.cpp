#include "sales/sales_screen_state.h"

#include "auth/audit_log.h"
#include "catalog/barcode.h"
#include "catalog/barcode_lookup_service.h"
#include "catalog/category_service.h"
#include "catalog/product_store.h"
#include "core/business_profile_source.h"
#include "core/money_text.h"
#include "core/record_reader.h"
#include "data/database_service.h"
#include "data/sql.h"
#include "devices/barcode_scanner_service.h"
#include "devices/customer_display_controller.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "register/shift_service.h"
#include "sales/campaign_store.h"
#include "sales/cart_edits.h"
#include "sales/cart_rules.h"
#include "sales/customer_display_sink.h"
#include "sales/pos_customers.h"
#include "sales/product_options.h"
#include "sales/sale_receipt_builder.h"
#include "sales/sales_catalog_loader.h"
#include "sales/sales_catalog_search.h"

#include <QCoroFuture>
#include <QPointer>
#include <QSet>

namespace tarvo::sales {

namespace {

const QString kNoProductsInCart = QStringLiteral("Sepette ürün yok!");

QString addedText(const PosProduct& product)
{
    return product.name + QStringLiteral(" sepete eklendi.");
}

} // namespace

SalesScreenState::SalesScreenState(SalesScreenServices services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

SalesScreenState::~SalesScreenState()
{
    endSalesScreen();
}

// --- lifecycle ---

void SalesScreenState::startSalesScreen()
{
    if (m_started || m_ended)
        return;
    m_started = true;
    QPointer self(this);

    reloadSalesCatalog();
    reloadPosCustomers();
    m_services.ui.runAfterFrame([self] {
        if (self)
            self->finishSalesScreenEntry();
    });
    // Codes go to this screen until it ends or another screen takes the slot.
    m_services.scanner.setListener(
        [self](const QString& code) {
            if (!self || !self->isActive())
                return false;
            self->handleScannedBarcode(code);
            return true;
        },
        this);
    m_categoryConnection = connect(&m_services.categories, &catalog::CategoryService::categoriesChanged, this,
        &SalesScreenState::onCatalogSourceChanged);
    if (m_services.businessProfile)
        m_profileConnection = connect(m_services.businessProfile, &core::BusinessProfileSource::changed, this,
            &SalesScreenState::onCatalogSourceChanged);
    refreshTableOrders();
}

QCoro::Task<> SalesScreenState::finishSalesScreenEntry()
{
    QPointer self(this);
    if (!isActive())
        co_return;
    syncCartNoteFields();
    auto ensuring = ensureOpenShift();
    co_await ensuring;
    if (!self || !self->isActive())
        co_return;
    if (m_display) {
        auto opening = m_display->autoOpenCustomerDisplay();
        co_await opening;
    }
}

void SalesScreenState::endSalesScreen()
{
    if (m_ended)
        return;
    m_ended = true;
    disconnect(m_categoryConnection);
    disconnect(m_profileConnection);
    m_services.scanner.clearListener(this);
}

bool SalesScreenState::isActive() const
{
    return !m_ended && m_services.ui.isShown();
}

QCoro::Task<> SalesScreenState::refreshTableOrders()
{
    if (!m_services.refreshTableOrderCount)
        co_return;
    QPointer self(this);
    try {
        auto refreshing = m_services.refreshTableOrderCount();
        const int count = co_await refreshing;
        if (!self || !self->isActive())
            co_return;
        m_activeTableOrderCount = count;
        redraw();
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Masa siparişleri okunurken hata: "));
    }
}

void SalesScreenState::onTableOrdersChanged()
{
    if (!isActive())
        return;
    m_activeTableOrderCount = m_services.activeTableOrderCount ? m_services.activeTableOrderCount() : 0;
    redraw();
}

void SalesScreenState::onCatalogSourceChanged()
{
    if (isActive())
        reloadSalesCatalog();
}

// --- catalogue ---

QCoro::Task<> SalesScreenState::reloadSalesCatalog()
{
    QPointer self(this);
    try {
        auto reloading = runReload();
        co_await reloading;
    } catch (...) {
        // The reads catch their own failures; this only keeps a surprise from leaving the grid loading.
        platform::logCurrentException(QStringLiteral("Satış kataloğu yüklenirken hata: "));
        if (self && self->isActive()) {
            m_catalogueLoading = false;
            redraw();
        }
    }
}

QCoro::Task<> SalesScreenState::runReload()
{
    QPointer self(this);
    if (m_ended)
        co_return;
    m_catalogueLoading = true;
    redraw();
    catchUpSearch();

    auto ensuringCategories = m_services.categories.ensureCategoriesLoaded();
    co_await ensuringCategories;
    if (!self)
        co_return;
    std::optional<qint64> branch;
    if (m_services.activeBranchId)
        branch = m_services.activeBranchId();
    SellableFilter filter;
    const QStringList activeList = m_services.categories.activeCategoryNames();
    filter.activeCategoryNames = QSet<QString>(activeList.cbegin(), activeList.cend());
    filter.allCategoryNames = m_services.categories.allCategoryNames();
    filter.mode = m_services.businessProfile ? m_services.businessProfile->operationMode()
                                             : core::BusinessOperationMode::retail;
    auto loadingProducts = loadSellableCatalog(&m_services.database, branch, std::move(filter));
    SellableCatalog catalog = co_await loadingProducts;
    if (!self)
        co_return;
    auto loadingCampaigns = m_services.campaigns.listCampaigns(true);
    QList<catalog::Campaign> campaigns = co_await loadingCampaigns;
    if (!self)
        co_return;
    auto loadingVariants = getActiveVariants(m_services.database);
    const QList<catalog::ProductVariant> variants = co_await loadingVariants;
    if (!self)
        co_return;
    auto loadingLinks = m_services.database.readOr<std::optional<QSet<qint64>>>(
        QStringLiteral("Ürün modifier bağlantıları getirilirken hata oluştu: "), std::nullopt, [](data::Sql& sql) {
            QSet<qint64> ids;
            for (const auto& row : sql.query(QStringLiteral("SELECT DISTINCT product_id FROM product_modifier_groups")))
                ids.insert(core::readInt(row, QStringLiteral("product_id")));
            return std::optional<QSet<qint64>>(ids);
        });
    std::optional<QSet<qint64>> withModifiers = co_await loadingLinks;
    // A reload that finishes after the screen went changes nothing, not even the carts.
    if (!self || !self->isActive())
        co_return;

    QStringList chips;
    for (const QString& name : activeList) {
        if (catalog.rowsByCategory.contains(name) && !chips.contains(name))
            chips.append(name);
    }

    m_productIndexes = std::move(catalog.indexes);
    m_rowsByCategory = std::move(catalog.rowsByCategory);
    for (Cart& cart : m_carts) {
        cart.lines.removeIf([this](const CartLine& line) { return !m_productIndexes.byId.contains(line.productId); });
        if (cart.selectedLineKey && !findLineByKey(std::as_const(cart), cart.selectedLineKey))
            cart.selectedLineKey.reset();
    }
    m_variantIndexes = buildVariantIndexes(variants);
    m_campaigns = std::move(campaigns);
    m_productsWithModifiers = std::move(withModifiers);
    m_categoryNames = chips;
    if (!m_selectedCategory || !chips.contains(*m_selectedCategory))
        m_selectedCategory = chips.isEmpty() ? std::nullopt : std::optional<QString>(chips.first());
    m_catalogueLoading = false;
    refreshVisible();
    redraw();
}

void SalesScreenState::catchUpSearch()
{
    if (m_searchCatchingUp)
        return;
    m_searchCatchingUp = true;
    QPointer self(this);
    [](QPointer<SalesScreenState> self, data::DatabaseService* database) -> QCoro::Task<> {
        auto catchingUp = catchUpProductSearch(database);
        co_await catchingUp;
        if (self)
            self->m_searchCatchingUp = false;
    }(self, &m_services.database);
}

void SalesScreenState::selectCategory(const std::optional<QString>& name)
{
    if (m_selectedCategory == name)
        return;
    m_selectedCategory = name;
    if (m_visibleQuery.isEmpty())
        refreshVisible();
    redraw();
}

CartCatalog SalesScreenState::cartCatalog() const
{
    return CartCatalog(m_productIndexes.byId, m_variantIndexes.byId, m_campaigns);
}

const PosProduct* SalesScreenState::findPosProductById(qint64 id) const
{
    const auto found = m_productIndexes.byId.constFind(id);
    return found == m_productIndexes.byId.constEnd() ? nullptr : &*found;
}

const PosProduct* SalesScreenState::findPosProductByBarcode(const QString& text) const
{
    return sales::findPosProductByBarcode(m_productIndexes, text);
}

PosProduct SalesScreenState::registerPosProduct(const QVariantMap& row)
{
    PosProduct product = posProductFromMap(row, m_services.categories.allCategoryNames());
    if (const PosProduct* held = findPosProductById(product.id))
        return *held;
    addToProductIndexes(m_productIndexes, product);
    m_rowsByCategory[product.category].append(products().size() - 1);
    refreshVisible();
    return product;
}

bool SalesScreenState::matchesSearch(const PosProduct& product) const
{
    return product.name.toLower().contains(m_visibleQuery) || product.barcode.toLower().contains(m_visibleQuery);
}

void SalesScreenState::refreshVisible()
{
    // A search still running is for an older text or catalogue: its answer is dropped.
    ++m_searchTicket;
    m_searchRunning = false;
    m_visibleQuery = m_searchText.trimmed().toLower();
    m_visibleCursor = 0;
    m_visibleMore = false;
    if (!m_visibleQuery.isEmpty() && productSearchFold(m_visibleQuery).size() >= kProductSearchMinLength) {
        m_visibleScan = false;
        loadSearchPage(m_searchTicket, true);
        return;
    }
    m_visibleScan = !m_visibleQuery.isEmpty();
    m_visible.clear();
    ++m_visibleGeneration;
    if (m_visibleScan)
        appendScannedPage();
    else
        appendCategoryPage();
}

void SalesScreenState::loadMoreVisible()
{
    if (!m_visibleMore || m_searchRunning || m_ended)
        return;
    if (m_visibleQuery.isEmpty())
        appendCategoryPage();
    else if (m_visibleScan)
        appendScannedPage();
    else {
        loadSearchPage(++m_searchTicket, false);
        return;
    }
    redraw();
}

void SalesScreenState::appendCategoryPage()
{
    if (!m_selectedCategory)
        return;
    const auto rows = m_rowsByCategory.constFind(*m_selectedCategory);
    if (rows == m_rowsByCategory.constEnd())
        return;
    const qsizetype end = std::min(rows->size(), m_visibleCursor + kGridPage);
    for (; m_visibleCursor < end; ++m_visibleCursor)
        m_visible.append(products().at(rows->at(m_visibleCursor)));
    m_visibleMore = m_visibleCursor < rows->size();
}

void SalesScreenState::appendScannedPage()
{
    int added = 0;
    const QList<PosProduct>& held = products();
    for (; m_visibleCursor < held.size() && added < kGridPage; ++m_visibleCursor) {
        const PosProduct& product = held.at(m_visibleCursor);
        if (matchesSearch(product)) {
            m_visible.append(product);
            ++added;
        }
    }
    m_visibleMore = m_visibleCursor < held.size();
}

QCoro::Task<> SalesScreenState::loadSearchPage(quint64 ticket, bool replace)
{
    QPointer self(this);
    m_searchRunning = true;
    const QString folded = productSearchFold(m_visibleQuery);
    qint64 after = replace ? 0 : m_visibleCursor;
    QList<PosProduct> found;
    bool atEnd = false;
    int batch = kGridPage;
    try {
        while (!atEnd && found.size() < kGridPage) {
            const int limit = batch;
            auto searching = m_services.database.run(
                [folded, after, limit](data::Sql& sql) { return searchProductIds(sql, folded, after, limit); });
            const QList<qint64> ids = co_await searching;
            if (!self || ticket != m_searchTicket || m_ended)
                co_return;
            qsizetype used = 0;
            for (; used < ids.size() && found.size() < kGridPage; ++used) {
                after = ids.at(used);
                // The table only narrows down: the product as held decides, and only sellable ones count.
                if (const PosProduct* product = findPosProductById(after); product && matchesSearch(*product))
                    found.append(*product);
            }
            atEnd = used == ids.size() && ids.size() < limit;
            // Many found ids may belong to products the screen does not sell: ask for more at a time.
            batch = std::min(batch * 2, 16 * kGridPage);
        }
    } catch (...) {
        // Without the search table the held list is searched in full: slower, never wrong.
        platform::logCurrentException(QStringLiteral("Ürün araması sırasında hata: "));
        if (!self || ticket != m_searchTicket || m_ended)
            co_return;
        m_searchRunning = false;
        m_visibleScan = true;
        m_visibleCursor = 0;
        m_visible.clear();
        ++m_visibleGeneration;
        appendScannedPage();
        redraw();
        co_return;
    }
    m_searchRunning = false;
    m_visibleCursor = after;
    m_visibleMore = !atEnd;
    if (replace) {
        m_visible = std::move(found);
        ++m_visibleGeneration;
    } else {
        m_visible.append(found);
    }
    redraw();
}

QString SalesScreenState::gridEmptyText() const
{
    if (m_catalogueLoading)
        return {};
    if (products().isEmpty())
        return QStringLiteral("Veritabanında ürün bulunamadı.\nLütfen Ürün Yönetimi ekranından ürün ekleyin.");
    if (!m_visible.isEmpty())
        return {};
    return m_searchText.trimmed().isEmpty() ? QStringLiteral("Bu kategoride ürün bulunamadı.")
                                            : QStringLiteral("Arama sonucu bulunamadı.");
}

// --- flags and rights ---

void SalesScreenState::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    redraw();
}

void SalesScreenState::setOpenShiftId(std::optional<qint64> id)
{
    m_openShiftId = id;
    redraw();
}

void SalesScreenState::setDetailsExpanded(bool expanded)
{
    if (m_detailsExpanded == expanded)
        return;
    m_detailsExpanded = expanded;
    redraw();
}

bool SalesScreenState::allows(SalesRight right) const
{
    const auto& set = m_services.user.permissions;
    const QString sales = QStringLiteral("satis");
    switch (right) {
    case SalesRight::Sell:
        return auth::permissionSetAllows(set, sales, QStringLiteral("satis_yapabilir"));
    case SalesRight::Discount:
        return auth::permissionSetAllows(set, sales, QStringLiteral("iskonto_uygulayabilir"));
    case SalesRight::ChangePrice:
        return auth::permissionSetAllows(set, sales, QStringLiteral("fiyat_degistirebilir"));
    case SalesRight::Refund:
        return auth::permissionSetAllows(set, sales, QStringLiteral("iade_yapabilir"));
    case SalesRight::OnAccount:
        return auth::permissionSetAllows(set, sales, QStringLiteral("veresiye_satabilir"));
    case SalesRight::DayEnd:
        return auth::permissionSetAllows(set, QStringLiteral("muhasebe"), QStringLiteral("gun_sonu_yapabilir"));
    }
    return false;
}

bool SalesScreenState::showsAdjustmentRow() const
{
    return allows(SalesRight::Discount) || allows(SalesRight::ChangePrice) || allows(SalesRight::Refund);
}

// --- carts ---

void SalesScreenState::mutateCart(int index, const std::function<void(Cart&)>& change)
{
    if (index < 0 || index >= kSalesCartCount)
        return;
    change(m_carts[std::size_t(index)]);
    redraw();
}

void SalesScreenState::activateCart(int index, bool animatePages)
{
    if (index < 0 || index >= kSalesCartCount || index == m_activeCart)
        return;
    storeCartNoteFields();
    m_activeCart = index;
    syncCartNoteFields();
    emit activeCartChanged(index);
    m_services.ui.showActiveCart(index, animatePages);
    sendCustomerDisplayState();
}

void SalesScreenState::switchToCart(int index)
{
    activateCart(index, true);
}

void SalesScreenState::onCartPageChanged(int index)
{
    activateCart(index, false);
}

void SalesScreenState::focusCartForAction(int index)
{
    if (index != m_activeCart)
        switchToCart(index);
}

void SalesScreenState::toggleReturnMode()
{
    Cart& cart = m_carts[std::size_t(m_activeCart)];
    cart.returnMode = !cart.returnMode;
    redraw();
    if (cart.returnMode)
        showMessage(QStringLiteral("İade modu etkinleştirildi."), MessageKind::Warning);
    else
        showMessage(QStringLiteral("İade modu kapatıldı."), MessageKind::Notice);
}

qint64 SalesScreenState::cartItemCount(const Cart& cart)
{
    qint64 count = 0;
    for (const CartLine& line : cart.lines)
        count += line.quantity;
    return count;
}

void SalesScreenState::setPaidText(int index, const QString& text)
{
    if (index < 0 || index >= kSalesCartCount)
        return;
    m_paidTexts[std::size_t(index)] = text;
    redraw();
    sendCustomerDisplayState();
}

void SalesScreenState::setSaleNoteText(const QString& text)
{
    m_saleNoteText = text;
}

void SalesScreenState::setPhoneText(const QString& text)
{
    m_phoneText = text;
}

void SalesScreenState::syncCartNoteFields()
{
    m_saleNoteText = activeCart().saleNote;
    m_phoneText = activeCart().phone;
    redraw();
}

void SalesScreenState::storeCartNoteFields()
{
    sales::storeCartNoteFields(m_carts[std::size_t(m_activeCart)], m_saleNoteText, m_phoneText);
}

void SalesScreenState::setSearchText(const QString& text)
{
    if (m_searchText == text)
        return;
    m_searchText = text;
    if (m_searchText.trimmed().toLower() != m_visibleQuery)
        refreshVisible();
    redraw();
}

void SalesScreenState::clearProductSearch()
{
    m_searchText.clear();
    if (!m_visibleQuery.isEmpty())
        refreshVisible();
    redraw();
}

void SalesScreenState::setWeightText(const QString& text)
{
    m_weightText = text;
}

// --- scan to cart ---

QCoro::Task<> SalesScreenState::handleScannedBarcode(QString text)
{
    const QString code = catalog::normalizeBarcode(text.trimmed());
    // Tested and set without an await in between: a code that arrives during a lookup is dropped.
    if (code.isEmpty() || !isActive() || m_lookupBusy)
        co_return;
    if (const catalog::ProductVariant* variant = findVariantByBarcode(m_variantIndexes, code)) {
        if (const PosProduct* product = findPosProductById(variant->productId)) {
            auto adding = addProductWithNotice(*product, *variant);
            co_await adding;
            co_return;
        }
    }
    if (const PosProduct* product = findPosProductByBarcode(code)) {
        auto adding = addProductWithNotice(*product);
        co_await adding;
        co_return;
    }
    auto looking = lookupUnknownCode(code);
    co_await looking;
}

QCoro::Task<> SalesScreenState::lookupUnknownCode(QString code)
{
    QPointer self(this);
    m_lookupBusy = true;
    m_onlineLookup = true;
    m_services.ui.setOnlineLookupShown(true);
    redraw();

    // What to add once the lookup layer is gone, so a picker never holds the scanner back.
    std::optional<PosProduct> toAdd;
    std::optional<QString> foundMessage;
    try {
        std::optional<catalog::BarcodeLookupResult> result;
        if (m_services.barcodeLookup) {
            auto looking = m_services.barcodeLookup->lookupBarcode(code);
            result = co_await looking;
        }
        if (!self)
            co_return;
        if (!isActive()) {
            m_lookupBusy = false;
            co_return;
        }
        if (!result) {
            showMessage(QStringLiteral("Barkoda ait ürün bulunamadı: ") + code, MessageKind::Warning);
        } else if (result->isLocalProduct()) {
            toAdd = registerPosProduct(*result->row);
        } else {
            bool go = true;
            if (!preferences().autoAddProduct) {
                auto confirming = m_services.ui.confirmFoundProduct(*result, barcodeSourceLabel(result->source));
                const std::optional<bool> answer = co_await confirming;
                if (!self)
                    co_return;
                go = isActive() && answer == true;
            }
            double price = result->price;
            if (go && lookupNeedsPrice(*result)) {
                auto asking = m_services.ui.askSalePrice(
                    result->name, result->price > 0 ? std::optional<double>(result->price) : std::nullopt);
                const std::optional<double> typed = co_await asking;
                if (!self)
                    co_return;
                go = isActive() && typed.has_value();
                if (typed)
                    price = *typed;
            }
            if (go) {
                auto creating = m_services.barcodeLookup->createProductFromLookup(
                    catalog::lookupResultWithPrice(*result, price));
                const qint64 id = co_await creating;
                if (!self)
                    co_return;
                if (!isActive()) {
                    m_lookupBusy = false;
                    co_return;
                }
                if (id <= 0) {
                    showMessage(QStringLiteral("Ürün veritabanına kaydedilemedi."), MessageKind::Failure);
                } else {
                    auto reloading = reloadSalesCatalog();
                    co_await reloading;
                    if (!self)
                        co_return;
                    if (!isActive()) {
                        m_lookupBusy = false;
                        co_return;
                    }
                    const PosProduct* product = findPosProductById(id);
                    if (!product)
                        product = findPosProductByBarcode(code);
                    if (!product) {
                        showMessage(QStringLiteral("Ürün kaydedildi ancak sepete eklenemedi."), MessageKind::Warning);
                    } else {
                        toAdd = *product;
                        foundMessage = product->name + QStringLiteral(" bulundu (") + barcodeSourceLabel(result->source)
                            + QStringLiteral(") ve sepete eklendi.");
                    }
                }
            }
        }
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Barkod araması sırasında hata: "));
        toAdd.reset();
        if (self && self->isActive())
            showMessage(QStringLiteral("Barkod araması sırasında hata oluştu."), MessageKind::Failure);
    }
    if (!self)
        co_return;
    m_lookupBusy = false;
    if (isActive()) {
        m_onlineLookup = false;
        m_services.ui.setOnlineLookupShown(false);
        redraw();
    }
    if (toAdd && isActive()) {
        auto adding = addProductWithNotice(*toAdd, std::nullopt, foundMessage);
        co_await adding;
    }
}

void SalesScreenState::submitProductSearch(const QString& text)
{
    const QString t = text.trimmed();
    // The lookup layer covers the screen; a text that still arrives is dropped like a scan.
    if (t.isEmpty() || !isActive() || m_lookupBusy)
        return;
    if (const catalog::ProductVariant* variant = findVariantByBarcode(m_variantIndexes, catalog::normalizeBarcode(t))) {
        if (const PosProduct* product = findPosProductById(variant->productId)) {
            const PosProduct chosen = *product;
            const catalog::ProductVariant chosenVariant = *variant;
            clearProductSearch();
            addProductWithNotice(chosen, chosenVariant);
            return;
        }
    }
    if (const PosProduct* product = findPosProductByBarcode(t)) {
        const PosProduct chosen = *product;
        clearProductSearch();
        addProductWithNotice(chosen);
        return;
    }
    const QString lowered = t.toLower();
    const PosProduct* match = nullptr;
    int matches = 0;
    for (const PosProduct& product : products()) {
        if (product.name.toLower() == lowered || (!product.barcode.isEmpty() && product.barcode.toLower() == lowered)) {
            match = &product;
            if (++matches > 1)
                break;
        }
    }
    if (matches == 1) {
        const PosProduct chosen = *match;
        selectCategory(chosen.category);
        clearProductSearch();
        addSearchMatch(chosen);
        return;
    }
    clearProductSearch();
    handleScannedBarcode(t);
}

QCoro::Task<> SalesScreenState::addSearchMatch(PosProduct product)
{
    QPointer self(this);
    auto adding = addWithOptions(product);
    const bool landed = co_await adding;
    if (self && landed && self->isActive())
        showMessage(addedText(product), MessageKind::Success);
}

QCoro::Task<> SalesScreenState::addProductWithNotice(
    PosProduct product, std::optional<catalog::ProductVariant> variant, std::optional<QString> message)
{
    QPointer self(this);
    if (!isActive())
        co_return;
    if (preferences().barcodeBeep)
        m_services.ui.playClickSound();
    selectCategory(product.category);
    bool landed = false;
    if (variant) {
        landed = addProductToCart(product, {}, variant);
    } else {
        auto adding = addWithOptions(product);
        landed = co_await adding;
        if (!self)
            co_return;
    }
    // Only once a line landed or merged: a refusal or a cancelled picker must not read as a success.
    if (landed && isActive())
        showMessage(message.value_or(addedText(product)), MessageKind::Success);
}

QCoro::Task<> SalesScreenState::addProductWithOptions(PosProduct product)
{
    auto adding = addWithOptions(std::move(product));
    co_await adding;
}

QCoro::Task<bool> SalesScreenState::addWithOptions(PosProduct product)
{
    QPointer self(this);
    if (!isActive())
        co_return false;
    const QList<catalog::ProductVariant> variants = m_variantIndexes.byProduct.value(product.id);
    if (!variants.isEmpty()) {
        auto picking = m_services.ui.pickVariant(product.name, variants, product.price);
        const std::optional<catalog::ProductVariant> chosen = co_await picking;
        if (!self || !self->isActive() || !chosen)
            co_return false;
        co_return addProductToCart(product, {}, chosen);
    }

    const bool mayHaveModifiers = !m_productsWithModifiers || m_productsWithModifiers->contains(product.id);
    if (mayHaveModifiers) {
        QList<QVariantMap> groups;
        try {
            if (m_services.loadModifierGroups) {
                auto loading = m_services.loadModifierGroups(product.id);
                groups = co_await loading;
            } else {
                auto loading = getProductModifierGroups(m_services.database, product.id);
                groups = co_await loading;
            }
        } catch (...) {
            // Without its options the line could miss a required choice: add nothing.
            platform::logCurrentException(QStringLiteral("Ürün seçenekleri getirilirken hata: "));
            if (self && self->isActive())
                showMessage(QStringLiteral("Ürün seçenekleri okunamadı."), MessageKind::Failure);
            co_return false;
        }
        if (!self || !self->isActive())
            co_return false;
        if (!groups.isEmpty()) {
            auto picking = m_services.ui.pickModifiers(groups, product.name, product.price);
            const std::optional<QList<CartLineModifier>> chosen = co_await picking;
            if (!self || !self->isActive() || !chosen)
                co_return false;
            co_return addProductToCart(product, *chosen);
        }
    }
    co_return addProductToCart(product, {});
}

bool SalesScreenState::addProductToCart(const PosProduct& product, const QList<CartLineModifier>& modifiers,
    const std::optional<catalog::ProductVariant>& variant)
{
    if (m_ended)
        return false;
    const double stock = variant ? double(variant->stock) : product.stock; // a weighed product keeps its decimals
    if (product.stockTracked && stock <= 0) {
        showMessage(QString::fromUtf8(kProductOutOfStock), MessageKind::Warning);
        return false;
    }
    CartAddition addition;
    addition.modifiers = modifiers;
    addition.variant = variant;
    if (variant)
        addition.variantText = variantLabel(*variant);
    addition.weightText = m_weightText;
    Cart& cart = m_carts[std::size_t(m_activeCart)];
    const CartCatalog catalog = cartCatalog();
    const CartAddOutcome outcome = addCartProduct(cart, catalog, product, addition, m_services.clock);
    if (outcome.result == CartAddOutcome::Result::Refused) {
        showMessage(insufficientStockMessage(), MessageKind::Warning);
        return false;
    }
    if (outcome.weightUsed)
        m_weightText.clear();
    redraw();
    sendCustomerDisplayState();
    return true;
}

// --- line and basket edits ---

QCoro::Task<> SalesScreenState::editLineQuantity(QString lineKey)
{
    QPointer self(this);
    const int cartIndex = m_activeCart;
    const CartLine* line = findLineByKey(activeCart(), lineKey);
    if (!line || !isActive())
        co_return;
    const PosProduct* product = findPosProductById(line->productId);
    auto asking = m_services.ui.askQuantity(
        product ? product->name : QStringLiteral("Ürün"), QString::number(line->quantity));
    const std::optional<QString> text = co_await asking;
    if (!self || !self->isActive() || !text)
        co_return;
    const std::optional<qint64> quantity = readEditQuantity(*text);
    if (!quantity)
        co_return;
    const CartCatalog catalog = cartCatalog();
    const QuantityChange change = setCartLineQuantity(m_carts[std::size_t(cartIndex)], catalog, lineKey, *quantity);
    if (change == QuantityChange::NoSuchLine)
        co_return;
    if (change == QuantityChange::Refused) {
        showMessage(insufficientStockMessage(), MessageKind::Warning);
        co_return;
    }
    redraw();
    sendCustomerDisplayState();
}

std::optional<SalesScreenState::EditedLine> SalesScreenState::lineToEdit()
{
    if (!isActive())
        return std::nullopt;
    if (activeCart().lines.isEmpty()) {
        showMessage(kNoProductsInCart, MessageKind::Warning);
        return std::nullopt;
    }
    const CartLine* line = addressedLine(activeCart());
    const PosProduct* product = line ? findPosProductById(line->productId) : nullptr;
    if (!product)
        return std::nullopt;
    return EditedLine { line, product };
}

bool SalesScreenState::applyLineEdit(int cartIndex, const QString& key, const std::function<void(CartLine&)>& edit)
{
    Cart& cart = m_carts[std::size_t(cartIndex)];
    CartLine* target = findLineByKey(cart, key);
    if (!target)
        return false;
    edit(*target);
    cart.selectedLineKey = key;
    redraw();
    sendCustomerDisplayState();
    return true;
}

QCoro::Task<std::optional<double>> SalesScreenState::askCartPercent(
    QString title, QString label, double Cart::*percentField)
{
    QPointer self(this);
    if (!isActive())
        co_return std::nullopt;
    const int cartIndex = m_activeCart;
    auto asking = m_services.ui.askNumber(title, label, percentInitialText(activeCart().*percentField));
    const std::optional<QString> text = co_await asking;
    if (!self || !self->isActive() || !text)
        co_return std::nullopt;
    const double percent = readEditPercent(*text);
    m_carts[std::size_t(cartIndex)].*percentField = percent;
    redraw();
    sendCustomerDisplayState();
    co_return percent;
}

QCoro::Task<> SalesScreenState::changeLinePrice()
{
    QPointer self(this);
    const std::optional<EditedLine> edited = lineToEdit();
    if (!edited)
        co_return;
    const int cartIndex = m_activeCart;
    const QString key = edited->line->key;
    const QString name = edited->product->name;
    auto asking = m_services.ui.askNumber(QStringLiteral("Fiyat Değiştir"),
        name + QStringLiteral(" — Yeni Birim Fiyat (₺)"), QString::number(cartLineUnitPrice(*edited->line), 'f', 2));
    const std::optional<QString> text = co_await asking;
    if (!self || !self->isActive() || !text)
        co_return;
    const std::optional<double> price = readEditPrice(*text);
    if (!price) {
        showMessage(QStringLiteral("Geçersiz fiyat!"), MessageKind::Failure);
        co_return;
    }
    if (!applyLineEdit(cartIndex, key, [&](CartLine& line) { line.priceOverride = *price; }))
        co_return;
    showMessage(name + QStringLiteral(" fiyatı ") + core::formatLiraPlain(*price) + QStringLiteral(" olarak güncellendi."),
        MessageKind::Success);
}

QCoro::Task<> SalesScreenState::editLineDiscount()
{
    QPointer self(this);
    const std::optional<EditedLine> edited = lineToEdit();
    if (!edited)
        co_return;
    const int cartIndex = m_activeCart;
    const QString key = edited->line->key;
    auto asking = m_services.ui.askNumber(QStringLiteral("Satır İskontosu"),
        edited->product->name + QStringLiteral(" — İskonto (%)"), percentInitialText(edited->line->lineDiscountPercent));
    const std::optional<QString> text = co_await asking;
    if (!self || !self->isActive() || !text)
        co_return;
    const double percent = readEditPercent(*text);
    applyLineEdit(cartIndex, key, [percent](CartLine& line) { line.lineDiscountPercent = percent; });
}

QCoro::Task<> SalesScreenState::editBasketDiscount()
{
    QPointer self(this);
    auto asking = askCartPercent(
        QStringLiteral("İskonto Uygula"), QStringLiteral("İskonto Oranı (%)"), &Cart::basketDiscountPercent);
    const std::optional<double> percent = co_await asking;
    if (!self || !percent || *percent <= 0)
        co_return;
    const qint64 userId = m_services.user.id;
    // Not awaited: the row is a record, never a condition of the edit.
    auth::writeAuditLog(m_services.database, m_services.clock, QString::fromLatin1(auth::AuditActions::kDiscount),
        basketDiscountLogText(*percent), userId > 0 ? std::optional<qint64>(userId) : std::nullopt);
}

QCoro::Task<> SalesScreenState::editServiceCharge()
{
    auto asking = askCartPercent(
        QStringLiteral("Hizmet Bedeli"), QStringLiteral("Hizmet Oranı (%)"), &Cart::serviceChargePercent);
    co_await asking;
}

void SalesScreenState::selectLine(const std::optional<QString>& lineKey)
{
    Cart& cart = m_carts[std::size_t(m_activeCart)];
    if (lineKey && !findLineByKey(std::as_const(cart), lineKey))
        return;
    cart.selectedLineKey = lineKey;
    redraw();
}

void SalesScreenState::incrementLine(const QString& lineKey)
{
    const CartCatalog catalog = cartCatalog();
    const QuantityChange change = incrementCartLine(m_carts[std::size_t(m_activeCart)], catalog, lineKey);
    if (change == QuantityChange::Refused)
        showMessage(insufficientStockMessage(), MessageKind::Warning);
    if (change == QuantityChange::Changed) {
        redraw();
        sendCustomerDisplayState();
    }
}

void SalesScreenState::decrementLine(const QString& lineKey)
{
    Cart& cart = m_carts[std::size_t(m_activeCart)];
    const CartLine* line = findLineByKey(std::as_const(cart), lineKey);
    if (!line)
        return;
    const CartCatalog catalog = cartCatalog();
    setCartLineQuantity(cart, catalog, lineKey, line->quantity - 1);
    redraw();
    sendCustomerDisplayState();
}

void SalesScreenState::removeLine(const QString& lineKey)
{
    const CartCatalog catalog = cartCatalog();
    if (setCartLineQuantity(m_carts[std::size_t(m_activeCart)], catalog, lineKey, 0) == QuantityChange::NoSuchLine)
        return;
    redraw();
    sendCustomerDisplayState();
}

void SalesScreenState::clearActiveCart()
{
    resetCart(m_carts[std::size_t(m_activeCart)]);
    m_paidTexts[std::size_t(m_activeCart)].clear();
    m_saleNoteText.clear();
    m_phoneText.clear();
    redraw();
    sendCustomerDisplayState();
}

void SalesScreenState::setActiveCartCustomer(std::optional<qint64> customerId)
{
    m_carts[std::size_t(m_activeCart)].customerId = customerId;
    redraw();
}

void SalesScreenState::setActiveCartAutoPrint(bool on)
{
    m_carts[std::size_t(m_activeCart)].autoPrintReceipt = on;
    redraw();
}

// --- shift and customers ---

QCoro::Task<std::optional<qint64>> SalesScreenState::ensureOpenShift()
{
    QPointer self(this);
    const qint64 userId = m_services.user.id;
    if (userId <= 0 || !isActive())
        co_return m_openShiftId;
    auto finding = m_services.shifts.findOpenShift(userId);
    const std::optional<QVariantMap> shift = co_await finding;
    if (!self)
        co_return std::nullopt;
    if (!self->isActive())
        co_return m_openShiftId;
    if (shift) {
        setOpenShiftId(core::readInt(*shift, QStringLiteral("id")));
        co_return m_openShiftId;
    }
    auto opening = m_services.ui.openRegisterDialog(userId);
    const std::optional<qint64> opened = co_await opening;
    if (!self)
        co_return std::nullopt;
    if (opened && self->isActive())
        setOpenShiftId(*opened);
    co_return m_openShiftId;
}

QCoro::Task<> SalesScreenState::reloadPosCustomers()
{
    QPointer self(this);
    auto reading = listCustomers(m_services.database);
    QList<QVariantMap> customers = co_await reading;
    if (!self || !self->isActive())
        co_return;
    QSet<qint64> ids;
    for (const QVariantMap& customer : customers)
        ids.insert(core::readInt(customer, QStringLiteral("id")));
    m_customers = std::move(customers);
    for (Cart& cart : m_carts) {
        if (cart.customerId && !ids.contains(*cart.customerId))
            cart.customerId.reset();
    }
    redraw();
}

// --- receipts and the customer display ---

QList<QVariantMap> SalesScreenState::buildOrderItems() const
{
    return sales::buildOrderItems(activeCart(), cartCatalog());
}

QList<devices::ReceiptLine> SalesScreenState::buildReceiptLines() const
{
    return sales::buildReceiptLines(activeCart(), cartCatalog());
}

QCoro::Task<devices::ReceiptData> SalesScreenState::buildReceiptModel(std::optional<qint64> customerId,
    QList<devices::ReceiptLine> receiptLines, qint64 orderId, QString paymentType, double discount, double total,
    double change, QList<devices::PaymentPart> paymentParts)
{
    QPointer self(this);
    if (!customerId)
        customerId = activeCart().customerId;
    ReceiptContext context;
    context.customers = m_customers;
    context.branchName = m_services.activeBranchName ? m_services.activeBranchName() : std::nullopt;
    context.now = m_services.clock.now();
    auto reading = m_services.products.getCompanyInfo();
    context.companyInfo = co_await reading;
    co_return sales::buildReceiptModel(context, customerId, std::move(receiptLines), orderId, paymentType, discount,
        total, change, std::move(paymentParts));
}

CustomerDisplayPayload SalesScreenState::customerDisplayPayload(const CustomerDisplayRequest& request) const
{
    return buildCustomerDisplayPayload(activeCart(), cartCatalog(), activePaidText(), request);
}

void SalesScreenState::sendCustomerDisplayState()
{
    if (m_ended)
        return;
    if (m_display) {
        m_display->sendCustomerDisplayState();
        return;
    }
    if (m_services.displaySink) {
        CustomerDisplayRequest request;
        request.state = defaultDisplayState(activeCart());
        sendCustomerDisplayPayload(*m_services.displaySink, customerDisplayPayload(request));
    }
}

// --- helpers ---

void SalesScreenState::redraw()
{
    if (!m_ended)
        emit changed();
}

core::PosPreferenceValues SalesScreenState::preferences() const
{
    return m_services.posPreferences ? m_services.posPreferences() : core::PosPreferenceValues {};
}

void SalesScreenState::showMessage(const QString& text, MessageKind kind)
{
    if (isActive())
        m_services.ui.showMessage(text, kind);
}

} // namespace tarvo::sales
