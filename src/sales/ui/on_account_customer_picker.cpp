/*
 * Lets a cashier pick, or quickly create, the customer a credit sale is charged to, using
 * coroutines that wait without blocking the event loop. pickOnAccountCustomer opens the picker,
 * whose constructor starts reloadPickerCustomers; that fills m_customers, and rebuildList derives
 * m_shown and the visible page from it and the search text. A chosen row and a finished quick add
 * both end in choose, which stores the id and accepts. m_loading, m_adding and m_asking mark the
 * current wait and decide what is shown or refused. After a wait the coroutines test a QPointer
 * before touching members, as the dialog may be gone.
 */
#include "sales/ui/on_account_customer_picker.h"

#include "core/ui/dialog_wait.h"

#include "core/kit_colors.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/dialog_size_box.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/snack_bar.h"
#include "platform/log.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>

#include <utility>

namespace tarvo::sales::ui {

namespace {

constexpr int kMessageMs = 4000;

QWidget* customerRow(const PickerCustomer& customer, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("pickerCustomerRow"));
    auto* layout = core::makeRow(row, 12);
    layout->setContentsMargins(12, 8, 12, 8);
    QLabel* badge = core::makePlainLabel(customer.badgeLetter(), 16, 700, core::colors::primaryBlue, row);
    badge->setObjectName(QStringLiteral("pickerBadge"));
    badge->setFixedSize(36, 36);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 18px;").arg(core::colors::lightBlue.name()));
    layout->addWidget(badge);
    auto* texts = core::makeColumn(2);
    QLabel* title = core::makePlainLabel(customer.title(), 15, 600, core::colors::darkInk, row);
    title->setObjectName(QStringLiteral("pickerTitle"));
    texts->addWidget(title);
    QLabel* subtitle = core::makePlainLabel(customer.subtitle(), 13, 400, core::colors::slateText, row);
    subtitle->setObjectName(QStringLiteral("pickerSubtitle"));
    texts->addWidget(subtitle);
    layout->addLayout(texts, 1);
    return row;
}

} // namespace

OnAccountCustomerPicker::OnAccountCustomerPicker(OnAccountPickerServices services, QWidget* parent)
    : QDialog(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("onAccountCustomerPicker"));
    setWindowTitle(QStringLiteral("Veresiye — Müşteri Seç"));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* outer = core::makeColumn(this, 14);
    outer->setContentsMargins(24, 20, 24, 16);
    outer->setSizeConstraint(QLayout::SetFixedSize);
    auto* heading = core::makeRow(10);
    heading->addWidget(new core::KitIconView(
        core::KitIcon::named(QStringLiteral("person")), 26, core::colors::primaryBlue, this));
    heading->addWidget(
        core::makePlainLabel(QStringLiteral("Veresiye — Müşteri Seç"), 20, 700, core::colors::headingInk, this), 1);
    outer->addLayout(heading);

    auto* body = new QWidget(this);
    auto* column = core::makeColumn(body, 12);
    QLabel* note = core::makePlainLabel(
        QStringLiteral("Veresiye satış için müşteri seçin. Borç cari hesaba işlenir ve stok düşülür."), 13, 400,
        core::colors::slateText, body);
    note->setWordWrap(true);
    column->addWidget(note);
    m_search = new QLineEdit(body);
    m_search->setObjectName(QStringLiteral("pickerSearch"));
    m_search->setPlaceholderText(QStringLiteral("Ad veya telefon ara…"));
    m_search->addAction(core::KitIcon::named(QStringLiteral("search")).icon(18, core::colors::slateText),
        QLineEdit::LeadingPosition);
    m_search->setClearButtonEnabled(true);
    column->addWidget(m_search);

    m_listArea = new QStackedWidget(body);
    auto* loading = new QWidget(m_listArea);
    auto* loadingLayout = core::makeColumn(loading, 0);
    loadingLayout->addWidget(new core::BusySpinner(32, 3, core::colors::primaryBlue, loading), 0, Qt::AlignCenter);
    // Must stay the first page added: rebuildList shows the spinner as index 0, while the list and
    // the empty text are selected by pointer.
    m_listArea->addWidget(loading);
    m_list = new QListWidget(m_listArea);
    m_list->setObjectName(QStringLiteral("pickerList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setStyleSheet(QStringLiteral("QListWidget::item { border-bottom: 1px solid %1; }")
                              .arg(core::colors::hairline.name()));
    m_listArea->addWidget(m_list);
    m_empty = core::makePlainLabel(QString(), 14, 400, core::colors::greyBlueText, m_listArea);
    m_empty->setObjectName(QStringLiteral("pickerEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_listArea->addWidget(m_empty);
    column->addWidget(m_listArea, 1);
    outer->addWidget(new core::DialogSizeBox(body, 420, 420, this));

    auto* actions = core::makeRow(8);
    actions->addStretch(1);
    m_cancel = new core::KitButton(
        QStringLiteral("Vazgeç"), core::KitButtonStyle::text(core::colors::primaryBlue), {}, this);
    m_cancel->setObjectName(QStringLiteral("pickerCancel"));
    m_quickAdd = new core::KitButton(QStringLiteral("Hızlı Ekle"), core::KitButtonStyle::filled(core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("add")), this);
    m_quickAdd->setObjectName(QStringLiteral("pickerQuickAdd"));
    actions->addWidget(m_cancel);
    actions->addWidget(m_quickAdd);
    outer->addLayout(actions);

    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuildList(); });
    connect(m_list, &QListWidget::itemClicked, this,
        [this](QListWidgetItem* item) { choose(item->data(Qt::UserRole).toLongLong()); });
    connect(m_list, &QListWidget::itemActivated, this,
        [this](QListWidgetItem* item) { choose(item->data(Qt::UserRole).toLongLong()); });
    // Calls the base reject directly and so skips the checks in the override; setAdding disables
    // this button while a customer is being saved.
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { QDialog::reject(); });
    connect(m_quickAdd, &QAbstractButton::clicked, this, [this] { addCustomerQuick(); });

    rebuildList();
    // The task is not awaited: it runs up to its first real wait here and goes on from the event
    // loop, so the dialog can open with the spinner showing.
    reloadPickerCustomers();
}

QString OnAccountCustomerPicker::emptyText() const
{
    return m_listArea->currentWidget() == m_empty ? m_empty->text() : QString();
}

QCoro::Task<> OnAccountCustomerPicker::reloadPickerCustomers()
{
    QPointer<OnAccountCustomerPicker> self(this);
    m_loading = true;
    rebuildList();
    QList<QVariantMap> rows;
    try {
        // A copy: the task may outlive the picker.
        const auto load = m_services.loadCustomers;
        auto loading = load();
        rows = co_await loading;
    } catch (...) {
        // A failed read is only logged. rows stays empty, so the code below still ends the loading
        // state instead of leaving the spinner up.
        platform::logCurrentException(QStringLiteral("Müşteriler getirilirken hata oluştu: "));
    }
    if (!self)
        co_return;
    m_customers.clear();
    for (const QVariantMap& row : std::as_const(rows))
        m_customers.append(PickerCustomer::fromMap(row));
    m_loading = false;
    rebuildList();
}

// Turns the current state into one of three pages: spinner while loading, list when the filter
// matches something, text otherwise. Rows are rebuilt from scratch, so callers change m_loading,
// m_customers or the search text and then call it.
void OnAccountCustomerPicker::rebuildList()
{
    if (m_loading) {
        m_listArea->setCurrentIndex(0);
        return;
    }
    m_shown = filterPickerCustomers(m_customers, m_search->text());
    m_list->clear();
    for (const PickerCustomer& customer : std::as_const(m_shown)) {
        auto* item = new QListWidgetItem(m_list);
        item->setData(Qt::UserRole, customer.id);
        QWidget* row = customerRow(customer, m_list);
        // A list item does not take its size from the widget set on it, so the row's hint is
        // copied by hand; without it the item would be sized as if it had no row inside.
        item->setSizeHint(row->sizeHint());
        m_list->setItemWidget(item, row);
    }
    if (!m_shown.isEmpty()) {
        m_listArea->setCurrentWidget(m_list);
        return;
    }
    // Tells two cases apart: no customers at all, or customers that the search text filtered out.
    // With 5 loaded and 0 matching, the search message appears.
    m_empty->setText(m_customers.isEmpty() ? QStringLiteral("Henüz müşteri yok.\nHızlı ekle ile oluşturun.")
                                           : QStringLiteral("Arama sonucu bulunamadı."));
    m_listArea->setCurrentWidget(m_empty);
}

// The one place that sets m_chosen, so a cancelled picker leaves it empty. The id is not looked up
// in m_shown, which lets addCustomerQuick pass a new customer that the search text hides.
void OnAccountCustomerPicker::choose(qint64 id)
{
    if (m_adding)
        return;
    m_chosen = id;
    QDialog::accept();
}

void OnAccountCustomerPicker::reject()
{
    // Closing while the quick add form is open or its customer is being saved would cut that flow
    // off halfway, so Escape does nothing then.
    if (m_adding || m_asking)
        return;
    QDialog::reject();
}

// Switches the saving state. m_addSpinner doubles as the mark for whether the button shows a
// spinner, so repeated calls with the same value neither create a second one nor delete it twice.
void OnAccountCustomerPicker::setAdding(bool adding)
{
    m_adding = adding;
    m_cancel->setEnabled(!adding);
    m_quickAdd->setEnabled(!adding);
    if (adding && !m_addSpinner) {
        m_addSpinner = new core::BusySpinner(16, 2, Qt::white);
        m_quickAdd->setContentWidget(m_addSpinner);
    } else if (!adding && m_addSpinner) {
        m_quickAdd->setContentWidget(nullptr);
        delete m_addSpinner;
        m_addSpinner = nullptr;
    }
}

QCoro::Task<> OnAccountCustomerPicker::addCustomerQuick()
{
    if (m_adding || m_asking)
        co_return;
    QPointer<OnAccountCustomerPicker> self(this);
    using Typed = std::optional<std::pair<QString, QString>>;
    auto* form = new QuickAddCustomerDialog(this);
    // Gives both texts as typed, or nothing if the form was not accepted. A blank name still
    // counts as accepted here and is refused further down.
    std::function<Typed()> read = [form]() -> Typed {
        if (form->result() != QDialog::Accepted)
            return std::nullopt;
        return std::pair { form->nameEdit()->text(), form->phoneEdit()->text() };
    };
    m_asking = true;
    auto asking = core::openDialogForResult<Typed>(form, read, std::nullopt);
    const Typed typed = co_await asking;
    if (!self)
        co_return;
    m_asking = false;
    if (!typed)
        co_return;

    const QString name = typed->first.trimmed();
    const QString phone = typed->second.trimmed();
    // Trimming comes first, so a name of only spaces is refused too. The form is already closed by
    // now; the cashier has to start the quick add again.
    if (name.isEmpty()) {
        core::showInfoSnackBar(this, QStringLiteral("Müşteri adı zorunludur."), core::colors::darkInk, kMessageMs);
        co_return;
    }
    setAdding(true);
    // Stays -1 when addCustomer throws, so an exception and a non-positive id from the service
    // meet in the same failure branch below.
    qint64 id = -1;
    try {
        const auto add = m_services.addCustomer;
        auto adding = add(name, phone.isEmpty() ? std::nullopt : std::optional<QString>(phone));
        id = co_await adding;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Müşteri eklenirken hata oluştu: "));
    }
    if (!self)
        co_return;
    // Must come before choose, which returns without doing anything while m_adding is set.
    setAdding(false);
    if (id <= 0) {
        core::showInfoSnackBar(this, QStringLiteral("Müşteri eklenemedi."), core::colors::darkInk, kMessageMs);
        co_return;
    }
    // Awaited so that choose runs after the list has been refreshed. A failed read is caught
    // inside, so the new id is still chosen.
    auto reloading = reloadPickerCustomers();
    co_await reloading;
    if (!self)
        co_return;
    choose(id);
}

// Does not check the input itself: Kaydet accepts with whatever the fields hold, and
// addCustomerQuick trims and checks it afterwards.
QuickAddCustomerDialog::QuickAddCustomerDialog(QWidget* parent)
    : QDialog(parent)
{
    core::keepDialogOnScreen(this);
    setObjectName(QStringLiteral("quickAddCustomerDialog"));
    setWindowTitle(QStringLiteral("Hızlı müşteri ekle"));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* column = core::makeColumn(this, 12);
    column->setContentsMargins(24, 20, 24, 16);
    column->addWidget(
        core::makePlainLabel(QStringLiteral("Hızlı müşteri ekle"), 20, 700, core::colors::headingInk, this));
    column->addWidget(core::makePlainLabel(QStringLiteral("Müşteri adı *"), 13, 600, core::colors::darkInk, this));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("quickAddName"));
    m_name->setMinimumWidth(320);
    column->addWidget(m_name);
    column->addWidget(core::makePlainLabel(QStringLiteral("Telefon"), 13, 600, core::colors::darkInk, this));
    m_phone = new QLineEdit(this);
    m_phone->setObjectName(QStringLiteral("quickAddPhone"));
    // Only a hint for on-screen keyboards; the field still accepts letters.
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    column->addWidget(m_phone);
    auto* buttons = core::makeRow(8);
    buttons->addStretch(1);
    m_cancel = new core::KitButton(
        QStringLiteral("Vazgeç"), core::KitButtonStyle::text(core::colors::primaryBlue), {}, this);
    m_cancel->setObjectName(QStringLiteral("quickAddCancel"));
    m_save = new core::KitButton(QStringLiteral("Kaydet"), core::KitButtonStyle::filled(core::colors::primaryBlue), {}, this);
    m_save->setObjectName(QStringLiteral("quickAddSave"));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_save, &QAbstractButton::clicked, this, &QDialog::accept);
}

void QuickAddCustomerDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_name->setFocus();
}

QCoro::Task<std::optional<qint64>> pickOnAccountCustomer(QWidget* parent, OnAccountPickerServices services)
{
    auto* picker = new OnAccountCustomerPicker(std::move(services), parent);
    // No test of the dialog result is needed, because choose sets the id just before accepting and
    // nothing else sets it.
    std::function<std::optional<qint64>()> read = [picker] { return picker->chosenId(); };
    auto waiting = core::openDialogForResult<std::optional<qint64>>(picker, read, std::nullopt);
    co_return co_await waiting;
}

} // namespace tarvo::sales::ui
