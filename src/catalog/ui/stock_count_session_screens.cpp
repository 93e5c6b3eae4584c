/*
 * Drives stock counting on the phone: a list of count sessions, a page for one session and the
 * text dialog they share. Both pages hold a stack of spinner, card list and empty view, and render
 * picks one from the loading flag and the data last read. On the session page a scanned code, a
 * typed text or a tapped row leads to enterSessionCount, which asks for the quantity and passes it
 * to setSessionCount. The work runs in coroutines that can outlast their page, so they check a
 * QPointer after waiting before they use members again.
 */
#include "catalog/ui/stock_count_session_screens.h"

#include "catalog/barcode.h"
#include "catalog/product_store.h"
#include "catalog/products_screen_state.h"
#include "catalog/stock_count_sheet.h"
#include "catalog/stock_quantity.h"
#include "catalog/ui/editor_dialog_parts.h"
#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/refusals.h"
#include "core/theme_data.h"
#include "core/turkish_text.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/decorated_box.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/mobile_page_scaffold.h"
#include "core/ui/report_blocks.h"
#include "core/ui/snack_bar.h"
#include "devices/barcode_scanner_service.h"

#include <QCoroFuture>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tarvo::catalog::ui {

namespace {

const QColor kInProgressInk(0xE6, 0x51, 0x00);
const QColor kInProgressFill(0xFF, 0xF3, 0xE0);
const QColor kDoneInk(0x2E, 0x7D, 0x32);
const QColor kDoneFill(0xE8, 0xF5, 0xE9);

QString dayText(const QDateTime& time) { return time.toString(QStringLiteral("dd/MM/yyyy")); }

QWidget* statusTag(const StockCountSession& session, QWidget* parent)
{
    const bool open = session.inProgress();
    auto* tag = new core::DecoratedBox({ open ? kInProgressFill : kDoneFill, 8, {}, 0, {} }, parent);
    tag->setObjectName(QStringLiteral("countStatus"));
    tag->setContentsMargins(8, 2, 8, 2);
    core::makeRow(tag)->addWidget(core::makeLabel(open ? QStringLiteral("Devam ediyor") : QStringLiteral("Tamamlandı"), 12,
        600, open ? kInProgressInk : kDoneInk, 1, tag));
    return tag;
}

core::KitButton* headerTextAction(const QString& text, QWidget* parent = nullptr)
{
    // An alpha of 46 out of 255 covers about 18 percent, so the header's own color still shows
    // through the button.
    core::KitButtonStyle style = core::KitButtonStyle::filled(QColor(255, 255, 255, 46), Qt::white);
    style.border = QColor(255, 255, 255, 160);
    style.borderWidth = 1;
    style.padding = { 10, 6, 10, 6 };
    style.textSize = 13;
    style.minHeight = 36;
    return new core::KitButton(text, style, {}, parent);
}

// A count as the dialog reads it, in the product's unit: whole pieces, or up to three decimals for
// a product kept by weight or volume ("2,5" kg); never below 0.
StockQuantityReading countFromText(const ProductRecord& product, const QString& text)
{
    StockQuantityReading reading = readCountedQuantity(product, text);
    // A reading of -2 becomes an empty value with kInvalidCountMessage, the one refusal
    // enterSessionCount drops without a message. A count of 0 passes.
    if (reading.value && *reading.value < 0)
        reading = { std::nullopt, kInvalidCountMessage };
    return reading;
}

// Gives the text as typed, neither trimmed nor checked, or nullopt when the dialog was cancelled.
// The strings are taken by value because they have to survive the wait. With digits set only the
// keyboard hint changes; letters can still arrive, so the caller has to parse the result.
QCoro::Task<std::optional<QString>> askText(
    QWidget* parent, QString title, QString caption, QString start, QString confirm, bool digits)
{
    auto* dialog = new CountTextDialog(title, caption, start, confirm, parent);
    if (digits)
        dialog->field()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The callback runs when the asking ends, and the dialog is a child of the page. If it went
    // away with the page the guard is null, which counts as a cancel.
    QPointer<CountTextDialog> guard(dialog);
    auto asking = core::openDialogForResult<std::optional<QString>>(dialog, [guard]() -> std::optional<QString> {
        if (!guard || guard->result() != QDialog::Accepted)
            return std::nullopt;
        return guard->field()->text();
    });
    co_return co_await asking;
}

} // namespace

CountTextDialog::CountTextDialog(
    const QString& title, const QString& caption, const QString& start, const QString& confirm, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("countTextDialog"));
    auto* column = editorDialogFrame(this, title, 320);
    m_field = editorField(column, caption, this);
    m_field->setText(start);
    // With the starting text selected, the first key replaces it, while confirming at once keeps
    // it.
    m_field->selectAll();
    auto* buttons = editorButtonRow(column);
    m_cancel = editorTextButton(QStringLiteral("İptal"), this);
    m_confirm = editorFilledButton(confirm, core::colors::primaryBlue, this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(m_field, &QLineEdit::returnPressed, this, &QDialog::accept);
    m_field->setFocus();
}

// ---- the session list ----

StockCountSessionsScreen::StockCountSessionsScreen(PhoneStockCountServices services, QWidget* parent)
    : core::MobileStackPage(parent)
    , m_services(std::move(services))
{
    // The order of the pages matters, because render selects them by number: 0 is the spinner, 1
    // the card list, 2 the empty page.
    m_states = new QStackedWidget;
    m_states->addWidget(core::centredSpinner(m_states));
    m_list = core::mobileCardList(m_states, [this] { reloadStockCountSessions(); });
    m_states->addWidget(m_list);
    m_emptyPage = new QWidget(m_states);
    // Gives the empty page its layout in advance; render adds the view through
    // m_emptyPage->layout(), which would be null without it.
    core::makeColumn(m_emptyPage);
    m_states->addWidget(m_emptyPage);

    core::MobilePageScaffold::Fields fields;
    fields.title = QStringLiteral("Stok Sayımları");
    fields.body = m_states;
    fields.actions = { new core::HeaderActionButton(
        core::KitIcon::named(QStringLiteral("add")), [this] { askNewStockCountSession(); }, QStringLiteral("Sayım Başlat")) };
    m_scaffold = new core::MobilePageScaffold(std::move(fields), this);
    m_scaffold->setOnBack([this] { closePage(false); });
    core::makeColumn(this)->addWidget(m_scaffold);
    render();
    // Starts the first read without waiting for it. The coroutine runs up to its first wait within
    // this call, so the spinner is already chosen when the constructor returns.
    reloadStockCountSessions();
}

QList<QWidget*> StockCountSessionsScreen::cards() const
{
    return core::shownMobileCards(m_list, QStringLiteral("countSessionCard"));
}

// Shows the spinner during the read and then replaces the list in one step, so cards from two
// reads are never mixed.
QCoro::Task<> StockCountSessionsScreen::reloadStockCountSessions()
{
    QPointer<StockCountSessionsScreen> self(this);
    m_loading = true;
    render();
    auto reading = m_services.sessions->readStockCountSessions();
    QList<StockCountSession> sessions = co_await reading;
    if (!self)
        co_return;
    m_sessions = std::move(sessions);
    m_loading = false;
    render();
    // Sent after render, so a listener already finds the new cards.
    emit loaded();
}

void StockCountSessionsScreen::render()
{
    // Cards from the previous read stay untouched behind the spinner and are rebuilt once the
    // answer has arrived.
    if (m_loading) {
        m_states->setCurrentIndex(0);
        return;
    }
    core::clearMobileCards(m_list);
    if (m_sessions.isEmpty()) {
        // Each pass with no sessions builds a new view, so the previous one has to go first or
        // they would pile up in the layout.
        delete m_emptyView;
        m_emptyView = new core::EmptyStateView(QStringLiteral("Stok sayımı bulunamadı..."),
            core::KitIcon::named(QStringLiteral("inventory")), QStringLiteral("Sayım Başlat"),
            [this] { askNewStockCountSession(); }, m_emptyPage);
        m_emptyPage->layout()->addWidget(m_emptyView);
        m_states->setCurrentIndex(2);
        return;
    }
    QVBoxLayout* column = core::mobileCardColumn(m_list);
    QWidget* host = core::mobileCardHost(m_list);
    QPointer<StockCountSessionsScreen> self(this);
    for (const StockCountSession& session : std::as_const(m_sessions)) {
        auto* card = new core::DecoratedBox(core::cardDecoration(), host);
        card->setObjectName(QStringLiteral("countSessionCard"));
        card->setContentsMargins(14, 12, 14, 12);
        // The handler holds its own copy of the session, so it stays valid when a later read
        // replaces m_sessions.
        card->setOnTap([self, session] {
            if (self)
                self->openStockCountSession(session);
        });
        auto* texts = core::makeColumn(card, 4);
        auto* top = core::makeRow(8);
        top->addWidget(core::makeLabel(QStringLiteral("#") + session.code, 15, 700, core::colors::headingInk, 1, card), 1);
        top->addWidget(statusTag(session, card));
        texts->addLayout(top);
        texts->addWidget(core::makeLabel(session.name, 14, 500, core::colors::darkInk, 0, card));
        texts->addWidget(core::makeLabel(
            QStringLiteral("Başlangıç : ") + dayText(session.startedAt), 12, 400, core::colors::slateText, 1, card));
        texts->addWidget(core::makeLabel(session.endedAt ? QStringLiteral("Bitiş : ") + dayText(*session.endedAt)
                                                         : QStringLiteral("Bitiş :-"),
            12, 400, core::colors::slateText, 1, card));
        // Inserts before the item that already ends the column, which therefore stays last while
        // the cards keep the order of the list. With one item present, the cards go to positions
        // 0, 1, 2 and so on.
        column->insertWidget(column->count() - 1, card);
    }
    m_states->setCurrentIndex(1);
}

// Takes the session by value, because the coroutine goes on after the caller's variable may be
// gone. The wait lasts until the detail page is closed; the list is then read again whatever the
// outcome, as counts or the status may have changed there.
QCoro::Task<> StockCountSessionsScreen::openStockCountSession(StockCountSession session)
{
    QPointer<StockCountSessionsScreen> self(this);
    auto pushing = core::pushMobilePage(this, new StockCountDetailScreen(m_services, std::move(session)));
    co_await pushing;
    if (!self)
        co_return;
    auto reloading = reloadStockCountSessions();
    co_await reloading;
}

// Asks for a name, starts a session under it and goes straight to its page. A cancelled dialog
// ends the run silently, while a failed start is shown in a snack bar and leaves the list as it
// was.
QCoro::Task<> StockCountSessionsScreen::askNewStockCountSession()
{
    QPointer<StockCountSessionsScreen> self(this);
    auto asking = askText(this, QStringLiteral("Yeni Stok Sayımı"), QStringLiteral("Sayım adı"), QStringLiteral("gıda"),
        QStringLiteral("Başlat"), false);
    const std::optional<QString> name = co_await asking;
    if (!name || !self)
        co_return;
    auto starting = m_services.sessions->startStockCountSession(*name);
    const std::optional<StockCountSession> session = co_await starting;
    if (!self)
        co_return;
    if (!session) {
        core::showColoredSnackBar(this, QStringLiteral("Stok sayımı başlatılamadı."), core::colors::errorBanner);
        co_return;
    }
    // No reload is needed here, because openStockCountSession reads the list again after the page
    // has closed.
    auto opening = openStockCountSession(*session);
    co_await opening;
}

// ---- one session ----

StockCountDetailScreen::StockCountDetailScreen(PhoneStockCountServices services, StockCountSession session, QWidget* parent)
    : core::MobileStackPage(parent)
    , m_services(std::move(services))
    , m_session(std::move(session))
{
    m_states = new QStackedWidget;
    // Same numbering as in the session list: render uses 0 for the spinner, 1 for the rows and 2
    // for the empty page.
    m_states->addWidget(core::centredSpinner(m_states));
    m_list = core::mobileCardList(m_states, {});
    m_states->addWidget(m_list);
    m_emptyPage = new QWidget(m_states);
    auto* emptyColumn = core::makeColumn(m_emptyPage);
    // This view does not change, so it is built once here and render only switches to it.
    emptyColumn->addWidget(new core::EmptyStateView(QStringLiteral("Henüz ürün eklenmedi. Tara ile barkod okutun."),
        core::KitIcon::named(QStringLiteral("barcode")), std::nullopt, {}, m_emptyPage));
    m_states->addWidget(m_emptyPage);

    auto* header = new QWidget;
    auto* headerColumn = core::makeColumn(header, 2);
    headerColumn->setContentsMargins(16, 0, 16, 8);
    auto* code = core::makeLabel(m_session.code, 13, 500, QColor(255, 255, 255, 220), 1, header);
    code->setObjectName(QStringLiteral("countCode"));
    headerColumn->addWidget(code);
    auto* nameLine = core::makeRow(8);
    nameLine->addWidget(core::makeLabel(m_session.name, 18, 700, Qt::white, 0, header), 1);
    // Left empty here because render writes the status, which can change while the page is open.
    m_status = core::makeLabel(QString(), 13, 600, Qt::white, 1, header);
    m_status->setObjectName(QStringLiteral("countStatusText"));
    nameLine->addWidget(m_status);
    headerColumn->addLayout(nameLine);

    core::MobilePageScaffold::Fields fields;
    fields.title = QStringLiteral("Stok Sayımı");
    fields.body = m_states;
    fields.headerView = header;
    // A session that is already finished gets no header actions, so its page only displays the
    // counts.
    if (m_session.inProgress()) {
        m_scan = headerTextAction(QStringLiteral("Tara"));
        m_complete = headerTextAction(QStringLiteral("Tamamla"));
        connect(m_scan, &QAbstractButton::clicked, this, [this] { scanIntoSession(); });
        connect(m_complete, &QAbstractButton::clicked, this, [this] { completeStockCountSession(); });
        // One group with a gap between the two captions, and a little room at the header's edge.
        auto* actions = new QWidget;
        auto* row = core::makeRow(actions, 6);
        row->setContentsMargins(0, 0, 4, 0);
        row->addWidget(m_scan);
        row->addWidget(m_complete);
        fields.actions = { actions };
    }
    m_scaffold = new core::MobilePageScaffold(std::move(fields), this);
    m_scaffold->setOnBack([this] { closePage(false); });
    core::makeColumn(this)->addWidget(m_scaffold);
    render();
    loadProducts();
}

// The listener was registered with this page as its owner, so it is withdrawn under the same
// pointer. Without this the scanner could keep a callback for a page that no longer exists.
StockCountDetailScreen::~StockCountDetailScreen()
{
    if (m_services.scanner)
        m_services.scanner->clearListener(this);
}

// Takes the scanner for as long as the page is visible and its session is open. It runs again each
// time the page reappears, which restores the listener that hideEvent removed.
void StockCountDetailScreen::showEvent(QShowEvent* event)
{
    core::MobileStackPage::showEvent(event);
    if (!m_services.scanner || !m_session.inProgress())
        return;
    QPointer<StockCountDetailScreen> self(this);
    m_services.scanner->setListener([self](const QString& code) {
        // Answers false when the page is gone, hidden or busy completing the session. True means
        // only that the lookup has started; it is not waited for, so it says nothing about whether
        // a product is found.
        if (!self || !self->isVisible() || self->m_busy)
            return false;
        self->addByCodeOrName(code);
        return true;
    }, this);
}

void StockCountDetailScreen::hideEvent(QHideEvent* event)
{
    // A hidden page must not go on taking codes meant for whatever is shown instead.
    if (m_services.scanner)
        m_services.scanner->clearListener(this);
    core::MobileStackPage::hideEvent(event);
}

// Walks the products and not the counts, so the rows follow the order of m_products. A count whose
// product is absent from that list gets no row.
QList<ProductRecord> StockCountDetailScreen::countedProducts() const
{
    QList<ProductRecord> counted;
    for (const ProductRecord& product : m_products) {
        if (m_session.counts.contains(product.id))
            counted.append(product);
    }
    return counted;
}

QList<QWidget*> StockCountDetailScreen::rows() const
{
    return core::shownMobileCards(m_list, QStringLiteral("countRow"));
}

// Reads the whole product list once, when the page opens. The rows, the name search and the lookup
// by id then work on m_products in memory.
QCoro::Task<> StockCountDetailScreen::loadProducts()
{
    QPointer<StockCountDetailScreen> self(this);
    m_loading = true;
    render();
    auto reading = m_services.products->getAllProducts();
    QList<ProductRecord> products = co_await reading;
    if (!self)
        co_return;
    m_products = std::move(products);
    m_loading = false;
    render();
    emit loaded();
}

void StockCountDetailScreen::render()
{
    const bool open = m_session.inProgress();
    // Set before the loading check, so the header shows the status even while the spinner is up.
    m_status->setText(open ? QStringLiteral("Devam ediyor") : QStringLiteral("Tamamlandı"));
    if (m_loading) {
        m_states->setCurrentIndex(0);
        return;
    }
    core::clearMobileCards(m_list);
    const QList<ProductRecord> counted = countedProducts();
    if (counted.isEmpty()) {
        m_states->setCurrentIndex(2);
        return;
    }
    QVBoxLayout* column = core::mobileCardColumn(m_list);
    QWidget* host = core::mobileCardHost(m_list);
    auto* heading = core::makeLabel(QStringLiteral("Ürünler"), 15, 700, core::colors::headingInk, 1, host);
    heading->setObjectName(QStringLiteral("countHeading"));
    column->insertWidget(column->count() - 1, heading);
    QPointer<StockCountDetailScreen> self(this);
    for (const ProductRecord& product : counted) {
        auto* row = new core::DecoratedBox(core::cardDecoration(), host);
        row->setObjectName(QStringLiteral("countRow"));
        row->setContentsMargins(14, 10, 14, 10);
        // Rows of a finished session get no tap handler. For an open one the busy flag is tested
        // at the moment of the tap, since it can change after the row was built.
        if (open) {
            row->setOnTap([self, product] {
                if (self && !self->m_busy)
                    self->enterSessionCount(product);
            });
        }
        auto* texts = core::makeColumn(row, 3);
        texts->addWidget(core::makeLabel(product.name.isEmpty() ? QStringLiteral("—") : product.name, 15, 600,
            core::colors::headingInk, 0, row));
        const std::optional<double> count = m_session.counts.contains(product.id)
            ? std::optional<double>(m_session.counts.value(product.id))
            : std::nullopt;
        auto* line = core::makeLabel(QStringLiteral("Sistem: ") + stockText(product.stock) + QStringLiteral(" · Sayılan: ")
                + (count ? stockText(*count) : QStringLiteral("—")),
            13, 400, core::colors::slateText, 0, row);
        line->setObjectName(QStringLiteral("countLine"));
        texts->addWidget(line);
        column->insertWidget(column->count() - 1, row);
    }
    m_states->setCurrentIndex(1);
}

// The earlier count wins over the system stock: a product with stock 12 opens on 12 at first and
// on 10 once 10 has been saved. Testing with contains keeps a saved 0 apart from no count at all.
double StockCountDetailScreen::initialCount(const ProductRecord& product) const
{
    if (m_session.counts.contains(product.id))
        return m_session.counts.value(product.id);
    return product.stock;
}

// Both ways of counting a product end here, the tapped row and the scanned or typed one. The
// product is taken by value, because m_products may be replaced or extended while the dialog is
// open.
QCoro::Task<> StockCountDetailScreen::enterSessionCount(ProductRecord product)
{
    // Tested again here, because a lookup may have been waiting while the session was completed.
    if (!m_session.inProgress())
        co_return;
    QPointer<StockCountDetailScreen> self(this);
    auto asking = askText(this, product.name.isEmpty() ? QStringLiteral("Ürün") : product.name,
        QStringLiteral("Sayılan miktar"), stockText(initialCount(product)), QStringLiteral("Kaydet"), true);
    const std::optional<QString> text = co_await asking;
    if (!text || !self)
        co_return;
    const StockQuantityReading quantity = countFromText(product, *text);
    if (!quantity.value) {
        // An unreadable text is dropped as before; a decimal where pieces are counted is explained.
        if (quantity.refusal != kInvalidCountMessage)
            core::showColoredSnackBar(this, quantity.refusal, core::colors::warning);
        co_return;
    }
    auto setting = setSessionCount(product.id, *quantity.value);
    co_await setting;
}

// The service answers with the whole updated session, which replaces m_session; render then
// rebuilds the rows from it, so a product counted for the first time appears. If nothing comes
// back, the old session and its rows stay and a message is shown.
QCoro::Task<> StockCountDetailScreen::setSessionCount(qint64 productId, double quantity)
{
    QPointer<StockCountDetailScreen> self(this);
    auto storing = m_services.sessions->setSessionCount(m_session, productId, quantity);
    const std::optional<StockCountSession> stored = co_await storing;
    if (!self)
        co_return;
    if (!stored) {
        core::showColoredSnackBar(this, QStringLiteral("Sayım kaydedilemedi."), core::colors::errorBanner);
        co_return;
    }
    m_session = *stored;
    render();
    emit countSaved();
}

// Checks the right first, then completes the session and closes the page. Both failures leave the
// page open for another try and report completionFinished(false).
QCoro::Task<> StockCountDetailScreen::completeStockCountSession()
{
    if (m_busy || !m_session.inProgress())
        co_return;
    QPointer<StockCountDetailScreen> self(this);
    // Held through the right check and the completion, so taps on rows, scans and both header
    // buttons do nothing meanwhile. Each exit that leaves the page open has to reset it, or the
    // page would stay locked.
    m_busy = true;
    // Starts as refused, so completing is also turned down when no right check was supplied.
    bool allowed = false;
    if (m_services.checkProductRight) {
        auto checking = m_services.checkProductRight(product_rights::kCount);
        allowed = co_await checking;
        if (!self)
            co_return;
    }
    if (!allowed) {
        m_busy = false;
        core::showColoredSnackBar(this, core::kNoRightText, core::colors::errorBanner);
        emit completionFinished(false);
        co_return;
    }
    auto completing = m_services.sessions->completeStockCountSession(m_session);
    const std::optional<StockCountSession> completed = co_await completing;
    if (!self)
        co_return;
    m_busy = false;
    if (!completed) {
        core::showColoredSnackBar(this, kCompleteFailed, core::colors::errorBanner);
        emit completionFinished(false);
        co_return;
    }
    // Stored before the page closes, so later tests of inProgress() see the session as the service
    // returned it.
    m_session = *completed;
    // The bar shows on the page below, which stays.
    QWidget* below = parentWidget() ? parentWidget() : this;
    core::showInfoSnackBar(below, kCompleted, core::colors::darkInk, core::kLongSnackBarMs);
    // Sent before closing starts, while the page is still in place. closePage gets true only on
    // this path; the back action passes false.
    emit completionFinished(true);
    closePage(true);
}

QCoro::Task<> StockCountDetailScreen::scanIntoSession()
{
    // Also waits for the product list, because the name search would have nothing to look through
    // before it is loaded.
    if (m_busy || m_loading || !m_session.inProgress())
        co_return;
    QPointer<StockCountDetailScreen> self(this);
    auto asking = askText(this, QStringLiteral("Tara"), QStringLiteral("Barkod veya ürün adı"), QString(), QStringLiteral("Bul"), false);
    const std::optional<QString> typed = co_await asking;
    if (!typed || !self)
        co_return;
    auto adding = addByCodeOrName(*typed);
    co_await adding;
}

// Turns a scanned or typed text into one product and asks for its count. It tries the text as a
// barcode first and searches the names only when that gives nothing. The text is taken by value,
// as it must survive the waits.
QCoro::Task<> StockCountDetailScreen::addByCodeOrName(QString typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty() || !m_session.inProgress())
        co_return;
    QPointer<StockCountDetailScreen> self(this);
    std::optional<qint64> productId;
    const QString code = normalizeBarcode(text);
    // An empty code means the text cannot be looked up as a barcode, so only the name search is
    // left.
    if (!code.isEmpty()) {
        auto finding = m_services.products->findProductByBarcode(code);
        const std::optional<ProductRecord> product = co_await finding;
        if (!self)
            co_return;
        // A variant's code gives its product.
        if (product)
            productId = product->id;
    }
    if (!productId) {
        // The query and the names go through the same lowering, so they are compared in the same
        // form.
        const QString query = core::turkishLower(text);
        std::optional<qint64> match;
        int matches = 0;
        for (const ProductRecord& product : std::as_const(m_products)) {
            if (core::turkishLower(product.name).contains(query)) {
                match = product.id;
                ++matches;
            }
        }
        // A name is accepted only when exactly one product contains it. With "Süt 1 L" and "Süt
        // 500 ml" in the list, "süt" matches twice and ends in the not found message, while "500"
        // picks the second.
        if (matches == 1)
            productId = match;
    }
    std::optional<ProductRecord> found;
    if (productId) {
        for (const ProductRecord& product : std::as_const(m_products)) {
            if (product.id == *productId)
                found = product;
        }
        if (!found) {
            // Added since the page loaded its list.
            auto reading = m_services.products->getProduct(*productId);
            found = co_await reading;
            if (!self)
                co_return;
            // Without this the count would be saved but get no row, since countedProducts looks
            // only through m_products.
            if (found)
                m_products.append(*found);
        }
    }
    // Reached when neither the code nor the name matched, when the name fitted several products,
    // or when the id could no longer be read.
    if (!found) {
        core::showColoredSnackBar(this, kNotFound, core::colors::warning);
        co_return;
    }
    auto entering = enterSessionCount(*found);
    co_await entering;
}

} // namespace tarvo::catalog::ui
