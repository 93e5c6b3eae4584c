/*
 * Turns a scanned code or a submitted search text into a cart line. Codes are tried against the
 * variants and products held in memory; an unknown one goes to the lookup service, which may lead
 * to a confirmation, a price question and a newly created product. Every add ends in
 * addProductToCart, which tests the stock, changes the active cart and refreshes the screen and
 * the customer display. m_lookupBusy keeps further codes and searches out while a lookup runs.
 * Dialogs and reads are waited for, so the code after them checks that the screen still exists and
 * is shown.
 */
#include "sales/sales_screen_state.h"

#include "catalog/barcode.h"
#include "catalog/barcode_lookup_service.h"
#include "data/database_service.h"
#include "platform/log.h"
#include "sales/cart_rules.h"
#include "sales/product_options.h"

#include <QCoroFuture>
#include <QPointer>

namespace tarvo::sales {

namespace {

QString addedText(const PosProduct& product)
{
    return product.name + QStringLiteral(" sepete eklendi.");
}

} // namespace

// --- scan to cart ---

QCoro::Task<> SalesScreenState::handleScannedBarcode(QString text)
{
    const QString code = catalog::normalizeBarcode(text.trimmed());
    // Tested and set without an await in between: a code that arrives during a lookup is dropped.
    if (code.isEmpty() || !isActive() || m_lookupBusy)
        co_return;
    // Variants come first because their code also settles which variant is sold, and no picker is
    // needed. A variant whose product is not held falls through to the product barcodes.
    if (const catalog::ProductVariant* variant = findVariantByBarcode(m_variantIndexes, code)) {
        if (const PosProduct* product = findPosProductById(variant->productId)) {
            // The product and variant are passed by value, so the add does not depend on pointers
            // into maps that a reload may replace while it waits.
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

// Static, because it must also answer once the object is deleted. While the screen is active the
// busy flag stays set, as the lookup still has steps to go.
bool SalesScreenState::lookupEnded(const QPointer<SalesScreenState>& self)
{
    if (!self)
        return true;
    if (self->isActive())
        return false;
    self->m_lookupBusy = false;
    return true;
}

QCoro::Task<> SalesScreenState::lookupUnknownCode(QString code)
{
    QPointer self(this);
    // Set before the first wait, so the test in handleScannedBarcode and this assignment run
    // without a gap.
    m_lookupBusy = true;
    m_onlineLookup = true;
    m_services.ui.setOnlineLookupShown(true);
    redraw();

    // The product is added once the lookup layer is gone, so a picker never holds the scanner back.
    LookupOutcome outcome;
    try {
        auto resolving = resolveUnknownCode(code);
        outcome = co_await resolving;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Barkod araması sırasında hata: "));
        // An empty outcome has screenGone false, so the cleanup below still runs. Leaving here
        // instead would keep m_lookupBusy set and every later code would be dropped.
        outcome = {};
        if (self && self->isActive())
            showMessage(QStringLiteral("Barkod araması sırasında hata oluştu."), MessageKind::Failure);
    }
    // With screenGone set, lookupEnded has already released the busy flag if the object still
    // exists.
    if (outcome.screenGone || !self)
        co_return;
    // Released even when the screen is hidden, so that scanning works when it is shown again.
    m_lookupBusy = false;
    if (isActive()) {
        m_onlineLookup = false;
        m_services.ui.setOnlineLookupShown(false);
        redraw();
    }
    if (outcome.product && isActive()) {
        auto adding = addProductWithNotice(*outcome.product, std::nullopt, outcome.message);
        co_await adding;
    }
}

QCoro::Task<SalesScreenState::LookupOutcome> SalesScreenState::resolveUnknownCode(QString code)
{
    QPointer self(this);
    const LookupOutcome gone { .screenGone = true };

    // Stays empty without a lookup service, which then reads as "not found" below.
    std::optional<catalog::BarcodeLookupResult> result;
    if (m_services.barcodeLookup) {
        auto looking = m_services.barcodeLookup->lookupBarcode(code);
        result = co_await looking;
    }
    if (lookupEnded(self))
        co_return gone;
    if (!result) {
        showMessage(QStringLiteral("Barkoda ait ürün bulunamadı: ") + code, MessageKind::Warning);
        co_return LookupOutcome {};
    }
    // A product already in the database needs no confirmation, price or creation; its row only has
    // to be registered in the maps.
    if (result->isLocalProduct())
        co_return LookupOutcome { .product = registerPosProduct(*result->row) };

    if (!preferences().autoAddProduct) {
        auto confirming = m_services.ui.confirmFoundProduct(*result, barcodeSourceLabel(result->source));
        const std::optional<bool> answer = co_await confirming;
        if (lookupEnded(self))
            co_return gone;
        // Both a refusal and a dialog closed without an answer stop here; only an explicit yes
        // goes on.
        if (answer != true)
            co_return LookupOutcome {};
    }
    double price = result->price;
    // A found price above 0 is offered as the suggestion: 12.5 is shown as 12.5, while 0 opens the
    // question without one. Cancelling creates nothing.
    if (lookupNeedsPrice(*result)) {
        auto asking = m_services.ui.askSalePrice(
            result->name, result->price > 0 ? std::optional<double>(result->price) : std::nullopt);
        const std::optional<double> typed = co_await asking;
        if (lookupEnded(self))
            co_return gone;
        if (!typed)
            co_return LookupOutcome {};
        price = *typed;
    }

    // The service pointer is not null here, since a result can only have come from it.
    auto creating = m_services.barcodeLookup->createProductFromLookup(catalog::lookupResultWithPrice(*result, price));
    const qint64 id = co_await creating;
    if (lookupEnded(self))
        co_return gone;
    if (id <= 0) {
        showMessage(QStringLiteral("Ürün veritabanına kaydedilemedi."), MessageKind::Failure);
        co_return LookupOutcome {};
    }
    // The new product is not in the maps until the catalogue is read again, so the searches below
    // must wait for it.
    auto reloading = reloadSalesCatalog();
    co_await reloading;
    if (lookupEnded(self))
        co_return gone;
    // The id names the created row exactly; the barcode is the second try.
    const PosProduct* product = findPosProductById(id);
    if (!product)
        product = findPosProductByBarcode(code);
    if (!product) {
        showMessage(QStringLiteral("Ürün kaydedildi ancak sepete eklenemedi."), MessageKind::Warning);
        co_return LookupOutcome {};
    }
    // The product is copied into the outcome because the pointer is good only until the next
    // reload.
    co_return LookupOutcome { .product = *product,
        .message = product->name + QStringLiteral(" bulundu (") + barcodeSourceLabel(result->source)
            + QStringLiteral(") ve sepete eklendi.") };
}

// Tries the text as a variant code, a product code and a full name in that order, and hands what
// is left to the scan road. The adds are started without being awaited and finish on their own.
void SalesScreenState::submitProductSearch(const QString& text)
{
    const QString t = text.trimmed();
    // The lookup layer covers the screen; a text that still arrives is dropped like a scan.
    if (t.isEmpty() || !isActive() || m_lookupBusy)
        return;
    if (const catalog::ProductVariant* variant = findVariantByBarcode(m_variantIndexes, catalog::normalizeBarcode(t))) {
        if (const PosProduct* product = findPosProductById(variant->productId)) {
            // Copied before the search is cleared, so the add does not rely on the pointers found
            // above.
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
    // Only a full match counts, without regard to case. Two products both named "Tea" give matches
    // 2, so neither is picked and the text goes on as a code; counting stops there because a third
    // would change nothing.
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
        // This road selects the category itself and plays no click, unlike addProductWithNotice.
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
    // Selected before the add, so the grid moves to the product's category even when the stock
    // test then refuses it.
    selectCategory(product.category);
    bool landed = false;
    if (variant) {
        // A known variant is added without a wait, so the object needs no new check afterwards.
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
    // A product with variants is asked for its variant only; the modifier step below is not
    // reached.
    const QList<catalog::ProductVariant> variants = m_variantIndexes.byProduct.value(product.id);
    if (!variants.isEmpty()) {
        auto picking = m_services.ui.pickVariant(product.name, variants, product.price);
        const std::optional<catalog::ProductVariant> chosen = co_await picking;
        if (!self || !self->isActive() || !chosen)
            co_return false;
        co_return addProductToCart(product, {}, chosen);
    }

    // An unread set counts as "may have", so a failed read costs a query per add but never skips a
    // choice.
    const bool mayHaveModifiers = !m_productsWithModifiers || m_productsWithModifiers->contains(product.id);
    if (mayHaveModifiers) {
        QList<QVariantMap> groups;
        try {
            // The seam replaces the database read when it is set.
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
            // An empty list is an accepted choice and is added; only a missing answer cancels.
            co_return addProductToCart(product, *chosen);
        }
    }
    co_return addProductToCart(product, {});
}

bool SalesScreenState::addProductToCart(const PosProduct& product, const QList<CartLineModifier>& modifiers,
    const std::optional<catalog::ProductVariant>& variant)
{
    // Tests only the end, not whether the screen is shown.
    if (m_ended)
        return false;
    const double stock = variant ? double(variant->stock) : product.stock; // a weighed product keeps its decimals
    // A variant is judged by its own stock: with 20 on the product and 0 on the variant the add is
    // refused. Untracked products pass at any stock.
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
    // The cart active now gets the line, which may differ from the one active when a picker was
    // opened.
    Cart& cart = m_carts[std::size_t(m_activeCart)];
    const CartCatalog catalog = cartCatalog();
    const CartAddOutcome outcome = addCartProduct(cart, catalog, product, addition, m_services.clock);
    if (outcome.result == CartAddOutcome::Result::Refused) {
        showMessage(insufficientStockMessage(), MessageKind::Warning);
        return false;
    }
    // A typed weight that this product did not use, or that belongs to a refused add, stays for
    // the next one.
    if (outcome.weightUsed)
        m_weightText.clear();
    redraw();
    sendCustomerDisplayState();
    return true;
}

} // namespace tarvo::sales
