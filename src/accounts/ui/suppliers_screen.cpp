/*
 * Lists suppliers with their balances and runs the add, edit, delete and detail flows that start
 * from the list. reloadSuppliers() replaces the rows, and render() rebuilds the table from the
 * rows, the loading flag and the set of ticked ids. A write checks the right, asks the user,
 * writes through SupplierActions, reports in a snack bar and reloads when it succeeded. The
 * coroutines hold a QPointer to the screen and test it after their waits, because the screen can
 * be destroyed in between.
 */
#include "accounts/ui/suppliers_screen.h"

#include "accounts/supplier_service.h"
#include "accounts/ui/purchase_invoice_list_screen.h"
#include "accounts/ui/supplier_detail_dialog.h"
#include "accounts/ui/supplier_dialogs.h"
#include "auth/right_keys.h"
#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/refusals.h"
#include "core/theme_data.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/decorated_box.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_icon.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/long_press.h"
#include "core/ui/snack_bar.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo::accounts::ui {

namespace {

// These numbers tie together the column setup, the rendering and the click handlers. Contact and
// balance are written as plain 2 and 3, so moving a column means changing those places too.
constexpr int kTickColumn = 0;
constexpr int kNameColumn = 1;
constexpr int kActionColumn = 4;

const QColor kOwedRed(0xD3, 0x2F, 0x2F);
const QColor kSettledGreen(0x38, 0x8E, 0x3C);

// An absent key and a null value both give an empty string, so callers can join the result into
// text without a test.
QString supplierRowText(const QVariantMap& row, const char* key)
{
    const QVariant value = row.value(QString::fromLatin1(key));
    return value.isNull() ? QString() : value.toString();
}

QToolButton* supplierRowButton(const QString& icon, const QString& tip, const QColor& color, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(core::KitIcon::named(icon).icon(18, color));
    button->setIconSize(QSize(18, 18));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// Members are initialised in the order of their declaration. m_user stands before m_rights in the
// class, so the permission set is built from the user that was just moved in; swapping the two
// declarations would build it from a member not yet constructed.
SuppliersScreen::SuppliersScreen(SupplierScreenServices services, QVariantMap user, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_user(std::move(user))
    , m_rights(auth::buildPermissionSet(m_user))
{
    auto* column = core::makeColumn(this, 12);
    column->setContentsMargins(16, 16, 16, 16);
    auto* header = core::makeRow(10);
    header->addWidget(core::makeLabel(QStringLiteral("Toptancı / Tedarikçi Listesi"), 18, 800, core::colors::headingInk, 1, this), 1);
    // Without the add right the button is not created at all and m_add stays null, so users of
    // addButton() must test it.
    if (allows(auth::kAddSupplierRight)) {
        m_add = new core::KitButton(QStringLiteral("Tedarikçi Ekle"), core::KitButtonStyle::filled(core::colors::primaryBlue),
            core::KitIcon::named(QStringLiteral("add")), this);
        m_add->setObjectName(QStringLiteral("supplierAdd"));
        connect(m_add, &QAbstractButton::clicked, this, [this] { addSupplierFromList(); });
        header->addWidget(m_add);
    }
    m_refresh = supplierRowButton(QStringLiteral("refresh"), QStringLiteral("Yenile"), core::colors::primaryBlue, this);
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { reloadSuppliers(); });
    header->addWidget(m_refresh);
    column->addLayout(header);

    // Pages are addressed by number in render(): 0 spinner, 1 table card, 2 empty text. Keep the
    // order of the addWidget calls.
    m_states = new QStackedWidget(this);
    m_states->addWidget(core::centredSpinner(m_states));
    auto* card = new core::DecoratedBox(core::cardDecoration(), m_states);
    card->setContentsMargins(8, 8, 8, 8);
    m_table = new QTableWidget(0, 5, card);
    m_table->setHorizontalHeaderLabels({ QString(), QStringLiteral("Firma Adı"), QStringLiteral("Yetkili"),
        QStringLiteral("Bakiye (Borç)"), QStringLiteral("İşlem") });
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setShowGrid(false);
    m_table->setFrameShape(QFrame::NoFrame);
    // This overload sets the mode of all sections, so it has to run before the name column is
    // given its stretch mode; the other way round the stretch would be lost.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_table->horizontalHeader()->setSectionResizeMode(kNameColumn, QHeaderView::Stretch);
    m_table->setColumnWidth(kTickColumn, 36);
    m_table->setColumnWidth(2, 180);
    m_table->setColumnWidth(3, 150);
    m_table->setColumnWidth(kActionColumn, 130);
    core::makeColumn(card)->addWidget(m_table);
    m_states->addWidget(card);
    m_empty = core::makeLabel(QStringLiteral("Henüz tedarikçi kaydı yok"), 15, 500, core::colors::slateText, 1, m_states);
    m_empty->setAlignment(Qt::AlignCenter);
    m_states->addWidget(m_empty);
    column->addWidget(m_states, 1);

    // Only a click in the name column opens the detail. The row is checked against m_rows because
    // the id is taken from there and not from the cell.
    connect(m_table, &QTableWidget::cellClicked, this, [this](int row, int columnIndex) {
        if (columnIndex == kNameColumn && row >= 0 && row < m_rows.size())
            openSupplierDetail(core::parseIntLoose(m_rows.at(row).value(QStringLiteral("id"))));
    });
    // A long press on a row opens the detail, as the name does.
    new core::LongPress(m_table->viewport(), [this](QPoint at) {
        // rowAt gives -1 for a press below the last row, which the check on the next line turns
        // into no action.
        const int row = m_table->rowAt(at.y());
        if (row >= 0 && row < m_rows.size())
            openSupplierDetail(core::parseIntLoose(m_rows.at(row).value(QStringLiteral("id"))));
    });
    // Keeps m_ticked and the row colour in step with the check boxes. Other columns also raise
    // this signal when their items change, and they leave at the column test.
    connect(m_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() != kTickColumn)
            return;
        // The supplier id travels in the tick item's user data, so the set holds ids and not row
        // numbers, and stays right when a reload changes the order.
        const qint64 id = item->data(Qt::UserRole).toLongLong();
        if (item->checkState() == Qt::Checked)
            m_ticked.insert(id);
        else
            m_ticked.remove(id);
        const QColor tint = item->checkState() == Qt::Checked ? core::colors::lightBlue : QColor(Qt::transparent);
        // Painting a cell raises itemChanged again. For the tick cell the handler runs a second
        // time with the same colour, and since an item that already holds that value emits
        // nothing, the chain ends there. The action column has no item, hence the null test.
        for (int c = 0; c < m_table->columnCount(); ++c) {
            if (QTableWidgetItem* cell = m_table->item(item->row(), c))
                cell->setBackground(tint);
        }
    });
    render();
    reloadSuppliers();
}

// Answers from the permission set built once in the constructor, so rights changed later are not
// seen here. The writes do not rest on this alone: SupplierActions can still refuse, which shows
// as an empty optional.
bool SuppliersScreen::allows(const QString& key) const { return auth::permissionSetAllows(m_rights, kSupplierModule, key); }

QList<QToolButton*> SuppliersScreen::rowActions(int row) const
{
    // A row number without an action widget, such as one past the end, gives an empty list.
    QWidget* cell = m_table->cellWidget(row, kActionColumn);
    return cell ? cell->findChildren<QToolButton*>() : QList<QToolButton*>();
}

QCoro::Task<> SuppliersScreen::reloadSuppliers()
{
    // Guards the wait below: once the screen is gone, neither its members nor its signal may be
    // used.
    QPointer<SuppliersScreen> self(this);
    m_loading = true;
    render();
    auto listing = m_services.cari.suppliers->listSuppliers();
    QList<QVariantMap> rows = co_await listing;
    if (!self)
        co_return;
    // The new rows and the cleared flag must both be in place before render(), which would
    // otherwise stay on the spinner or draw the old list.
    m_rows = std::move(rows);
    m_loading = false;
    render();
    emit loaded();
}

void SuppliersScreen::render()
{
    if (m_loading) {
        m_states->setCurrentIndex(0);
        return;
    }
    if (m_rows.isEmpty()) {
        m_table->setRowCount(0);
        m_states->setCurrentIndex(2);
        return;
    }
    const bool mayEdit = allows(auth::kEditSupplierRight);
    // Filling the table would raise itemChanged for the new items and run the tick handler on
    // each. With the signals blocked, the check state and the row colour have to be set by hand
    // below.
    QSignalBlocker quiet(m_table);
    m_table->clearContents();
    m_table->setRowCount(int(m_rows.size()));
    // The button handlers below capture this guard, so a click handled late finds null instead of
    // a destroyed screen.
    QPointer<SuppliersScreen> self(this);
    for (int r = 0; r < m_rows.size(); ++r) {
        const QVariantMap& row = m_rows.at(r);
        const qint64 id = core::parseIntLoose(row.value(QStringLiteral("id")));
        // Ticks are looked up by supplier id, so a row ticked before a reload is ticked again
        // after it, wherever it now stands.
        const bool ticked = m_ticked.contains(id);
        auto* tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        tick->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
        tick->setData(Qt::UserRole, id);
        m_table->setItem(r, kTickColumn, tick);
        auto* name = new QTableWidgetItem(supplierRowText(row, "company_name"));
        QFont bold = m_table->font();
        bold.setWeight(QFont::DemiBold);
        name->setFont(bold);
        name->setForeground(core::colors::primaryBlue);
        name->setToolTip(QStringLiteral("Detay"));
        m_table->setItem(r, kNameColumn, name);
        const QVariant contact = row.value(QStringLiteral("contact_name"));
        m_table->setItem(r, 2, new QTableWidgetItem(contact.isNull() ? QStringLiteral("—") : contact.toString()));
        const double balance = core::parseDoubleLoose(row.value(QStringLiteral("balance")));
        auto* amount = new QTableWidgetItem(core::formatLiraPlain(balance));
        bold.setWeight(QFont::Bold);
        amount->setFont(bold);
        // Above zero means money owed and is red; zero and negative balances are green. A balance
        // of 120 is red, 0 is green.
        amount->setForeground(balance > 0 ? kOwedRed : kSettledGreen);
        m_table->setItem(r, 3, amount);
        if (ticked) {
            // The bound is 4 because columns 0 to 3 hold items; the action column gets a widget,
            // and item() would return null for it.
            for (int c = 0; c < 4; ++c)
                m_table->item(r, c)->setBackground(core::colors::lightBlue);
        }
        auto* actions = new QWidget(m_table);
        auto* line = core::makeRow(actions, 2);
        line->setContentsMargins(0, 0, 0, 0);
        if (mayEdit) {
            auto* edit = supplierRowButton(QStringLiteral("edit"), QStringLiteral("Düzenle"), core::colors::primaryBlue, actions);
            // The row map is captured by value. The reference into m_rows would dangle as soon as
            // a reload replaces the list.
            connect(edit, &QAbstractButton::clicked, this, [self, row] {
                if (self)
                    self->editSupplierRow(row);
            });
            line->addWidget(edit);
            auto* remove = supplierRowButton(QStringLiteral("delete"), QStringLiteral("Sil"), core::colors::error, actions);
            connect(remove, &QAbstractButton::clicked, this, [self, row] {
                if (self)
                    self->deleteSupplierRow(row);
            });
            line->addWidget(remove);
        }
        auto* detail = supplierRowButton(QStringLiteral("chevron_right"), QStringLiteral("Detay"), core::colors::slateText, actions);
        connect(detail, &QAbstractButton::clicked, this, [self, id] {
            if (self)
                self->openSupplierDetail(id);
        });
        line->addWidget(detail);
        line->addStretch(1);
        m_table->setCellWidget(r, kActionColumn, actions);
    }
    m_states->setCurrentIndex(1);
}

QCoro::Task<> SuppliersScreen::addSupplierFromList()
{
    // No row tells the shared routine to add a supplier.
    auto saving = saveSupplierFromForm(std::nullopt);
    co_await saving;
}

// The map is taken by value so that it lives in the coroutine's own frame; the button that
// supplied it can be deleted by a render while the form is open.
QCoro::Task<> SuppliersScreen::editSupplierRow(QVariantMap row)
{
    auto saving = saveSupplierFromForm(std::move(row));
    co_await saving;
}

// Adding and editing share one road: the right, the form, the right asked again just before the write,
// the write, its bar and the reload.
QCoro::Task<> SuppliersScreen::saveSupplierFromForm(std::optional<QVariantMap> row)
{
    QPointer<SuppliersScreen> self(this);
    // Whether a row was given decides everything that differs between the two uses: the right, the
    // form title and start values, the write and the texts.
    const QString right = row ? auth::kEditSupplierRight : auth::kAddSupplierRight;
    if (!allows(right)) {
        // Leaving early still emits actionFinished, so code waiting for the end of the action is
        // released when nothing was done.
        emit actionFinished();
        co_return;
    }
    auto asking = askSupplierForm(this, row ? QStringLiteral("Tedarikçi Düzenle") : QStringLiteral("Yeni Tedarikçi"),
        row ? supplierFormStart(*row) : SupplierFormValues {});
    const std::optional<SupplierFormValues> values = co_await asking;
    if (!self)
        co_return;
    // No values means that the form was closed without saving.
    if (!values) {
        emit actionFinished();
        co_return;
    }
    SupplierActions actions = supplierActions(m_services);
    // Folds the results of both writes into one value: empty for a refused right, below zero for a
    // failed write, zero or more for success. A result of -1 therefore shows the failure text, and
    // 7 the success text and a reload.
    std::optional<qint64> written;
    if (row) {
        auto updating = actions.updateSupplier(core::parseIntLoose(row->value(QStringLiteral("id"))), values->toColumns());
        const std::optional<int> changed = co_await updating;
        if (changed)
            written = *changed;
    } else {
        auto adding = actions.addSupplier(values->companyName, values->contactName, values->phone, values->address);
        written = co_await adding;
    }
    // The write has ended by now even if the screen was closed meanwhile; only the message, the
    // reload and the signal are skipped.
    if (!self)
        co_return;
    if (!written) {
        core::showInfoSnackBar(self, core::kNoRightText, core::colors::error);
    } else if (*written < 0) {
        core::showInfoSnackBar(self, row ? QStringLiteral("Tedarikçi güncellenemedi!") : QStringLiteral("Tedarikçi eklenemedi!"),
            core::colors::error);
    } else {
        core::showInfoSnackBar(self, row ? QStringLiteral("Tedarikçi güncellendi.") : QStringLiteral("Tedarikçi eklendi."),
            core::colors::success);
        // The reload is awaited, so actionFinished follows after the list shows the change.
        auto loading = reloadSuppliers();
        co_await loading;
    }
    // The reload was one more wait, so the guard has to be asked again.
    if (self)
        emit self->actionFinished();
}

// Goes the way of saving with a confirmation in place of the form: right, question, write,
// message, reload. The row is taken by value so that it outlives the button that passed it.
QCoro::Task<> SuppliersScreen::deleteSupplierRow(QVariantMap row)
{
    QPointer<SuppliersScreen> self(this);
    if (!allows(auth::kEditSupplierRight)) {
        emit actionFinished();
        co_return;
    }
    const QString question = QLatin1Char('"') + supplierRowText(row, "company_name")
        + QStringLiteral("\" tedarikçisini silmek istediğinize emin misiniz?");
    auto waiting = core::openDialogAndWait(
        new SupplierConfirmDialog(QStringLiteral("Tedarikçi Sil"), question, QStringLiteral("İptal"), QStringLiteral("Sil"), this));
    const bool confirmed = co_await waiting;
    if (!self)
        co_return;
    if (!confirmed) {
        emit actionFinished();
        co_return;
    }
    const qint64 id = core::parseIntLoose(row.value(QStringLiteral("id")));
    SupplierActions actions = supplierActions(m_services);
    auto deleting = actions.deleteSupplier(id);
    const std::optional<int> deleted = co_await deleting;
    if (!self)
        co_return;
    // Read like the result of saving: empty is a refused right, below zero a failed delete, the
    // rest a success.
    if (!deleted) {
        core::showInfoSnackBar(self, core::kNoRightText, core::colors::error);
    } else if (*deleted < 0) {
        core::showInfoSnackBar(self, QStringLiteral("Tedarikçi silinemedi!"), core::colors::error);
    } else {
        // Without this the id would stay in the set and tickedIds() would go on naming a supplier
        // that was deleted.
        m_ticked.remove(id);
        core::showInfoSnackBar(self, QStringLiteral("Tedarikçi silindi."), core::colors::success);
        auto loading = reloadSuppliers();
        co_await loading;
    }
    if (self)
        emit self->actionFinished();
}

QCoro::Task<> SuppliersScreen::openSupplierDetail(qint64 supplierId)
{
    QPointer<SuppliersScreen> self(this);
    // Allows one detail dialog at a time. A second click or long press does nothing, and because
    // m_detail is a QPointer it turns null by itself when the dialog is destroyed.
    if (m_detail)
        co_return;
    // The rights are worked out once when the dialog opens and handed over as plain flags.
    SupplierDetailRights rights;
    rights.pay = allows(auth::kPaySupplierRight);
    rights.purchase = allows(auth::kPurchaseInvoiceRight);
    rights.edit = allows(auth::kEditSupplierRight);
    auto* dialog = new SupplierDetailDialog(
        m_services, supplierId, rights,
        [self] {
            // The dialog can call this while it is still open, so the list behind it is reloaded
            // without waiting for it to close.
            if (self)
                self->reloadSuppliers();
        },
        this);
    m_detail = dialog;
    // The result function reads the dialog through a raw pointer, so it has to run while the
    // dialog still exists.
    auto asking = core::openDialogForResult<bool>(dialog, [dialog] { return dialog->goodsReceiptRequested(); });
    const bool goodsReceipt = co_await asking;
    if (!self)
        co_return;
    // The purchase page opens after the dialog has given its result, and it is awaited so that the
    // reload at the end covers what was entered there.
    if (goodsReceipt) {
        auto opening = openPurchasePageForSupplier(self, m_services, m_user, supplierId);
        co_await opening;
        if (!self)
            co_return;
    }
    // Comes before the last reload: a listener that needs fresh rows has to wait for loaded().
    emit detailClosed();
    auto loading = reloadSuppliers();
    co_await loading;
}

} // namespace tarvo::accounts::ui
