/*
 * Shows one customer in a dialog and books debts and collections, renames, saves contact details
 * and deletes, with controls built only where the given rights allow them. The constructor builds
 * the widgets once, fills them from the given map, then starts a reload that reads the movements
 * and the customer and redraws everything through render. Writes are coroutines going through
 * m_services.actions, whose optional answer has three outcomes: empty for a missing right, a
 * failure value, or success. m_busy disables the buttons while a booking, rename or contact save
 * is under way. The dialog may be destroyed during a wait, so each coroutine keeps a QPointer to
 * it and checks that before touching members again.
 */
#include "accounts/ui/customer_detail_dialog.h"

#include "accounts/customer_service.h"
#include "accounts/ui/customer_form_dialog.h"
#include "accounts/ui/receipt_detail_dialog.h"
#include "core/amount_input.h"
#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/null_text.h"
#include "core/refusals.h"
#include "core/ui/amount_field.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/decorated_box.h"
#include "core/ui/dialog_size_box.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/flow_layout.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_icon.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/snack_bar.h"
#include "reports/receipt_code.h"

#include <QComboBox>
#include <QCoroFuture>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo::accounts::ui {

namespace {

const QColor kDetailReceiptBlue { 0x15, 0x65, 0xC0 };
// These two values are the item data of the type box and the only ones setEntryType accepts. The
// header starts m_entryType with the same "BORC" literal, so the two must change together. Stored
// movements are told apart by kDebtEntry instead.
const QString kDebtChoice = QStringLiteral("BORC");
const QString kCollectionChoice = QStringLiteral("TAHSILAT");

// A missing key and a null value both give an empty string, so the fields simply show blank.
QString mapText(const QVariantMap& map, const char* key)
{
    const QVariant value = map.value(QString::fromLatin1(key));
    return value.isNull() ? QString() : value.toString();
}

// Puts a caption over a line edit and returns the edit, while the box holding both is what goes
// into the layout. A width of 0 leaves the box free to grow, as the name field does; the others
// get a fixed width. Taking a plain QLayout lets it serve both the name row and the wrapping flow
// layouts.
QLineEdit* detailField(const QString& label, QWidget* parent, QLayout* into, int width = 0)
{
    auto* box = new QWidget(parent);
    auto* column = core::makeColumn(box, 4);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(core::makeLabel(label, 12, 600, core::colors::slateText, 1, box));
    auto* edit = new QLineEdit(box);
    edit->setMinimumHeight(36);
    column->addWidget(edit);
    if (width > 0)
        box->setFixedWidth(width);
    into->addWidget(box);
    return edit;
}

// The fill is the tile's own colour at alpha 20 of 255, about 8 percent, so the text in the full
// colour stays readable on it. The returned value label starts empty and gets its figure in
// render.
core::KitLabel* detailTile(const QString& label, const QColor& color, QWidget* parent, QHBoxLayout* into)
{
    auto* tile = new core::DecoratedBox({ QColor(color.red(), color.green(), color.blue(), 20), 12, color, 1, {} }, parent);
    auto* column = core::makeColumn(tile, 4);
    column->setContentsMargins(14, 10, 14, 10);
    column->addWidget(core::makeLabel(label, 12, 600, color, 1, tile));
    auto* value = core::makeLabel(QString(), 18, 800, color, 1, tile);
    column->addWidget(value);
    into->addWidget(tile, 1);
    return value;
}

// Text of spaces alone becomes a null string rather than an empty one, and other text loses its
// outer spaces: "  " gives null, " a b " gives "a b".
QString noneIfBlank(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QString() : trimmed;
}

} // namespace

CustomerDetailDialog::CustomerDetailDialog(CustomerScreenServices services, QVariantMap customer, CustomerRights rights,
    std::function<void()> onChanged, QWidget* parent)
    : QDialog(parent)
    , m_services(std::move(services))
    , m_customer(std::move(customer))
    , m_rights(rights)
    , m_onChanged(std::move(onChanged))
{
    setWindowTitle(QStringLiteral("Müşteri Detay"));
    // The balance of the given map serves until the first reload replaces it, so the remaining
    // debt tile has a figure at once.
    m_balance = core::parseDoubleLoose(m_customer.value(QStringLiteral("balance")));
    // The member starts as a debt entry, which a user who may only collect cannot book and whose
    // item is not added to the box below. With both rights the debt entry stays the first choice.
    if (!m_rights.edit && m_rights.collect)
        m_entryType = kCollectionChoice;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* header = new QWidget(this);
    auto* headerRow = core::makeRow(header, 10);
    headerRow->setContentsMargins(20, 14, 12, 10);
    headerRow->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("person")), 24, core::colors::primaryBlue, header));
    headerRow->addWidget(core::makeLabel(QStringLiteral("Müşteri Detay"), 18, 800, core::colors::headingInk, 1, header), 1);
    if (m_rights.edit) {
        m_delete = new core::KitButton(QStringLiteral("Müşteriyi Sil"), core::KitButtonStyle::text(core::colors::error),
            core::KitIcon::named(QStringLiteral("delete")), header);
        // The returned task is dropped on purpose here and in the other click handlers: a QCoro
        // task starts at once and runs on without being awaited. Callers that need to know the end
        // listen to actionFinished.
        connect(m_delete, &QAbstractButton::clicked, this, [this] { deleteCustomerFromDetail(); });
        headerRow->addWidget(m_delete);
    }
    m_close = new QToolButton(header);
    m_close->setIcon(core::KitIcon::named(QStringLiteral("close")).icon(20, core::colors::slateText));
    m_close->setToolTip(QStringLiteral("Kapat"));
    m_close->setAutoRaise(true);
    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);
    headerRow->addWidget(m_close);
    outer->addWidget(header);

    auto* body = new QWidget(this);
    auto* column = core::makeColumn(body, 14);
    column->setContentsMargins(20, 4, 20, 20);

    // The name, with its own save.
    auto* nameRow = core::makeRow(10);
    m_name = detailField(QStringLiteral("Müşteri Adı"), body, nameRow);
    m_name->setReadOnly(!m_rights.edit);
    if (m_rights.edit) {
        m_rename = new core::KitButton(QStringLiteral("Güncelle"), core::KitButtonStyle::filled(core::colors::submitGreen), {}, body);
        connect(m_rename, &QAbstractButton::clicked, this, [this] { renameCustomer(); });
        nameRow->addWidget(m_rename, 0, Qt::AlignBottom);
    }
    column->addLayout(nameRow);

    // Without the right to see debts, or without either right to book, this row is not built and
    // m_entryBox, m_amount, m_description and m_entry stay null. Code that uses them outside this
    // block has to allow for that.
    if (m_rights.seeDebts && (m_rights.edit || m_rights.collect)) {
        auto* entry = new core::DecoratedBox({ core::colors::fieldFill, 12, core::colors::hairline, 1, {} }, body);
        auto* entryRow = new core::FlowLayout(entry, 10, 10);
        entryRow->setContentsMargins(12, 12, 12, 12);
        auto* typeBlock = new QWidget(entry);
        auto* typeColumn = core::makeColumn(typeBlock, 4);
        typeColumn->setContentsMargins(0, 0, 0, 0);
        typeColumn->addWidget(core::makeLabel(QStringLiteral("Borç / Ödeme Türü"), 12, 600, core::colors::slateText, 1, typeBlock));
        m_entryBox = new QComboBox(typeBlock);
        m_entryBox->setMinimumHeight(36);
        if (m_rights.edit)
            m_entryBox->addItem(QStringLiteral("Borç Ekle"), kDebtChoice);
        if (m_rights.collect)
            m_entryBox->addItem(QStringLiteral("Tahsilat Al"), kCollectionChoice);
        m_entryBox->setCurrentIndex(std::max(0, m_entryBox->findData(m_entryType)));
        typeColumn->addWidget(m_entryBox);
        typeBlock->setFixedWidth(190);
        entryRow->addWidget(typeBlock);
        // Connected only after the items are in and the index is set, because adding the first
        // item already changes the current index and would call setEntryType during construction.
        connect(m_entryBox, &QComboBox::currentIndexChanged, this,
            [this] { setEntryType(m_entryBox->currentData().toString()); });

        auto* amountBlock = new QWidget(entry);
        auto* amountColumn = core::makeColumn(amountBlock, 4);
        amountColumn->setContentsMargins(0, 0, 0, 0);
        amountColumn->addWidget(core::makeLabel(QStringLiteral("Tutar"), 12, 600, core::colors::slateText, 1, amountBlock));
        auto* amount = new core::AmountField(QString(), amountBlock);
        m_amount = amount->lineEdit();
        amountColumn->addWidget(amount);
        amountBlock->setFixedWidth(170);
        entryRow->addWidget(amountBlock);
        m_description = detailField(QStringLiteral("Borç / Ödeme Açıklaması"), entry, entryRow, 260);
        // The button gets no text here; refreshButtons gives it the wording of the chosen entry
        // type.
        m_entry = new core::KitButton(QString(), core::KitButtonStyle::filled(core::colors::primaryBlue), {}, entry);
        m_entry->setMinimumHeight(36);
        connect(m_entry, &QAbstractButton::clicked, this, [this] { enterCustomerMovement(); });
        entryRow->addWidget(m_entry);
        column->addWidget(entry);
    }

    auto* contact = new QWidget(body);
    auto* contactRow = new core::FlowLayout(contact, 10, 10);
    contactRow->setContentsMargins(0, 0, 0, 0);
    m_phone = detailField(QStringLiteral("GSM No"), contact, contactRow, 170);
    // This only suggests a keypad to on-screen keyboards and does not stop other characters from
    // being typed.
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_address = detailField(QStringLiteral("Adres"), contact, contactRow, 260);
    m_taxOffice = detailField(QStringLiteral("Vergi Dairesi"), contact, contactRow, 170);
    m_taxNumber = detailField(QStringLiteral("Vergi / TC No"), contact, contactRow, 150);
    m_note = detailField(QStringLiteral("Not"), contact, contactRow, 260);
    // Without the edit right the details are still shown and can be selected and copied, but not
    // changed.
    for (QLineEdit* field : { m_phone, m_address, m_taxOffice, m_taxNumber, m_note })
        field->setReadOnly(!m_rights.edit);
    if (m_rights.edit) {
        m_contact = new core::KitButton(
            QStringLiteral("Bilgileri Güncelle"), core::KitButtonStyle::filled(core::colors::submitGreen), {}, contact);
        m_contact->setMinimumHeight(36);
        connect(m_contact, &QAbstractButton::clicked, this, [this] { saveCustomerContact(); });
        contactRow->addWidget(m_contact);
    }
    column->addWidget(contact);

    // The three tiles are made together or not at all, so render tests m_debtTotal alone before it
    // writes to all of them.
    if (m_rights.seeDebts) {
        auto* tiles = core::makeRow(10);
        m_debtTotal = detailTile(QStringLiteral("Toplam Borç"), core::colors::error, body, tiles);
        m_paidTotal = detailTile(QStringLiteral("Toplam Ödenen"), core::colors::success, body, tiles);
        m_remaining = detailTile(QStringLiteral("Kalan Borç"), core::colors::primaryBlue, body, tiles);
        column->addLayout(tiles);
    }

    column->addWidget(core::makeLabel(QStringLiteral("Hareket Geçmişi"), 15, 700, core::colors::headingInk, 1, body));
    m_historyStates = new QStackedWidget(body);
    // The spinner must stay the first page, since render selects it by index 0. The other two
    // pages are selected by widget and may change places.
    m_historyStates->addWidget(core::centredSpinner(m_historyStates));
    m_empty = core::makeLabel(QStringLiteral("Henüz cari hareket yok"), 14, 500, core::colors::slateText, 1, m_historyStates);
    m_historyStates->addWidget(m_empty);
    m_table = new QTableWidget(m_historyStates);
    m_table->setColumnCount(5);
    m_table->setHorizontalHeaderLabels({ QStringLiteral("Sıra"), QStringLiteral("Tür"), QStringLiteral("Açıklama"),
        QStringLiteral("Tarih"), QStringLiteral("Tutar") });
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // The description takes the spare width; render fits the other four columns to their contents.
    m_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_table->setMinimumHeight(220);
    // The clicked row is used directly as an index into m_movements. That holds because render
    // fills the table in list order and sorting is not turned on; a sortable table would need the
    // movement stored with the row.
    connect(m_table, &QTableWidget::cellClicked, this, [this](int row, int) { openMovementReceipt(row); });
    m_historyStates->addWidget(m_table);
    column->addWidget(m_historyStates, 1);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    // Leaves 48 pixels of the host window free in each direction and stops at 960 by 720. A host
    // of 1000 by 700 gives 952 by 652, one of 1920 by 1080 gives the full size.
    const QSize host = core::hostWindowSize(this);
    resize(std::min(960, host.width() - 48), std::min(720, host.height() - 48));
    // The given map is shown first, so the name and contact details are readable while the history
    // still spins. The reload comes last because it renders at once, before its first wait, and
    // needs all the widgets in place.
    fillFields();
    render();
    reloadCustomerDetail();
}

// Read from the map each time. The reload does not copy "id" back into the map, so the dialog
// stays with the customer it was opened for.
qint64 CustomerDetailDialog::customerId() const { return core::parseIntLoose(m_customer.value(QStringLiteral("id"))); }

void CustomerDetailDialog::fillFields()
{
    m_name->setText(mapText(m_customer, "name"));
    m_phone->setText(mapText(m_customer, "phone"));
    m_address->setText(mapText(m_customer, "address"));
    m_taxOffice->setText(mapText(m_customer, "tax_office"));
    m_taxNumber->setText(mapText(m_customer, "tckn_vkn"));
    m_note->setText(mapText(m_customer, "note"));
}

void CustomerDetailDialog::setEntryType(const QString& type)
{
    // Anything but the two known types is ignored, including the empty text the box gives when it
    // has no current item.
    if (type != kDebtChoice && type != kCollectionChoice)
        return;
    m_entryType = type;
    if (m_entryBox) {
        const int index = m_entryBox->findData(type);
        // Setting the index makes the box call this method again with the same type. On that
        // second pass the index already matches, which ends the round. A type missing from the box
        // leaves the box alone, and refreshButtons then disables the entry button for want of the
        // right.
        if (index >= 0 && index != m_entryBox->currentIndex())
            m_entryBox->setCurrentIndex(index);
    }
    refreshButtons();
}

void CustomerDetailDialog::refreshButtons()
{
    // These three exist only with the edit right, hence the null test.
    for (core::KitButton* button : { m_delete, m_rename, m_contact })
        if (button)
            button->setEnabled(!m_busy);
    if (m_entry) {
        const bool debt = m_entryType == kDebtChoice;
        m_entry->setText(debt ? QStringLiteral("Borcu Ekle") : QStringLiteral("Tahsilatı Kaydet"));
        // The right checked depends on the type: a debt entry needs the edit right, a collection
        // the collect right.
        m_entry->setEnabled(!m_busy && (debt ? m_rights.edit : m_rights.collect));
    }
}

void CustomerDetailDialog::render()
{
    refreshButtons();
    if (m_debtTotal) {
        // The totals are worked out anew from the movements and the balance on every render, so
        // both must belong to the same load; reloadCustomerDetail swaps them without a wait in
        // between.
        const CustomerMovementTotals totals = customerMovementTotals(m_movements, m_balance);
        m_debtTotal->setText(formatCustomerDetailMoney(totals.debt));
        m_paidTotal->setText(formatCustomerDetailMoney(totals.paid));
        // A remainder under a kuruş is treated as left over from floating point sums and shown as
        // zero, and so is a negative balance: 0.004 and -25 both show 0, while 0.01 is shown as it
        // is.
        m_remaining->setText(formatCustomerDetailMoney(m_balance > 0.009 ? m_balance : 0.0));
    }
    // While loading, the method ends here, and the rows of the previous load stay in the table
    // hidden behind the spinner.
    if (m_loading) {
        m_historyStates->setCurrentIndex(0);
        return;
    }
    if (m_movements.isEmpty()) {
        m_historyStates->setCurrentWidget(m_empty);
        return;
    }
    m_table->setUpdatesEnabled(false);
    // Surplus rows of an earlier load are dropped here; in the rows that remain, setItem deletes
    // the old item and puts the new one in its place.
    m_table->setRowCount(int(m_movements.size()));
    for (int i = 0; i < m_movements.size(); ++i) {
        const QVariantMap& movement = m_movements.at(i);
        // Any type other than kDebtEntry is shown as a collection, with a minus sign and the
        // collection colour.
        const bool debt = movement.value(QStringLiteral("type")).toString() == kDebtEntry;
        const QString note = mapText(movement, "note");
        const bool receipt = reports::parseReceiptCode(note).has_value();
        const auto cell = [&](int column, const QString& text) {
            auto* item = new QTableWidgetItem(text);
            m_table->setItem(i, column, item);
            return item;
        };
        cell(0, QString::number(i + 1));
        cell(1, debt ? QStringLiteral("Borç") : QStringLiteral("Tahsilat"));
        QTableWidgetItem* noteItem = cell(2, note.isEmpty() ? QStringLiteral("—") : note);
        // Blue text and the tooltip mark the rows that react to a click. The test is the same one
        // openMovementReceipt makes, so the two need to stay in step.
        if (receipt) {
            noteItem->setForeground(kDetailReceiptBlue);
            noteItem->setToolTip(QStringLiteral("Fişi görüntüle"));
        }
        cell(3, formatMovementDate(movement.value(QStringLiteral("created_at"))));
        // Amounts are debt figures: without the right to see debts they stay hidden.
        QTableWidgetItem* amount = cell(4, m_rights.seeDebts
                ? (debt ? QStringLiteral("+") : QStringLiteral("-"))
                    + formatCustomerDetailMoney(core::parseDoubleLoose(movement.value(QStringLiteral("amount"))))
                : QStringLiteral("—"));
        QFont bold = amount->font();
        bold.setBold(true);
        amount->setFont(bold);
        if (m_rights.seeDebts)
            amount->setForeground(debt ? core::colors::error : core::colors::success);
        amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    // Has to follow the loop, because the widths are measured from the cells present at that
    // moment.
    m_table->resizeColumnToContents(0);
    m_table->resizeColumnToContents(1);
    m_table->resizeColumnToContents(3);
    m_table->resizeColumnToContents(4);
    m_table->setUpdatesEnabled(true);
    m_historyStates->setCurrentWidget(m_table);
}

void CustomerDetailDialog::openMovementReceipt(int row)
{
    if (row < 0 || row >= m_movements.size())
        return;
    const QString note = mapText(m_movements.at(row), "note");
    // A click on a movement whose note names no receipt does nothing.
    if (!reports::parseReceiptCode(note))
        return;
    openReceiptFromCode(this, note, m_services.receipts);
}

QCoro::Task<> CustomerDetailDialog::reloadCustomerDetail()
{
    QPointer<CustomerDetailDialog> self(this);
    CustomerService* customers = m_services.customers;
    const qint64 id = customerId();
    // Set before the first wait, so the spinner shows for the whole reload and isLoading() is true
    // until both reads are in.
    m_loading = true;
    render();
    auto listing = customers->listCustomerMovements(id);
    // Held in a local until the customer has been read too. Until then movements() and balance()
    // keep giving the previous load, rather than new movements beside an old balance.
    QList<QVariantMap> movements = co_await listing;
    if (!self)
        co_return;
    auto reading = customers->getCustomer(id);
    const std::optional<QVariantMap> customer = co_await reading;
    if (!self)
        co_return;
    m_movements = std::move(movements);
    // When no customer comes back, the old balance, map and field texts stay and only the
    // movements are replaced.
    if (customer) {
        m_balance = core::parseDoubleLoose(customer->value(QStringLiteral("balance")));
        for (const char* key : { "name", "phone", "address", "note", "tax_office", "tckn_vkn", "balance" })
            m_customer.insert(QString::fromLatin1(key), customer->value(QString::fromLatin1(key)));
        // Overwrites the text of every field with the stored values, including whatever was typed
        // there and not yet saved.
        fillFields();
    }
    m_loading = false;
    render();
    // Sent after render, so a listener finds the new lists, figures and table already in place.
    emit reloaded();
}

QCoro::Task<> CustomerDetailDialog::enterCustomerMovement()
{
    QPointer<CustomerDetailDialog> self(this);
    // A call during another write ends silently, without actionFinished; that signal belongs to
    // the write still running.
    if (m_busy)
        co_return;
    // Without the entry row m_amount is null, which counts as no amount and ends in the refusal
    // below. The later use of m_description relies on this, as both fields are made together.
    const std::optional<double> amount = m_amount ? core::readDecimalText(m_amount->text()) : std::nullopt;
    if (!amount || *amount <= 0) {
        core::showInfoSnackBar(this,
            core::amountRefusalOr(m_amount ? m_amount->text() : QString(), QStringLiteral("Geçerli bir tutar girin.")),
            core::colors::warning);
        emit actionFinished();
        co_return;
    }
    const QString description = noneIfBlank(m_description->text());
    const bool debt = m_entryType == kDebtChoice;
    // The type can be set from outside through setEntryType, so the right is checked here as well
    // and not only through the disabled button.
    if (debt ? !m_rights.edit : !m_rights.collect) {
        emit actionFinished();
        co_return;
    }
    // Set before the wait, so that a second click in the meantime cannot book the same entry
    // twice.
    m_busy = true;
    refreshButtons();
    const std::shared_ptr<CustomerActions> actions = m_services.actions;
    // The rounded figure is both booked and named in the message, so the user reads the amount
    // that was actually sent.
    const double booked = core::roundToKurus(*amount);
    auto recording = debt ? actions->recordDebt(customerId(), description, booked)
                          : actions->recordCollection(customerId(), description, booked);
    const std::optional<bool> written = co_await recording;
    if (!self)
        co_return;
    m_busy = false;
    refreshButtons();
    // An empty answer means the right is missing, false means the write failed. In both cases the
    // typed amount and description stay in the fields for another try.
    if (!written) {
        core::showInfoSnackBar(this, core::kNoRightText, core::colors::error);
    } else if (!*written) {
        core::showInfoSnackBar(this, QStringLiteral("Hareket kaydedilemedi!"), core::colors::error);
    } else {
        m_amount->clear();
        m_description->clear();
        core::showInfoSnackBar(this,
            formatCustomerDetailMoney(booked)
                + (debt ? QStringLiteral(" borç eklendi.") : QStringLiteral(" tahsilat kaydedildi.")),
            core::colors::success);
        if (m_onChanged)
            m_onChanged();
        // Awaited so that actionFinished comes only after the new movements are shown. The reload
        // waits too, so the dialog has to be checked once more afterwards.
        auto loading = reloadCustomerDetail();
        co_await loading;
    }
    if (self)
        emit self->actionFinished();
}

QCoro::Task<> CustomerDetailDialog::renameCustomer()
{
    QPointer<CustomerDetailDialog> self(this);
    if (m_busy || !m_rights.edit)
        co_return;
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        core::showInfoSnackBar(this, QStringLiteral("Müşteri adı zorunludur."), core::colors::warning);
        emit actionFinished();
        co_return;
    }
    m_busy = true;
    refreshButtons();
    const std::shared_ptr<CustomerActions> actions = m_services.actions;
    // Only the name is sent; edits waiting in the contact fields are neither saved nor lost by a
    // rename.
    auto updating = actions->updateCustomer(customerId(), { { QStringLiteral("name"), name } });
    const std::optional<int> changed = co_await updating;
    if (!self)
        co_return;
    m_busy = false;
    refreshButtons();
    if (!changed) {
        // An empty answer is a missing right and a negative number a failure; zero and above count
        // as done.
        core::showInfoSnackBar(this, core::kNoRightText, core::colors::error);
    } else if (*changed < 0) {
        core::showInfoSnackBar(this, QStringLiteral("Güncelleme başarısız!"), core::colors::error);
    } else {
        // There is no reload after a rename, so the map is brought up to date by hand. The delete
        // question takes the name from it.
        m_customer.insert(QStringLiteral("name"), name);
        core::showInfoSnackBar(this, QStringLiteral("Müşteri adı güncellendi."), core::colors::success);
        if (m_onChanged)
            m_onChanged();
    }
    emit actionFinished();
}

QCoro::Task<> CustomerDetailDialog::saveCustomerContact()
{
    QPointer<CustomerDetailDialog> self(this);
    if (m_busy || !m_rights.edit)
        co_return;
    // The contact update takes the tax number as typed, of any length; the form is where it is checked.
    const QVariantMap values { { QStringLiteral("phone"), core::trimmedNullIfEmpty(m_phone->text()) },
        { QStringLiteral("address"), core::trimmedNullIfEmpty(m_address->text()) },
        { QStringLiteral("tax_office"), core::trimmedNullIfEmpty(m_taxOffice->text()) },
        { QStringLiteral("tckn_vkn"), core::trimmedNullIfEmpty(m_taxNumber->text()) },
        { QStringLiteral("note"), core::trimmedNullIfEmpty(m_note->text()) } };
    // All five contact values are sent together, changed or not, and the name field is not among
    // them.
    m_busy = true;
    refreshButtons();
    const std::shared_ptr<CustomerActions> actions = m_services.actions;
    auto updating = actions->updateCustomer(customerId(), values);
    const std::optional<int> changed = co_await updating;
    if (!self)
        co_return;
    m_busy = false;
    refreshButtons();
    if (!changed) {
        core::showInfoSnackBar(this, core::kNoRightText, core::colors::error);
    } else if (*changed < 0) {
        core::showInfoSnackBar(this, QStringLiteral("Bilgiler güncellenemedi!"), core::colors::error);
    } else {
        core::showInfoSnackBar(this, QStringLiteral("İletişim bilgileri güncellendi."), core::colors::success);
        if (m_onChanged)
            m_onChanged();
        // The reload brings the saved values into m_customer and back into the fields, so nothing
        // is copied by hand as in renameCustomer. It also refills the name field from the stored
        // name.
        auto loading = reloadCustomerDetail();
        co_await loading;
    }
    if (self)
        emit self->actionFinished();
}

QCoro::Task<> CustomerDetailDialog::deleteCustomerFromDetail()
{
    QPointer<CustomerDetailDialog> self(this);
    if (m_busy || !m_rights.edit)
        co_return;
    // The question shows the stored name, not what may have been typed into the name field since.
    auto waiting = core::openDialogAndWait(new CustomerDeleteConfirmDialog(customerDetailDeleteQuestion(mapText(m_customer, "name")), this));
    const bool confirmed = co_await waiting;
    if (!self)
        co_return;
    // Backing out also counts as the end of the action, so a listener waiting for actionFinished
    // is released.
    if (!confirmed) {
        emit actionFinished();
        co_return;
    }
    const std::shared_ptr<CustomerActions> actions = m_services.actions;
    auto deleting = actions->deleteCustomer(customerId());
    const std::optional<int> result = co_await deleting;
    if (!self)
        co_return;
    if (!result) {
        core::showInfoSnackBar(this, core::kNoRightText, core::colors::error);
    } else if (*result == kCustomerHasBalance) {
        core::showInfoSnackBar(this, QStringLiteral("Borcu olan müşteri silinemez!"), core::colors::warning);
    } else if (*result == kCustomerHasMovements) {
        core::showInfoSnackBar(this, QStringLiteral("Hareket kaydı olan müşteri silinemez!"), core::colors::warning);
    } else if (*result < 0) {
        core::showInfoSnackBar(this, QStringLiteral("Silme başarısız!"), core::colors::error);
    } else {
        if (m_onChanged)
            m_onChanged();
        // The signal goes out while the dialog is still open, then accept closes it with the
        // accepted result. Returning here keeps the signal below from being sent a second time.
        emit actionFinished();
        accept();
        co_return;
    }
    emit actionFinished();
}

} // namespace tarvo::accounts::ui
