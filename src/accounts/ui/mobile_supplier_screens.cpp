/*
 * Runs the phone pages for suppliers: the list, one supplier's detail and the movements of all
 * suppliers, with the bottom sheets that ask for supplier data and for a payment. A page loads by
 * raising its loading flag, rendering the spinner, waiting for the service, storing the rows and
 * rendering again; render picks the visible state by its index in a stacked widget. Searching
 * filters the rows already held and reads nothing new. Changes go through supplierActions, where
 * an empty optional is reported as a missing right, and a successful one leads to a reload or
 * closes the page. The list reloads after a detail page closes, so its balances follow what was
 * done there.
 */
#include "accounts/ui/mobile_supplier_screens.h"

#include "accounts/cari_account_service.h"
#include "accounts/cari_records.h"
#include "accounts/cari_statement.h"
#include "accounts/purchase_entry.h"
#include "accounts/supplier_service.h"
#include "accounts/ui/mobile_purchase_screens.h"
#include "auth/permissions.h"
#include "auth/right_keys.h"
#include "auth/user_log_texts.h"
#include "core/amount_input.h"
#include "core/date_time_text.h"
#include "core/kit_colors.h"
#include "core/refusals.h"
#include "core/search_keys.h"
#include "core/money_text.h"
#include "core/theme_data.h"
#include "core/turkish_text.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/decorated_box.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_icon.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/shell_icons.h"
#include "core/ui/mobile_page_scaffold.h"
#include "core/ui/report_blocks.h"
#include "core/ui/snack_bar.h"
#include "core/ui/summary_blocks.h"

#include <QCoroFuture>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace tarvo::accounts::ui {

namespace {

// Red marks purchases, debt, refusals and failures, green marks payments. The orange pair is ink
// and fill of the purchase badge; the payment badge puts kPhoneGreen on the light green fill.
const QColor kPhoneRed(0xD3, 0x2F, 0x2F);
const QColor kPhoneGreen(0x38, 0x8E, 0x3C);
const QColor kPhoneOrangeInk(0xE6, 0x51, 0x00);
const QColor kPhoneOrangeFill(0xFF, 0xF3, 0xE0);
const QColor kPhoneGreenFill(0xE8, 0xF5, 0xE9);

// Appends the caption and then the field to the layout, so the order of the calls is the order on
// the sheet. The returned field belongs to parent; callers keep the pointer to read the text
// later.
QLineEdit* sheetField(const QString& label, QVBoxLayout* layout, QWidget* parent)
{
    layout->addWidget(core::makeLabel(label, 13, 600, core::colors::darkInk, 1, parent));
    auto* edit = new QLineEdit(parent);
    edit->setMinimumHeight(42);
    layout->addWidget(edit);
    return edit;
}

// A missing column and a null one both come out as an empty string, so callers can decide with
// isEmpty() whether to show a line at all.
QString phoneText(const QVariantMap& row, const char* key)
{
    const QVariant value = row.value(QString::fromLatin1(key));
    return value.isNull() ? QString() : value.toString();
}

// The caption above the large figure of a phone page header: the scaffold's subtitle over its header
// view, as on the other phone pages.
void setHeaderFigure(core::MobilePageScaffold::Fields& fields, const QString& caption, core::KitLabel** figure)
{
    fields.subtitle = caption;
    *figure = core::makeLabel(QString(), 28, 800, Qt::white, 1, nullptr);
    (*figure)->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The label is made without a parent and handed over in the fields. The caller's pointer stays
    // in use, because render writes the figure long after the scaffold is built.
    fields.headerView = *figure;
}

QWidget* phoneSpinnerPage(QWidget* parent) { return core::centredSpinner(parent); }

// The parameters are taken by value because the coroutine outlives the call expression: a
// reference to a temporary title would dangle once the sheet is waiting. An empty result means the
// sheet was left without saving.
QCoro::Task<std::optional<SupplierFormValues>> askSupplierValues(
    QWidget* parent, QString title, std::optional<QVariantMap> supplier)
{
    auto* sheet = new SupplierFormSheet(title, supplier, parent);
    auto asking = core::openDialogForResult<std::optional<SupplierFormValues>>(sheet, [sheet]() -> std::optional<SupplierFormValues> {
        // The fields are read only for an accepted sheet, and accepting requires a name, so a
        // returned value has a non-empty companyName.
        if (sheet->result() != QDialog::Accepted)
            return std::nullopt;
        return sheet->values();
    });
    co_return co_await asking;
}

} // namespace

// ---- the sheets ----

SupplierFormSheet::SupplierFormSheet(const QString& title, const std::optional<QVariantMap>& supplier, QWidget* parent)
    : core::BottomSheetDialog(parent)
{
    setWindowTitle(title);
    setHeightFraction(0.8);
    QVBoxLayout* column = sheetLayout();
    auto* heading = core::makeLabel(title, 18, 700, core::colors::headingInk, 1, sheet());
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);
    // One form serves both adding and editing: without a supplier the fields start from a default
    // SupplierFormValues, otherwise from the stored record.
    const SupplierFormValues start = supplier ? supplierFormStart(*supplier) : SupplierFormValues {};
    m_name = sheetField(QStringLiteral("Firma adı *"), column, sheet());
    m_name->setText(start.companyName);
    m_contact = sheetField(QStringLiteral("Yetkili kişi"), column, sheet());
    m_contact->setText(start.contactName);
    m_phone = sheetField(QStringLiteral("Telefon"), column, sheet());
    m_phone->setText(start.phone);
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    column->addWidget(core::makeLabel(QStringLiteral("Adres"), 13, 600, core::colors::darkInk, 1, sheet()));
    m_address = new QPlainTextEdit(sheet());
    m_address->setPlainText(start.address);
    // Without this the Tab key would put a tab character into the address instead of moving on to
    // the buttons.
    m_address->setTabChangesFocus(true);
    // Room for two lines of text plus 18 pixels around them, taken from the field's own font, so a
    // larger font gives a taller box. A longer address scrolls inside it.
    m_address->setFixedHeight(m_address->fontMetrics().lineSpacing() * 2 + 18);
    column->addWidget(m_address);
    column->addSpacing(8);
    core::KitButtonStyle style = core::KitButtonStyle::filled(core::colors::primaryBlue);
    style.minHeight = 48;
    m_save = new core::KitButton(QStringLiteral("Kaydet"), style, {}, sheet());
    column->addWidget(m_save);
    auto* cancel = new core::KitButton(QStringLiteral("İptal"), core::KitButtonStyle::text(core::colors::slateText), {}, sheet());
    column->addWidget(cancel);
    column->addStretch(1);
    // A name made only of spaces counts as empty. The tap then does nothing and the sheet stays
    // open with everything typed so far.
    connect(m_save, &QAbstractButton::clicked, this, [this] {
        if (!m_name->text().trimmed().isEmpty())
            accept();
    });
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    m_name->setFocus();
}

// The name is trimmed in the same way as in the button's check, so what passed there is what is
// returned. The other three fields may be blank and go through trimmedOrNone.
SupplierFormValues SupplierFormSheet::values() const
{
    return { m_name->text().trimmed(), trimmedOrNone(m_contact->text()), trimmedOrNone(m_phone->text()),
        trimmedOrNone(m_address->toPlainText()) };
}

// The debt is fixed when the sheet opens: it is the figure shown, and the one the amount is
// checked against when the pay button is pressed.
SupplierPaymentSheet::SupplierPaymentSheet(double debt, QWidget* parent)
    : core::BottomSheetDialog(parent)
    , m_debt(debt)
{
    setWindowTitle(QStringLiteral("Tedarikçiye Ödeme"));
    setHeightFraction(0.6);
    QVBoxLayout* column = sheetLayout();
    column->addWidget(core::makeLabel(QStringLiteral("Tedarikçiye Ödeme"), 18, 700, core::colors::headingInk, 1, sheet()));
    column->addWidget(core::makeLabel(QStringLiteral("Mevcut borç: ") + core::formatLira(debt), 14, 700, kPhoneRed, 1, sheet()));
    m_amount = sheetField(QStringLiteral("Ödeme tutarı *"), column, sheet());
    m_amount->setObjectName(QStringLiteral("phonePaymentAmount"));
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto* refusal = core::makeLabel(QString(), 13, 600, kPhoneRed, 0, sheet());
    refusal->setObjectName(QStringLiteral("phonePaymentRefusal"));
    refusal->hide();
    column->addWidget(refusal);
    // textEdited reports typing only, not setText, so the refusal disappears with the user's first
    // correction and not through a change made by code.
    connect(m_amount, &QLineEdit::textEdited, refusal, &QWidget::hide);
    m_note = sheetField(QStringLiteral("Not"), column, sheet());
    column->addSpacing(8);
    core::KitButtonStyle style = core::KitButtonStyle::filled(core::colors::success);
    style.minHeight = 48;
    m_pay = new core::KitButton(QStringLiteral("Öde"), style, {}, sheet());
    column->addWidget(m_pay);
    column->addStretch(1);
    connect(m_pay, &QAbstractButton::clicked, this, [this, refusal] {
        // A typed amount that does not read is never paid as some other figure: the sheet says why.
        const QString refused = core::amountRefusalOr(m_amount->text(), QString());
        // The label is set on each press, so an old refusal goes away once the text reads. The
        // sheet closes only if there is no refusal and isPayableSupplierAmount accepts the rounded
        // amount against the debt.
        refusal->setText(refused);
        refusal->setVisible(!refused.isEmpty());
        if (refused.isEmpty() && isPayableSupplierAmount(amount(), m_debt))
            accept();
    });
    m_amount->setFocus();
}

// Text that cannot be parsed counts as 0. The pay button checks this rounded value rather than the
// raw input, so the check and the amount read from the sheet cannot differ by a rounding step.
double SupplierPaymentSheet::amount() const
{
    return core::roundToKurus(core::parseAmountInput(m_amount->text()).value_or(0));
}

QString SupplierPaymentSheet::note() const { return trimmedOrNone(m_note->text()); }

// ---- the list ----

MobileSuppliersScreen::MobileSuppliersScreen(SupplierScreenServices services, QVariantMap user, QWidget* parent)
    : core::MobileStackPage(parent)
    , m_services(std::move(services))
    , m_user(std::move(user))
{
    // The order of adding is fixed by render, which selects by number: 0 is the spinner, 1 the
    // cards, 2 the empty state. Another page must go at the end, or the indexes in render must
    // change with it.
    m_states = new QStackedWidget;
    m_states->addWidget(phoneSpinnerPage(m_states));
    // The task returned by the reload is dropped here and in the other callbacks. A QCoro task
    // starts at once and runs on without its handle, so nobody has to wait for it.
    m_list = core::mobileCardList(m_states, [this] { reloadMobileSuppliers(); });
    m_states->addWidget(m_list);
    m_emptyPage = new QWidget(m_states);
    core::makeColumn(m_emptyPage);
    m_states->addWidget(m_emptyPage);

    core::MobilePageScaffold::Fields fields;
    fields.title = QStringLiteral("Firmalar");
    fields.body = m_states;
    // Without this right the header has no figure and m_total is not set, which is why render
    // tests the pointer before writing the sum.
    if (allows(auth::kSeeListRight))
        setHeaderFigure(fields, QStringLiteral("Toplam borç"), &m_total);
    m_movementsAction = new core::HeaderActionButton(core::KitIcon::named(QStringLiteral("history")),
        [this] { openAllMovements(); }, QStringLiteral("Tüm Hareketler"));
    m_searchAction = new core::HeaderActionButton(core::KitIcon::named(QStringLiteral("search")),
        [this] { openSearchSheet(); }, QStringLiteral("Ara"));
    fields.actions = { m_movementsAction, m_searchAction };
    // The add action exists only for users who may add. The empty state in render asks for the
    // same right before it offers its own button.
    if (allows(auth::kAddSupplierRight)) {
        m_addAction = new core::HeaderActionButton(core::KitIcon::named(QStringLiteral("add")),
            [this] { addMobileSupplier(); }, QStringLiteral("Firma Ekle"));
        fields.actions.append(m_addAction);
    }
    m_scaffold = new core::MobilePageScaffold(std::move(fields), this);
    m_scaffold->setOnBack([this] { closePage(false); });
    core::makeColumn(this)->addWidget(m_scaffold);
    render();
    // The coroutine runs up to its first wait within this call, so the loading state is already
    // rendered when the constructor returns; the rows arrive later through the event loop.
    reloadMobileSuppliers();
}

// An administrator passes without a lookup. For anyone else the permission callback decides, and
// if it was not set the answer is no.
bool MobileSuppliersScreen::allows(const QString& key) const
{
    return auth::isAdmin(m_user) || (m_services.hasPermission && m_services.hasPermission(m_user, kSupplierModule, key));
}

QList<AccountTableRow> MobileSuppliersScreen::shownRows() const
{
    return core::rowsWithKeyContaining(m_rows, m_keys, core::turkishLower(m_search.trimmed()));
}

// During a load this only stores the text, since render stops at the spinner. The render at the
// end of the load then applies it to the new rows.
void MobileSuppliersScreen::setSearchText(const QString& text)
{
    m_search = text;
    render();
}

QList<QWidget*> MobileSuppliersScreen::cards() const
{
    QList<QWidget*> shown;
    for (core::SupplierListRow* card : core::shownMobileCards<core::SupplierListRow>(m_list))
        shown.append(card);
    return shown;
}

QCoro::Task<> MobileSuppliersScreen::reloadMobileSuppliers()
{
    QPointer<MobileSuppliersScreen> self(this);
    m_loading = true;
    render();
    auto listing = m_services.cari.accounts->listSupplierAccountSummaries();
    QList<AccountTableRow> rows = co_await listing;
    // The page can be closed and destroyed while the query runs. The QPointer is then null, and
    // the coroutine must leave before it touches a member. The same check follows the other waits
    // in this code wherever the page is used again.
    if (!self)
        co_return;
    m_rows = std::move(rows);
    // The keys are rebuilt together with the rows and in the same order. Lower-casing here, once
    // per load, saves doing it for each row on each change of the search text.
    m_keys.clear();
    for (const AccountTableRow& row : std::as_const(m_rows))
        m_keys.append(core::turkishLower(row.name));
    m_loading = false;
    render();
    emit loaded();
}

void MobileSuppliersScreen::render()
{
    if (m_loading) {
        m_states->setCurrentIndex(0);
        return;
    }
    const QList<AccountTableRow> shown = shownRows();
    const bool amounts = allows(auth::kSeeListRight);
    // Only the rows shown are added up, so the header follows the search: with balances of 1500
    // and 250 it reads 1750, and 1500 once the search leaves just the first.
    double total = 0;
    for (const AccountTableRow& row : shown)
        total += remainingBalance(row);
    if (m_total)
        m_total->setText(core::formatLira(total));
    // The old cards go before the empty case is decided. Otherwise cards() would still find them
    // behind the empty state.
    core::clearMobileCards(m_list);
    if (!shown.isEmpty()) {
        QPointer<MobileSuppliersScreen> self(this);
        QVBoxLayout* column = core::mobileCardColumn(m_list);
        for (const AccountTableRow& row : shown) {
            // The callback holds its own copy of the row, because the shown list ends with this
            // method while the card waits for a tap. The QPointer covers a tap handled after the
            // page has gone.
            auto* card = new core::SupplierListRow(row, amounts, [self, row] {
                if (self)
                    self->openSupplierRow(row);
            }, m_list->widget());
            // Inserting before the column's last item keeps that item at the bottom and the cards
            // in row order: while it stands alone the first card goes to index 0, the next to
            // index 1.
            column->insertWidget(column->count() - 1, card);
        }
        m_states->setCurrentIndex(1);
        return;
    }
    // The view is rebuilt because its text and button depend on the search and on the user's
    // right. Deleting a null pointer does nothing, and deleting the old widget also takes it out
    // of the layout.
    delete m_emptyView;
    const bool searching = !m_search.trimmed().isEmpty();
    std::optional<QString> label;
    std::function<void()> action;
    // No add button during a search: an empty result then means that nothing matched, not that
    // there are no suppliers.
    if (!searching && allows(auth::kAddSupplierRight)) {
        label = QStringLiteral("Firma Ekle");
        action = [this] { addMobileSupplier(); };
    }
    m_emptyView = new core::EmptyStateView(searching ? QStringLiteral("Arama sonucu bulunamadı.")
                                                     : QStringLiteral("Firma bulunamadı. Sağ üstteki + ile ekleyebilirsiniz."),
        core::shellIcon(QStringLiteral("business"), 48, core::colors::mutedIcon), label, action, m_emptyPage);
    m_emptyPage->layout()->addWidget(m_emptyView);
    m_states->setCurrentIndex(2);
}

QCoro::Task<> MobileSuppliersScreen::openSearchSheet()
{
    QPointer<MobileSuppliersScreen> self(this);
    // The sheet reports its text through the callback, which filters the list behind it. Nothing
    // is read from the sheet after it closes, so the last text stays in force.
    auto* sheet = new core::MobileSearchSheet(QStringLiteral("Firma ara..."), [self](const QString& text) {
        if (self)
            self->setSearchText(text);
    }, this);
    auto waiting = core::openDialogAndWait(sheet);
    co_await waiting;
}

QCoro::Task<> MobileSuppliersScreen::openAllMovements()
{
    QPointer<MobileSuppliersScreen> self(this);
    // The list is not reloaded afterwards, because the movements page only reads and cannot change
    // a balance.
    auto pushing = core::pushMobilePage(this, new MobileSupplierMovementsScreen(m_services));
    co_await pushing;
}

// As long as the page is alive, each way out emits actionFinished, also a refusal or a cancelled
// sheet, so a listener is not left waiting. After a successful add it comes once the reloaded list
// is in place.
QCoro::Task<> MobileSuppliersScreen::addMobileSupplier()
{
    QPointer<MobileSuppliersScreen> self(this);
    if (!allows(auth::kAddSupplierRight)) {
        emit actionFinished();
        co_return;
    }
    auto asking = askSupplierValues(this, QStringLiteral("Yeni Tedarikçi"), std::nullopt);
    const std::optional<SupplierFormValues> values = co_await asking;
    if (!self)
        co_return;
    if (!values) {
        emit actionFinished();
        co_return;
    }
    SupplierActions actions = supplierActions(m_services);
    auto adding = actions.addSupplier(values->companyName, values->contactName, values->phone, values->address);
    const std::optional<qint64> id = co_await adding;
    if (!self)
        co_return;
    // Three outcomes are told apart: no value means the right was missing, a negative id means
    // that storing failed, and the rest is the id of the new supplier.
    if (!id) {
        core::showInfoSnackBar(self->scaffold(), core::kNoRightText, kPhoneRed);
        emit actionFinished();
        co_return;
    }
    if (*id < 0) {
        core::showInfoSnackBar(self->scaffold(), QStringLiteral("Tedarikçi eklenemedi"), kPhoneRed);
    } else {
        core::showInfoSnackBar(self->scaffold(), QStringLiteral("Tedarikçi eklendi"), core::colors::success);
        auto loading = reloadMobileSuppliers();
        co_await loading;
    }
    // The reload above was another wait, so the page has to be checked once more before it emits.
    if (self)
        emit self->actionFinished();
}

QCoro::Task<> MobileSuppliersScreen::openSupplierRow(AccountTableRow row)
{
    QPointer<MobileSuppliersScreen> self(this);
    auto pushing = core::pushMobilePage(this, new MobileSupplierDetailScreen(m_services, m_user, row));
    co_await pushing;
    if (!self)
        co_return;
    // The page's answer is ignored on purpose here: going back answers false even if a payment, an
    // edit or a purchase has changed the balance in the meantime.
    auto loading = reloadMobileSuppliers();
    co_await loading;
}

// ---- the detail ----

MobileSupplierDetailScreen::MobileSupplierDetailScreen(
    SupplierScreenServices services, QVariantMap user, AccountTableRow row, QWidget* parent)
    : core::MobileStackPage(parent)
    , m_services(std::move(services))
    , m_user(std::move(user))
    , m_rowName(row.name)
{
    // A row that is no supplier's mirror (an account of the supplier kind made by hand, say) has no
    // supplier behind it: its id would name an unrelated supplier.
    m_mirrorId = row.id;
    // An account id of the offset plus 7 stands for supplier 7. Below the offset m_supplierId
    // stays empty: the page then shows "not found" and refuses payment and editing, while the
    // statement can still be printed through m_mirrorId.
    if (row.id >= kSupplierCariIdOffset)
        m_supplierId = row.id - kSupplierCariIdOffset;
    build();
}

// Opened by an id alone there is no row name, so the title stays blank until the supplier has been
// read.
MobileSupplierDetailScreen::MobileSupplierDetailScreen(
    SupplierScreenServices services, QVariantMap user, qint64 accountId, QWidget* parent)
    : core::MobileStackPage(parent)
    , m_services(std::move(services))
    , m_user(std::move(user))
    , m_supplierId(supplierIdFromCariId(accountId))
    , m_mirrorId(cariIdFromSupplierId(accountId))
{
    build();
}

// Both constructors end here, after the ids and the name are set. That order matters: the load
// started at the end reads m_supplierId at once, and render falls back to m_rowName for the title.
void MobileSupplierDetailScreen::build()
{
    // The indexes differ from the list page: 0 is the spinner, 1 the "not found" text, 2 the
    // cards.
    m_states = new QStackedWidget;
    m_states->addWidget(phoneSpinnerPage(m_states));
    m_notFound = core::makeLabel(QStringLiteral("Tedarikçi bulunamadı"), 15, 500, core::colors::slateText, 1, m_states);
    m_notFound->setAlignment(Qt::AlignCenter);
    m_states->addWidget(m_notFound);
    m_list = core::mobileCardList(m_states, [this] { loadMobileSupplierDetail(); });
    m_states->addWidget(m_list);

    core::MobilePageScaffold::Fields fields;
    fields.title = m_rowName;
    fields.body = m_states;
    setHeaderFigure(fields, QStringLiteral("Güncel borç"), &m_debt);
    fields.actions.append(new core::HeaderActionButton(core::KitIcon::named(QStringLiteral("print")),
        [this] { printMobileSupplierStatement(); }, QStringLiteral("PDF Ekstre")));
    // Editing and deleting hang on the same right; printing the statement is open to whoever can
    // see the page.
    if (allows(auth::kEditSupplierRight)) {
        m_editAction = new core::HeaderActionButton(core::KitIcon::named(QStringLiteral("edit")),
            [this] { editMobileSupplier(); }, QStringLiteral("Düzenle"));
        m_deleteAction = new core::HeaderActionButton(core::KitIcon::named(QStringLiteral("delete")),
            [this] { deleteMobileSupplier(); }, QStringLiteral("Sil"));
        fields.actions.append(m_editAction);
        fields.actions.append(m_deleteAction);
    }
    m_scaffold = new core::MobilePageScaffold(std::move(fields), this);
    // The firm's name is the title: with three actions beside it a long name takes up to four lines
    // (the header holds them above the figure), in a smaller size when it needs to.
    m_scaffold->titleLabel()->setMaxLines(4);
    // The full size is remembered before anything can shrink the title. fitTitle scales from this
    // value, so a title made smaller once can grow again when there is room.
    m_titleSize = m_scaffold->titleLabel()->style().size;
    m_scaffold->titleLabel()->installEventFilter(this);
    m_scaffold->setOnBack([this] { closePage(false); });
    core::makeColumn(this)->addWidget(m_scaffold);
    render();
    loadMobileSupplierDetail();
}

bool MobileSupplierDetailScreen::allows(const QString& key) const
{
    return auth::isAdmin(m_user) || (m_services.hasPermission && m_services.hasPermission(m_user, kSupplierModule, key));
}

// Before layout the title has no usable width, and turning the phone changes it, so the fitting is
// repeated on each resize. The event is passed on, so the label still handles it itself.
bool MobileSupplierDetailScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scaffold->titleLabel() && event->type() == QEvent::Resize)
        fitTitle();
    return core::MobileStackPage::eventFilter(watched, event);
}

// Tries the full size, then 85 and 75 percent, and stops at the first where the last visible line
// does not end in an ellipsis, the sign of cut text. A base size of 20 gives 20, 17 and 15; if
// even 15 is too large, the title stays cut at that size.
void MobileSupplierDetailScreen::fitTitle()
{
    core::KitLabel* title = m_scaffold->titleLabel();
    if (title->width() <= 0)
        return;
    core::TextStyleSpec style = title->style();
    for (const qreal step : { 1.0, 0.85, 0.75 }) {
        style.size = m_titleSize * step;
        // The style is set only when the size really changes, so a title that fits at full size is
        // left untouched however often this runs. The tolerance absorbs floating point
        // differences.
        if (std::abs(style.size - title->style().size) > 0.001)
            title->setStyle(style);
        const QStringList lines = title->visibleLines(title->width());
        if (lines.isEmpty() || !lines.last().endsWith(QChar(0x2026)))
            return;
    }
}

// The debt comes from the stored supplier record and is 0 as long as none has been read. During a
// reload the previous record stays in place, so the header keeps its last figure.
double MobileSupplierDetailScreen::balance() const
{
    return m_supplier ? core::parseDoubleLoose(m_supplier->value(QStringLiteral("balance"))) : 0.0;
}

QList<QWidget*> MobileSupplierDetailScreen::movementCards() const
{
    return core::shownMobileCards(m_list, QStringLiteral("phoneSupplierMovement"));
}

QCoro::Task<> MobileSupplierDetailScreen::loadMobileSupplierDetail()
{
    QPointer<MobileSupplierDetailScreen> self(this);
    m_loading = true;
    render();
    std::optional<QVariantMap> supplier;
    QList<QVariantMap> movements;
    // Without a supplier id nothing is read and the method runs through without a wait. The
    // supplier is then empty and render shows the "not found" page.
    if (m_supplierId) {
        const qint64 id = *m_supplierId;
        // Both reads are requested before the first wait, so the second does not have to be held
        // back until the first has answered.
        auto reading = m_services.cari.suppliers->getSupplier(id);
        auto listing = m_services.cari.suppliers->listSupplierTransactions(id);
        supplier = co_await reading;
        movements = co_await listing;
        // One check after both waits is enough, because only local variables are written between
        // them. The members change together afterwards, so the supplier and its movements come
        // from the same load.
        if (!self)
            co_return;
    }
    m_supplier = std::move(supplier);
    m_movements = std::move(movements);
    m_loading = false;
    render();
    emit loaded();
}

void MobileSupplierDetailScreen::render()
{
    if (m_supplier)
        m_scaffold->titleLabel()->setText(phoneText(*m_supplier, "company_name"));
    else
        m_scaffold->titleLabel()->setText(m_rowName);
    // A new text can need another size even at the same width, and no resize event would report
    // that.
    fitTitle();
    const double debt = balance();
    m_debt->setText(core::formatLira(debt));
    m_debt->setColor(debt > 0 ? QColor(0xFF, 0xCD, 0xD2) : QColor(0xC8, 0xE6, 0xC9));
    // The property carries the state beside the colour, so it can be read from the label without
    // comparing shades. Zero and a negative balance both count as not owed.
    m_debt->setProperty("owed", debt > 0);
    if (m_loading) {
        m_states->setCurrentIndex(0);
        return;
    }
    if (!m_supplier) {
        m_states->setCurrentIndex(1);
        return;
    }
    core::clearMobileCards(m_list);
    // The cards just cleared held these widgets. The pointers are reset before rebuilding because
    // a button may not be made again, and payMobileSupplier tests m_payButton after its wait.
    m_summary = nullptr;
    m_payButton = nullptr;
    m_purchaseButton = nullptr;
    QVBoxLayout* column = core::mobileCardColumn(m_list);
    QWidget* content = m_list->widget();
    auto add = [column](QWidget* widget) { column->insertWidget(column->count() - 1, widget); };

    // ALIM and FATURA_ALIMI count as bought, ODEME as paid, other types as neither. ALIM 1000,
    // FATURA_ALIMI 500 and ODEME 400 give 1500 and 400. The third figure is the stored balance,
    // not the difference of these sums.
    double bought = 0;
    double paid = 0;
    for (const QVariantMap& movement : std::as_const(m_movements)) {
        const QString type = movement.value(QStringLiteral("type")).toString();
        const double amount = core::parseDoubleLoose(movement.value(QStringLiteral("amount")));
        if (type == QLatin1String("ALIM") || type == QLatin1String("FATURA_ALIMI"))
            bought += amount;
        else if (type == QLatin1String("ODEME"))
            paid += amount;
    }
    auto* summaryCard = new core::DecoratedBox(core::cardDecoration(), content);
    summaryCard->setContentsMargins(12, 12, 12, 12);
    m_summary = new core::AmountSummaryStrip({ { QStringLiteral("Alım"), core::formatLira(bought) },
                                                 { QStringLiteral("Ödeme"), core::formatLira(paid) },
                                                 { QStringLiteral("Borç"), core::formatLira(debt) } },
        true, summaryCard);
    core::makeColumn(summaryCard)->addWidget(m_summary);
    add(summaryCard);

    // Blank values are left out together with their captions, and if all three are blank no
    // contact card is made.
    QStringList contacts;
    const std::pair<const char*, const char*> lines[] = { { "Yetkili: ", "contact_name" }, { "Tel: ", "phone" },
        { "Adres: ", "address" } };
    for (const auto& [caption, key] : lines) {
        const QString value = phoneText(*m_supplier, key);
        if (!value.trimmed().isEmpty())
            contacts.append(QString::fromUtf8(caption) + value);
    }
    if (!contacts.isEmpty()) {
        auto* contactCard = new core::DecoratedBox(core::cardDecoration(), content);
        contactCard->setObjectName(QStringLiteral("phoneSupplierContacts"));
        contactCard->setContentsMargins(14, 12, 14, 12);
        auto* contactColumn = core::makeColumn(contactCard, 4);
        for (const QString& line : contacts)
            contactColumn->addWidget(core::makeLabel(line, 14, 400, core::colors::darkInk, 3, contactCard));
        add(contactCard);
    }

    const bool mayPay = allows(auth::kPaySupplierRight);
    const bool mayBuy = allows(auth::kPurchaseInvoiceRight);
    // The row is made only if at least one button goes into it, since an empty one would still
    // take up spacing. A single button fills the whole width through its stretch.
    if (mayPay || mayBuy) {
        auto* buttons = new QWidget(content);
        auto* row = core::makeRow(buttons, 10);
        row->setContentsMargins(0, 0, 0, 0);
        if (mayPay) {
            core::KitButtonStyle style = core::KitButtonStyle::filled(core::colors::success);
            style.minHeight = 46;
            m_payButton = new core::KitButton(QStringLiteral("Ödeme Yap"), style, core::KitIcon::named(QStringLiteral("payments")), buttons);
            // A refresh during a running payment builds a new button. Taking its state from
            // m_paying keeps that one disabled too.
            m_payButton->setEnabled(!m_paying);
            connect(m_payButton, &QAbstractButton::clicked, this, [this] { payMobileSupplier(); });
            row->addWidget(m_payButton, 1);
        }
        if (mayBuy) {
            core::KitButtonStyle style = core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::primaryBlue);
            style.minHeight = 46;
            m_purchaseButton = new core::KitButton(QStringLiteral("Alış Faturası"), style, core::KitIcon::named(QStringLiteral("receipt")), buttons);
            connect(m_purchaseButton, &QAbstractButton::clicked, this, [this] { openPurchaseEntry(); });
            row->addWidget(m_purchaseButton, 1);
        }
        add(buttons);
    }
    add(core::makeLabel(QStringLiteral("Hareketler"), 16, 700, core::colors::headingInk, 1, content));
    if (m_movements.isEmpty()) {
        auto* none = core::makeLabel(QStringLiteral("Hareket kaydı yok"), 14, 500, core::colors::slateText, 1, content);
        none->setAlignment(Qt::AlignHCenter);
        add(none);
    }
    for (const QVariantMap& movement : std::as_const(m_movements)) {
        const QVariant type = movement.value(QStringLiteral("type"));
        // Only ODEME gets the green arrow down. All other types, including unknown ones, are shown
        // in red with the arrow up.
        const bool payment = type.toString() == QLatin1String("ODEME");
        auto* card = new core::DecoratedBox(core::cardDecoration(), content);
        card->setObjectName(QStringLiteral("phoneSupplierMovement"));
        card->setContentsMargins(12, 10, 12, 10);
        auto* line = core::makeRow(card, 10);
        line->addWidget(new core::KitIconView(core::KitIcon::named(payment ? QStringLiteral("arrow_down") : QStringLiteral("arrow_up")),
                            20, payment ? kPhoneGreen : kPhoneRed, card),
            0, Qt::AlignVCenter);
        auto* texts = core::makeColumn(2);
        auto* titleLabel = core::makeLabel(compactSupplierMovementKind(type), 14, 700, core::colors::headingInk, 1, card);
        titleLabel->setObjectName(QStringLiteral("phoneMovementTitle"));
        texts->addWidget(titleLabel);
        texts->addWidget(core::makeLabel(auth::formatLogTimestamp(movement), 12, 400, core::colors::slateText, 1, card));
        const QString note = phoneText(movement, "note");
        if (!note.isEmpty())
            texts->addWidget(core::makeLabel(note, 12, 400, core::colors::slateText, 0, card));
        line->addLayout(texts, 1);
        auto* figure = core::makeLabel(core::formatLira(core::parseDoubleLoose(movement.value(QStringLiteral("amount")))), 15, 800,
            payment ? kPhoneGreen : kPhoneRed, 1, card);
        figure->setObjectName(QStringLiteral("phoneMovementAmount"));
        line->addWidget(figure, 0, Qt::AlignVCenter);
        add(card);
    }
    m_states->setCurrentIndex(2);
}

// The right, a running payment, a running load and a missing supplier are checked before the sheet
// opens. During a load the balance may be about to change, and the sheet would open with the old
// debt.
QCoro::Task<> MobileSupplierDetailScreen::payMobileSupplier()
{
    QPointer<MobileSupplierDetailScreen> self(this);
    if (!allows(auth::kPaySupplierRight) || m_paying || m_loading || !m_supplierId) {
        emit actionFinished();
        co_return;
    }
    const double debt = balance();
    // Written as a negation so that a balance that is not a number is turned away as well, along
    // with zero and a credit.
    if (!(debt > 0)) {
        core::showInfoSnackBar(m_scaffold, QStringLiteral("Ödenecek borç bulunmuyor"), kPhoneRed);
        emit actionFinished();
        co_return;
    }
    auto asking = askSupplierPayment(new SupplierPaymentSheet(debt, this));
    const std::optional<std::pair<double, QString>> answer = co_await asking;
    if (!self)
        co_return;
    if (!answer) {
        emit actionFinished();
        co_return;
    }
    const double amount = answer->first;
    const QString note = answer->second;
    const qint64 id = *m_supplierId;
    SupplierActions actions = supplierActions(m_services);
    // The flag is raised before the wait. It blocks a second payment even if the button is
    // replaced in the meantime, and has to be lowered again on each outcome.
    m_paying = true;
    if (m_payButton)
        m_payButton->setEnabled(false);
    auto paying = actions.paySupplier(id, amount, note);
    const std::optional<bool> paid = co_await paying;
    if (!self)
        co_return;
    m_paying = false;
    // The pointer is read anew: a render during the wait may have replaced the button or removed
    // it, so it need not be the one disabled above.
    if (m_payButton)
        m_payButton->setEnabled(true);
    // No value means the right was missing, false means the payment was not stored. Only after
    // true is the page reloaded, which brings the new balance and the new movement.
    if (!paid) {
        core::showInfoSnackBar(m_scaffold, core::kNoRightText, kPhoneRed);
    } else if (!*paid) {
        core::showInfoSnackBar(m_scaffold, QStringLiteral("Ödeme kaydedilemedi"), kPhoneRed);
    } else {
        core::showInfoSnackBar(m_scaffold, core::formatLira(amount) + QStringLiteral(" ödeme kaydedildi"), core::colors::success);
        auto loading = loadMobileSupplierDetail();
        co_await loading;
    }
    if (self)
        emit self->actionFinished();
}

QCoro::Task<> MobileSupplierDetailScreen::openPurchaseEntry()
{
    QPointer<MobileSupplierDetailScreen> self(this);
    if (!allows(auth::kPurchaseInvoiceRight) || !m_supplierId)
        co_return;
    // The supplier's id is passed on so that the entry opens for this firm. The page answers true
    // after a save; after going back without one, nothing has changed and no reload is needed.
    auto pushing = core::pushMobilePage(this, new PurchaseInvoiceEntryPage(m_services, m_user, *m_supplierId));
    const bool saved = co_await pushing;
    if (!self || !saved)
        co_return;
    auto loading = loadMobileSupplierDetail();
    co_await loading;
}

QCoro::Task<> MobileSupplierDetailScreen::editMobileSupplier()
{
    QPointer<MobileSupplierDetailScreen> self(this);
    if (!allows(auth::kEditSupplierRight) || !m_supplier || !m_supplierId) {
        emit actionFinished();
        co_return;
    }
    // The sheet gets its own copy of the record. A refresh while it is open may replace m_supplier
    // without disturbing what is being edited.
    auto asking = askSupplierValues(this, QStringLiteral("Tedarikçi Düzenle"), m_supplier);
    const std::optional<SupplierFormValues> values = co_await asking;
    if (!self)
        co_return;
    if (!values) {
        emit actionFinished();
        co_return;
    }
    const qint64 id = *m_supplierId;
    SupplierActions actions = supplierActions(m_services);
    auto updating = actions.updateSupplier(id, values->toColumns());
    const std::optional<int> changed = co_await updating;
    if (!self)
        co_return;
    // No value means the right was missing and a negative count means failure. Zero or more counts
    // as success, after which the reload brings title and contact lines up to date.
    if (!changed) {
        core::showInfoSnackBar(m_scaffold, core::kNoRightText, kPhoneRed);
    } else if (*changed < 0) {
        core::showInfoSnackBar(m_scaffold, QStringLiteral("Güncelleme başarısız"), kPhoneRed);
    } else {
        core::showInfoSnackBar(m_scaffold, QStringLiteral("Tedarikçi güncellendi"), core::colors::success);
        auto loading = loadMobileSupplierDetail();
        co_await loading;
    }
    if (self)
        emit self->actionFinished();
}

QCoro::Task<> MobileSupplierDetailScreen::deleteMobileSupplier()
{
    QPointer<MobileSupplierDetailScreen> self(this);
    if (!allows(auth::kEditSupplierRight) || !m_supplier || !m_supplierId) {
        emit actionFinished();
        co_return;
    }
    const QString question = QLatin1Char('"') + phoneText(*m_supplier, "company_name") + QStringLiteral("\" silinsin mi?");
    auto waiting = core::openDialogAndWait(
        new SupplierConfirmDialog(QStringLiteral("Tedarikçi Sil"), question, QStringLiteral("İptal"), QStringLiteral("Sil"), this));
    const bool confirmed = co_await waiting;
    if (!self)
        co_return;
    if (!confirmed) {
        emit actionFinished();
        co_return;
    }
    const qint64 id = *m_supplierId;
    SupplierActions actions = supplierActions(m_services);
    auto deleting = actions.deleteSupplier(id);
    const std::optional<int> deleted = co_await deleting;
    if (!self)
        co_return;
    if (!deleted) {
        core::showInfoSnackBar(m_scaffold, core::kNoRightText, kPhoneRed);
    } else if (*deleted < 0) {
        core::showInfoSnackBar(m_scaffold, QStringLiteral("Silme başarısız"), kPhoneRed);
    } else {
        // The signal goes out before the page is closed, because the page may not outlive the
        // closing. The answer true tells the page below that something changed, whereas the back
        // action answers false.
        emit actionFinished();
        closePage(true);
        co_return;
    }
    emit actionFinished();
}

QCoro::Task<> MobileSupplierDetailScreen::printMobileSupplierStatement()
{
    QPointer<MobileSupplierDetailScreen> self(this);
    // Without a print hand-off there is nowhere to send the statement, so it is not built at all.
    if (!m_services.cari.printHandOff) {
        emit actionFinished();
        co_return;
    }
    // Goes by the account id rather than the supplier id, so it also works for an account with no
    // supplier behind it and before the supplier has been read.
    auto printing = printSupplierAccountStatement(m_services.cari, m_mirrorId);
    const SupplierStatementOutcome outcome = co_await printing;
    if (!self)
        co_return;
    // A missing account is reported ahead of any error text, as a warning. A successful print
    // gives no message here.
    if (outcome.missing)
        core::showInfoSnackBar(m_scaffold, QStringLiteral("Cari hesap bulunamadı"), core::colors::warning);
    else if (!outcome.error.isEmpty())
        core::showInfoSnackBar(m_scaffold, QStringLiteral("PDF oluşturulamadı: ") + outcome.error, kPhoneRed);
    emit actionFinished();
}

// ---- all movements ----

MobileSupplierMovementsScreen::MobileSupplierMovementsScreen(SupplierScreenServices services, QWidget* parent)
    : core::MobileStackPage(parent)
    , m_services(std::move(services))
{
    m_states = new QStackedWidget;
    m_states->addWidget(phoneSpinnerPage(m_states));
    m_list = core::mobileCardList(m_states, [this] { reloadMobileSupplierMovements(); });
    m_states->addWidget(m_list);
    // This empty view is built once, since its text does not depend on the search and it has no
    // button. It stands third, at index 2, after the spinner and the cards.
    m_emptyView = new core::EmptyStateView(
        QStringLiteral("Henüz firma hareketi bulunmuyor."), core::KitIcon::named(QStringLiteral("receipt")), std::nullopt, {}, m_states);
    m_states->addWidget(m_emptyView);
    core::MobilePageScaffold::Fields fields;
    fields.title = QStringLiteral("Firma Hareketleri");
    fields.body = m_states;
    setHeaderFigure(fields, QStringLiteral("Toplam kayıt"), &m_count);
    fields.actions = { new core::HeaderActionButton(core::KitIcon::named(QStringLiteral("search")), [this] { openSearchSheet(); },
        QStringLiteral("Ara")) };
    m_scaffold = new core::MobilePageScaffold(std::move(fields), this);
    m_scaffold->setOnBack([this] { closePage(false); });
    core::makeColumn(this)->addWidget(m_scaffold);
    render();
    reloadMobileSupplierMovements();
}

QList<QVariantMap> MobileSupplierMovementsScreen::shownRows() const
{
    return core::rowsWithKeyContaining(m_rows, m_keys, core::turkishLower(m_search.trimmed()));
}

void MobileSupplierMovementsScreen::setSearchText(const QString& text)
{
    m_search = text;
    render();
}

QList<QWidget*> MobileSupplierMovementsScreen::cards() const
{
    return core::shownMobileCards(m_list, QStringLiteral("phoneMovementCard"));
}

QCoro::Task<> MobileSupplierMovementsScreen::reloadMobileSupplierMovements()
{
    QPointer<MobileSupplierMovementsScreen> self(this);
    m_loading = true;
    render();
    // At most kRowLimit movements are requested. The search and the count in the header therefore
    // cover only these, and an older movement outside the limit cannot be found here.
    auto listing = m_services.cari.suppliers->listAllSupplierTransactions(kRowLimit);
    QList<QVariantMap> rows = co_await listing;
    if (!self)
        co_return;
    m_rows = std::move(rows);
    // Each key joins firm name and note with a line break, so that no match runs across the seam:
    // "Ada" with the note "Nakit" gives "ada", a break and "nakit", which "dan" does not match,
    // though it would in "adanakit".
    m_keys.clear();
    // Searched by firm name or note; both sides are lower-cased the Turkish way.
    for (const QVariantMap& row : std::as_const(m_rows))
        m_keys.append(core::turkishLower(phoneText(row, "supplier_name")) + QLatin1Char('\n') + core::turkishLower(phoneText(row, "note")));
    m_loading = false;
    render();
    emit loaded();
}

void MobileSupplierMovementsScreen::render()
{
    if (m_loading) {
        m_states->setCurrentIndex(0);
        return;
    }
    const QList<QVariantMap> shown = shownRows();
    // Counts the rows after the search: with 40 held and 3 matching, the header shows 3. It is set
    // before the empty case, so it also drops to 0.
    m_count->setText(QString::number(shown.size()));
    core::clearMobileCards(m_list);
    if (shown.isEmpty()) {
        m_states->setCurrentIndex(2);
        return;
    }
    QVBoxLayout* column = core::mobileCardColumn(m_list);
    QWidget* content = m_list->widget();
    for (const QVariantMap& row : shown) {
        const QVariant type = row.value(QStringLiteral("type"));
        // The type alone decides sign, colours and badge: a purchase gets a plus in red, anything
        // else a minus in green. The amount is formatted as stored, so 250 reads as plus or minus
        // only through its type.
        const bool purchase = isSupplierPurchaseType(type);
        auto* card = new core::DecoratedBox(core::cardDecoration(), content);
        card->setObjectName(QStringLiteral("phoneMovementCard"));
        card->setContentsMargins(14, 12, 14, 12);
        auto* lines = core::makeColumn(card, 6);
        auto* first = core::makeRow(8);
        const QString name = phoneText(row, "supplier_name");
        // A movement without a firm name gets a dash, so the first line keeps its place. The name
        // may wrap over several lines, which is why the amount beside it is aligned to the top.
        first->addWidget(core::makeLabel(name.isEmpty() ? QStringLiteral("—") : name, 15, 700, core::colors::headingInk, 0, card), 1);
        auto* figure = core::makeLabel((purchase ? QStringLiteral("+") : QStringLiteral("-"))
                + core::formatLira(core::parseDoubleLoose(row.value(QStringLiteral("amount")))),
            15, 800, purchase ? kPhoneRed : kPhoneGreen, 1, card);
        figure->setObjectName(QStringLiteral("phoneMovementAmount"));
        first->addWidget(figure, 0, Qt::AlignTop);
        lines->addLayout(first);
        auto* second = core::makeRow(8);
        auto* badge = new core::DecoratedBox({ purchase ? kPhoneOrangeFill : kPhoneGreenFill, 8, {}, 0, {} }, card);
        badge->setContentsMargins(8, 2, 8, 2);
        auto* badgeText = core::makeLabel(compactSupplierMovementKind(type), 12, 600, purchase ? kPhoneOrangeInk : kPhoneGreen, 1, badge);
        badgeText->setObjectName(QStringLiteral("phoneMovementKind"));
        core::makeRow(badge)->addWidget(badgeText);
        second->addWidget(badge);
        second->addStretch(1);
        // A null time is passed as an empty optional and not as an empty string, so the formatter
        // can tell "no time" from a text it has to read.
        auto* time = core::makeLabel(core::formatShortDateTime(row.value(QStringLiteral("created_at")).isNull()
                                                                  ? std::nullopt
                                                                  : std::optional<QString>(row.value(QStringLiteral("created_at")).toString())),
            12, 400, core::colors::slateText, 1, card);
        time->setObjectName(QStringLiteral("phoneMovementTime"));
        second->addWidget(time);
        lines->addLayout(second);
        const QString note = phoneText(row, "note");
        if (!note.isEmpty())
            lines->addWidget(core::makeLabel(note, 12, 400, core::colors::slateText, 0, card));
        column->insertWidget(column->count() - 1, card);
    }
    m_states->setCurrentIndex(1);
}

QCoro::Task<> MobileSupplierMovementsScreen::openSearchSheet()
{
    QPointer<MobileSupplierMovementsScreen> self(this);
    auto* sheet = new core::MobileSearchSheet(QStringLiteral("Firma veya not ara..."), [self](const QString& text) {
        if (self)
            self->setSearchText(text);
    }, this);
    auto waiting = core::openDialogAndWait(sheet);
    co_await waiting;
}

QWidget* makeMobileSuppliersModule(SupplierScreenServices services, const QVariantMap& user, QWidget* parent)
{
    // The list becomes the first page of its own stack. The detail and movements pages are pushed
    // from it and need that stack around them.
    return new core::MobilePageStack(new MobileSuppliersScreen(std::move(services), user), parent);
}

QWidget* makeMobileSupplierMovementsModule(SupplierScreenServices services, QWidget* parent)
{
    // The same page also opens from the supplier list. As a module it stands at the bottom of its
    // own stack and needs no user, because it checks no rights.
    return new core::MobilePageStack(new MobileSupplierMovementsScreen(std::move(services)), parent);
}

} // namespace tarvo::accounts::ui
