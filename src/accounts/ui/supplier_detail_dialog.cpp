/*
 * Shows one supplier in a dialog: contact lines, current debt and a movement list that grows as it
 * is scrolled. The constructor builds the widgets once and starts loadSupplierDetail, which fills
 * m_supplier and m_movements and lets render pick one of three pages: spinner, content or not
 * found. Payment, edit and delete are coroutines with a shared pattern: check the state, ask in a
 * dialog, write through SupplierActions, report a failure in a snack bar, call m_onChanged.
 * Payment and edit then reload, while delete closes the dialog. Since the dialog can be destroyed
 * during a co_await, each coroutine tests a QPointer before it touches a member again.
 */
#include "accounts/ui/supplier_detail_dialog.h"

#include "accounts/cari_account_service.h"
#include "accounts/cari_records.h"
#include "accounts/cari_statement.h"
#include "accounts/purchase_entry.h"
#include "accounts/supplier_service.h"
#include "accounts/ui/supplier_dialogs.h"
#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/refusals.h"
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
#include <QFrame>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo::accounts::ui {

namespace {

// Rows are built in portions of this size, so a supplier with a long history does not get a widget
// for every movement at once.
constexpr int kSupplierRowBatch = 80;

// The purchase pair colours the icon box of purchase rows. The paid pair does the same for the
// other rows and also colours the debt figure and its box when nothing is owed.
const QColor kPurchaseInk(0xE6, 0x51, 0x00); // orange 800
const QColor kPurchaseFill(0xFF, 0xF3, 0xE0);
const QColor kPaidInk(0x2E, 0x7D, 0x32); // green 800
const QColor kPaidFill(0xE8, 0xF5, 0xE9);
const QColor kDebtRed(0xC6, 0x28, 0x28);
const QColor kDebtTint(0xFF, 0xEB, 0xEE);

// An absent key and a stored NULL both give a null QString, so callers need a single isEmpty test
// for either case.
QString supplierText(const QVariantMap& row, const char* key)
{
    const QVariant value = row.value(QString::fromLatin1(key));
    return value.isNull() ? QString() : value.toString();
}

} // namespace

SupplierDetailDialog::SupplierDetailDialog(SupplierScreenServices services, qint64 supplierId, SupplierDetailRights rights,
    std::function<void()> onChanged, QWidget* parent)
    : QDialog(parent)
    , m_services(std::move(services))
    , m_supplierId(supplierId)
    , m_rights(rights)
    , m_onChanged(std::move(onChanged))
{
    core::markAsPage(this);
    auto* layout = new QVBoxLayout(this);
    m_titleRow = new QWidget(this);
    auto* titleLine = core::makeRow(m_titleRow, 8);
    titleLine->setContentsMargins(0, 0, 0, 0);
    titleLine->addWidget(new core::KitIconView(core::shellIcon(QStringLiteral("shipping"), 24, core::colors::primaryBlue), 24, core::colors::primaryBlue, m_titleRow));
    m_title = core::makeLabel(QString(), 18, 800, core::colors::headingInk, 1, m_titleRow);
    titleLine->addWidget(m_title, 1);
    m_statement = new QToolButton(m_titleRow);
    m_statement->setIcon(core::KitIcon::named(QStringLiteral("print")).icon(22, QColor(0xB7, 0x1C, 0x1C)));
    m_statement->setIconSize(QSize(22, 22));
    m_statement->setToolTip(QStringLiteral("PDF Ekstre"));
    m_statement->setAutoRaise(true);
    connect(m_statement, &QAbstractButton::clicked, this, [this] { printSupplierStatement(); });
    titleLine->addWidget(m_statement);
    layout->addWidget(m_titleRow);

    // The order of the addWidget calls fixes the page numbers render uses: 0 spinner, 1 content, 2
    // not found. A page inserted between them would shift those numbers.
    m_states = new QStackedWidget(this);
    m_states->addWidget(core::centredSpinner(m_states));

    auto* content = new QWidget(m_states);
    auto* column = core::makeColumn(content, 8);
    m_contacts = core::makeColumn(4);
    column->addLayout(m_contacts);
    m_debtBox = new core::DecoratedBox({ kPaidFill, 12, {}, 0, {} }, content);
    m_debtBox->setContentsMargins(14, 12, 14, 12);
    auto* debtRow = core::makeRow(m_debtBox, 8);
    debtRow->addWidget(core::makeLabel(QStringLiteral("Güncel Borç"), 14, 600, core::colors::darkInk, 1, m_debtBox), 1);
    m_balance = core::makeLabel(QString(), 22, 800, core::colors::darkInk, 1, m_debtBox);
    m_balance->setObjectName(QStringLiteral("supplierDebt"));
    debtRow->addWidget(m_balance);
    column->addWidget(m_debtBox);
    column->addWidget(core::makeLabel(QStringLiteral("Hareketler"), 15, 700, core::colors::headingInk, 1, content));
    // Here too the order counts: page 0 is the scrolling list, page 1 the text shown when there
    // are no movements.
    m_listStates = new QStackedWidget(content);
    auto* scroll = new QScrollArea(m_listStates);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget(scroll);
    m_listLayout = core::makeColumn(m_list, 0);
    // This stretch stays the last item of the layout. appendMovementRows inserts at count() - 1,
    // just before it, which keeps a short list packed at the top.
    m_listLayout->addStretch();
    scroll->setWidget(m_list);
    m_listStates->addWidget(scroll);
    // Coming within 200 pixels of the end adds the next batch. With a maximum of 3000 that happens
    // from value 2800 on. Once all rows are built the call adds nothing, so repeated triggers do
    // no harm.
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, scroll](int value) {
        if (value >= scroll->verticalScrollBar()->maximum() - 200)
            appendMovementRows();
    });
    m_empty = core::makeLabel(QStringLiteral("Henüz hareket yok"), 14, 500, core::colors::slateText, 1, m_listStates);
    m_empty->setAlignment(Qt::AlignCenter);
    m_listStates->addWidget(m_empty);
    column->addWidget(m_listStates, 1);
    m_states->addWidget(content);

    auto* missing = new QWidget(m_states);
    auto* missingColumn = core::makeColumn(missing, 8);
    missingColumn->addWidget(core::makeLabel(QStringLiteral("Hata"), 18, 800, core::colors::headingInk, 1, missing));
    m_notFound = core::makeLabel(QStringLiteral("Tedarikçi bulunamadı."), 14, 400, core::colors::darkInk, 0, missing);
    missingColumn->addWidget(m_notFound);
    missingColumn->addStretch(1);
    m_states->addWidget(missing);
    layout->addWidget(new core::DialogSizeBox(m_states, 520, 400, this), 1);

    m_buttonRow = new QWidget(this);
    auto* buttons = core::makeRow(m_buttonRow, 8);
    buttons->setContentsMargins(0, 0, 0, 0);
    // Buttons are created only for rights the user has. Without the right the pointer stays null,
    // and goodsButton(), editButton(), deleteButton() and payButton() return null to their
    // callers.
    if (m_rights.purchase) {
        m_goods = new core::KitButton(QStringLiteral("Mal Ekle"), core::KitButtonStyle::text(core::colors::primaryBlue),
            core::KitIcon::named(QStringLiteral("add")), m_buttonRow);
        connect(m_goods, &QAbstractButton::clicked, this, [this] { requestGoodsReceipt(); });
        buttons->addWidget(m_goods);
    }
    if (m_rights.edit) {
        m_edit = new core::KitButton(QStringLiteral("Düzenle"), core::KitButtonStyle::text(core::colors::primaryBlue),
            core::KitIcon::named(QStringLiteral("edit")), m_buttonRow);
        connect(m_edit, &QAbstractButton::clicked, this, [this] { editSupplierFromDetail(); });
        buttons->addWidget(m_edit);
        m_delete = new core::KitButton(QStringLiteral("Sil"), core::KitButtonStyle::text(core::colors::error),
            core::KitIcon::named(QStringLiteral("delete")), m_buttonRow);
        connect(m_delete, &QAbstractButton::clicked, this, [this] { deleteSupplierFromDetail(); });
        buttons->addWidget(m_delete);
    }
    buttons->addStretch(1);
    layout->addWidget(m_buttonRow);
    auto* closeRow = core::makeRow(8);
    // The pay button ends up in the row beside the close button, not in m_buttonRow's layout.
    // Adding closeRow to the dialog's layout makes the dialog its parent, so hiding m_buttonRow
    // does not hide it and render has to do that separately.
    if (m_rights.pay) {
        m_pay = new core::KitButton(QStringLiteral("Tedarikçiye Ödeme Yap"), core::KitButtonStyle::filled(core::colors::success),
            core::KitIcon::named(QStringLiteral("payments")), m_buttonRow);
        m_pay->setObjectName(QStringLiteral("supplierPay"));
        connect(m_pay, &QAbstractButton::clicked, this, [this] { paySupplierFromDetail(); });
        closeRow->addWidget(m_pay);
    }
    closeRow->addStretch(1);
    m_close = new core::KitButton(QStringLiteral("Kapat"), core::KitButtonStyle::text(core::colors::slateText), {}, this);
    m_close->setObjectName(QStringLiteral("supplierDetailClose"));
    connect(m_close, &QAbstractButton::clicked, this, &QDialog::reject);
    closeRow->addWidget(m_close);
    layout->addLayout(closeRow);

    // m_loading starts out true, so this first render shows the spinner page and leaves m_supplier
    // alone.
    render();
    // The task starts running at once and is not awaited. It goes on after the constructor has
    // returned if a read suspends, so a caller checks isLoading() or waits for reloaded before
    // using the data.
    loadSupplierDetail();
}

// Gives 0.0 while no supplier is held, which callers treat as no debt.
double SupplierDetailDialog::balance() const
{
    return m_supplier ? core::parseDoubleLoose(m_supplier->value(QStringLiteral("balance"))) : 0.0;
}

// Collects the labels from the layout itself, so the result matches what render last put there.
// Blank contact fields have no entry.
QList<core::KitLabel*> SupplierDetailDialog::contactLines() const
{
    QList<core::KitLabel*> lines;
    for (int i = 0; i < m_contacts->count(); ++i) {
        if (auto* label = qobject_cast<core::KitLabel*>(m_contacts->itemAt(i)->widget()))
            lines.append(label);
    }
    return lines;
}

// The object name set in movementRow separates the rows from the divider lines, and the null check
// passes over the stretch. Only batches built so far are included, so the count can be below
// movements().size().
QList<QWidget*> SupplierDetailDialog::movementRows() const
{
    QList<QWidget*> rows;
    for (int i = 0; i < m_listLayout->count(); ++i) {
        QWidget* widget = m_listLayout->itemAt(i)->widget();
        if (widget && widget->objectName() == QLatin1String("supplierMovementRow"))
            rows.append(widget);
    }
    return rows;
}

// Reads the supplier and then its movements, and replaces the members only after both reads are
// done. Until then the old data stays in place behind the spinner, and the m_loading flag makes
// the actions and appendMovementRows return early.
QCoro::Task<> SupplierDetailDialog::loadSupplierDetail()
{
    QPointer<SupplierDetailDialog> self(this);
    m_loading = true;
    render();
    // Used without a null check, so the services passed to the constructor must contain a supplier
    // service.
    SupplierService* suppliers = m_services.cari.suppliers;
    const qint64 id = m_supplierId;
    auto reading = suppliers->getSupplier(id);
    std::optional<QVariantMap> supplier = co_await reading;
    if (!self)
        co_return;
    auto listing = suppliers->listSupplierTransactions(id);
    QList<QVariantMap> movements = co_await listing;
    if (!self)
        co_return;
    // No co_await stands between here and the end, so the supplier, the movements and the flag
    // change together and render never sees a new supplier with old movements.
    m_supplier = std::move(supplier);
    m_movements = std::move(movements);
    m_loading = false;
    // The old rows and the counter have to be reset together and before render. appendMovementRows
    // continues from m_shownRows, so a counter left at 80 would skip the first 80 new movements.
    core::clearLayout(m_listLayout, 1);
    m_shownRows = 0;
    render();
    emit reloaded();
}

// Brings the widgets in line with m_loading and m_supplier. It reads no data itself, so it has to
// be called after each change of these members.
void SupplierDetailDialog::render()
{
    // The close button is hidden as well, so no button of the dialog is on view during a read.
    // m_pay is null without the payment right, hence the check.
    if (m_loading) {
        m_titleRow->hide();
        m_buttonRow->hide();
        if (m_pay)
            m_pay->hide();
        m_close->hide();
        m_states->setCurrentIndex(0);
        return;
    }
    m_close->show();
    // The load finished but found no supplier. Only the error page and the close button remain.
    if (!m_supplier) {
        setWindowTitle(QStringLiteral("Hata"));
        m_titleRow->hide();
        m_buttonRow->hide();
        if (m_pay)
            m_pay->hide();
        m_states->setCurrentIndex(2);
        return;
    }
    const QString name = supplierText(*m_supplier, "company_name");
    setWindowTitle(name);
    m_title->setText(name);
    m_titleRow->show();
    m_buttonRow->show();
    // The contact lines are rebuilt on each pass, so the earlier ones must go first or a reload
    // would show them twice.
    core::clearLayout(m_contacts);
    const std::pair<const char*, const char*> contacts[] = { { "Yetkili: ", "contact_name" }, { "Tel: ", "phone" },
        { "Adres: ", "address" } };
    for (const auto& [caption, key] : contacts) {
        const QString value = supplierText(*m_supplier, key);
        // Trimming serves only this test: a field of blanks gets no line, while other values are
        // shown as they are stored.
        if (value.trimmed().isEmpty())
            continue;
        auto* line = core::makeLabel(QString::fromUtf8(caption) + value, 14, 400, core::colors::darkInk, 3, this);
        m_contacts->addWidget(line);
    }
    // Only a positive balance counts as owed. For 250 the figure is red and the pay button
    // visible; for 0 or -50 it is green and the button hidden.
    const double debt = balance();
    const bool owed = debt > 0;
    m_balance->setText(core::formatLiraPlain(debt));
    m_balance->setColor(owed ? kDebtRed : kPaidInk);
    m_debtBox->setDecoration({ owed ? kDebtTint : kPaidFill, 12, {}, 0, {} });
    if (m_pay)
        m_pay->setVisible(owed);
    m_states->setCurrentIndex(1);
    m_listStates->setCurrentIndex(m_movements.isEmpty() ? 1 : 0);
    // Comes last because it needs m_loading false and a supplier present. After a load m_shownRows
    // is 0, so this builds the first batch.
    appendMovementRows();
}

// Builds the next batch of rows from where the last one ended. Both render and the scroll bar call
// it, and m_shownRows is the only record of progress between calls.
void SupplierDetailDialog::appendMovementRows()
{
    if (m_loading || !m_supplier)
        return;
    // With 200 movements successive calls stop at 80, 160 and 200. A further call gets 200 again
    // and the loop does not run.
    const int until = int(std::min<qsizetype>(m_movements.size(), m_shownRows + kSupplierRowBatch));
    for (int i = m_shownRows; i < until; ++i) {
        // The divider goes above each row but the very first. Testing the overall index, not the
        // position in the batch, also puts a line between row 79 and row 80, where two batches
        // meet.
        if (i > 0) {
            auto* line = new QFrame(m_list);
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("background: #E0E0E0;"));
            m_listLayout->insertWidget(m_listLayout->count() - 1, line);
        }
        m_listLayout->insertWidget(m_listLayout->count() - 1, movementRow(m_movements.at(i), m_list));
    }
    m_shownRows = std::max(m_shownRows, until);
}

QWidget* SupplierDetailDialog::movementRow(const QVariantMap& movement, QWidget* parent)
{
    const QVariant type = movement.value(QStringLiteral("type"));
    // Everything that is not a purchase type is drawn as a payment: payment icon, green figure,
    // minus sign.
    const bool purchase = isSupplierPurchaseType(type);
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("supplierMovementRow"));
    auto* layout = core::makeRow(row, 12);
    layout->setContentsMargins(4, 8, 4, 8);
    layout->addWidget(core::makeIconBox(core::KitIcon::named(purchase ? QStringLiteral("receipt") : QStringLiteral("payments")), 18,
                          purchase ? kPurchaseInk : kPaidInk, purchase ? kPurchaseFill : kPaidFill, 18, 9, row),
        0, Qt::AlignVCenter);
    auto* texts = core::makeColumn(2);
    auto* title = core::makeLabel(supplierMovementTitle(type), 14, 600, core::colors::headingInk, 1, row);
    title->setObjectName(QStringLiteral("supplierMovementTitle"));
    texts->addWidget(title);
    QString subtitle = supplierMovementTime(movement.value(QStringLiteral("created_at")));
    const QString note = supplierText(movement, "note");
    // The dash is added only with a note, so a row without one ends after the time.
    if (!note.isEmpty())
        subtitle += QStringLiteral(" — ") + note;
    auto* sub = core::makeLabel(subtitle, 12, 400, core::colors::slateText, 2, row);
    sub->setObjectName(QStringLiteral("supplierMovementSubtitle"));
    texts->addWidget(sub);
    layout->addLayout(texts, 1);
    const double amount = core::parseDoubleLoose(movement.value(QStringLiteral("amount")));
    // The sign and colour follow the movement type and not the sign of the stored amount: a
    // purchase raises the debt (+, red), anything else lowers it (-, green).
    auto* figure = core::makeLabel((purchase ? QStringLiteral("+") : QStringLiteral("-")) + core::formatLiraPlain(amount), 14,
        700, purchase ? kDebtRed : kPaidInk, 1, row);
    figure->setObjectName(QStringLiteral("supplierMovementAmount"));
    layout->addWidget(figure, 0, Qt::AlignVCenter);
    return row;
}

// Emits actionFinished on each way out while the dialog lives, refusals and cancelling included,
// so a waiting caller is not left hanging. If the dialog is destroyed midway, no signal comes.
QCoro::Task<> SupplierDetailDialog::paySupplierFromDetail()
{
    QPointer<SupplierDetailDialog> self(this);
    // The method is public and can be called without the button, so the right is checked again
    // here.
    if (m_loading || !m_rights.pay) {
        emit actionFinished();
        co_return;
    }
    const double debt = balance();
    // Written as a negation so that a NaN balance is refused too. A missing supplier also ends
    // here, since balance() then gives 0.
    if (!(debt > 0)) {
        core::showInfoSnackBar(self, QStringLiteral("Bu tedarikçiye ödenecek borç bulunmuyor."), core::colors::warning);
        emit actionFinished();
        co_return;
    }
    auto asking = askSupplierPayment(new SupplierPaymentDialog(debt, this));
    const std::optional<std::pair<double, QString>> answer = co_await asking;
    if (!self)
        co_return;
    if (!answer) {
        emit actionFinished();
        co_return;
    }
    const double amount = answer->first;
    const QString note = answer->second;
    const qint64 id = m_supplierId;
    // A local of the coroutine, so it stays alive in the frame until the awaited write has ended.
    SupplierActions actions = supplierActions(m_services);
    auto paying = actions.paySupplier(id, amount, note);
    const std::optional<bool> paid = co_await paying;
    if (!self)
        co_return;
    // Two levels of result: no value means the right was refused, while a value of false means the
    // payment was not booked. Testing *paid before this check would read an empty optional.
    if (!paid) {
        core::showInfoSnackBar(self, core::kNoRightText, core::colors::error);
        emit actionFinished();
        co_return;
    }
    if (!*paid) {
        core::showInfoSnackBar(self, QStringLiteral("Ödeme kaydedilemedi! Tutarı kontrol edin."), core::colors::error);
        emit actionFinished();
        co_return;
    }
    core::showInfoSnackBar(self, core::formatLiraPlain(amount) + QStringLiteral(" ödeme kaydedildi."), core::colors::success);
    // The opener is told before the reload here, so its list does not wait for this dialog's own
    // reads.
    if (m_onChanged)
        m_onChanged();
    auto loading = loadSupplierDetail();
    co_await loading;
    // loadSupplierDetail returns quietly when the dialog goes away during its reads, so the
    // pointer has to be tested once more after waiting for it.
    if (self)
        emit self->actionFinished();
}

// Runs like the payment, but starts the form from the loaded row, so a supplier must be present.
// All four form columns are written back, changed or not.
QCoro::Task<> SupplierDetailDialog::editSupplierFromDetail()
{
    QPointer<SupplierDetailDialog> self(this);
    if (m_loading || !m_supplier || !m_rights.edit) {
        emit actionFinished();
        co_return;
    }
    auto asking = askSupplierForm(this, QStringLiteral("Tedarikçi Düzenle"), supplierFormStart(*m_supplier));
    const std::optional<SupplierFormValues> values = co_await asking;
    if (!self)
        co_return;
    if (!values) {
        emit actionFinished();
        co_return;
    }
    const qint64 id = m_supplierId;
    SupplierActions actions = supplierActions(m_services);
    auto updating = actions.updateSupplier(id, values->toColumns());
    const std::optional<int> changed = co_await updating;
    if (!self)
        co_return;
    if (!changed) {
        core::showInfoSnackBar(self, core::kNoRightText, core::colors::error);
        emit actionFinished();
        co_return;
    }
    // Only a negative count is a failure. A result of 0 passes as success and leads to a reload
    // like any other.
    if (*changed < 0) {
        core::showInfoSnackBar(self, QStringLiteral("Güncelleme başarısız!"), core::colors::error);
        emit actionFinished();
        co_return;
    }
    if (m_onChanged)
        m_onChanged();
    auto loading = loadSupplierDetail();
    co_await loading;
    if (self)
        emit self->actionFinished();
}

QCoro::Task<> SupplierDetailDialog::deleteSupplierFromDetail()
{
    QPointer<SupplierDetailDialog> self(this);
    // Deleting has no right of its own: the edit right covers it.
    if (m_loading || !m_supplier || !m_rights.edit) {
        emit actionFinished();
        co_return;
    }
    const QString question
        = QLatin1Char('"') + supplierText(*m_supplier, "company_name") + QStringLiteral("\" silinsin mi?");
    auto waiting = core::openDialogAndWait(
        new SupplierConfirmDialog(QStringLiteral("Tedarikçi Sil"), question, QStringLiteral("İptal"), QStringLiteral("Sil"), this));
    const bool confirmed = co_await waiting;
    if (!self)
        co_return;
    if (!confirmed) {
        emit actionFinished();
        co_return;
    }
    const qint64 id = m_supplierId;
    SupplierActions actions = supplierActions(m_services);
    auto deleting = actions.deleteSupplier(id);
    const std::optional<int> deleted = co_await deleting;
    if (!self)
        co_return;
    if (!deleted) {
        core::showInfoSnackBar(self, core::kNoRightText, core::colors::error);
        emit actionFinished();
        co_return;
    }
    if (*deleted < 0) {
        core::showInfoSnackBar(self, QStringLiteral("Silme başarısız!"), core::colors::error);
        emit actionFinished();
        co_return;
    }
    // No reload follows, as the supplier has just been deleted. The signal goes out before
    // accept() closes the dialog.
    if (m_onChanged)
        m_onChanged();
    emit actionFinished();
    accept();
}

void SupplierDetailDialog::requestGoodsReceipt()
{
    if (!m_rights.purchase || m_loading || !m_supplier)
        return;
    // The flag is set before accept() so the opener finds it when the dialog ends. The result code
    // alone is not enough, because a completed delete also ends with accept().
    m_goodsReceipt = true;
    accept();
}

QCoro::Task<> SupplierDetailDialog::printSupplierStatement()
{
    QPointer<SupplierDetailDialog> self(this);
    // Without a print hand-off nothing is produced and no message appears, yet statementFinished
    // is still emitted for a waiting caller.
    if (m_loading || !m_services.cari.printHandOff) {
        emit statementFinished();
        co_return;
    }
    // The statement is asked for under the id supplierMirrorId derives, not under the supplier id
    // itself.
    auto printing = printSupplierAccountStatement(m_services.cari, supplierMirrorId(m_supplierId));
    const SupplierStatementOutcome outcome = co_await printing;
    if (!self)
        co_return;
    // A missing account is reported ahead of any error text, so at most one message appears.
    // Success shows none here.
    if (outcome.missing)
        core::showInfoSnackBar(self, QStringLiteral("Cari hesap kaydı bulunamadı."), core::colors::warning, core::kLongSnackBarMs);
    else if (!outcome.error.isEmpty())
        core::showInfoSnackBar(self, QStringLiteral("PDF oluşturulamadı: ") + outcome.error, core::colors::error, core::kLongSnackBarMs);
    emit statementFinished();
}

} // namespace tarvo::accounts::ui
