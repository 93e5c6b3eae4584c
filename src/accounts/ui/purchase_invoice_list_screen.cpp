/*
 * Shows the stored purchase invoices in a table and runs the actions started from it: reload,
 * detail, delete and a new goods receipt. Each action is a coroutine that waits on a service or a
 * dialog, then checks through a QPointer that the screen still exists before touching its members.
 * Reloading fills m_rows and flips m_loading, and render() turns those two into the visible page;
 * a confirmed deletion and a saved form both end in a reload. The create right decides whether the
 * new button and the delete column exist. openPurchasePageForSupplier wraps the same screen in a
 * dialog.
 */
#include "accounts/ui/purchase_invoice_list_screen.h"

#include "accounts/purchase_entry.h"
#include "accounts/purchase_invoice_service.h"
#include "accounts/ui/purchase_invoice_form.h"
#include "accounts/ui/supplier_dialogs.h"
#include "auth/right_keys.h"
#include "core/date_time_text.h"
#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/refusals.h"
#include "core/theme_data.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/decorated_box.h"
#include "core/ui/dialog_size_box.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_icon.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/shell_icons.h"
#include "core/ui/snack_bar.h"

#include <QCoroFuture>
#include <QHeaderView>
#include <QLocale>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo::accounts::ui {

namespace {

// These indices must follow the order of titlesRow in the screen's constructor: "Tarih" is 0,
// "Tutar" is 5, so "Detay" is 6. "Sil" is appended after it as 7, and only with the create right.
constexpr int kDetailColumn = 6;
constexpr int kDeleteColumn = 7;

// A missing key and a null value both give an empty string, so callers need just one blank check.
QString invoiceText(const QVariantMap& row, const char* key)
{
    const QVariant value = row.value(QString::fromLatin1(key));
    return value.isNull() ? QString() : value.toString();
}

QString dashWhenBlank(const QString& text) { return text.trimmed().isEmpty() ? QStringLiteral("—") : text; }

// Shared by the row buttons and by the refresh button in the header, so a change here shows in
// both places.
QToolButton* invoiceRowButton(const QString& icon, const QString& tip, const QColor& color, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(core::KitIcon::named(icon).icon(18, color));
    button->setIconSize(QSize(18, 18));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Starts with no rows; the caller sets the row count before filling cells. The number of titles
// should equal columns, as each title labels one column from the left. Cells can be neither
// edited, selected nor focused, so the buttons placed in cells are the way to act on a row.
QTableWidget* plainTable(int columns, const QStringList& titles, QWidget* parent)
{
    auto* table = new QTableWidget(0, columns, parent);
    table->setHorizontalHeaderLabels(titles);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->setShowGrid(false);
    table->setFrameShape(QFrame::NoFrame);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return table;
}

// Copies the table's font and changes just the weight, so family and size still match the plain
// cells beside it. The item has no owner until the caller passes it to setItem, which hands it to
// the table.
QTableWidgetItem* boldItem(const QString& text, const QFont& base, QFont::Weight weight)
{
    auto* item = new QTableWidgetItem(text);
    QFont font = base;
    font.setWeight(weight);
    item->setFont(font);
    return item;
}

} // namespace

// A number made of spaces counts as missing: with id 12 the label is then "#12". A real number is
// returned untrimmed.
QString purchaseInvoiceLabel(const QVariantMap& invoice)
{
    const QString number = invoiceText(invoice, "invoice_number");
    if (!number.trimmed().isEmpty())
        return number;
    return QStringLiteral("#") + QString::number(core::parseIntLoose(invoice.value(QStringLiteral("id"))));
}

// The fallback to created_at depends on the date being null or absent. A date that is present but
// blank does not fall back and ends as the dash.
QString purchaseInvoiceDayText(const QVariantMap& invoice, const QString& format)
{
    QVariant value = invoice.value(QStringLiteral("date"));
    if (value.isNull() || !value.isValid())
        value = invoice.value(QStringLiteral("created_at"));
    const QString text = value.isNull() ? QString() : value.toString();
    if (text.trimmed().isEmpty())
        return QStringLiteral("—");
    const std::optional<QDateTime> time = core::tryParseDateTime(text.trimmed());
    if (!time)
        return text;
    // The day is taken after conversion to local time, so a moment parsed as 22:30 UTC on 1 March
    // reads 02.03 on a machine at UTC+3. The C locale keeps digits and names the same whatever the
    // system language is.
    return QLocale::c().toString(time->toLocalTime().date(), format);
}

// Works purely on the invoice and lines it is given and loads nothing itself. Exactly one of
// m_table and m_empty is created, depending on whether there are lines; the other stays null for
// its accessor.
PurchaseDetailDialog::PurchaseDetailDialog(const QVariantMap& invoice, const QList<QVariantMap>& lines, QWidget* parent)
    : QDialog(parent)
{
    const QString title = QStringLiteral("Fatura Detayı — ") + purchaseInvoiceLabel(invoice);
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    auto* head = core::makeRow(8);
    head->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("receipt")), 22, core::colors::primaryBlue, this));
    head->addWidget(core::makeLabel(title, 17, 700, core::colors::headingInk, 1, this), 1);
    layout->addLayout(head);
    auto* body = new QWidget(this);
    auto* column = core::makeColumn(body, 0);
    if (lines.isEmpty()) {
        m_empty = core::makeLabel(QStringLiteral("Fatura kalemi bulunamadı."), 14, 500, core::colors::slateText, 1, body);
        m_empty->setAlignment(Qt::AlignCenter);
        column->addWidget(m_empty);
    } else {
        m_table = plainTable(4, { QStringLiteral("Ürün"), QStringLiteral("Miktar"), QStringLiteral("Birim Fiyat"), QStringLiteral("Satır Toplamı") }, body);
        m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        // The rows must exist before the loop, because setItem does not place an item outside the
        // table's current size.
        m_table->setRowCount(int(lines.size()));
        for (int r = 0; r < lines.size(); ++r) {
            const QVariantMap& line = lines.at(r);
            m_table->setItem(r, 0, boldItem(dashWhenBlank(invoiceText(line, "product_name")), m_table->font(), QFont::DemiBold));
            m_table->setItem(r, 1, new QTableWidgetItem(purchaseItemQuantityText(line, false)));
            m_table->setItem(r, 2, new QTableWidgetItem(core::formatLiraPlain(core::parseDoubleLoose(line.value(QStringLiteral("unit_price"))))));
            // The total comes from the stored line_total and is not recalculated from quantity and
            // unit price.
            m_table->setItem(r, 3, boldItem(core::formatLiraPlain(core::parseDoubleLoose(line.value(QStringLiteral("line_total")))),
                                       m_table->font(), QFont::Bold));
        }
        column->addWidget(m_table);
    }
    layout->addWidget(new core::DialogSizeBox(body, 640, 420, this), 1);
    auto* buttons = core::makeRow(8);
    buttons->addStretch(1);
    auto* close = new core::KitButton(QStringLiteral("Kapat"), core::KitButtonStyle::text(core::colors::primaryBlue), {}, this);
    connect(close, &QAbstractButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    layout->addLayout(buttons);
}

// Builds the widgets, then starts the first load. m_rights is computed from the member m_user, as
// the parameter has already been moved from; this relies on m_user being declared before m_rights.
// The rights are worked out once, so a change to the user's permissions needs a new screen.
PurchaseInvoiceListScreen::PurchaseInvoiceListScreen(SupplierScreenServices services, QVariantMap user,
    std::optional<qint64> supplierId, bool openFormOnStart, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_user(std::move(user))
    , m_rights(auth::buildPermissionSet(m_user))
    , m_supplierId(supplierId)
    , m_openFormOnStart(openFormOnStart)
{
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, core::colors::fieldFill);
    setPalette(background);
    core::markAsPage(this);
    auto* outer = core::makeColumn(this, 0);
    if (onBack) {
        auto* bar = new core::DecoratedBox({ core::colors::primaryBlue, 0, {}, 0, {} }, this);
        bar->setContentsMargins(8, 6, 16, 6);
        auto* line = core::makeRow(bar, 8);
        auto* back = new QToolButton(bar);
        back->setObjectName(QStringLiteral("purchaseListBack"));
        back->setIcon(core::KitIcon::named(QStringLiteral("arrow_back")).icon(22, Qt::white));
        back->setIconSize(QSize(22, 22));
        back->setAutoRaise(true);
        back->setToolTip(QStringLiteral("Geri"));
        // The lambda keeps its own copy of onBack, since the constructor's parameter is gone by
        // the time the button is clicked.
        connect(back, &QAbstractButton::clicked, this, [onBack] { onBack(); });
        line->addWidget(back);
        line->addWidget(core::makeLabel(QStringLiteral("Alış Faturaları"), 17, 800, Qt::white, 1, bar), 1);
        outer->addWidget(bar);
    }
    auto* content = new QWidget(this);
    auto* column = core::makeColumn(content, 12);
    column->setContentsMargins(16, 16, 16, 16);
    auto* header = core::makeRow(12);
    header->addWidget(core::makeIconBox(core::shellIcon(QStringLiteral("shipping"), 26, core::colors::primaryBlue), 26, core::colors::primaryBlue,
        core::colors::lightBlue, 12, 10, content));
    auto* titles = core::makeColumn(2);
    titles->addWidget(core::makeLabel(QStringLiteral("Alış Faturaları"), 19, 800, core::colors::headingInk, 1, content));
    titles->addWidget(core::makeLabel(QStringLiteral("Mal kabul, stok girişi ve tedarikçi borç takibi"), 13, 400,
        core::colors::slateText, 2, content));
    header->addLayout(titles, 1);
    m_refresh = invoiceRowButton(QStringLiteral("refresh"), QStringLiteral("Yenile"), core::colors::primaryBlue, content);
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { reloadPurchaseInvoices(); });
    header->addWidget(m_refresh);
    column->addLayout(header);
    // Without the right m_new stays null, which newInvoiceButton() passes on to its callers.
    if (mayCreate()) {
        core::KitButtonStyle style = core::KitButtonStyle::filled(core::colors::primaryBlue);
        style.minHeight = 52;
        style.textSize = 16;
        m_new = new core::KitButton(QStringLiteral("Yeni Alış Faturası"), style, core::KitIcon::named(QStringLiteral("add")), content);
        m_new->setObjectName(QStringLiteral("purchaseNew"));
        connect(m_new, &QAbstractButton::clicked, this, [this] { openPurchaseInvoiceForm(m_supplierId); });
        column->addWidget(m_new);
    }

    // Two stacks are nested here, and render() picks their pages by index, so the order of the
    // addWidget calls matters. In m_states 0 is the spinner and 1 the card; inside the card,
    // m_cardStates has 0 for the empty notice and 1 for the table.
    m_states = new QStackedWidget(content);
    m_states->addWidget(core::centredSpinner(m_states));
    auto* card = new core::DecoratedBox(core::cardDecoration(), m_states);
    card->setContentsMargins(12, 12, 12, 12);
    auto* cardColumn = core::makeColumn(card, 8);
    cardColumn->addWidget(core::makeLabel(QStringLiteral("Geçmiş Alış Faturaları"), 15, 700, core::colors::headingInk, 1, card));
    m_cardStates = new QStackedWidget(card);
    auto* none = new QWidget(m_cardStates);
    auto* noneColumn = core::makeColumn(none, 8);
    noneColumn->addStretch(1);
    noneColumn->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("receipt")), 44, core::colors::mutedIcon, none),
        0, Qt::AlignHCenter);
    m_empty = core::makeLabel(QStringLiteral("Henüz alış faturası yok"), 14, 500, core::colors::slateText, 1, none);
    m_empty->setAlignment(Qt::AlignHCenter);
    noneColumn->addWidget(m_empty);
    noneColumn->addStretch(1);
    m_cardStates->addWidget(none);
    QStringList titlesRow { QStringLiteral("Tarih"), QStringLiteral("Tedarikçi"), QStringLiteral("Fatura No"),
        QStringLiteral("İrsaliye No"), QStringLiteral("Ödeme"), QStringLiteral("Tutar"), QStringLiteral("Detay") };
    // Gives 8 columns with the right and 7 without. render() must use the same condition before it
    // fills kDeleteColumn.
    if (mayCreate())
        titlesRow.append(QStringLiteral("Sil"));
    m_table = plainTable(int(titlesRow.size()), titlesRow, m_cardStates);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_table->horizontalHeader()->setMinimumSectionSize(60);
    m_cardStates->addWidget(m_table);
    cardColumn->addWidget(m_cardStates, 1);
    m_states->addWidget(card);
    column->addWidget(m_states, 1);
    outer->addWidget(content, 1);

    // Both calls come last because render() uses the stacks and the table built above. The task
    // returned by the reload is dropped on purpose of nothing waiting here: the coroutine starts
    // at once and continues by itself when the rows arrive.
    render();
    reloadPurchaseInvoices();
}

// One right covers creating and deleting: it controls the new button, the "Sil" column, the delete
// action and the form.
bool PurchaseInvoiceListScreen::mayCreate() const
{
    return auth::permissionSetAllows(m_rights, kSupplierModule, auth::kPurchaseInvoiceRight);
}

void PurchaseInvoiceListScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_openFormOnStart)
        return;
    // Cleared before the timer is set, so showing the widget again later does not open a second
    // form.
    m_openFormOnStart = false;
    // After the first frame, so the form lies over the list.
    QPointer<PurchaseInvoiceListScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->openPurchaseInvoiceForm(self->m_supplierId);
    });
}

// Returns null when the cell holds no button, for example for a row outside the table. During a
// reload the previous rows' buttons are still there behind the spinner.
QToolButton* PurchaseInvoiceListScreen::detailButton(int row) const
{
    return qobject_cast<QToolButton*>(m_table->cellWidget(row, kDetailColumn));
}

QToolButton* PurchaseInvoiceListScreen::deleteButton(int row) const
{
    // With 7 columns 7 > 7 is false and the result is null; with 8 columns the cell is looked up.
    return m_table->columnCount() > kDeleteColumn ? qobject_cast<QToolButton*>(m_table->cellWidget(row, kDeleteColumn)) : nullptr;
}

// Shows the spinner, fetches the list and renders it, then emits loaded() once the table is up to
// date. The old m_rows stay in place until the new ones have arrived.
QCoro::Task<> PurchaseInvoiceListScreen::reloadPurchaseInvoices()
{
    QPointer<PurchaseInvoiceListScreen> self(this);
    m_loading = true;
    render();
    auto listing = m_services.purchases->listPurchaseInvoices();
    QList<QVariantMap> rows = co_await listing;
    // The screen can be destroyed while the service is working; from here on each member access
    // depends on this check.
    if (!self)
        co_return;
    m_rows = std::move(rows);
    // Must be reset before render(), which otherwise stops at the spinner page.
    m_loading = false;
    render();
    emit loaded();
}

// Rebuilds the visible state from m_loading and m_rows. While loading it returns before touching
// the table; otherwise it replaces every row, including the buttons and their connections.
void PurchaseInvoiceListScreen::render()
{
    if (m_loading) {
        m_states->setCurrentIndex(0);
        return;
    }
    m_states->setCurrentIndex(1);
    m_table->clearContents();
    m_table->setRowCount(int(m_rows.size()));
    m_cardStates->setCurrentIndex(m_rows.isEmpty() ? 0 : 1);
    QPointer<PurchaseInvoiceListScreen> self(this);
    const QFont base = m_table->font();
    for (int r = 0; r < m_rows.size(); ++r) {
        const QVariantMap& row = m_rows.at(r);
        m_table->setItem(r, 0, new QTableWidgetItem(purchaseInvoiceDayText(row)));
        m_table->setItem(r, 1, boldItem(dashWhenBlank(invoiceText(row, "supplier_name")), base, QFont::DemiBold));
        m_table->setItem(r, 2, new QTableWidgetItem(dashWhenBlank(invoiceText(row, "invoice_number"))));
        m_table->setItem(r, 3, new QTableWidgetItem(dashWhenBlank(invoiceText(row, "waybill_number"))));
        m_table->setItem(r, 4, new QTableWidgetItem(purchasePaymentLabel(row.value(QStringLiteral("payment_type")))));
        m_table->setItem(r, 5, boldItem(core::formatLiraPlain(core::parseDoubleLoose(row.value(QStringLiteral("total_amount")))), base,
                                   QFont::Bold));
        auto* detail = invoiceRowButton(QStringLiteral("info"), QStringLiteral("Detay"), core::colors::primaryBlue, m_table);
        // The row is captured by value, so the button keeps the invoice it was drawn with and
        // holds no reference into m_rows, which a reload replaces.
        connect(detail, &QAbstractButton::clicked, this, [self, row] {
            if (self)
                self->showPurchaseInvoiceDetail(row);
        });
        m_table->setCellWidget(r, kDetailColumn, detail);
        if (mayCreate()) {
            auto* remove = invoiceRowButton(QStringLiteral("delete"), QStringLiteral("Sil"), core::colors::error, m_table);
            connect(remove, &QAbstractButton::clicked, this, [self, row] {
                if (self)
                    self->confirmDeletePurchaseInvoice(row);
            });
            m_table->setCellWidget(r, kDeleteColumn, remove);
        }
    }
}

// Takes the invoice by value so that the copy lives in the coroutine across its waits, even if the
// button that passed it is removed by a reload. The lines are fetched first, so the dialog opens
// already complete.
QCoro::Task<> PurchaseInvoiceListScreen::showPurchaseInvoiceDetail(QVariantMap invoice)
{
    QPointer<PurchaseInvoiceListScreen> self(this);
    const qint64 id = core::parseIntLoose(invoice.value(QStringLiteral("id")));
    auto listing = m_services.purchases->listPurchaseInvoiceItems(id);
    const QList<QVariantMap> lines = co_await listing;
    if (!self)
        co_return;
    auto waiting = core::openDialogAndWait(new PurchaseDetailDialog(invoice, lines, this));
    co_await waiting;
}

// Asks, deletes, then reloads. actionFinished() is emitted on each way out as long as the screen
// exists, including a missing right, a cancelled question and a refused deletion, so a listener
// can rely on it to know the action is over.
QCoro::Task<> PurchaseInvoiceListScreen::confirmDeletePurchaseInvoice(QVariantMap invoice)
{
    QPointer<PurchaseInvoiceListScreen> self(this);
    if (!mayCreate()) {
        emit actionFinished();
        co_return;
    }
    const QString question = purchaseInvoiceLabel(invoice)
        + QStringLiteral(" numaralı alış faturasını silmek istediğinize emin misiniz?\n\nStok girişi geri alınır. Cari "
                         "(veresiye) faturalarda tedarikçi borcu da düşülür.");
    auto waiting = core::openDialogAndWait(new SupplierConfirmDialog(
        QStringLiteral("Alış Faturasını Sil"), question, QStringLiteral("Vazgeç"), QStringLiteral("Sil"), this));
    const bool confirmed = co_await waiting;
    if (!self)
        co_return;
    if (!confirmed) {
        emit actionFinished();
        co_return;
    }
    const qint64 id = core::parseIntLoose(invoice.value(QStringLiteral("id")));
    SupplierActions actions = supplierActions(m_services);
    auto deleting = actions.deletePurchaseInvoice(id);
    // Two nested optionals give three outcomes. An empty outer one means the right is missing, an
    // inner text is a message to show as an error, and an empty inner one means the invoice was
    // deleted. The tests below must keep this order, as *answer is valid only when the outer one
    // is set.
    const std::optional<std::optional<QString>> answer = co_await deleting;
    if (!self)
        co_return;
    if (!answer) {
        core::showInfoSnackBar(self, core::kNoRightText, core::colors::error);
    } else if (*answer) {
        core::showInfoSnackBar(self, **answer, core::colors::error);
    } else {
        // Waits for the fresh list before the success message, so the deleted invoice is no longer
        // on show when the message appears. loaded() is therefore emitted before actionFinished().
        auto loading = reloadPurchaseInvoices();
        co_await loading;
        if (!self)
            co_return;
        core::showInfoSnackBar(self, QStringLiteral("Alış faturası silindi"), core::colors::success);
    }
    emit actionFinished();
}

// Does nothing without the create right or while an earlier form object still exists. m_form is a
// QPointer and becomes null by itself when the form is destroyed, which allows the next one to
// open.
QCoro::Task<> PurchaseInvoiceListScreen::openPurchaseInvoiceForm(std::optional<qint64> supplierId)
{
    QPointer<PurchaseInvoiceListScreen> self(this);
    if (!mayCreate() || m_form)
        co_return;
    // An explicit supplier wins; without one the screen's own supplier is used, which may also be
    // empty. The top-level window is the parent, so the form belongs to the whole window and not
    // just to this page.
    auto* form = new PurchaseInvoiceForm(m_services, m_user, supplierId ? supplierId : m_supplierId, window());
    m_form = form;
    auto waiting = core::openDialogAndWait(form);
    const bool saved = co_await waiting;
    if (!self)
        co_return;
    // Sent for a saved and a cancelled form alike, and before the reload, so at this point rows()
    // still holds the old list.
    emit formClosed(saved);
    if (!saved)
        co_return;
    auto loading = reloadPurchaseInvoices();
    co_await loading;
    if (!self)
        co_return;
    core::showInfoSnackBar(self, QStringLiteral("Mal kabulü tamamlandı"), core::colors::success);
}

// The arguments are taken by value because the coroutine outlives the call that started it. A null
// parent ends it without opening anything.
QCoro::Task<> openPurchasePageForSupplier(QWidget* parent, SupplierScreenServices services, QVariantMap user, qint64 supplierId)
{
    if (!parent)
        co_return;
    auto* page = new QDialog(parent->window());
    page->setWindowTitle(QStringLiteral("Alış Faturaları"));
    page->resize(parent->window()->size());
    auto* layout = core::makeColumn(page, 0);
    // The back callback holds a QPointer to the page, so it does nothing if the page is already
    // gone. Accepting the page is what lets the wait below finish.
    QPointer<QDialog> host(page);
    layout->addWidget(new PurchaseInvoiceListScreen(std::move(services), std::move(user), supplierId, true,
        [host] {
            if (host)
                host->accept();
        },
        page));
    auto waiting = core::openDialogAndWait(page);
    co_await waiting;
}

} // namespace tarvo::accounts::ui
