/*
 * Shows the desktop customer list and runs its actions as coroutines that resume on the screen.
 * The state lives in the members, and render() hands a full copy of it to the table, whose
 * callbacks start the actions. Each action awaits a service or a dialog, checks that the screen
 * still exists, reports in a bar and, after a successful write, reloads. Reloads may overlap; a
 * generation counter lets the newest one win.
 */
#include "accounts/ui/customers_screen.h"

#include "accounts/cari_account_service.h"
#include "accounts/customer_service.h"
#include "accounts/ui/customer_detail_dialog.h"
#include "accounts/ui/customer_form_dialog.h"
#include "accounts/ui/paginated_account_table.h"
#include "core/date_time_text.h"
#include "core/kit_colors.h"
#include "core/refusals.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_icon.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/page_header.h"
#include "core/ui/shell_icons.h"
#include "core/ui/export_notice.h"
#include "core/ui/snack_bar.h"
#include "platform/clock.h"

#include <QCoroFuture>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo::accounts::ui {

namespace {

// Used where the actions answered with an empty optional, which stands for a missing right and not
// for a failed write.
void showCustomerRefusal(QWidget* screen)
{
    core::showInfoSnackBar(screen, core::kNoRightText, core::colors::error);
}

} // namespace

// The values fill CustomerRights by position, so their order must stay that of its fields: add,
// edit, see debts, collect.
CustomerRights customerRightsOf(const auth::PermissionSet& rights)
{
    const auto allows = [&](const QString& key) { return auth::permissionSetAllows(rights, kCustomersModule, key); };
    return { allows(kAddCustomerRight), allows(kEditCustomerRight), allows(kSeeCustomerDebtRight), allows(kCollectRight) };
}

// m_rights is worked out from m_user and not from the parameter, which has been moved from by
// then. This relies on m_user being declared before m_rights.
CustomersScreen::CustomersScreen(CustomerScreenServices services, QVariantMap user, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_user(std::move(user))
    , m_rights(customerRightsOf(auth::buildPermissionSet(m_user)))
{
    // A plain QWidget does not paint its background by itself; without this the palette colour set
    // below would not show.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, core::colors::fieldFill);
    setPalette(background);
    auto* column = core::makeColumn(this, 12);
    column->setContentsMargins(20, 16, 20, 16);

    m_excel = new core::KitButton(QStringLiteral("Excel"),
        core::KitButtonStyle::outlined(core::colors::submitGreen, core::colors::submitGreen),
        core::KitIcon::named(QStringLiteral("save")), this);
    m_excel->setObjectName(QStringLiteral("customersExcel"));
    connect(m_excel, &QAbstractButton::clicked, this, [this] { exportCustomersExcel(); });
    m_refresh = new QToolButton(this);
    m_refresh->setIcon(core::KitIcon::named(QStringLiteral("refresh")).icon(20, core::colors::primaryBlue));
    m_refresh->setIconSize({ 20, 20 });
    m_refresh->setToolTip(QStringLiteral("Yenile"));
    m_refresh->setAutoRaise(true);
    m_refresh->setMinimumSize(40, 40);
    connect(m_refresh, &QToolButton::clicked, this, [this] { reload(); });
    column->addWidget(new core::PageHeader({ QStringLiteral("Müşteriler"), QStringLiteral("Cari hesap ve tahsilat yönetimi"),
                                               core::shellIcon(QStringLiteral("people"), 24, Qt::white), { m_excel, m_refresh },
                                               nullptr, core::colors::primaryBlue },
        this));

    m_table = new PaginatedAccountTable(this);
    column->addWidget(m_table, 1);
    core::markAsPage(this);
    render();
    // The coroutine runs at once up to its first wait and goes on after the constructor has
    // returned, so the screen first appears in its loading state.
    reload();
}

CustomerDetailDialog* CustomersScreen::openDetail() const { return m_detail; }

// Brings the Excel button in line with the two flags. The spinner pointer tells whether the
// spinner is already there, so repeated calls during one export do not stack up new ones.
void CustomersScreen::refreshChrome()
{
    m_excel->setEnabled(!m_loading && !m_exporting);
    if (m_exporting && !m_excelSpinner) {
        m_excelSpinner = new core::BusySpinner(16, 2, core::colors::submitGreen, m_excel);
        m_excel->setContentWidget(m_excelSpinner);
    } else if (!m_exporting && m_excelSpinner) {
        // The spinner is taken off the button before it is deleted, and the pointer is cleared so
        // that the next export makes a new one.
        m_excel->setContentWidget(nullptr);
        delete m_excelSpinner;
        m_excelSpinner = nullptr;
    }
}

// Builds the table's inputs from scratch each time, so a changed member shows up only after a call
// to this. The callbacks hold a guarded pointer and do nothing once the screen is gone.
void CustomersScreen::render()
{
    refreshChrome();
    PaginatedAccountTableInputs inputs;
    inputs.rows = m_rows;
    inputs.loading = m_loading;
    inputs.showAmounts = m_rights.seeDebts;
    inputs.kind = CariTableVariant::customer;
    inputs.searchText = m_search;
    QPointer<CustomersScreen> self(this);
    inputs.onSearchChanged = [self](const QString& text) {
        // An unchanged text is dropped, which also ends the round trip should the table report the
        // text it has just been given.
        if (!self || self->m_search == text)
            return;
        // The table filters by the text the screen gives it back.
        self->m_search = text;
        self->render();
    };
    inputs.onDetail = [self](const AccountTableRow& row) {
        if (self)
            self->openCustomerDetail(row.id);
    };
    // Editing and deleting hang on the same right. Without it the callbacks stay empty, and
    // likewise for adding below.
    if (m_rights.edit) {
        inputs.onEdit = [self](const AccountTableRow& row) {
            if (self)
                self->editCustomer(row.id);
        };
        inputs.onDelete = [self](const AccountTableRow& row) {
            if (self)
                self->confirmDeleteCustomer(row.id);
        };
    }
    if (m_rights.add) {
        inputs.onAdd = [self] {
            if (self)
                self->addCustomerFromForm();
        };
    }
    m_table->setInputs(std::move(inputs));
}

// The old rows stay in m_rows while loading and are replaced in one step at the end. With two
// calls in a row the generations are 1 and 2: when the first answer arrives it finds 2, and leaves
// without touching the rows, the loading flag or emitting loaded().
QCoro::Task<> CustomersScreen::reload()
{
    QPointer<CustomersScreen> self(this);
    const quint64 generation = ++m_loadGeneration;
    m_loading = true;
    render();
    auto listing = m_services.accounts->listCustomerAccountSummaries();
    QList<AccountTableRow> rows = co_await listing;
    // Only the newest of overlapping loads is shown.
    if (!self || generation != m_loadGeneration)
        co_return;
    m_rows = std::move(rows);
    m_loading = false;
    render();
    emit loaded();
}

// A call during a running export returns silently, as that export will emit exportFinished()
// itself. An empty list emits it straight away, so a listener is not left waiting.
QCoro::Task<> CustomersScreen::exportCustomersExcel()
{
    QPointer<CustomersScreen> self(this);
    if (m_exporting)
        co_return;
    if (m_rows.isEmpty()) {
        core::showInfoSnackBar(this, QStringLiteral("Dışa aktarılacak müşteri bulunamadı."), core::colors::warning);
        emit exportFinished();
        co_return;
    }
    m_exporting = true;
    refreshChrome();
    const QDate today = m_services.clock->now().date();
    // The rows go in as loaded, not as narrowed by the search text. They are turned into export
    // rows before the wait, so a reload meanwhile does not alter the file.
    QFuture<core::ExcelExportResult> writing = core::writeExcelTable(m_services.exportPlatform, customerExportHeaders(),
        QStringLiteral("musteri_listesi_") + core::fileStamp(today), customerExportRows(m_rows), QStringLiteral("Müşteriler"));
    QString written;
    QString failure;
    // A failure is kept as text, so that success and failure meet again at the one check for a
    // closed screen below. An empty text stands for success.
    try {
        const core::ExcelExportResult result = co_await writing;
        written = result.path;
    } catch (const core::ExcelExportError& error) {
        failure = QStringLiteral("Excel aktarımı başarısız: ") + error.message();
    } catch (const std::exception& error) {
        failure = QStringLiteral("Excel aktarımı başarısız: ") + QString::fromUtf8(error.what());
    }
    // After this check the members may be used again; a screen closed during the writing gets no
    // bar and no signal.
    if (!self)
        co_return;
    if (failure.isEmpty())
        core::showExportSaved(this, QStringLiteral("Müşteri listesi"), written, m_services.exportPlatform.opener);
    else
        core::showInfoSnackBar(this, failure, core::colors::error);
    m_exporting = false;
    refreshChrome();
    emit exportFinished();
}

QCoro::Task<> CustomersScreen::addCustomerFromForm()
{
    auto saving = saveCustomerFromForm(std::nullopt);
    co_await saving;
}

QCoro::Task<> CustomersScreen::editCustomer(qint64 customerId)
{
    auto saving = saveCustomerFromForm(customerId);
    co_await saving;
}

// Adding and editing share one road: the form (filled from the stored customer when editing), the write
// through the actions (which ask the session for the right again), its bar and the reload.
QCoro::Task<> CustomersScreen::saveCustomerFromForm(std::optional<qint64> customerId)
{
    QPointer<CustomersScreen> self(this);
    CustomerFormValues start;
    // The form is filled from a fresh read and not from the table row, which may be older. A
    // customer that no longer exists ends the action without a message.
    if (customerId) {
        auto reading = m_services.customers->getCustomer(*customerId);
        const std::optional<QVariantMap> customer = co_await reading;
        if (!self)
            co_return;
        if (!customer) {
            emit actionFinished();
            co_return;
        }
        // A null column becomes an empty text, and so does a missing key.
        const auto textOf = [&](const char* key) {
            const QVariant value = customer->value(QString::fromLatin1(key));
            return value.isNull() ? QString() : value.toString();
        };
        start = CustomerFormValues { textOf("name"), textOf("phone"), textOf("address"), textOf("note"), textOf("tckn_vkn"),
            textOf("tax_office"), customer->value(QStringLiteral("is_corporate")).toLongLong() == 1 };
    }
    // The form is modal to the action: the coroutine rests here until it is saved or cancelled,
    // and the screen may have been closed by then.
    auto asking = showCustomerFormDialog(this, customerId ? QStringLiteral("Müşteri Düzenle") : QStringLiteral("Yeni Müşteri"), start);
    const std::optional<CustomerFormInput> input = co_await asking;
    if (!self)
        co_return;
    if (!input) {
        emit actionFinished();
        co_return;
    }
    // A copy of the shared pointer keeps the actions alive through the wait even when the screen
    // and its services are destroyed.
    const std::shared_ptr<CustomerActions> actions = m_services.actions;
    // Refused (the right is gone), failed, or written.
    std::optional<bool> written;
    // Both writes are brought to one three-way answer. An empty reply leaves written empty, a
    // negative number makes it false, and zero or more makes it true.
    if (customerId) {
        auto updating = actions->updateCustomer(*customerId, customerUpdateValues(*input));
        const std::optional<int> changed = co_await updating;
        if (changed)
            written = *changed >= 0;
    } else {
        auto adding = actions->addCustomer(*input);
        const std::optional<qint64> id = co_await adding;
        if (id)
            written = *id >= 0;
    }
    if (!self)
        co_return;
    if (!written) {
        showCustomerRefusal(this);
    } else if (!*written) {
        core::showInfoSnackBar(this, customerId ? QStringLiteral("Müşteri güncellenemedi!") : QStringLiteral("Müşteri eklenemedi!"),
            core::colors::error);
    } else {
        core::showInfoSnackBar(this, customerId ? QStringLiteral("Müşteri güncellendi.") : QStringLiteral("Müşteri eklendi."),
            core::colors::success);
        // The reload is awaited, so actionFinished() comes after the table has been brought up to
        // date or a newer load has taken over.
        auto loading = reload();
        co_await loading;
    }
    if (self)
        emit self->actionFinished();
}

// Reads the customer again for the name in the question. A vanished customer or a "no" ends the
// action with actionFinished() and no bar.
QCoro::Task<> CustomersScreen::confirmDeleteCustomer(qint64 customerId)
{
    QPointer<CustomersScreen> self(this);
    auto reading = m_services.customers->getCustomer(customerId);
    const std::optional<QVariantMap> customer = co_await reading;
    if (!self)
        co_return;
    if (!customer) {
        emit actionFinished();
        co_return;
    }
    const QVariant name = customer->value(QStringLiteral("name"));
    auto waiting = core::openDialogAndWait(
        new CustomerDeleteConfirmDialog(customerListDeleteQuestion(name.isNull() ? QString() : name.toString()), this));
    const bool confirmed = co_await waiting;
    if (!self)
        co_return;
    if (!confirmed) {
        emit actionFinished();
        co_return;
    }
    const std::shared_ptr<CustomerActions> actions = m_services.actions;
    auto deleting = actions->deleteCustomer(customerId);
    const std::optional<int> result = co_await deleting;
    if (!self)
        co_return;
    // The order of the tests matters: the two named refusals get their own wording first, and the
    // general negative test takes the codes that remain.
    if (!result) {
        showCustomerRefusal(this);
    } else if (*result == kCustomerHasBalance) {
        core::showInfoSnackBar(this, QStringLiteral("Borcu olan müşteri silinemez!"), core::colors::warning);
    } else if (*result == kCustomerHasMovements) {
        core::showInfoSnackBar(this, QStringLiteral("Hareket kaydı olan müşteri silinemez!"), core::colors::warning);
    } else if (*result < 0) {
        core::showInfoSnackBar(this, QStringLiteral("Müşteri silinemedi!"), core::colors::error);
    } else {
        core::showInfoSnackBar(this, QStringLiteral("Müşteri silindi."), core::colors::success);
        auto loading = reload();
        co_await loading;
    }
    if (self)
        emit self->actionFinished();
}

// While a detail dialog is alive a further request returns at once. m_detail is a QPointer, so it
// clears itself when the dialog is deleted and lets the next one open.
QCoro::Task<> CustomersScreen::openCustomerDetail(qint64 customerId)
{
    QPointer<CustomersScreen> self(this);
    if (m_detail)
        co_return;
    auto reading = m_services.customers->getCustomer(customerId);
    const std::optional<QVariantMap> customer = co_await reading;
    if (!self)
        co_return;
    if (!customer) {
        emit actionFinished();
        co_return;
    }
    // The dialog gets a callback to refresh the list behind it while it is still open; the guard
    // covers a call arriving after the screen has gone.
    auto* dialog = new CustomerDetailDialog(m_services, *customer, m_rights,
        [self] {
            if (self)
                self->reload();
        },
        this);
    m_detail = dialog;
    auto waiting = core::openDialogAndWait(dialog);
    co_await waiting;
    if (!self)
        co_return;
    // The list is loaded again however the dialog ended, since the detail may have changed the
    // customer.
    auto loading = reload();
    co_await loading;
    if (self)
        emit self->actionFinished();
}

} // namespace tarvo::accounts::ui
