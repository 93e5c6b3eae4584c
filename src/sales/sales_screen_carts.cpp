/*
 * Handles the cart side of the sales screen: switching between carts and editing lines, discounts,
 * notes and customers. An edit changes an entry of m_carts, then redraws and, for changes to lines
 * and amounts, also sends the customer display state. Edits that ask the user first are
 * coroutines: they note the cart index, wait for the dialog, check that the screen is still there
 * and active, and for a line look it up again by key. The note and phone texts of the active cart
 * live in screen fields and are written to the cart when it is left.
 */
#include "sales/sales_screen_state.h"

#include "auth/audit_log.h"
#include "core/money_text.h"
#include "data/database_service.h"
#include "sales/cart_edits.h"
#include "sales/cart_rules.h"

#include <QCoroFuture>
#include <QPointer>

namespace tarvo::sales {

namespace {

const QString kNoProductsInCart = QStringLiteral("Sepette ürün yok!");

} // namespace

// --- carts ---

void SalesScreenState::mutateCart(int index, const std::function<void(Cart&)>& change)
{
    if (index < 0 || index >= kSalesCartCount)
        return;
    change(m_carts[std::size_t(index)]);
    redraw();
}

// The order matters: the note fields are stored while m_activeCart still names the old cart, then
// the index moves, then the fields are filled from the new one. Moved earlier, the index would
// send the old cart's note into the new cart.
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

// Counts pieces, not lines: two lines with quantities 3 and 1 give 4.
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

// The text stays in the screen field until storeCartNoteFields copies it into the active cart.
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

void SalesScreenState::setWeightText(const QString& text)
{
    m_weightText = text;
}

// --- line and basket edits ---

QCoro::Task<> SalesScreenState::editLineQuantity(QString lineKey)
{
    // Turns null if the screen is destroyed while the dialog is open; after the wait it is tested
    // before any member is touched.
    QPointer self(this);
    // Noted before the wait, so the answer goes to the cart it was asked for even if another one
    // is active by then.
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
    // Built after the wait, because a reload may have replaced the catalogue while the dialog was
    // open. The line pointer from before is no longer used for the same reason; the key finds the
    // line again.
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

// Both pointers lead into lists that a reload or a cart edit can change, so they hold only until
// the next wait; callers copy what they need afterwards. Gives none when the screen is inactive,
// the cart is empty (with a message), or no line or product is found.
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

// Finds the line again by key, since it may have gone while a dialog was open; false then means
// nothing changed and nothing was redrawn. An edited line also becomes the selected one.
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

// The member pointer picks which percent is shown and set, so the basket discount and the service
// charge share one dialog flow. None means no answer or a screen that is gone or inactive, and the
// cart's percent is then left as it was.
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
    // Unlike the percent edits, which store whatever readEditPercent makes of the text, a price
    // can be refused, and the line then keeps its old one.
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
    // The percent is already stored in the cart at this point: an answer of 0 takes effect but
    // writes no audit row.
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

// None clears the selection; a key that is not in the cart leaves the selection as it was.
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
    // A line at 1 is set to 0, the same value removeLine passes to drop a line.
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
    // Resetting the cart alone is not enough: the paid text and the note fields live outside it,
    // and fields left filled would be stored back into this cart on the next switch.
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

} // namespace tarvo::sales
