/*
 * Takes one table's order from the product list to the kitchen. Loading fills the product groups
 * and the names by id, and a tapped row goes through addProductToWaiterCart, with the option
 * picker where the product has groups, into m_cart. The cart button and the sheet both draw from
 * m_cart, so a change to it must be followed by redrawing both. Sending has two results, stored
 * and published: if only the second fails, m_storedOrderId locks the cart and the next press
 * publishes that same order again.
 */
#include "core/refusals.h"
#include "restaurant/ui/waiter_screens.h"

#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/bottom_sheet_dialog.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_icon.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/screen_tiles.h"
#include "core/ui/snack_bar.h"
#include "platform/haptics.h"
#include "restaurant/qr_menu_settings.h"
#include "restaurant/table_order_service.h"
#include "restaurant/ui/waiter_widgets.h"
#include "sales/order_line_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo::restaurant::ui {

namespace {

// Shown for a failed send unless the service reports the missing right, which has its own text.
const QString kSendFailed = QStringLiteral("Sipariş gönderilemedi. Ana kasa bağlantısını kontrol edin.");

// Gives two decimals with a point whatever the system's locale, so 12.5 becomes "12.50 ₺".
QString liraText(double amount) { return QString::number(amount, 'f', 2) + QStringLiteral(" ₺"); }

// The waiter's cart over the menu: its lines, the order note and "Mutfağa Gönder".
class WaiterCartSheet final : public core::BottomSheetDialog {
public:
    WaiterCartSheet(const QString& title, QWidget* secondLine, QWidget* parent)
        : core::BottomSheetDialog(parent)
    {
        setObjectName(QStringLiteral("waiterCartSheet"));
        addTitleHeader(title, secondLine);
    }
};

} // namespace

WaiterTableMenuScreen::WaiterTableMenuScreen(
    WaiterScreenServices services, QVariantMap user, RestaurantTable table, QWidget* parent)
    : RestaurantPage(parent)
    , m_services(std::move(services))
    , m_user(std::move(user))
    , m_table(std::move(table))
{
    setObjectName(QStringLiteral("waiterTableMenuScreen"));
    // From here on the parameter table has been moved from; title() reads m_table, which the
    // initialisers have filled.
    QVBoxLayout* column = pageUnderTitle(this, title(), [this] { finish(false); });

    m_content = new QStackedWidget(this);
    // Page 0 is the spinner and page 1 the menu, as redraw counts on.
    m_content->addWidget(core::centredSpinner(m_content));
    QScrollArea* scroll = scrollingList(m_content, QStringLiteral("waiterMenuList"), m_menu);
    m_menu->setSpacing(8);
    m_content->addWidget(scroll);
    column->addWidget(m_content, 1);

    // The button has a row widget of its own because redrawCartButton hides the parent; the
    // margins then disappear with the button.
    auto* cartRow = new QWidget(this);
    auto* cartLine = core::makeRow(cartRow, 0);
    cartLine->setContentsMargins(16, 8, 16, 12);
    cartLine->addStretch(1);
    m_cartButton = new core::KitButton(QString(), core::KitButtonStyle::filled(core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("point_of_sale")), cartRow);
    m_cartButton->setObjectName(QStringLiteral("waiterCartButton"));
    m_cartButton->setMinimumHeight(48);
    connect(m_cartButton, &QAbstractButton::clicked, this, [this] { openCartSheet(); });
    cartLine->addWidget(m_cartButton);
    column->addWidget(cartRow);

    redraw();
    loadWaiterTableMenu();
}

WaiterTableMenuScreen::~WaiterTableMenuScreen()
{
    // QPointer guards to this screen are still set at this point, as they clear only in the base
    // destructors. The flag is what stops a coroutine that resumes while the sheet is being
    // deleted.
    m_closed = true;
    // The open cart sheet goes first, while this is still the menu screen: its going clears the
    // screen's pointers into it, which must not run once only the base widget is left.
    delete m_sheet.data();
}

QCoro::Task<> WaiterTableMenuScreen::loadWaiterTableMenu()
{
    QPointer self(this);
    // Without a source of category names the list is empty, and without qrMenu there are no
    // products, so the page ends on its empty text.
    const QStringList names = m_services.restaurant.activeCategoryNames ? m_services.restaurant.activeCategoryNames() : QStringList();
    QList<QVariantMap> products;
    if (m_services.restaurant.qrMenu) {
        auto reading = m_services.restaurant.qrMenu->getMenuProducts(names);
        products = co_await reading;
        if (!self)
            co_return;
    }
    m_groups = groupMenuProductsByCategory(products, names);
    m_categories = orderedMenuCategories(m_groups, names);
    // The cart lines and the order take their product names from this table. A row whose id is not
    // an integer is left out, and addProductToWaiterCart refuses such a row as well.
    for (const QVariantMap& product : products) {
        const QVariant id = product.value(QStringLiteral("id"));
        if (!core::isIntegerVariant(id))
            continue;
        const QString name = product.value(QStringLiteral("name")).toString();
        m_names.insert(id.toLongLong(), name.isEmpty() ? QStringLiteral("Ürün") : name);
    }
    m_loading = false;
    redraw();
}

void WaiterTableMenuScreen::redraw()
{
    redrawCartButton();
    if (m_loading) {
        m_content->setCurrentIndex(0);
        return;
    }
    core::clearLayout(m_menu);
    bool any = false;
    // The outer loop sets the order of the headings and the inner one finds the group of that
    // name. A category without rows gets no heading, and if none has rows, any stays false and the
    // empty text is shown.
    for (const QString& category : m_categories) {
        for (const auto& [name, rows] : m_groups) {
            if (name != category || rows.isEmpty())
                continue;
            any = true;
            QLabel* heading = core::makePlainLabel(name, 15, 800, core::colors::primaryBlue);
            heading->setObjectName(QStringLiteral("waiterMenuCategory"));
            heading->setContentsMargins(4, 8, 4, 2);
            m_menu->addWidget(heading);
            for (const QVariantMap& row : rows) {
                // The row keeps its own copy of the product and a guarded pointer, so a tap does
                // not depend on m_groups staying unchanged.
                QPointer self(this);
                auto* product = new core::ProductPickerRow(row, [self, row] {
                    if (self)
                        self->addProductToWaiterCart(row);
                });
                product->setObjectName(QStringLiteral("waiterMenuProduct"));
                m_menu->addWidget(product);
            }
        }
    }
    if (!any) {
        QLabel* none = core::makePlainLabel(QStringLiteral("Menüde görünür ürün yok."), 15, 500, core::colors::slateText);
        none->setObjectName(QStringLiteral("waiterMenuEmpty"));
        none->setAlignment(Qt::AlignCenter);
        none->setContentsMargins(0, 48, 0, 0);
        m_menu->addWidget(none);
    }
    m_menu->addStretch(1);
    m_content->setCurrentIndex(1);
}

// With 3 units and a total of 45.5 the text is "3 ürün · 45.50 ₺". At 0 units the whole row is
// hidden.
void WaiterTableMenuScreen::redrawCartButton()
{
    const qint64 units = m_cart.totalQuantity();
    m_cartButton->parentWidget()->setVisible(units > 0);
    m_cartButton->setText(QString::number(units) + QStringLiteral(" ürün · ") + liraText(m_cart.total()));
    m_cartButton->setAccessibleName(QStringLiteral("Sepet"));
}

// Adds one product, waiting first for its option groups and then for the waiter's choice among
// them. The screen can close during either wait, so both are followed by a check of self and
// m_closed before members are used.
QCoro::Task<> WaiterTableMenuScreen::addProductToWaiterCart(QVariantMap product)
{
    const QVariant idValue = product.value(QStringLiteral("id"));
    if (!core::isIntegerVariant(idValue) || m_storedOrderId)
        co_return;
    QPointer self(this);
    const qint64 id = idValue.toLongLong();
    const QString stored = product.value(QStringLiteral("name")).toString();
    const QString name = stored.isEmpty() ? QStringLiteral("Ürün") : stored;
    const double price = core::parseDoubleLoose(product.value(QStringLiteral("price")));
    QList<QVariantMap> groups;
    if (m_services.restaurant.modifierGroupRows) {
        auto reading = m_services.restaurant.modifierGroupRows(id);
        groups = co_await reading;
        if (!self || m_closed)
            co_return;
    }
    QList<sales::CartLineModifier> options;
    // A product that has option groups is not added without them: if there is no picker, the tap
    // does nothing.
    if (!groups.isEmpty()) {
        if (!m_services.restaurant.showModifierPicker)
            co_return;
        auto choosing = m_services.restaurant.showModifierPicker(this, groups, name, price);
        const std::optional<QList<sales::CartLineModifier>> chosen = co_await choosing;
        // No value means the picker ended without a choice, and nothing is added. An empty list is
        // a choice too and adds the product without options.
        if (!self || m_closed || !chosen)
            co_return;
        options = *chosen;
    }
    // This is tested again because an order may have been stored during the waits above, and the
    // cart must then stay equal to that order.
    if (m_storedOrderId)
        co_return;
    m_cart.addWaiterCartLine(id, price, options, m_services.nowMicros ? m_services.nowMicros() : 0);
    if (m_services.haptics)
        m_services.haptics->pulse();
    redrawCartButton();
    redrawSheet();
}

// Only the sign of delta counts: 1 and 5 both call increase once, 0 and -1 both call decrease
// once. While an order is being sent or is already stored the call is ignored, because its lines
// have been handed over.
void WaiterTableMenuScreen::changeLine(const QString& key, int delta)
{
    if (m_sending || m_storedOrderId)
        return;
    if (delta > 0)
        m_cart.increase(key);
    else
        m_cart.decrease(key);
    redrawCartButton();
    redrawSheet();
}

void WaiterTableMenuScreen::setNoteText(const QString& text)
{
    m_note = text;
    // Setting equal text again would emit textChanged and move the cursor, so it is skipped. With
    // no sheet open the note lives in m_note alone, and openCartSheet fills the field from it.
    if (m_sheetNote && m_sheetNote->toPlainText() != text)
        m_sheetNote->setPlainText(text);
}

QString WaiterTableMenuScreen::lineLabel(const sales::CartLine& line) const
{
    // A product that is not in the loaded menu is shown as "Ürün".
    const QString name = m_names.value(line.productId, QStringLiteral("Ürün"));
    return sales::lineLabelWithModifiers(sales::cartLineModifiersJson(line.modifiers), name);
}

void WaiterTableMenuScreen::openCartSheet()
{
    // One sheet at a time, and none for an empty cart.
    if (m_sheet || m_cart.isEmpty())
        return;
    m_sheetTotal = core::makePlainLabel(QString(), 15, 800, core::colors::primaryBlue);
    m_sheetTotal->setObjectName(QStringLiteral("waiterCartTotal"));
    auto* sheet = new WaiterCartSheet(m_table.name + QStringLiteral(" — Sepet"), m_sheetTotal, this);
    m_sheet = sheet;
    // Closing the sheet destroys it, which empties the guarded m_sheet and lets the next press
    // build a new one.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The sheet's white shows through the lines.
    QScrollArea* scroll = scrollingList(sheet->sheet(), QStringLiteral("waiterCartLines"), m_sheetLines);
    m_sheetLines->setContentsMargins(0, 4, 0, 4);
    m_sheetLines->setSpacing(6);
    sheet->sheetLayout()->addWidget(scroll, 1);
    sheet->sheetLayout()->addWidget(core::makePlainLabel(QStringLiteral("Sipariş notu (isteğe bağlı)"), 13, 500, core::colors::slateText));
    m_sheetNote = new QPlainTextEdit(sheet->sheet());
    m_sheetNote->setObjectName(QStringLiteral("waiterCartNote"));
    // The text goes in before textChanged is connected, so filling the field does not write back
    // to m_note.
    m_sheetNote->setPlainText(m_note);
    // Room for two lines of text plus 18 pixels: a line spacing of 17 gives 52.
    m_sheetNote->setFixedHeight(m_sheetNote->fontMetrics().lineSpacing() * 2 + 18);
    connect(m_sheetNote, &QPlainTextEdit::textChanged, this, [this] {
        if (m_sheetNote)
            m_note = m_sheetNote->toPlainText();
    });
    sheet->sheetLayout()->addWidget(m_sheetNote);
    m_sendButton = new core::KitButton(QStringLiteral("Mutfağa Gönder"), core::KitButtonStyle::filled(core::colors::success),
        core::KitIcon::named(QStringLiteral("kitchen")), sheet->sheet());
    m_sendButton->setObjectName(QStringLiteral("waiterSend"));
    m_sendButton->setMinimumHeight(48);
    connect(m_sendButton, &QAbstractButton::clicked, this, [this] { sendWaiterCart(); });
    sheet->sheetLayout()->addWidget(m_sendButton);
    // These plain pointers lead into the sheet and do not clear themselves as m_sheet does. The
    // other methods test them against null, so they must be reset when the sheet goes.
    connect(sheet, &QObject::destroyed, this, [this] {
        m_sheetLines = nullptr;
        m_sheetTotal = nullptr;
        m_sheetNote = nullptr;
        m_sendButton = nullptr;
    });
    // The lines, total and button states are filled in before the sheet is shown.
    redrawSheet();
    sheet->open();
}

// Rebuilds the lines from the cart and sets what may be edited. It does nothing without a sheet,
// so callers need not check for one.
void WaiterTableMenuScreen::redrawSheet()
{
    if (!m_sheet || !m_sheetLines)
        return;
    core::clearLayout(m_sheetLines);
    m_sheetTotal->setText(liraText(m_cart.total()));
    // Quantities and note are locked during a send, and stay locked once an order is stored, since
    // editing them would no longer change that order.
    const bool locked = m_sending || m_storedOrderId.has_value();
    if (m_storedOrderId) {
        QLabel* stored = core::makePlainLabel(
            QStringLiteral("Sipariş bu cihaza kaydedildi; ana kasaya iletmek için yeniden Mutfağa Gönder'e basın."), 13, 500,
            kPaymentOrange);
        stored->setObjectName(QStringLiteral("waiterCartStored"));
        stored->setWordWrap(true);
        m_sheetLines->addWidget(stored);
    }
    for (const sales::CartLine& line : m_cart.lines()) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("waiterCartLine"));
        auto* layout = core::makeRow(row, 8);
        auto* text = core::makeColumn(2);
        QLabel* label = core::makePlainLabel(lineLabel(line), 15, 600, core::colors::darkInk, row);
        label->setObjectName(QStringLiteral("waiterCartLineLabel"));
        label->setWordWrap(true);
        text->addWidget(label);
        text->addWidget(core::makePlainLabel(liraText(sales::cartLineUnitPrice(line)), 13, 400, core::colors::slateText, row));
        layout->addLayout(text, 1);
        // The handlers need their own copy of the key, because line refers into the cart, which
        // they change.
        const QString key = line.key;
        core::KitButton* minus = quantityStepButton(QStringLiteral("−"), QStringLiteral("waiterCartMinus"), row);
        minus->setEnabled(!locked);
        connect(minus, &QAbstractButton::clicked, this, [this, key] { changeLine(key, -1); });
        layout->addWidget(minus);
        QLabel* quantity = core::makePlainLabel(QString::number(line.quantity), 16, 800, core::colors::headingInk, row);
        quantity->setObjectName(QStringLiteral("waiterCartQuantity"));
        quantity->setMinimumWidth(28);
        quantity->setAlignment(Qt::AlignCenter);
        layout->addWidget(quantity);
        core::KitButton* plus = quantityStepButton(QStringLiteral("+"), QStringLiteral("waiterCartPlus"), row);
        plus->setEnabled(!locked);
        connect(plus, &QAbstractButton::clicked, this, [this, key] { changeLine(key, 1); });
        layout->addWidget(plus);
        m_sheetLines->addWidget(row);
    }
    m_sheetLines->addStretch(1);
    m_sheetNote->setReadOnly(locked);
    // Unlike the other controls, this button stays usable with a stored order, as pressing it
    // again is the way to publish it.
    m_sendButton->setEnabled(!m_sending);
    showButtonSpinner(m_sendButton, m_sending);
}

// Sends the cart, or publishes again an order stored by an earlier press. A failure keeps screen
// and cart open for another try; success closes the sheet and ends the page with true.
QCoro::Task<> WaiterTableMenuScreen::sendWaiterCart()
{
    if (m_sending || m_cart.isEmpty() || !m_services.restaurant.tableOrders)
        co_return;
    QPointer self(this);
    TableOrderService* orders = m_services.restaurant.tableOrders;
    // Set before the first wait, so a second press returns at the top and the order is not sent
    // twice.
    m_sending = true;
    redrawSheet();
    bool sent = false;
    QString failure = kSendFailed;
    if (m_storedOrderId) {
        // The order is stored already: only its event goes again, so nothing is stored or taken twice.
        auto publishing = orders->publishWaiterOrder(*m_storedOrderId);
        sent = co_await publishing;
    } else {
        // Only the order gets the trimmed note; m_note keeps the text as typed.
        const QString note = m_note.trimmed();
        auto sending = orders->sendWaiterOrderToKitchen(m_cart.orderLines(m_names), note, m_table.id, m_table.name,
            core::parseIntLoose(m_user.value(QStringLiteral("id"))));
        const WaiterSendResult result = co_await sending;
        // Three outcomes follow. Id 0 is a failure that leaves the cart editable. Id 12
        // unpublished is a failure too, but 12 is kept and the next press only publishes it. Id 12
        // published is success.
        sent = result.orderId > 0 && result.published;
        if (!self || m_closed)
            co_return;
        if (result.orderId > 0 && !result.published)
            m_storedOrderId = result.orderId;
        // An empty message never equals the text, so it is read only when present. Any other
        // message gives way to the general failure text.
        if (result.message == core::kNoRightText)
            failure = *result.message;
    }
    if (!self || m_closed)
        co_return;
    m_sending = false;
    if (!sent) {
        // With m_sending off again this stops the spinner and frees the controls, unless an order
        // has been stored meanwhile.
        redrawSheet();
        // The sheet can be closed during the wait, so the message goes on it if it is still open
        // and on the page otherwise.
        showPageMessage(m_sheet ? static_cast<QWidget*>(m_sheet.data()) : this, failure, core::colors::error);
        co_return;
    }
    // The widget beneath is looked up before the page ends, since the success bar has to appear
    // there and not on the closing page. If the page is its own window, or its window has no
    // parent, no bar is shown.
    QPointer<QWidget> below(window() && window() != this ? window()->parentWidget() : nullptr);
    // The sheet lies over the page and is closed before it.
    if (m_sheet)
        m_sheet->accept();
    finish(true);
    if (below)
        core::showColoredSnackBar(below, m_table.name + QStringLiteral(" siparişi mutfağa iletildi"), core::colors::success, core::kSnackBarMs);
}

} // namespace tarvo::restaurant::ui
