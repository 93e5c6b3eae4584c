/*
 * Builds the cashier's sales screen, with a catalogue side (search bar, category chips, product
 * grid) next to a cart side, on top of one SalesScreenState. Taps, function keys and typed text go
 * to that state or to the setup's actions, and the state's changed signal leads back into refresh,
 * which redraws the widgets from it. The screen is also passed to the setup's services, for which
 * the last methods show messages and dialogs. The constructor's order matters: state first, then
 * the widgets that use it, then the signal, the layout and the first refresh.
 */
#include "sales/ui/sales_screen.h"

#include "auth/permissions.h"
#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/pos_preferences.h"
#include "core/ui/flow_layout.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/numeric_entry_dialog.h"
#include "core/ui/online_lookup_overlay.h"
#include "core/ui/snack_bar.h"
#include "core/ui/touch_keyboard.h"
#include "core/business_profile_source.h"
#include "devices/customer_display_controller.h"
#include "devices/hardware_manager.h"
#include "register/ui/open_register_dialog.h"
#include "sales/cart_totals.h"
#include "sales/product_search_match.h"
#include "sales/ui/cart_side.h"
#include "sales/ui/modifier_picker_dialog.h"
#include "sales/ui/price_list_dialog.h"
#include "sales/ui/product_info_dialog.h"
#include "sales/ui/sales_screen_dialogs.h"
#include "sales/ui/shortcut_tile.h"
#include "sales/ui/variant_picker_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo::sales::ui {

namespace {

const QColor kPageBackground { 0xF4, 0xF8, 0xFC };
const QColor kDivider { 0xBB, 0xDE, 0xFB };

// Info leaves the switch and gets the dark ink colour after it. With no default label, a compiler
// that checks enum switches can point out a kind added later; until it gets a case, such a kind is
// drawn like Info.
QColor messageColor(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Success:
        return core::colors::success;
    case MessageKind::Warning:
        return core::colors::warning;
    case MessageKind::Failure:
        return core::colors::error;
    case MessageKind::Notice:
        return core::colors::primaryBlue;
    case MessageKind::Info:
        break;
    }
    return core::colors::darkInk;
}

core::KitButton* topAction(const QString& text, const QString& icon, const core::KitButtonStyle& style, const QString& name)
{
    auto* button = new core::KitButton(text, style, core::KitIcon::named(icon));
    button->setObjectName(name);
    // Without a focus policy a tap leaves the keyboard focus where it was, so typing in the search
    // field goes on after a top bar button is used.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Shares its padding and text size with filledAction. refreshTopBar swaps the customer display
// button between the two styles, so different values here would make the button change size and
// could wrap the row.
core::KitButtonStyle outlinedAction()
{
    core::KitButtonStyle style = core::KitButtonStyle::outlined(core::colors::primaryBlue, QColor(0x90, 0xCA, 0xF9));
    style.padding = { 12, 7, 12, 7 };
    style.textSize = 13;
    return style;
}

core::KitButtonStyle filledAction(const QColor& color)
{
    core::KitButtonStyle style = core::KitButtonStyle::filled(color);
    style.padding = { 12, 7, 12, 7 };
    style.textSize = 13;
    return style;
}

// The caption is shown as the tooltip and also picks the object name: "Fiyat" gives price-list-box
// and any other caption gives currency-box. A third kind of box would need its own case here to be
// told apart by name.
QWidget* readOnlyBox(const QString& caption, const QString& value, int width)
{
    auto* box = new QLineEdit(value);
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::NoFocus);
    box->setFixedWidth(width);
    box->setMinimumHeight(40);
    box->setToolTip(caption);
    box->setObjectName(caption == QStringLiteral("Fiyat") ? QStringLiteral("price-list-box") : QStringLiteral("currency-box"));
    return box;
}

// A side of the screen: it takes the height it is given, whatever its wrapped texts would like, so
// the window is never stretched to fit them.
class ScreenSide : public QWidget {
public:
    // Since the side reports no height for its width, keepSearchBarInView asks the top bar and the
    // search bar for theirs one by one.
    bool hasHeightForWidth() const override { return false; }
};

} // namespace

SalesScreenUser salesScreenUserFromRecord(const QVariantMap& record)
{
    SalesScreenUser user;
    // A record without an id gives 0, because an invalid QVariant converts to 0.
    user.id = record.value(QStringLiteral("id")).toLongLong();
    // Name and username are written when their key is present, so a missing key keeps the default
    // of SalesScreenUser, while a key with a null value replaces it with an empty string.
    if (record.contains(QStringLiteral("name")))
        user.name = record.value(QStringLiteral("name")).toString();
    if (record.contains(QStringLiteral("username")))
        user.username = record.value(QStringLiteral("username")).toString();
    user.permissions = auth::buildPermissionSet(record);
    return user;
}

SalesScreen::SalesScreen(SalesScreenSetup setup, QWidget* parent)
    : QWidget(parent)
    , m_setup(std::move(setup))
{
    setObjectName(QStringLiteral("main_pos_screen"));
    // The screen itself can hold the focus, which showEvent gives it. The function keys work while
    // the focus is on the screen or one of its children, so they respond before any field has been
    // tapped.
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kPageBackground);
    setPalette(palette);

    // The services receive this screen while it is still without widgets, so they may keep the
    // reference here but must not ask it to show anything yet. The display callbacks and widget
    // handlers below all go through m_state, which is why it is made first.
    m_state = std::make_unique<SalesScreenState>(m_setup.services(*this));
    // Without a display link m_display is left unset, and the code that uses it tests it first:
    // the button does nothing when tapped and refreshTopBar treats the display as closed.
    if (m_setup.display.link) {
        devices::CustomerDisplayScreen screen;
        screen.cartHasLines = [this] { return !m_state->activeCart().lines.isEmpty(); };
        screen.buildPayload = [this](const CustomerDisplayRequest& request) { return m_state->customerDisplayPayload(request); };
        screen.loadAdverts = m_setup.display.loadAdverts;
        screen.notify = [this](const QString& text, bool opened) {
            showMessage(text, opened ? MessageKind::Success : MessageKind::Warning);
        };
        screen.kiosk = m_setup.display.kiosk;
        screen.displays = m_setup.display.displays;
        m_display = new devices::CustomerDisplayController(*m_setup.display.link, std::move(screen), this);
        m_state->setCustomerDisplay(m_display);
        // Opening or closing the display affects one button, so the top bar alone is redrawn and
        // not the grid or the cart.
        connect(m_display, &devices::CustomerDisplayController::displayOpenChanged, this, [this] { refreshTopBar(); });
    }

    // The content scrolls only when the window is smaller than it can shrink (the narrow layout on a
    // short window); the grid and the cart pages scroll on their own otherwise.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("pos-content-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("pos-content"));
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget turns the widget's background filling on, so this has to come after
    // it. In the other order the content would paint over the page colour set on the screen.
    content->setAutoFillBackground(false);
    outer->addWidget(scroll);
    // applyLayout addresses the entries of this layout by index: 0 is the catalogue's scroll area,
    // 1 the divider and 2 the cart side. Adding or moving an entry means changing the indexes
    // there.
    m_split = new QBoxLayout(QBoxLayout::LeftToRight, content);
    m_split->setContentsMargins(0, 0, 0, 0);
    m_split->setSpacing(0);
    m_catalogueSide = buildCatalogueSide();
    m_divider = new QWidget;
    m_divider->setAutoFillBackground(true);
    QPalette line = m_divider->palette();
    line.setColor(QPalette::Window, kDivider);
    m_divider->setPalette(line);
    m_cartSide = new CartSide(*m_state, m_setup.actions);
    m_cartSide->setAutoFillBackground(true);
    QPalette white = m_cartSide->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_cartSide->setPalette(white);
    // The catalogue side scrolls by itself below its search bar, so a short window never pushes the
    // cart side's payment buttons out of sight; the bars and the keyboard above stay whole.
    m_catalogueScroll = new QScrollArea;
    m_catalogueScroll->setObjectName(QStringLiteral("catalogue-scroll"));
    m_catalogueScroll->setFrameShape(QFrame::NoFrame);
    m_catalogueScroll->setWidgetResizable(true);
    m_catalogueScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_catalogueScroll->setFocusPolicy(Qt::NoFocus);
    m_catalogueScroll->setWidget(m_catalogueSide);
    m_catalogueScroll->viewport()->setAutoFillBackground(false);
    // Comes after setWidget for the same reason as with the content widget above: setWidget would
    // switch the filling on again.
    m_catalogueSide->setAutoFillBackground(false);
    // The keyboard opened or closed, a wrapped bar: what the catalogue must keep in view changes.
    m_catalogueSide->installEventFilter(this);
    // The 65 and 35 are starting values; applyLayout sets both stretches again before the
    // constructor ends and whenever the layout class changes.
    m_split->addWidget(m_catalogueScroll, 65);
    m_split->addWidget(m_divider);
    m_split->addWidget(m_cartSide, 35);
    // The overlay is a plain child and in no layout, so nothing sizes it by itself. resizeEvent
    // and setOnlineLookupShown give it the screen's rectangle.
    m_overlay = new core::OnlineLookupOverlay(this);

    bindFunctionKeys();
    // Connected once the widgets exist, because refresh uses the top bar, search bar, chips, grid
    // and cart side without testing them for null.
    connect(m_state.get(), &SalesScreenState::changed, this, &SalesScreen::refresh);
    m_hooks.onClose([this] {
        if (m_state)
            m_state->endSalesScreen();
    });
    // Layout goes before refresh: it sets m_wide, which keepSearchBarInView reads when refresh
    // calls it.
    applyLayout();
    refresh();
}

SalesScreen::~SalesScreen()
{
    // Members are destroyed after this body has run, so whatever the hooks do on closing, such as
    // the endSalesScreen call registered in the constructor, still finds m_state alive.
    m_hooks.close();
}

// --- building ---

QWidget* SalesScreen::buildCatalogueSide()
{
    auto* side = new ScreenSide;
    side->setObjectName(QStringLiteral("catalogue-side"));
    auto* column = new QVBoxLayout(side);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(10);
    // Only the grid takes the height that is left.
    m_topBar = buildTopBar();
    m_searchBar = buildSearchBar();
    // The order in this list is the order on screen. keepSearchBarInView counts on the top bar and
    // the search bar being the first two parts, with nothing above or between them but margin and
    // spacing.
    for (QWidget* part : { m_topBar, m_searchBar, buildCategoryStrip() })
        column->addWidget(part);
    m_grid = new PosProductGrid(m_setup.images);
    // A floor for the grid: when the column gets shorter than its parts need, the catalogue's
    // scroll area scrolls instead of the grid being squeezed to nothing.
    m_grid->setMinimumHeight(120);
    // The grid's model asks the first callback whether the visible list goes on and uses the
    // second to load more. When the longer list arrives under the same generation, refreshGrid
    // appends just the new cards.
    m_grid->model()->setMoreSource([this] { return m_state->visibleHasMore(); }, [this] { m_state->loadMoreVisible(); });
    connect(m_grid, &PosProductGrid::productTapped, this, [this](const PosProduct& product) {
        m_state->addProductWithOptions(product);
    });
    column->addWidget(m_grid, 1);
    return side;
}

QWidget* SalesScreen::buildTopBar()
{
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("pos-top-bar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel;
    icon->setPixmap(core::KitIcon::named(QStringLiteral("point_of_sale")).pixmap(30, core::colors::primaryBlue));
    row->addWidget(icon, 0, Qt::AlignTop);
    m_titles = new QWidget;
    m_titles->setObjectName(QStringLiteral("pos-titles"));
    auto* titles = new QVBoxLayout(m_titles);
    titles->setContentsMargins(0, 0, 12, 0);
    titles->setSpacing(0);
    titles->addWidget(new core::KitLabel(QStringLiteral("Tarvo"), { 20, 800, core::colors::primaryBlue }));
    titles->addWidget(new core::KitLabel(QStringLiteral("Satış Noktası"), { 12, 500, core::colors::slateText }));
    row->addWidget(m_titles);

    auto* actions = new QWidget;
    auto* flow = new core::FlowLayout(actions, 8, 8);
    flow->setRowAlignment(Qt::AlignRight);
    flow->setContentsMargins(0, 0, 0, 0);
    core::KitButtonStyle small = core::KitButtonStyle::text(core::colors::slateText);
    small.textSize = 12;
    small.padding = { 8, 6, 8, 6 };
    // A tap runs the setup's action as it is then (setActions may replace it), if there is one.
    const auto runSetupAction = [](const std::function<void()>& action) {
        // The captured reference names the std::function inside m_setup.actions, not a copy, which
        // is how a replaced action is picked up. Pass a member that lives as long as the button; a
        // temporary would leave the handler with a dangling reference.
        return [&action] {
            if (action)
                action();
        };
    };
    m_exitKiosk = topAction(QStringLiteral("Kiosk Çıkış"), QStringLiteral("close"), small, QStringLiteral("exit-kiosk"));
    // Leaving kiosk mode keeps this screen: the button goes with the mode it leaves.
    connect(m_exitKiosk, &QAbstractButton::clicked, this, [this] {
        // The flag is cleared and the bar redrawn before the callback runs, so the button is
        // already gone if the callback takes its time or opens something.
        m_setup.kiosk = false;
        refreshTopBar();
        if (m_setup.exitKiosk)
            m_setup.exitKiosk();
    });
    flow->addWidget(m_exitKiosk);
    if (m_setup.hardwareStatus) {
        // The factory may return null, in which case nothing is added to the row.
        if (QWidget* status = m_setup.hardwareStatus(actions))
            flow->addWidget(status);
    }
    m_openRegister = topAction(QStringLiteral("Kasayı Aç"), QStringLiteral("lock"), outlinedAction(), QStringLiteral("open-register"));
    // Same button, same right as the day-end one: refreshTopBar shows this while no shift is open
    // and the day-end button while one is, so they are not visible together.
    connect(m_openRegister, &QAbstractButton::clicked, this, [this] { m_state->ensureOpenShift(); });
    m_dayEnd = topAction(QStringLiteral("Gün Sonu Yap (Z Raporu)"), QStringLiteral("point_of_sale"),
        filledAction(core::colors::error), QStringLiteral("day-end"));
    connect(m_dayEnd, &QAbstractButton::clicked, this, runSetupAction(m_setup.actions.dayEnd));
    m_orderHistory = topAction(QStringLiteral("Sipariş Geçmişi / İade"), QStringLiteral("receipt"), outlinedAction(),
        QStringLiteral("order-history"));
    connect(m_orderHistory, &QAbstractButton::clicked, this, runSetupAction(m_setup.actions.orderHistory));
    m_tables = topAction(QStringLiteral("Masalar"), QStringLiteral("table"), outlinedAction(), QStringLiteral("tables"));
    connect(m_tables, &QAbstractButton::clicked, this, runSetupAction(m_setup.actions.tables));
    m_displayButton = topAction(QStringLiteral("Çift Ekranı Aç"), QStringLiteral("devices"), outlinedAction(),
        QStringLiteral("customer-display"));
    connect(m_displayButton, &QAbstractButton::clicked, this, [this] {
        if (m_display)
            m_display->openCustomerDisplay(false);
    });
    core::KitButtonStyle iconOnly = core::KitButtonStyle::text(core::colors::primaryBlue);
    iconOnly.padding = { 6, 6, 6, 6 };
    iconOnly.textSize = 20;
    m_refresh = topAction(QStringLiteral("↻"), {}, iconOnly, QStringLiteral("reload-products"));
    m_refresh->setToolTip(QStringLiteral("Ürünleri Yenile"));
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { m_state->reloadSalesCatalog(); });
    for (auto* button : { m_openRegister, m_dayEnd, m_orderHistory, m_tables, m_displayButton, m_refresh })
        flow->addWidget(button);
    row->addWidget(actions, 1);
    return bar;
}

QWidget* SalesScreen::buildSearchBar()
{
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("pos-search-bar"));
    // The id selector limits the style to the panel itself. A bare rule would be inherited by the
    // fields and buttons inside it and give them the white background and rounded corners, too.
    panel->setStyleSheet(QStringLiteral("#pos-search-bar { background: white; border-radius: 16px; }"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);

    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    m_priceListBox = readOnlyBox(QStringLiteral("Fiyat"), QStringLiteral("Fiyat 1"), 108);
    first->addWidget(m_priceListBox, 0, Qt::AlignTop);
    // The first callback keeps the state's search text in step with the field, and the second
    // submits a search. The F5 key and the add tile end in the same submitProductSearch call, so
    // the three ways of adding behave alike.
    m_search = new core::KeyboardSearchField(
        m_setup.preferences, [this](const QString& text) { m_state->setSearchText(text); },
        [this](const QString& text) { m_state->submitProductSearch(text); });
    QLineEdit* search = m_search->lineEdit();
    search->setObjectName(QStringLiteral("pos-search-field"));
    search->setPlaceholderText(QStringLiteral("Barkod veya ürün adı — Enter / F5"));
    search->setMinimumHeight(40);
    search->addAction(core::KitIcon::named(QStringLiteral("search")).icon(18, core::colors::primaryBlue),
        QLineEdit::LeadingPosition);
    m_clearSearch = new core::KitButton(QStringLiteral("✕"), core::KitButtonStyle::text(core::colors::slateText));
    m_clearSearch->setObjectName(QStringLiteral("clear-search"));
    m_clearSearch->setToolTip(QStringLiteral("Temizle"));
    m_clearSearch->setFocusPolicy(Qt::NoFocus);
    connect(m_clearSearch, &QAbstractButton::clicked, this, [this] { m_state->clearProductSearch(); });
    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(4);
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(m_clearSearch, 0, Qt::AlignTop);
    first->addLayout(searchRow, 1);
    m_addTile = new ShortcutTile(QStringLiteral("Ürün Ekle"), QStringLiteral("F5"), core::KitIcon::named(QStringLiteral("add")));
    m_addTile->setObjectName(QStringLiteral("tile-add"));
    connect(m_addTile, &QAbstractButton::clicked, this, [this] { m_state->submitProductSearch(searchField()->text()); });
    m_priceTile = new ShortcutTile(QStringLiteral("Fiyat Gör"), QStringLiteral("F7"), core::KitIcon::named(QStringLiteral("search")));
    m_priceTile->setObjectName(QStringLiteral("tile-price"));
    // The task returned here is dropped. A QCoro task starts at once and runs on to its end
    // without being awaited, so the coroutine itself must check that the screen still exists after
    // each wait.
    connect(m_priceTile, &QAbstractButton::clicked, this, [this] { openProductSearch(); });
    m_printTile = new ShortcutTile(QStringLiteral("Yazdır"), QStringLiteral("F9"), core::KitIcon::named(QStringLiteral("print")));
    m_printTile->setObjectName(QStringLiteral("tile-print"));
    connect(m_printTile, &QAbstractButton::clicked, this, [this] { printReceiptPreview(); });
    for (auto* tile : { m_addTile, m_priceTile, m_printTile })
        first->addWidget(tile, 0, Qt::AlignTop);
    column->addLayout(first);
    // The on-screen keyboard spans the whole bar under the first row, so its keys are not squeezed
    // between the price box and the tiles.
    if (QWidget* keyboard = m_search->keyboard()) {
        // The keyboard is taken out of the search field's own layout before this column adopts it,
        // since a widget should sit in one layout at a time. It is still reached through
        // m_search->keyboard(), as fitKeyboard does.
        if (QLayout* own = m_search->layout())
            own->removeWidget(keyboard);
        column->addWidget(keyboard);
    }

    auto* second = new QHBoxLayout;
    second->setSpacing(8);
    core::KitButtonStyle chip = core::KitButtonStyle::outlined(core::colors::warning, core::colors::warning);
    chip.padding = { 12, 6, 12, 6 };
    chip.textSize = 13;
    m_returnMode = topAction(QStringLiteral("İade Modu"), QStringLiteral("arrow_back"), chip, QStringLiteral("return-mode"));
    // A checkable button flips itself on a click, before the handler runs. refreshSearchBar then
    // sets it from the active cart's returnMode, so the cart and not the button decides what is
    // shown.
    m_returnMode->setCheckable(true);
    connect(m_returnMode, &QAbstractButton::clicked, this, [this] { m_state->toggleReturnMode(); });
    second->addWidget(m_returnMode);
    second->addSpacing(8);
    second->addWidget(readOnlyBox(QStringLiteral("Para Birimi"), QStringLiteral("TRY"), 88));
    m_weight = new QLineEdit;
    m_weight->setObjectName(QStringLiteral("weight-field"));
    m_weight->setPlaceholderText(QStringLiteral("Ağırlık (KG) — Terazi"));
    m_weight->setToolTip(QStringLiteral("Ağırlık (KG)"));
    m_weight->setMinimumHeight(40);
    m_weight->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // textEdited fires for the user's typing and not for setText, so refreshSearchBar can write
    // the state's weight into the field without sending it back to the state.
    connect(m_weight, &QLineEdit::textEdited, this, [this](const QString& text) { m_state->setWeightText(text); });
    // Enter in the weight field moves on to the search field, so the next product can be typed or
    // scanned without a tap.
    connect(m_weight, &QLineEdit::returnPressed, this, [this] { searchField()->setFocus(); });
    second->addWidget(m_weight, 1);
    column->addLayout(second);
    return panel;
}

QWidget* SalesScreen::buildCategoryStrip()
{
    m_categoryStrip = new QScrollArea;
    m_categoryStrip->setObjectName(QStringLiteral("category-strip"));
    m_categoryStrip->setFixedHeight(kCategoryStripHeight);
    m_categoryStrip->setFrameShape(QFrame::NoFrame);
    m_categoryStrip->setWidgetResizable(true);
    m_categoryStrip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_categoryStrip->setStyleSheet(QStringLiteral("QScrollArea#category-strip { background: white; border-radius: 16px; }"));
    m_chipRow = new QWidget;
    m_chipRow->setObjectName(QStringLiteral("category-chips"));
    m_chipRow->setStyleSheet(QStringLiteral("#category-chips { background: white; }"));
    auto* row = new QHBoxLayout(m_chipRow);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    // This stretch stays the last item of the row and pushes the chips to the left.
    // refreshCategories relies on it when it inserts at count() - 1.
    row->addStretch();
    m_categoryStrip->setWidget(m_chipRow);
    return m_categoryStrip;
}

void SalesScreen::bindFunctionKeys()
{
    // F8 is not bound. A key added here also needs a case in triggerFunctionKey, or its shortcut
    // would swallow the key and do nothing.
    for (int key : { Qt::Key_F1, Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F5, Qt::Key_F6, Qt::Key_F7, Qt::Key_F9 }) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        // The shortcuts fire while the focus is inside this screen and not in another window, so a
        // key pressed in a separate dialog window does not start a payment behind it.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        shortcut->setAutoRepeat(true);
        connect(shortcut, &QShortcut::activated, this, [this, key] { triggerFunctionKey(key); });
        m_shortcuts.append(shortcut);
    }
}

// Returns whether the key was taken. The payment keys first check the user's right, and && stops
// before the action when it is missing, so F1 without the Sell right gives false and runs nothing.
// F5, F7 and F9 check no right here.
bool SalesScreen::triggerFunctionKey(int key)
{
    // Gives true even when the setup has no action for the key: with the Sell right and an empty
    // cash action, F1 counts as handled and nothing happens.
    const auto run = [](const std::function<void()>& action) {
        if (action)
            action();
        return true;
    };
    const bool sell = m_state->allows(SalesRight::Sell);
    switch (key) {
    case Qt::Key_F1:
        return sell && run(m_setup.actions.cash);
    case Qt::Key_F2:
        return sell && run(m_setup.actions.card);
    case Qt::Key_F3:
        return m_state->allows(SalesRight::OnAccount) && run(m_setup.actions.onAccount);
    case Qt::Key_F4:
        return sell && run(m_setup.actions.multiTender);
    case Qt::Key_F5:
        m_state->submitProductSearch(searchField()->text());
        return true;
    case Qt::Key_F6:
        return sell && run(m_setup.actions.splitBill);
    case Qt::Key_F7:
        openProductSearch();
        return true;
    case Qt::Key_F9:
        printReceiptPreview();
        return true;
    default:
        return false;
    }
}

// --- layout ---

bool SalesScreen::isWideLayoutFor(QSize size)
{
    // The second test lets a smaller window use the side-by-side layout when it is landscape. The
    // comparison is strict, so a square window below the first limit is stacked.
    return size.width() >= kWideLayoutMinWidth || (size.width() >= kLandscapeWideMinWidth && size.width() > size.height());
}

void SalesScreen::applyLayout()
{
    const bool wide = isWideLayoutFor(size());
    // Kept so that resizeEvent can tell when a limit has been crossed. keepSearchBarInView reads
    // it as well, so it has to be set before the call at the end.
    m_wide = wide;
    m_split->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Under 900 the cart keeps the room its buttons and totals need, beside or below the catalogue.
    const bool roomy = width() >= kWideLayoutMinWidth;
    // Roomy uses the same limit as the first test in isWideLayoutFor, so a roomy window is always
    // wide. That leaves three cases: roomy, narrow side by side, and stacked. The condition "roomy
    // || !wide" below is false in the middle one alone, where the titles and the price list box
    // are hidden.
    m_roomy = roomy;
    // Stretches share out the length left beside the 1 pixel divider. At 1201 pixels across, 1200
    // remain, and 65 to 35 gives about 780 for the catalogue and 420 for the cart, unless a
    // minimum width asks for more.
    m_split->setStretch(0, roomy ? 65 : 55);
    m_split->setStretch(2, roomy ? 35 : 45);
    if (wide)
        m_divider->setFixedSize(1, QWIDGETSIZE_MAX);
    else
        m_divider->setFixedSize(QWIDGETSIZE_MAX, 1);
    // setFixedSize raised the minimum as well as the maximum to QWIDGETSIZE_MAX in the long
    // direction. Lowering the minimum again lets the line shrink with the window; without this it
    // would demand a huge height or width from the layout.
    m_divider->setMinimumSize(wide ? QSize(1, 0) : QSize(0, 1));
    // The cart's compact form follows the direction and not the width: it is used when the cart
    // sits below the catalogue.
    m_cartSide->setCompact(!wide);
    // Beside the menu rail on a small screen the catalogue column is narrow: the actions take the
    // titles' room, so they wrap to fewer rows above the grid.
    m_titles->setVisible(roomy || !wide);
    // The search field takes the price list box's room, too, so what is typed there stays readable.
    m_priceListBox->setVisible(roomy || !wide);
    fitKeyboard();
    keepSearchBarInView();
}

// Called on every resize, also when no layout limit is crossed, because height alone decides here.
// A window exactly at the limit counts as tall.
void SalesScreen::fitKeyboard()
{
    // The open keys take a third of a short window's height; there they start closed so the grid
    // keeps rows of products, and the keyboard's header opens them.
    const bool tall = height() >= kKeyboardOpenMinHeight;
    // The field may have no on-screen keyboard; the strip's height is still set in that case.
    if (core::TouchKeyboard* keyboard = m_search->keyboard())
        keyboard->setExpanded(tall);
    // The chips' strip gives up the spare room around its row, too.
    m_categoryStrip->setFixedHeight(tall ? kCategoryStripHeight : kShortCategoryStripHeight);
}

void SalesScreen::keepSearchBarInView()
{
    // What must never scroll away: the top bar, the search bar and its keyboard.
    const QMargins margins = m_catalogueSide->layout()->contentsMargins();
    const int width = std::max(0, m_catalogueScroll->viewport()->width() - margins.left() - margins.right());
    const auto heightOf = [width](const QWidget* part) {
        // A bar whose buttons wrap gets taller as it gets narrower, so its height is asked for the
        // real width. Before the viewport has a usable width the answer is -1, and the size hint
        // wins in the max below.
        const int forWidth = part->hasHeightForWidth() && width > 0 ? part->heightForWidth(width) : -1;
        return std::max(forWidth, part->sizeHint().height());
    };
    const int kept = margins.top() + heightOf(m_topBar) + m_catalogueSide->layout()->spacing() + heightOf(m_searchBar)
        + margins.bottom();
    // Written just when the value differs, so the many calls from refresh, resizing and layout
    // requests do not start a new layout each time.
    if (m_catalogueScroll->minimumHeight() != kept)
        m_catalogueScroll->setMinimumHeight(kept);
    // Beside the cart the catalogue is never narrower than its search bar and keys need: the cart
    // gives way down to its own minimum instead, so no key is cut at the column's edge.
    const int narrowest = m_wide
        ? m_catalogueSide->minimumSizeHint().width() + m_catalogueScroll->verticalScrollBar()->sizeHint().width()
        : 0;
    // The scroll bar's width is part of the minimum, so its appearance does not cut into the keys.
    // In the stacked layout the value is 0, which lifts the limit left over from a side-by-side
    // layout.
    if (m_catalogueScroll->minimumWidth() != narrowest)
        m_catalogueScroll->setMinimumWidth(narrowest);
}

bool SalesScreen::eventFilter(QObject* watched, QEvent* event)
{
    // The filter only watches: the event is passed on, so the catalogue side still handles its own
    // layout request.
    if (watched == m_catalogueSide && event->type() == QEvent::LayoutRequest)
        keepSearchBarInView();
    return QWidget::eventFilter(watched, event);
}

void SalesScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Both limits are compared, since a window can cross the roomy width while staying side by
    // side. applyLayout ends with the two calls of the other branch, so each resize fits the
    // keyboard and the search bar once.
    if (isWideLayoutFor(size()) != m_wide || (width() >= kWideLayoutMinWidth) != m_roomy) {
        applyLayout();
    } else {
        fitKeyboard();
        keepSearchBarInView();
    }
    m_overlay->setGeometry(rect());
}

void SalesScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget is shown again each time it is returned to, but the sales session must start once.
    // The flag is set before startSalesScreen, so a show event during that call does not start a
    // second one.
    if (m_started)
        return;
    m_started = true;
    setFocus();
    m_state->startSalesScreen();
}

// --- drawing ---

void SalesScreen::refresh()
{
    // The display learns whether the state is busy before anything is redrawn here.
    if (m_display)
        m_display->setPaymentInProgress(m_state->busy());
    refreshTopBar();
    refreshSearchBar();
    keepSearchBarInView();
    refreshCategories();
    refreshGrid();
    m_cartSide->refresh();
}

void SalesScreen::refreshTopBar()
{
    // Also run by itself after leaving kiosk mode and when the customer display opens or closes,
    // so it sets each button completely from current values and relies on no earlier step of
    // refresh.
    m_exitKiosk->setVisible(m_setup.kiosk);
    const bool dayEnd = m_state->allows(SalesRight::DayEnd);
    const bool shiftOpen = m_state->openShiftId().has_value();
    m_openRegister->setVisible(dayEnd && !shiftOpen);
    m_dayEnd->setVisible(dayEnd && shiftOpen);
    m_orderHistory->setVisible(m_state->allows(SalesRight::Refund));
    // The business profile may be null; the tables button is then hidden, as it is for any mode
    // other than restaurant.
    const auto* profile = m_state->services().businessProfile;
    const bool restaurant = profile && profile->operationMode() == core::BusinessOperationMode::restaurant;
    m_tables->setVisible(restaurant);
    const int tables = m_state->activeTableOrderCount();
    // The count is shown from one open table upwards: 3 gives "Masalar (3)", 0 gives plain
    // "Masalar".
    m_tables->setText(tables > 0 ? QStringLiteral("Masalar (") + QString::number(tables) + QStringLiteral(")")
                                 : QStringLiteral("Masalar"));
    const bool open = m_display && m_display->displayOpen();
    m_displayButton->setText(open ? QStringLiteral("Çift Ekran Açık") : QStringLiteral("Çift Ekranı Aç"));
    m_displayButton->setButtonStyle(open ? filledAction(core::colors::primaryBlue) : outlinedAction());
}

void SalesScreen::refreshSearchBar()
{
    QLineEdit* search = searchField();
    // While the user types, the state already holds the same text and the field is left alone.
    // Setting it anyway would move the cursor to the end at each key press.
    if (search->text() != m_state->searchText())
        search->setText(m_state->searchText());
    m_clearSearch->setVisible(!m_state->searchText().isEmpty());
    if (m_weight->text() != m_state->weightText())
        m_weight->setText(m_state->weightText());
    m_returnMode->setVisible(m_state->allows(SalesRight::Refund));
    const bool on = m_state->activeCart().returnMode;
    m_returnMode->setChecked(on);
    m_returnMode->setText(on ? QStringLiteral("İade Modu: Açık") : QStringLiteral("İade Modu"));
    // The "on" property remembers which style was last applied. It is invalid at first, so the
    // first refresh styles the button, and later ones skip the work until the mode changes.
    const QVariant drawn = m_returnMode->property("on");
    if (!drawn.isValid() || drawn.toBool() != on) {
        core::KitButtonStyle chip = on ? core::KitButtonStyle::filled(core::colors::warning)
                                       : core::KitButtonStyle::outlined(core::colors::warning, core::colors::warning);
        chip.padding = { 12, 6, 12, 6 };
        chip.textSize = 13;
        m_returnMode->setButtonStyle(chip);
        m_returnMode->setProperty("on", on);
    }
}

void SalesScreen::refreshCategories()
{
    const QStringList& names = m_state->categoryNames();
    m_categoryStrip->setVisible(!names.isEmpty());
    // Chips are rebuilt when the list of names or its order changes; otherwise the existing ones
    // stay and the loop below restyles just those whose selection changed.
    if (names != m_drawnChips) {
        m_drawnChips = names;
        qDeleteAll(m_chips);
        m_chips.clear();
        auto* row = static_cast<QHBoxLayout*>(m_chipRow->layout());
        for (const QString& name : names) {
            auto* chip = new core::KitButton(name, {}, core::KitIcon::named(QStringLiteral("category")));
            chip->setObjectName(QStringLiteral("category-chip"));
            chip->setFocusPolicy(Qt::NoFocus);
            connect(chip, &QAbstractButton::clicked, this, [this, name] { m_state->selectCategory(name); });
            // The stretch is the last item, so count() - 1 is the place before it. With the
            // stretch alone the count is 1 and the first chip goes to 0, the second to 1, which
            // keeps the order of the names.
            row->insertWidget(row->count() - 1, chip);
            m_chips.append(chip);
        }
    }
    const std::optional<QString>& selected = m_state->selectedCategory();
    for (core::KitButton* chip : m_chips) {
        // The selection is matched by the chip's text, so the name must be shown unchanged. With
        // no category selected, no chip is drawn as on.
        const bool on = selected && *selected == chip->text();
        const QVariant drawn = chip->property("selected");
        if (drawn.isValid() && drawn.toBool() == on)
            continue;
        core::KitButtonStyle style = on ? core::KitButtonStyle::filled(core::colors::primaryBlue)
                                        : core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::lightBlue);
        if (!on)
            style.background = core::colors::fieldFill;
        style.radius = 18;
        style.padding = { 14, 10, 14, 10 };
        style.textSize = 13;
        chip->setProperty("selected", on);
        chip->setButtonStyle(style);
    }
}

void SalesScreen::refreshGrid()
{
    const QList<PosProduct> visible = m_state->visibleProducts();
    const bool loading = m_state->catalogueLoading();
    // Sums up what the grid should show, so a refresh that changes nothing here costs no redraw.
    // The products are not compared one by one: a list with other contents but the same length
    // must come with a new generation to be drawn. The notice is filled in just for an empty list
    // that is not loading.
    const DrawnGrid now { m_state->visibleGeneration(), visible.size(),
        loading || !visible.isEmpty() ? QString() : m_state->gridEmptyText(), loading, true };
    if (now == m_drawnGrid)
        return;
    const DrawnGrid before = m_drawnGrid;
    m_drawnGrid = now;
    if (now.loading) {
        m_grid->showLoading();
        return;
    }
    if (visible.isEmpty()) {
        m_grid->showNotice(now.notice);
        return;
    }
    // A further page of the same list only adds its cards: the grid keeps its scroll position.
    if (before.drawn && !before.loading && before.generation == now.generation && before.size > 0
        && before.size < now.size && m_grid->model()->rowCount() == before.size) {
        // Reached when the same generation has grown and the model still holds what was last
        // drawn. Going from 60 to 100 products appends the 40 from index 60 on; if the model's row
        // count were not 60, the whole list would be shown again instead.
        m_grid->appendProducts(visible.mid(before.size));
        return;
    }
    m_grid->showProducts(visible);
}

QLineEdit* SalesScreen::searchField() const
{
    return m_search->lineEdit();
}

// --- search row actions ---

QCoro::Task<> SalesScreen::openProductSearch()
{
    // Turns null when the screen is deleted. The coroutine may resume after that, so self is
    // tested after the wait for the dialog, before any member is used.
    QPointer self(this);
    const QString typed = searchField()->text();
    const auto match = matchProductSearch<PosProduct>(
        typed, m_state->products(),
        [this](const QString& text) -> std::optional<PosProduct> {
            // The state returns a pointer to a product it holds. Copying it into the result keeps
            // the match valid if the catalogue changes while a dialog is open.
            const PosProduct* found = m_state->findPosProductByBarcode(text);
            return found ? std::optional<PosProduct>(*found) : std::nullopt;
        },
        [](const PosProduct& product) { return product.name; },
        [](const PosProduct& product) { return product.barcode; });
    using Kind = ProductSearchMatch<PosProduct>::Kind;
    switch (match.kind) {
    case Kind::emptyText:
        searchField()->setFocus();
        showMessage(QStringLiteral("Barkod veya ürün adı girin (F7)."), MessageKind::Warning);
        co_return;
    case Kind::none:
        showMessage(QStringLiteral("Ürün bulunamadı."), MessageKind::Warning);
        co_return;
    case Kind::list: {
        // Several matches are listed for looking up and nothing is added to the cart from there; a
        // single match goes on to the product dialog below, which can add it.
        QList<ProductInfo> rows;
        for (const PosProduct& product : match.matches)
            rows.append(ProductInfo::of(product));
        auto showing = showPriceList(this, rows);
        co_await showing;
        co_return;
    }
    case Kind::product:
        break;
    }
    // A copy of its own in the coroutine, so the product that was shown is the one that is added.
    const PosProduct product = *match.product;
    auto asking = showProductInfo(this, ProductInfo::of(product));
    const bool add = co_await asking;
    // The test of self must stand before isShown, which is called through it. An answer given
    // after the screen has gone adds nothing to the cart.
    if (!add || !self || !self->isShown())
        co_return;
    auto adding = m_state->addProductWithOptions(product);
    co_await adding;
}

// Prints the active cart as a preview. The empty cart and the missing or disabled printer are
// dealt with first, with a message each, before any receipt is built.
QCoro::Task<> SalesScreen::printReceiptPreview()
{
    QPointer self(this);
    // A reference into the state, so it is used just up to the first co_await. By the time the
    // coroutine resumes, the cart may have changed or another may be active.
    const Cart& cart = m_state->activeCart();
    if (cart.lines.isEmpty()) {
        showMessage(QStringLiteral("Yazdırılacak ürün yok."), MessageKind::Warning);
        co_return;
    }
    if (!m_setup.hardware || !m_setup.hardware->isPrinterEnabled()) {
        showMessage(QStringLiteral("Termal yazıcı kapalı — Ayarlar > Donanım."), MessageKind::Warning);
        co_return;
    }
    const CartCatalog catalog = m_state->cartCatalog();
    // The receipt gets the basket discount and the campaign savings as one sum: 10.00 and 2.50
    // appear as 12.50. Rounding comes after the addition, so the two parts do not each bring a
    // rounding error.
    const double discount = core::roundToKurus(basketDiscountAmount(cart, catalog) + campaignSavings(cart, catalog));
    const double total = cartTotal(cart, catalog);
    auto building = m_state->buildReceiptModel(
        cart.customerId, m_state->buildReceiptLines(), 0, QStringLiteral("Önizleme"), discount, total, 0, {});
    devices::ReceiptData receipt = co_await building;
    if (!self || !self->isShown())
        co_return;
    auto printing = m_setup.hardware->printer().tryPrintReceipt(std::move(receipt));
    const bool printed = co_await printing;
    // Printing is a second wait, so the screen is tested again before showMessage is called on it.
    if (!self || !self->isShown())
        co_return;
    if (printed)
        showMessage(QStringLiteral("Fiş yazdırıldı."), MessageKind::Success);
    else
        showMessage(QStringLiteral("Fiş yazdırılamadı."), MessageKind::Warning);
}

// --- SalesScreenUi ---

bool SalesScreen::isShown() const
{
    return m_hooks.isShown();
}

void SalesScreen::showMessage(const QString& text, MessageKind kind)
{
    // Once the hooks are closed the message is dropped completely: no snack bar appears and
    // messageShown is not emitted, so a listener sees just what was really shown.
    if (!m_hooks.isOpen())
        return;
    core::showInfoSnackBar(this, text, messageColor(kind));
    emit messageShown(text, kind);
}

void SalesScreen::playClickSound()
{
    QApplication::beep();
}

void SalesScreen::setOnlineLookupShown(bool shown)
{
    // Size and stacking are set at each call, because the overlay is outside the layouts and a
    // child added later would lie on top of it.
    m_overlay->setGeometry(rect());
    m_overlay->raise();
    m_overlay->setLookupVisible(shown);
}

void SalesScreen::runAfterFrame(std::function<void()> step)
{
    // The core:: prefix is needed: without it the name would find this member function and not the
    // free one.
    core::runAfterFrame(this, std::move(step));
}

void SalesScreen::showActiveCart(int index, bool)
{
    m_cartSide->showActiveCart(index);
}

QCoro::Task<std::optional<qint64>> SalesScreen::openRegisterDialog(qint64 userId)
{
    auto showing = cashregister::ui::showOpenRegisterDialog(this, m_state->services().shifts, userId);
    co_return co_await showing;
}

// The parameters here and in the dialog methods below are taken by value, so they live in the
// coroutine while the dialog is open. References could point to values the caller has already
// given up. Of the lookup result, just the name and price reach the dialog.
QCoro::Task<std::optional<bool>> SalesScreen::confirmFoundProduct(catalog::BarcodeLookupResult result, QString sourceLabel)
{
    auto asking = FoundProductDialog::ask(this, result.name, sourceLabel, result.price);
    co_return co_await asking;
}

QCoro::Task<std::optional<double>> SalesScreen::askSalePrice(QString productName, std::optional<double> initialPrice)
{
    auto asking = SalePriceDialog::ask(this, productName, initialPrice);
    co_return co_await asking;
}

QCoro::Task<std::optional<catalog::ProductVariant>> SalesScreen::pickVariant(
    QString productName, QList<catalog::ProductVariant> variants, double basePrice)
{
    auto picking = showVariantPicker(this, productName, variants, basePrice);
    co_return co_await picking;
}

QCoro::Task<std::optional<QList<CartLineModifier>>> SalesScreen::pickModifiers(
    QList<QVariantMap> groupRows, QString productName, double basePrice)
{
    auto picking = showModifierPickerForRows(this, groupRows, productName, basePrice);
    co_return co_await picking;
}

QCoro::Task<std::optional<QString>> SalesScreen::askNumber(QString title, QString label, QString initialText)
{
    auto asking = core::askNumericEntry(this, m_setup.preferences, title, label, initialText);
    co_return co_await asking;
}

QCoro::Task<std::optional<QString>> SalesScreen::askQuantity(QString productName, QString initialText)
{
    auto asking = QuantityDialog::ask(this, productName, initialText);
    co_return co_await asking;
}

} // namespace tarvo::sales::ui
