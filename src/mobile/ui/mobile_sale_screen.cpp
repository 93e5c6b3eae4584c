/*
 * Runs the phone's sale page, from a scanned or typed code through cart lines to the finished
 * payment. A code goes to handleMobileBarcode(), which searches the loaded catalog and then the
 * lookup service; addProductToMobileCart() asks for a variant and options, and the line lands in
 * m_cart. Changes to the state end in redraw(), which derives the banner, total, buttons and cart
 * rows from the members. The long steps are coroutines that can outlast the page, so after a wait
 * they check a QPointer and m_hooks before going on. Cart rows need their product in m_catalog, so
 * it has to be filled before a line can be seen.
 */
#include "mobile/ui/mobile_sale_screen.h"

#include "catalog/barcode.h"
#include "catalog/barcode_lookup_service.h"
#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/decorated_box.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/mobile_page_scaffold.h"
#include "core/ui/online_lookup_overlay.h"
#include "core/ui/snack_bar.h"
#include "devices/barcode_scanner_service.h"
#include "mobile/mobile_sale_service.h"
#include "platform/log.h"
#include "sales/scan_to_cart.h"
#include "sales/ui/modifier_picker_dialog.h"
#include "sales/ui/sales_screen_dialogs.h"
#include "sales/ui/variant_picker_dialog.h"

#include <QApplication>
#include <QCoroFuture>
#include <QDateTime>
#include <QLineEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSet>
#include <QStackedLayout>

#include <algorithm>

namespace tarvo::mobile::ui {

using core::MobileErrorBannerTone;

namespace {

const QColor kSalePage(0xF4, 0xF6, 0xF9);
const QString kCatalogFailed = QStringLiteral("Ürün listesi yüklenemedi. Tekrar deneyin.");

// A plain QWidget does not paint its palette's window color when placed inside another widget
// unless auto fill is on, so setting the color alone would show nothing.
void paintBackground(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, kSalePage);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

// Binds each question the sale page may ask to its dialog from the sales UI. The entries return
// something to co_await, and the coroutines below treat an empty answer as cancelled: no line is
// added and no quantity changed.
MobileSaleDialogs standardMobileSaleDialogs()
{
    MobileSaleDialogs dialogs;
    dialogs.pickVariant = [](QWidget* page, QString name, QList<catalog::ProductVariant> variants, double price) {
        return sales::ui::showVariantPicker(page, std::move(name), std::move(variants), price);
    };
    dialogs.pickOptions = [](QWidget* page, QList<QVariantMap> groups, QString name, double price) {
        return sales::ui::showModifierPickerForRows(page, std::move(groups), std::move(name), price);
    };
    dialogs.confirmFoundProduct = [](QWidget* page, catalog::BarcodeLookupResult result, QString source) {
        return sales::ui::FoundProductDialog::ask(page, result.name, std::move(source), result.price);
    };
    dialogs.askSalePrice = [](QWidget* page, QString name, std::optional<double> initial) {
        return sales::ui::SalePriceDialog::ask(page, std::move(name), initial);
    };
    dialogs.askQuantity = [](QWidget* page, QString name, QString current) {
        return sales::ui::QuantityDialog::ask(page, std::move(name), std::move(current));
    };
    return dialogs;
}

// Builds the whole page before the first redraw(), which uses the stack, banner host, total,
// buttons and cart column without checking them. The catalog load is started last, for the same
// reason.
MobileSaleScreen::MobileSaleScreen(MobileSaleScreenServices services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("mobileSaleScreen"));
    // Without a factory there is no lookup service, and codes missing from the catalog are then
    // simply not followed up.
    if (m_services.makeLookup)
        m_lookup = m_services.makeLookup();

    auto* body = new QWidget;
    paintBackground(body);
    m_stack = new QStackedLayout(body);
    auto* waiting = new QWidget;
    auto* waitingColumn = core::makeColumn(waiting);
    waitingColumn->addStretch(1);
    waitingColumn->addWidget(new core::BusySpinner(32, 3, core::colors::primaryBlue, waiting), 0, Qt::AlignCenter);
    waitingColumn->addStretch(1);
    // The order of the two pages counts: redraw() selects index 0 for the spinner while loading
    // and index 1 for the content.
    m_stack->addWidget(waiting);

    m_content = new QWidget;
    paintBackground(m_content);
    auto* column = core::makeColumn(m_content, 10);
    column->setContentsMargins(12, 12, 12, 8);
    m_bannerHost = new QWidget(m_content);
    core::makeColumn(m_bannerHost);
    column->addWidget(m_bannerHost);

    auto* barcodeRow = core::makeRow(10);
    m_barcode = new QLineEdit(m_content);
    devices::BarcodeScannerService::markBarcodeEntryField(m_barcode);
    m_barcode->setObjectName(QStringLiteral("mobileSaleBarcode"));
    m_barcode->setPlaceholderText(QStringLiteral("Barkod veya ürün kodu"));
    m_barcode->addAction(core::KitIcon::named(QStringLiteral("barcode")).icon(20, core::colors::slateText), QLineEdit::LeadingPosition);
    // Only a preference for the on-screen keyboard: digits come first, but letters can still be
    // typed, as the field takes product codes too.
    m_barcode->setInputMethodHints(Qt::ImhPreferNumbers);
    m_barcode->setMinimumHeight(52);
    m_barcode->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: 1px solid #CBD5E1; border-radius: 14px; "
                                            "padding: 0 12px; font-size: 15px; color: #1A2332; }"));
    barcodeRow->addWidget(m_barcode, 1);
    core::KitButtonStyle cameraStyle = core::KitButtonStyle::filled(core::colors::primaryBlue);
    // No padding and no gap for a text, so that the 24 px icon fits in the middle of the 52 px
    // square.
    cameraStyle.padding = {};
    cameraStyle.iconSize = 24;
    cameraStyle.iconGap = 0;
    m_camera = new core::KitButton(QString(), cameraStyle, core::KitIcon::named(QStringLiteral("barcode")), m_content);
    m_camera->setFixedSize(52, 52);
    m_camera->setToolTip(QStringLiteral("Kamera ile okut"));
    barcodeRow->addWidget(m_camera);
    column->addLayout(barcodeRow);

    core::BoxDecoration stripBox;
    stripBox.fill = core::colors::lightBlue;
    stripBox.radius = 12;
    auto* strip = new core::DecoratedBox(stripBox, m_content);
    auto* stripRow = core::makeRow(strip, 8);
    stripRow->setContentsMargins(12, 8, 12, 8);
    stripRow->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("payments")), 18, core::colors::primaryBlue, strip));
    stripRow->addWidget(core::makeLabel(QStringLiteral("Yalnızca nakit ödeme — kart ve kampanya bu sürümde desteklenmiyor."), 12, 500,
                            core::colors::darkInk, 0, strip),
        1);
    column->addWidget(strip);

    m_cartScroll = new QScrollArea(m_content);
    m_cartScroll->setFrameShape(QFrame::NoFrame);
    m_cartScroll->setWidgetResizable(true);
    m_cartScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cartList = new QWidget;
    paintBackground(m_cartList);
    // The column starts out empty; redrawCart() fills it, either with line rows or with the
    // picture and text of an empty cart.
    m_cartColumn = core::makeColumn(m_cartList, 8);
    m_cartScroll->setWidget(m_cartList);
    column->addWidget(m_cartScroll, 1);
    m_stack->addWidget(m_content);

    auto* bottom = new QWidget;
    bottom->setObjectName(QStringLiteral("mobileSaleCheckout"));
    QPalette bottomPalette = bottom->palette();
    bottomPalette.setColor(QPalette::Window, Qt::white);
    bottom->setPalette(bottomPalette);
    bottom->setAutoFillBackground(true);
    auto* bottomColumn = core::makeColumn(bottom, 8);
    bottomColumn->setContentsMargins(16, 10, 16, 14);
    auto* totalRow = core::makeRow(8);
    totalRow->addWidget(core::makeLabel(QStringLiteral("Genel Toplam"), 14, 600, core::colors::slateText, 1, bottom), 0, Qt::AlignVCenter);
    totalRow->addStretch(1);
    m_total = core::makeLabel(core::formatLiraPlain(0), 24, 800, core::colors::primaryBlue, 1, bottom);
    m_total->setObjectName(QStringLiteral("mobileSaleTotal"));
    totalRow->addWidget(m_total, 0, Qt::AlignVCenter);
    bottomColumn->addLayout(totalRow);
    auto* buttons = core::makeRow(10);
    core::KitButtonStyle cardStyle = core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::primaryBlue);
    cardStyle.minHeight = 50;
    m_card = new core::KitButton(QStringLiteral("Kart"), cardStyle, core::KitIcon::named(QStringLiteral("credit_card")), bottom);
    buttons->addWidget(m_card, 1);
    core::KitButtonStyle cashStyle = core::KitButtonStyle::filled(core::colors::primaryBlue);
    cashStyle.minHeight = 50;
    m_cash = new core::KitButton(QStringLiteral("Nakit Tahsil Et"), cashStyle, core::KitIcon::named(QStringLiteral("payments")), bottom);
    buttons->addWidget(m_cash, 2);
    bottomColumn->addLayout(buttons);

    core::MobilePageScaffold::Fields fields;
    fields.title = QStringLiteral("Satış Yap");
    fields.body = body;
    fields.bottomBar = bottom;
    m_scaffold = new core::MobilePageScaffold(fields, this);
    core::makeColumn(this)->addWidget(m_scaffold);
    m_overlay = new core::OnlineLookupOverlay(body);

    // The handlers start coroutines and drop the returned task. A QCoro task begins at once and
    // runs on without being awaited, so failures have to be dealt with inside the coroutine.
    connect(m_barcode, &QLineEdit::returnPressed, this, [this] { handleMobileBarcode(m_barcode->text()); });
    connect(m_camera, &QAbstractButton::clicked, this, &MobileSaleScreen::showCameraUnsupported);
    connect(m_cash, &QAbstractButton::clicked, this, [this] {
        completeMobileSale(sales::kPaymentCash, QStringLiteral("Satış nakit olarak kaydedildi."), false);
    });
    connect(m_card, &QAbstractButton::clicked, this, [this] {
        completeMobileSale(sales::kPaymentCard, QStringLiteral("Satış kart olarak kaydedildi."), true);
    });
    // The load runs inside the constructor up to its first wait and redraws the page on the way,
    // so nothing it uses may be created below this point.
    redraw();
    loadMobileSaleCatalog();
}

// Clears the listener here as well, because once this destructor has run, a hide event sent by the
// base class no longer reaches this class's hideEvent().
MobileSaleScreen::~MobileSaleScreen()
{
    if (m_services.scanner)
        m_services.scanner->clearListener(this);
}

void MobileSaleScreen::resizeEvent(QResizeEvent* event) { QWidget::resizeEvent(event); }

// The page listens to the scanner only while it is shown: registered on each show, cleared on each
// hide, with the page itself as the key for both.
void MobileSaleScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_services.scanner)
        return;
    QPointer<MobileSaleScreen> self(this);
    // The return value tells the scanner service whether the code was taken. The code is also put
    // in the field, so it stays there to be read or corrected if nothing is found.
    m_services.scanner->setListener([self](const QString& code) {
        // A burst typed into a dialog over the page (a price, an option) is not a code for the cart.
        if (!self || !self->isVisible() || QApplication::activeModalWidget())
            return false;
        self->m_barcode->setText(code);
        self->handleMobileBarcode(code);
        return true;
    }, this);
}

void MobileSaleScreen::hideEvent(QHideEvent* event)
{
    if (m_services.scanner)
        m_services.scanner->clearListener(this);
    QWidget::hideEvent(event);
}

void MobileSaleScreen::message(const QString& text, const QColor& color) { core::showInfoSnackBar(m_scaffold, text, color); }

// Stores the text and tone and redraws; an empty text removes the banner. A catalog load clears
// the banner too, so one that should outlast a load has to be set after it.
void MobileSaleScreen::setBanner(std::optional<QString> text, MobileErrorBannerTone tone)
{
    m_banner = std::move(text);
    m_bannerTone = tone;
    redraw();
}

void MobileSaleScreen::showCameraUnsupported()
{
    message(QStringLiteral("Kamera bu cihazda desteklenmiyor. Barkodu manuel girin."), core::colors::warning);
}

// Brings the page in line with the members and keeps no state of its own beyond the widgets it
// made. It may be called at any time after construction, and callers change the members first.
void MobileSaleScreen::redraw()
{
    m_stack->setCurrentIndex(m_loading ? 0 : 1);
    QLayout* bannerLayout = m_bannerHost->layout();
    core::clearLayout(bannerLayout);
    if (m_banner) {
        QPointer<MobileSaleScreen> self(this);
        std::function<void()> retry;
        // Only an error banner gets a retry action, which loads the catalog again. A warning, such
        // as a sale waiting for sync, passes an empty function.
        if (m_bannerTone == MobileErrorBannerTone::error)
            retry = [self] {
                if (self)
                    self->loadMobileSaleCatalog();
            };
        auto* banner = new core::ErrorBanner(*m_banner, m_bannerTone, retry, [self] {
            if (self)
                self->setBanner(std::nullopt, MobileErrorBannerTone::error);
        }, m_bannerHost);
        banner->setObjectName(QStringLiteral("mobileSaleBanner"));
        bannerLayout->addWidget(banner);
    }
    m_bannerHost->setVisible(m_banner.has_value());
    m_total->setText(core::formatLiraPlain(m_cart.mobileCartTotal()));
    // Both payment buttons follow the same rule: something must be in the cart and no sale may be
    // under way.
    const bool payable = !m_saving && !m_cart.isEmpty();
    m_cash->setEnabled(payable);
    m_card->setEnabled(payable);
    // The two conditions act only when saving starts or ends. Redraws in between keep the same
    // spinner, so its animation does not start over.
    if (m_saving && !m_cashSpinner) {
        m_cashSpinner = new core::BusySpinner(20, 2, Qt::white);
        m_cash->setContentWidget(m_cashSpinner);
    } else if (!m_saving && m_cashSpinner) {
        // The spinner leaves the button before it is deleted, and the pointer is reset so that the
        // next sale makes a new one.
        m_cash->setContentWidget(nullptr);
        delete m_cashSpinner;
        m_cashSpinner = nullptr;
    }
    redrawCart();
}

// Builds one cart row: name, options, price text and the quantity buttons. The row is a snapshot
// of the line and is never updated; redrawCart() replaces it when something shown in it changes.
// It keeps copies of the key and quantity, not the line, since the cart may change while the row
// is on screen.
QWidget* MobileSaleScreen::makeLineRow(const sales::CartLine& line, QWidget* parent)
{
    auto* row = new core::DecoratedBox(core::cardDecoration(), parent);
    // shownLineNames() finds the rows by this name, and lineRow() finds them by the key property
    // below.
    row->setObjectName(QStringLiteral("mobileCartLine"));
    row->setProperty("lineKey", line.key);
    auto* layout = core::makeRow(row, 8);
    layout->setContentsMargins(12, 10, 8, 10);
    auto* texts = core::makeColumn(2);
    const QString name = m_catalog.productById.value(line.productId).name;
    // Name, options and amounts wrap on a narrow phone rather than lose their end.
    auto* nameLabel = core::makeLabel(name, 14, 700, core::colors::headingInk, 0, row);
    nameLabel->setObjectName(QStringLiteral("lineName"));
    texts->addWidget(nameLabel);
    const QString detail = sales::cartLineDetailText(line);
    if (!detail.isEmpty())
        texts->addWidget(core::makeLabel(detail, 12, 500, core::colors::warning, 0, row));
    const double unit = sales::cartLineUnitPrice(line);
    auto* price = core::makeLabel(core::formatLiraPlain(unit) + QStringLiteral(" × ") + QString::number(line.quantity)
            + QStringLiteral(" = ") + core::formatLiraPlain(sales::cartLineTotal(line)),
        12, 500, core::colors::slateText, 0, row);
    price->setObjectName(QStringLiteral("linePrice"));
    texts->addWidget(price);
    layout->addLayout(texts, 1);

    const QString key = line.key;
    // Plus and minus work from the quantity at the time the row was built: a row showing 3 asks
    // for 4 or 2. That holds because the quantity is part of the look compared in redrawCart(), so
    // a new quantity means a new row.
    const qint64 quantity = line.quantity;
    QPointer<MobileSaleScreen> self(this);
    core::KitButtonStyle small = core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::hairline);
    small.padding = {};
    small.textSize = 18;
    auto* minus = new core::KitButton(QStringLiteral("−"), small, {}, row);
    minus->setObjectName(QStringLiteral("lineMinus"));
    minus->setFixedSize(36, 36);
    connect(minus, &QAbstractButton::clicked, this, [self, key, quantity] {
        if (self)
            self->setMobileLineQuantity(key, quantity - 1);
    });
    layout->addWidget(minus, 0, Qt::AlignVCenter);
    core::KitButtonStyle box = core::KitButtonStyle::filled(core::colors::lightBlue, core::colors::primaryBlue);
    box.padding = { 6, 4, 6, 4 };
    auto* amount = new core::KitButton(QString::number(quantity), box, {}, row);
    amount->setObjectName(QStringLiteral("lineQuantity"));
    amount->setMinimumSize(40, 36);
    connect(amount, &QAbstractButton::clicked, this, [self, key] {
        if (self)
            self->askMobileLineQuantity(key);
    });
    layout->addWidget(amount, 0, Qt::AlignVCenter);
    auto* plus = new core::KitButton(QStringLiteral("+"), small, {}, row);
    plus->setObjectName(QStringLiteral("linePlus"));
    plus->setFixedSize(36, 36);
    connect(plus, &QAbstractButton::clicked, this, [self, key, quantity] {
        if (self)
            self->setMobileLineQuantity(key, quantity + 1);
    });
    layout->addWidget(plus, 0, Qt::AlignVCenter);
    return row;
}

namespace {

// Takes a widget off the page at once but deletes it later. A click on plus or minus can retire
// the very row holding that button, so deleting it here would destroy the button while its clicked
// signal is still running. Losing its parent also takes it out of the parent's layout.
void retireWidget(QWidget* widget)
{
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

} // namespace

void MobileSaleScreen::clearCartColumn()
{
    // Takes the rows out of the column, keeping them; anything else in it (stretches, the empty
    // cart's picture and text) goes.
    QSet<QWidget*> rows;
    for (const ShownLine& shown : std::as_const(m_shownLines))
        rows.insert(shown.row);
    while (QLayoutItem* item = m_cartColumn->takeAt(0)) {
        // Rows found in m_shownLines are only taken out of the layout; they stay children of the
        // cart list and are placed again or retired by the caller.
        if (QWidget* widget = item->widget(); widget && !rows.contains(widget))
            retireWidget(widget);
        // takeAt() hands the item over to the caller. Deleting it frees the layout entry, not the
        // widget it stood for.
        delete item;
    }
}

// Updates the cart column with as little rebuilding as possible: a row whose look is unchanged is
// reused, others are made anew, and rows of vanished lines are retired. m_shownLines maps a line's
// key to its row and the look it was built with.
void MobileSaleScreen::redrawCart()
{
    if (m_cart.isEmpty()) {
        if (m_showingEmptyCart)
            return;
        // Must run before the rows are retired and the map emptied, since clearCartColumn() uses
        // the map to tell rows from the rest.
        clearCartColumn();
        for (const ShownLine& shown : std::as_const(m_shownLines))
            retireWidget(shown.row);
        m_shownLines.clear();
        m_showingEmptyCart = true;
        m_cartColumn->addStretch(1);
        m_cartColumn->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("point_of_sale")), 64, core::colors::mutedIcon, m_cartList),
            0, Qt::AlignHCenter);
        auto* empty = core::makeLabel(QStringLiteral("Sepet boş — barkod okutun veya girin"), 14, 500, core::colors::slateText, 0, m_cartList);
        empty->setObjectName(QStringLiteral("mobileCartEmpty"));
        empty->setAlignment(Qt::AlignHCenter);
        m_cartColumn->addWidget(empty);
        m_cartColumn->addStretch(2);
        return;
    }
    // Shown by product name; the cart itself keeps the order the lines were made in.
    QList<const sales::CartLine*> shown;
    for (const sales::CartLine& line : m_cart.lines()) {
        // A line whose product is not in the catalog gets no row, as its name could not be shown.
        // It stays in the cart and is still counted in the total.
        if (m_catalog.productById.contains(line.productId))
            shown.append(&line);
    }
    // The sort is stable, so lines of the same name, such as two variants of one product, keep the
    // order they have in the cart.
    std::stable_sort(shown.begin(), shown.end(), [this](const sales::CartLine* a, const sales::CartLine* b) {
        return m_catalog.productById.value(a->productId).name < m_catalog.productById.value(b->productId).name;
    });

    QList<QWidget*> order;
    QHash<QString, ShownLine> kept;
    for (const sales::CartLine* line : shown) {
        // The look joins what the row shows, with a null character between the parts. The
        // separator keeps different splits apart: "ab" with "c" does not equal "a" with "bc".
        // Raising a quantity from 2 to 3 changes the last part and so the whole look.
        const QString look = m_catalog.productById.value(line->productId).name + QChar(0) + sales::cartLineDetailText(*line)
            + QChar(0) + QString::number(sales::cartLineUnitPrice(*line), 'f', 2) + QChar(0) + QString::number(line->quantity);
        // Taking the entry out of the map has a second purpose: what remains after the loop
        // belongs to lines that are no longer shown.
        ShownLine row = m_shownLines.take(line->key);
        if (!row.row || row.look != look) {
            if (row.row)
                retireWidget(row.row);
            row = { makeLineRow(*line, m_cartList), look };
        }
        order.append(row.row);
        kept.insert(line->key, row);
    }
    for (const ShownLine& gone : std::as_const(m_shownLines))
        retireWidget(gone.row);
    // Has to come before clearCartColumn(), which would otherwise not find the kept rows in the
    // map and would retire them.
    m_shownLines = std::move(kept);

    // The column is laid out afresh only when its rows differ from what it holds.
    bool same = !m_showingEmptyCart && m_cartColumn->count() == order.size() + 1;
    for (qsizetype i = 0; same && i < order.size(); ++i)
        same = m_cartColumn->itemAt(int(i))->widget() == order.at(i);
    if (same)
        return;
    m_showingEmptyCart = false;
    clearCartColumn();
    for (QWidget* row : std::as_const(order))
        m_cartColumn->addWidget(row);
    m_cartColumn->addStretch(1);
}

// Reads the names from the rows in the column rather than from the cart, so the result is in
// display order and leaves out lines without a row.
QStringList MobileSaleScreen::shownLineNames() const
{
    QStringList names;
    for (int i = 0; i < m_cartColumn->count(); ++i) {
        QWidget* widget = m_cartColumn->itemAt(i)->widget();
        if (!widget || widget->objectName() != QLatin1String("mobileCartLine"))
            continue;
        if (auto* name = widget->findChild<core::KitLabel*>(QStringLiteral("lineName")))
            names.append(name->text());
    }
    return names;
}

// Returns the row now in the column for that line, or null. The pointer should not be kept, as a
// later redraw may replace the row.
QWidget* MobileSaleScreen::lineRow(const QString& key) const
{
    for (int i = 0; i < m_cartColumn->count(); ++i) {
        QWidget* widget = m_cartColumn->itemAt(i)->widget();
        if (widget && widget->property("lineKey").toString() == key)
            return widget;
    }
    return nullptr;
}

// Reads products and variants, builds a new catalog beside the old one and swaps it in when both
// are there. If a read fails, the previous catalog stays in use under an error banner, and cart
// rows keep their names.
QCoro::Task<> MobileSaleScreen::loadMobileSaleCatalog()
{
    QPointer<MobileSaleScreen> self(this);
    // Each load takes the next number. If load 2 starts while load 1 is waiting, load 1 sees that
    // 1 is not 2 and stops, so older rows cannot overwrite newer ones.
    const quint64 generation = ++m_loadGeneration;
    m_loading = true;
    m_banner.reset();
    redraw();
    try {
        auto reading = m_services.readProducts();
        const QList<catalog::ProductRecord> rows = co_await reading;
        if (!self || !m_hooks.isOpen() || generation != m_loadGeneration)
            co_return;
        auto readingVariants = m_services.readVariants();
        const QList<catalog::ProductVariant> variants = co_await readingVariants;
        if (!self || !m_hooks.isOpen() || generation != m_loadGeneration)
            co_return;
        MobileSaleCatalog next;
        // Without callbacks the filter gets an empty category list and the retail mode.
        next.products = filterMobileProducts(rows, m_services.activeCategories ? m_services.activeCategories() : QStringList(),
            m_services.operationMode ? m_services.operationMode() : core::BusinessOperationMode::retail);
        // Both indexes are built before the swap, so a code scanned at any moment meets a complete
        // catalog.
        next.rebuildProductIndexes();
        next.rebuildVariantIndexes(variants);
        m_catalog = std::move(next);
        m_loading = false;
        redraw();
    } catch (...) {
        // Logged before the page is checked: the log call needs no member, so the failure is
        // recorded even if the page is gone.
        platform::logCurrentException(QStringLiteral("Mobil satış ürünleri yüklenemedi: "));
        if (!self || !m_hooks.isOpen())
            co_return;
        m_loading = false;
        setBanner(kCatalogFailed, MobileErrorBannerTone::error);
    }
}

// Asks what is still open about a product and then adds one line. A variant passed in, as from a
// variant's own barcode, skips the variant question. Cancelling either dialog ends the call
// without a line. The parameters are taken by value because callers pass entries of m_catalog,
// which a load may replace while a dialog is open.
QCoro::Task<> MobileSaleScreen::addProductToMobileCart(MobileProduct product, std::optional<catalog::ProductVariant> variant)
{
    QPointer<MobileSaleScreen> self(this);
    const QList<catalog::ProductVariant> variants = m_catalog.variantsByProduct.value(product.id);
    if (!variant && !variants.isEmpty()) {
        // The variant dialog must be set once products have variants, and the options dialog once
        // a product has option groups; both are called without a check.
        auto picking = m_services.dialogs.pickVariant(this, product.name, variants, product.price);
        variant = co_await picking;
        if (!self || !m_hooks.isOpen() || !variant)
            co_return;
    }
    QList<QVariantMap> groups;
    if (m_services.readModifierGroups) {
        auto reading = m_services.readModifierGroups(product.id);
        groups = co_await reading;
    }
    // Repeated after each wait: first the pointer, since m_hooks is a member and cannot be read
    // once the page is destroyed.
    if (!self || !m_hooks.isOpen())
        co_return;
    QList<sales::CartLineModifier> options;
    if (!groups.isEmpty()) {
        auto picking = m_services.dialogs.pickOptions(this, groups, product.name, product.price);
        const std::optional<QList<sales::CartLineModifier>> chosen = co_await picking;
        // No answer means cancelled, whereas an empty list is a valid answer and adds the product
        // without options.
        if (!self || !m_hooks.isOpen() || !chosen)
            co_return;
        options = *chosen;
    }
    addMobileCartLine(product, options, variant);
}

void MobileSaleScreen::addMobileCartLine(
    const MobileProduct& product, const QList<sales::CartLineModifier>& options, const std::optional<catalog::ProductVariant>& variant)
{
    // The cart is given the time in microseconds. The fallback clock counts milliseconds, so its
    // value is multiplied: 1500 ms becomes 1500000.
    const qint64 micros = m_services.nowMicros ? m_services.nowMicros() : QDateTime::currentMSecsSinceEpoch() * 1000;
    m_cart.addMobileCartLine(product, options, variant, micros);
    redraw();
}

// Leaves the meaning of the number to the cart, including the 0 that minus asks for on a single
// item, and redraws only if the cart reports a change.
void MobileSaleScreen::setMobileLineQuantity(const QString& key, qint64 quantity)
{
    if (m_cart.setMobileLineQuantity(key, quantity))
        redraw();
}

// Lets the user type a quantity for one line. It holds on to the key rather than the line, because
// the cart can change while the dialog is open; the key is looked up again when the number is set.
QCoro::Task<> MobileSaleScreen::askMobileLineQuantity(QString key)
{
    const auto line = std::find_if(m_cart.lines().cbegin(), m_cart.lines().cend(), [&](const sales::CartLine& l) { return l.key == key; });
    if (line == m_cart.lines().cend() || !m_services.dialogs.askQuantity)
        co_return;
    QPointer<MobileSaleScreen> self(this);
    auto asking = m_services.dialogs.askQuantity(this, m_catalog.productById.value(line->productId).name, QString::number(line->quantity));
    const std::optional<QString> text = co_await asking;
    if (!self || !m_hooks.isOpen() || !text)
        co_return;
    // Spaces around the number are dropped, so " 3 " sets 3. Text that cannot be read as a whole
    // number leaves the quantity as it was.
    if (const std::optional<qint64> number = core::readWholeNumberText(text->trimmed()))
        setMobileLineQuantity(key, *number);
}

// Resolves a code in three steps: a variant's barcode, a product's barcode, then the lookup
// service. Local matches go straight to the cart; the service may return a local product or one
// found elsewhere, which is first saved and then added. The field is cleared after a product was
// handled and keeps its text when nothing was found, so the code can be corrected.
QCoro::Task<> MobileSaleScreen::handleMobileBarcode(QString text)
{
    const QString code = catalog::normalizeBarcode(text.trimmed());
    // While a lookup is running, further codes are dropped rather than queued.
    if (code.isEmpty() || !m_hooks.isOpen() || m_lookupBusy)
        co_return;
    QPointer<MobileSaleScreen> self(this);
    // Variants come first because their code says exactly which variant is meant, which spares the
    // variant dialog. If the variant's product is not in the catalog, the search goes on with the
    // next step.
    if (const auto variant = m_catalog.variantByBarcode.constFind(code); variant != m_catalog.variantByBarcode.cend()) {
        if (const auto product = m_catalog.productById.constFind(variant->productId); product != m_catalog.productById.cend()) {
            if (m_services.playClickSound)
                m_services.playClickSound();
            auto adding = addProductToMobileCart(*product, *variant);
            co_await adding;
            if (self)
                m_barcode->clear();
            co_return;
        }
    }
    if (const auto product = m_catalog.productByBarcode.constFind(code); product != m_catalog.productByBarcode.cend()) {
        if (m_services.playClickSound)
            m_services.playClickSound();
        auto adding = addProductToMobileCart(*product);
        co_await adding;
        if (self)
            m_barcode->clear();
        co_return;
    }
    if (!m_lookup)
        co_return;
    // Set before the first wait, so a second scan arriving during the lookup already finds it. The
    // local matches above do not use it.
    m_lookupBusy = true;
    m_overlay->setLookupVisible(true);
    // The coroutine holds its own share of the service, which therefore stays alive even if the
    // page is destroyed during the lookup.
    const std::shared_ptr<catalog::BarcodeLookupService> lookup = m_lookup;
    try {
        auto looking = lookup->lookupBarcode(code);
        const std::optional<catalog::BarcodeLookupResult> result = co_await looking;
        if (!self || !m_hooks.isOpen()) {
            if (self)
                m_lookupBusy = false;
            co_return;
        }
        if (!result) {
            message(QStringLiteral("Barkoda ait ürün bulunamadı: ") + code, core::colors::warning);
        } else if (result->isLocalProduct()) {
            if (m_services.playClickSound)
                m_services.playClickSound();
            // The product is entered in the catalog before it goes to the cart; redrawCart() would
            // otherwise skip its line for lack of a catalog entry.
            const MobileProduct product = m_catalog.registerMobileProduct(mobileProductFromMap(*result->row));
            auto adding = addProductToMobileCart(product);
            co_await adding;
            if (self)
                m_barcode->clear();
        } else {
            // Carries the decision through the optional questions. It turns false on a refusal or
            // when the page closes, and the steps below are then passed over down to the common
            // ending.
            bool go = true;
            // The question is asked only when the setting exists and is off; without the callback,
            // found products are accepted unasked.
            if (m_services.autoAddProduct && !m_services.autoAddProduct()) {
                auto asking = m_services.dialogs.confirmFoundProduct(this, *result, sales::barcodeSourceLabel(result->source));
                const std::optional<bool> answer = co_await asking;
                go = self && m_hooks.isOpen() && answer.value_or(false);
            }
            std::optional<double> price;
            if (go) {
                if (sales::lookupNeedsPrice(*result)) {
                    // A found price is offered as the starting value only when it is above zero:
                    // 12.5 is filled in, while 0 is passed as no value at all.
                    auto asking = m_services.dialogs.askSalePrice(this, result->name,
                        result->price > 0 ? std::optional<double>(result->price) : std::nullopt);
                    price = co_await asking;
                    go = self && m_hooks.isOpen() && price.has_value();
                } else {
                    price = result->price;
                }
            }
            if (go) {
                // The price always holds a value here: either the dialog returned one, or it was
                // copied from the result.
                auto creating = lookup->createProductFromLookup(catalog::lookupResultWithPrice(*result, *price));
                const qint64 id = co_await creating;
                if (self && m_hooks.isOpen()) {
                    if (id <= 0) {
                        message(QStringLiteral("Ürün veritabanına kaydedilemedi."), core::colors::error);
                    } else {
                        // Reads the catalog again so that the saved product is in it, with its
                        // indexes, before a cart line refers to it.
                        auto reloading = loadMobileSaleCatalog();
                        co_await reloading;
                        if (!self || !m_hooks.isOpen()) {
                            if (self)
                                m_lookupBusy = false;
                            co_return;
                        }
                        std::optional<MobileProduct> product;
                        // Tries the new id first and then the code. Both can miss although the
                        // product was saved, since the load filters by category and operation
                        // mode; the user is then told that only the saving worked.
                        if (m_catalog.productById.contains(id))
                            product = m_catalog.productById.value(id);
                        else if (m_catalog.productByBarcode.contains(code))
                            product = m_catalog.productByBarcode.value(code);
                        if (!product) {
                            message(QStringLiteral("Ürün kaydedildi ancak sepete eklenemedi."), core::colors::warning);
                        } else {
                            auto adding = addProductToMobileCart(*product);
                            co_await adding;
                            if (self) {
                                m_barcode->clear();
                                if (m_services.playClickSound)
                                    m_services.playClickSound();
                                message(product->name + QStringLiteral(" bulundu (") + sales::barcodeSourceLabel(result->source)
                                        + QStringLiteral(") ve sepete eklendi."),
                                    core::colors::success);
                            }
                        }
                    }
                }
            }
        }
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Mobil barkod araması başarısız: "));
        if (self && m_hooks.isOpen())
            message(QStringLiteral("Barkod araması sırasında hata oluştu."), core::colors::error);
    }
    // The common ending, reached after success, refusal and errors alike. It frees the page for
    // the next code, and the pointer check comes first because the steps above may have ended
    // through the page's destruction.
    if (!self)
        co_return;
    m_lookupBusy = false;
    if (m_hooks.isOpen())
        m_overlay->setLookupVisible(false);
}

// Hands the cart to the sale service and reacts to the outcome. The cart is emptied only after a
// sale that went through; when it is refused or fails, the lines stay for another try.
QCoro::Task<> MobileSaleScreen::completeMobileSale(QString paymentType, QString successMessage, bool card)
{
    // The buttons are disabled during a sale, but this check also stops a call that comes by
    // another way from recording the cart twice.
    if (m_saving)
        co_return;
    if (m_cart.isEmpty()) {
        message(QStringLiteral("Sepet boş!"), core::colors::warning);
        co_return;
    }
    if (!m_services.sales)
        co_return;
    QPointer<MobileSaleScreen> self(this);
    m_saving = true;
    redraw();
    const double total = m_cart.mobileCartTotal();
    // The whole total goes to one side, card amount first: a total of 150 is passed as 0 and 150
    // for cash, and as 150 and 0 for card.
    auto completing = m_services.sales->completeMobileSale(m_cart.lines(), paymentType, card ? total : 0, card ? 0 : total);
    const MobileSaleOutcome outcome = co_await completing;
    if (!self || !m_hooks.isOpen())
        co_return;
    // Reset before the outcome is looked at, so that the redraw in each branch removes the spinner
    // and enables the buttons again if the cart still has lines.
    m_saving = false;
    if (outcome.kind == MobileSaleOutcome::Kind::refused) {
        redraw();
        core::showFloatingSnackBar(m_scaffold, kMobileSaleNoRightMessage, core::colors::warning, core::kLongSnackBarMs);
        co_return;
    }
    if (outcome.kind == MobileSaleOutcome::Kind::failed) {
        redraw();
        message(QStringLiteral("Satış kaydedilemedi!"), core::colors::error);
        co_return;
    }
    m_cart.clear();
    redraw();
    message(successMessage, core::colors::success);
    auto reloading = loadMobileSaleCatalog();
    co_await reloading;
    if (!self || !m_hooks.isOpen())
        co_return;
    // The sale itself is stored; only its publishing is outstanding. The warning is set after the
    // reload because loadMobileSaleCatalog() clears the banner when it starts.
    if (!outcome.publish.ok)
        setBanner(QStringLiteral("Satış kaydedildi; ana kasa senkronu bekliyor: ") + outcome.publish.message.value_or(QString()),
            MobileErrorBannerTone::warning);
}

} // namespace tarvo::mobile::ui
