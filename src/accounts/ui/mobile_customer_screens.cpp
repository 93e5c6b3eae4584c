/*
 * Runs the customer list, customer page and new-customer sheet of the phone. The list screen owns
 * a navigation stack: opening a customer lays a detail page over the list, and the page's
 * finished() signal makes the list remove it and reload. Each page keeps its data in members and
 * draws it through render(), switching between spinner, empty and filled states. Writes go through
 * the shared actions; after a successful add, update or ledger entry the matching push function is
 * called, even if the page has closed meanwhile.
 */
#include "accounts/ui/mobile_customer_screens.h"

#include "accounts/cari_account_service.h"
#include "accounts/cari_statement.h"
#include "accounts/customer_service.h"
#include "accounts/ui/customer_form_dialog.h"
#include "auth/user_log_texts.h"
#include "core/amount_input.h"
#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/refusals.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/decorated_box.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_icon.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/mobile_page_scaffold.h"
#include "core/ui/mobile_page_stack.h"
#include "core/ui/pull_to_refresh.h"
#include "core/ui/report_blocks.h"
#include "core/ui/shell_icons.h"
#include "core/ui/snack_bar.h"
#include "core/ui/summary_blocks.h"
#include "platform/clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoroFuture>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPromise>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tarvo::accounts::ui {

namespace {

// Rows are made as the list is scrolled, so thousands of customers open and filter at once.
constexpr int kCustomerRowBatch = 40;
// These two texts are the data behind the entry box and the values of m_entryType. They are
// compared, not shown, so the captions can change without touching them.
const QString kPhoneDebt = QStringLiteral("BORC");
const QString kPhoneCollection = QStringLiteral("TAHSILAT");

// Places the caption above the field and returns the field. The minimum height of 44 is larger
// than on the desktop form, to suit a finger.
QLineEdit* phoneLine(const QString& label, QVBoxLayout* layout, QWidget* parent)
{
    layout->addWidget(core::makeLabel(label, 13, 600, core::colors::darkInk, 1, parent));
    auto* edit = new QLineEdit(parent);
    edit->setMinimumHeight(44);
    layout->addWidget(edit);
    return edit;
}

QPlainTextEdit* phoneBox(const QString& label, QVBoxLayout* layout, QWidget* parent)
{
    layout->addWidget(core::makeLabel(label, 13, 600, core::colors::darkInk, 1, parent));
    auto* edit = new QPlainTextEdit(parent);
    edit->setTabChangesFocus(true);
    // Room for two lines of text: a line spacing of 16 gives 16 * 2 + 20 = 52.
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * 2 + 20);
    layout->addWidget(edit);
    return edit;
}

// Gives back two things: the card as the result and its inner column through the reference.
// Callers fill the column, and use the card as the parent of what they put in it.
core::DecoratedBox* phoneCard(QWidget* parent, QVBoxLayout*& column)
{
    auto* card = new core::DecoratedBox({ Qt::white, 14, core::colors::hairline, 1, {} }, parent);
    column = core::makeColumn(card, 8);
    column->setContentsMargins(14, 14, 14, 14);
    return card;
}

// Brings a missing key and a null column to the same empty text, so callers need a single test.
QString mapTextOf(const QVariantMap& map, const char* key)
{
    const QVariant value = map.value(QString::fromLatin1(key));
    return value.isNull() ? QString() : value.toString();
}

// Made without a parent, because it is handed on to the page scaffold as its header view.
core::KitLabel* headerFigureLabel()
{
    auto* figure = core::makeLabel(QString(), 28, 800, Qt::white, 1, nullptr);
    figure->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return figure;
}

void showPhoneMessage(QWidget* page, const QString& text, const QColor& color)
{
    core::showInfoSnackBar(page, text, color);
}

} // namespace

// Without a hasPermission function the user record alone decides. With one, an administrator
// passes before the function is asked, and others are asked about each right separately. The four
// results fill CustomerRights by position.
CustomerRights mobileCustomerRights(const CustomerScreenServices& services, const QVariantMap& user)
{
    if (!services.hasPermission)
        return customerRightsOf(auth::buildPermissionSet(user));
    const auto allows = [&](const QString& key) {
        return auth::isAdmin(user) || services.hasPermission(user, kCustomersModule, key);
    };
    return { allows(kAddCustomerRight), allows(kEditCustomerRight), allows(kSeeCustomerDebtRight), allows(kCollectRight) };
}

// Adds up the open amounts of the rows that match the query. With open amounts of 100, 50 and 25
// and a query that fits the first and third row, the result is 125; no match gives 0. The list's
// render() reaches its header figure by the same two tests.
double mobileCustomerListTotal(const QList<AccountTableRow>& rows, const QString& query)
{
    double total = 0;
    for (const AccountTableRow& row : rows)
        if (customerRowMatches(row, query))
            total += customerOpenAmount(row);
    return total;
}

// ---- the new-customer sheet ----

NewCustomerSheet::NewCustomerSheet(QWidget* parent)
    : core::BottomSheetDialog(parent)
{
    setWindowTitle(QStringLiteral("Yeni Müşteri"));
    setHeightFraction(0.9);
    auto* scroll = core::clearScrollArea(sheet());
    auto* body = new QWidget(scroll);
    auto* column = core::makeColumn(body, 6);
    column->setContentsMargins(20, 4, 20, 20);
    auto* title = core::makeLabel(QStringLiteral("Yeni Müşteri"), 18, 800, core::colors::headingInk, 1, body);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    m_name = phoneLine(QStringLiteral("Ad Soyad / Ünvan *"), column, body);
    m_phone = phoneLine(QStringLiteral("Telefon"), column, body);
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_address = phoneBox(QStringLiteral("Adres"), column, body);
    m_note = phoneBox(QStringLiteral("Not"), column, body);
    m_corporate = new QCheckBox(QStringLiteral("Kurumsal müşteri"), body);
    m_corporate->setMinimumHeight(36);
    column->addWidget(m_corporate);
    m_taxNumberLabel = core::makeLabel(QString(), 13, 600, core::colors::darkInk, 1, body);
    column->addWidget(m_taxNumberLabel);
    m_taxNumber = new QLineEdit(body);
    m_taxNumber->setMinimumHeight(44);
    m_taxNumber->setInputMethodHints(Qt::ImhDigitsOnly);
    column->addWidget(m_taxNumber);
    // The block holds caption and field together, so both vanish with one setVisible() call for a
    // private customer.
    m_officeBlock = new QWidget(body);
    auto* office = core::makeColumn(m_officeBlock, 6);
    office->setContentsMargins(0, 0, 0, 0);
    m_taxOffice = phoneLine(QStringLiteral("Vergi Dairesi *"), office, m_officeBlock);
    column->addWidget(m_officeBlock);
    m_error = core::makeLabel(QString(), 13, 600, core::colors::error, 0, body);
    m_error->hide();
    column->addWidget(m_error);
    m_save = new core::KitButton(QStringLiteral("Kaydet"), core::KitButtonStyle::filled(core::colors::primaryBlue), {}, body);
    m_save->setMinimumHeight(46);
    column->addWidget(m_save);
    m_cancel = new core::KitButton(QStringLiteral("İptal"), core::KitButtonStyle::text(core::colors::slateText), {}, body);
    column->addWidget(m_cancel);
    column->addStretch();
    core::setClearScrollContent(scroll, body);
    sheetLayout()->addWidget(scroll, 1);

    // Sets what depends on the checkbox. It is called once by hand after connecting, because an
    // unchecked box has not emitted anything yet and the label would stay empty.
    const auto applyType = [this] {
        const bool corporate = m_corporate->isChecked();
        m_taxNumberLabel->setText(corporate ? QStringLiteral("VKN *") : QStringLiteral("TCKN"));
        m_officeBlock->setVisible(corporate);
    };
    connect(m_corporate, &QCheckBox::toggled, this, applyType);
    applyType();
    connect(m_save, &QAbstractButton::clicked, this, &NewCustomerSheet::save);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    m_name->setFocus();
}

// The texts go to the check as typed; the sheet itself does not shorten the tax number. On an
// error the sheet stays open with its reason shown and the fields kept.
void NewCustomerSheet::save()
{
    const CustomerFormCheck check = checkCustomerForm(m_name->text(), m_phone->text(), m_address->toPlainText(),
        m_note->toPlainText(), m_taxNumber->text(), m_taxOffice->text(), m_corporate->isChecked());
    if (check.error) {
        m_error->setText(*check.error);
        m_error->show();
        return;
    }
    // Stored before accept(), because the reader in addMobileCustomer() asks for input() as soon
    // as the sheet has ended as accepted.
    m_input = check.input;
    accept();
}

// ---- the customer page ----

MobileCustomerDetailScreen::MobileCustomerDetailScreen(
    CustomerScreenServices services, QVariantMap user, qint64 customerId, AccountTableRow row, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_user(std::move(user))
    , m_customerId(customerId)
    , m_row(std::move(row))
    , m_rights(mobileCustomerRights(m_services, m_user))
{
    // Entering a debt needs the edit right. A user who may only collect therefore starts on
    // collection.
    if (!m_rights.edit && m_rights.collect)
        m_entryType = kPhoneCollection;

    // Has no parent yet; it is passed to the scaffold further down, together with the header
    // parts.
    auto* body = new QWidget;
    auto* bodyLayout = core::makeColumn(body);
    // The order in which pages are added is a contract with render(): 0 is the spinner, 1 the "not
    // found" text, 2 the content. A page inserted between them would shift the numbers used there.
    m_states = new QStackedWidget(body);
    bodyLayout->addWidget(m_states);
    m_states->addWidget(core::centredSpinner(m_states));
    auto* missing = new QWidget(m_states);
    auto* missingLayout = core::makeColumn(missing);
    m_missing = core::makeLabel(QStringLiteral("Müşteri bulunamadı"), 15, 600, core::colors::slateText, 1, missing);
    m_missing->setAlignment(Qt::AlignCenter);
    missingLayout->addWidget(m_missing, 1);
    m_states->addWidget(missing);

    auto* scroll = core::clearScrollArea(m_states);
    auto* content = new QWidget(scroll);
    auto* column = core::makeColumn(content, 14);
    column->setContentsMargins(16, 16, 16, 24);
    // An empty place held at the top of the content. render() puts a new summary strip here each
    // time, without disturbing the cards below.
    m_summarySlot = core::makeColumn(0);
    column->addLayout(m_summarySlot);

    QVBoxLayout* info = nullptr;
    column->addWidget(phoneCard(content, info));
    // phoneCard() was called inline, so the card is found again as the widget its column belongs
    // to.
    QWidget* infoCard = info->parentWidget();
    m_name = phoneLine(QStringLiteral("Müşteri adı"), info, infoCard);
    m_phone = phoneLine(QStringLiteral("Telefon"), info, infoCard);
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_address = phoneBox(QStringLiteral("Adres"), info, infoCard);
    // The checkbox exists only with the edit right. m_isCorporate holds the type apart from it, so
    // a reader without the box still sees the right caption and the tax office.
    if (m_rights.edit) {
        m_corporate = new QCheckBox(QStringLiteral("Kurumsal müşteri"), infoCard);
        m_corporate->setMinimumHeight(36);
        info->addWidget(m_corporate);
        connect(m_corporate, &QCheckBox::toggled, this, [this](bool on) {
            m_isCorporate = on;
            applyCorporate();
        });
    }
    m_taxNumberLabel = core::makeLabel(QString(), 13, 600, core::colors::darkInk, 1, infoCard);
    info->addWidget(m_taxNumberLabel);
    m_taxNumber = new QLineEdit(infoCard);
    m_taxNumber->setMinimumHeight(44);
    m_taxNumber->setInputMethodHints(Qt::ImhDigitsOnly);
    info->addWidget(m_taxNumber);
    m_officeBlock = new QWidget(infoCard);
    auto* office = core::makeColumn(m_officeBlock, 6);
    office->setContentsMargins(0, 0, 0, 0);
    m_taxOffice = phoneLine(QStringLiteral("Vergi Dairesi *"), office, m_officeBlock);
    info->addWidget(m_officeBlock);
    m_note = phoneBox(QStringLiteral("Not"), info, infoCard);
    // Without the edit right the fields stay visible and can be read and copied, but not changed.
    for (QLineEdit* field : { m_name, m_phone, m_taxNumber, m_taxOffice })
        field->setReadOnly(!m_rights.edit);
    for (QPlainTextEdit* field : { m_address, m_note })
        field->setReadOnly(!m_rights.edit);
    if (m_rights.edit) {
        m_saveInfo = new core::KitButton(
            QStringLiteral("Bilgileri Kaydet"), core::KitButtonStyle::filled(core::colors::primaryBlue), {}, infoCard);
        m_saveInfo->setMinimumHeight(44);
        connect(m_saveInfo, &QAbstractButton::clicked, this, [this] { saveMobileCustomerInfo(); });
        info->addWidget(m_saveInfo);
    }

    // The entry card needs the right to see debts and at least one of the two entry rights. Where
    // it is missing, the entry code recognises that by its absent widgets.
    if (m_rights.seeDebts && (m_rights.edit || m_rights.collect)) {
        QVBoxLayout* entry = nullptr;
        m_entryCard = phoneCard(content, entry);
        column->addWidget(m_entryCard);
        entry->addWidget(core::makeLabel(QStringLiteral("İşlem türü"), 13, 600, core::colors::darkInk, 1, m_entryCard));
        m_entryBox = new QComboBox(m_entryCard);
        m_entryBox->setMinimumHeight(44);
        if (m_rights.edit)
            m_entryBox->addItem(QStringLiteral("Borç Ekle"), kPhoneDebt);
        if (m_rights.collect)
            m_entryBox->addItem(QStringLiteral("Tahsilat Al"), kPhoneCollection);
        // findData() gives -1 for a type that is not offered, and max() turns that into the first
        // entry. The box is connected after this, so the starting choice does not go through
        // setEntryType().
        m_entryBox->setCurrentIndex(std::max(0, m_entryBox->findData(m_entryType)));
        entry->addWidget(m_entryBox);
        connect(m_entryBox, &QComboBox::currentIndexChanged, this, [this] { setEntryType(m_entryBox->currentData().toString()); });
        m_amount = phoneLine(QStringLiteral("Tutar"), entry, m_entryCard);
        m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        m_description = phoneLine(QStringLiteral("Açıklama (isteğe bağlı)"), entry, m_entryCard);
        m_entry = new core::KitButton(QString(), core::KitButtonStyle::filled(core::colors::primaryBlue), {}, m_entryCard);
        m_entry->setMinimumHeight(44);
        connect(m_entry, &QAbstractButton::clicked, this, [this] { enterMobileCustomerMovement(); });
        entry->addWidget(m_entry);
    }

    column->addWidget(core::makeLabel(QStringLiteral("Hareketler"), 16, 700, core::colors::headingInk, 1, content));
    m_noMovement = core::makeLabel(QStringLiteral("Hareket kaydı yok"), 14, 500, core::colors::slateText, 1, content);
    column->addWidget(m_noMovement);
    m_movementList = new QWidget(content);
    m_movementLayout = core::makeColumn(m_movementList, 8);
    m_movementLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_movementList);
    column->addStretch();
    core::setClearScrollContent(scroll, content);
    new core::PullToRefresh(scroll, [this] { loadCustomerDetail(); });
    m_states->addWidget(scroll);

    // The title starts with the name from the list row, so the header is filled before the
    // customer has been read; render() later puts the stored name in its place.
    core::MobilePageScaffold::Fields fields;
    fields.title = m_row.name;
    fields.body = body;
    if (m_rights.seeDebts) {
        fields.subtitle = QStringLiteral("Kalan alacak");
        m_figure = headerFigureLabel();
        fields.headerView = m_figure;
        // The statement is a debt figure too: it goes with the right to see debts.
        m_statement = new core::HeaderActionButton(core::KitIcon::named(QStringLiteral("print")),
            [this] { printMobileCustomerStatement(); }, QStringLiteral("PDF Ekstre"));
        fields.actions.append(m_statement);
    }
    // Deleting needs the edit right; without it the header gets no delete button at all.
    if (m_rights.edit) {
        m_delete = new core::HeaderActionButton(
            core::KitIcon::named(QStringLiteral("delete")), [this] { deleteMobileCustomer(); }, QStringLiteral("Sil"));
        fields.actions.append(m_delete);
    }
    m_scaffold = new core::MobilePageScaffold(std::move(fields), this);
    // The customer's name is the title: a long one needs a third line beside the actions.
    m_scaffold->titleLabel()->setMaxLines(3);
    // The page does not close itself. It reports false, meaning not deleted, and the list screen
    // that opened it takes it off the stack.
    m_scaffold->setOnBack([this] { emit finished(false); });
    auto* layout = core::makeColumn(this);
    layout->addWidget(m_scaffold);
    render();
    // Runs up to its first wait at once, then continues after the constructor, so the spinner is
    // what the user sees first.
    loadCustomerDetail();
}

// Combines the movements with the stored balance. Before the first load, or for a customer that
// was not found, the balance counts as 0.
CustomerMovementTotals MobileCustomerDetailScreen::totals() const
{
    const double balance = m_customer ? core::parseDoubleLoose(m_customer->value(QStringLiteral("balance"))) : 0.0;
    return customerMovementTotals(m_movements, balance);
}

QList<QWidget*> MobileCustomerDetailScreen::movementCards() const
{
    QList<QWidget*> cards;
    // Layout items without a widget, such as spacers, are passed over.
    for (int i = 0; i < m_movementLayout->count(); ++i)
        if (QWidget* card = m_movementLayout->itemAt(i)->widget())
            cards.append(card);
    return cards;
}

// Works from m_isCorporate and not from the checkbox, which may not exist. It is run after each
// load and on each toggle.
void MobileCustomerDetailScreen::applyCorporate()
{
    m_taxNumberLabel->setText(m_isCorporate ? QStringLiteral("VKN *") : QStringLiteral("TCKN"));
    m_officeBlock->setVisible(m_isCorporate);
}

// Keeps the member and the box in step from either side, and ignores texts other than the two
// known types.
void MobileCustomerDetailScreen::setEntryType(const QString& type)
{
    if (type != kPhoneDebt && type != kPhoneCollection)
        return;
    m_entryType = type;
    if (m_entryBox) {
        const int index = m_entryBox->findData(type);
        // Setting the index makes the box emit its change, which calls this method again with the
        // same type. That second pass finds the index already current, so the exchange stops
        // there. A type the box does not offer leaves its choice as it is.
        if (index >= 0 && index != m_entryBox->currentIndex())
            m_entryBox->setCurrentIndex(index);
    }
    refreshButtons();
}

// The buttons exist only with the matching rights, hence the tests. One busy flag covers both, so
// saving the details also holds back a ledger entry, and the other way round.
void MobileCustomerDetailScreen::refreshButtons()
{
    if (m_saveInfo)
        m_saveInfo->setEnabled(!m_busy);
    if (m_entry) {
        m_entry->setText(m_entryType == kPhoneDebt ? QStringLiteral("Borç Ekle") : QStringLiteral("Tahsilat Kaydet"));
        m_entry->setEnabled(!m_busy);
    }
}

// Can be called in any state. It refreshes buttons, caption and header figure first, then leaves
// early for the spinner or the "not found" page, and fills the content when there is a customer to
// show.
void MobileCustomerDetailScreen::render()
{
    refreshButtons();
    applyCorporate();
    const CustomerMovementTotals sums = totals();
    // Set before the early returns, so the header has a figure during loading as well: zero
    // movements and a zero balance at first, the former values on a reload.
    if (m_figure)
        m_figure->setText(core::formatLira(sums.remaining));
    if (m_loading) {
        m_states->setCurrentIndex(0);
        return;
    }
    if (!m_customer) {
        m_states->setCurrentIndex(1);
        return;
    }
    m_scaffold->titleLabel()->setText(mapTextOf(*m_customer, "name"));
    // The strip is made anew with each render instead of being updated. Deleting it also takes it
    // out of its layout, and the cleared pointer stays null when the user may not see debts.
    delete m_summary;
    m_summary = nullptr;
    if (m_rights.seeDebts) {
        m_summary = new core::AmountSummaryStrip({ { QStringLiteral("Borç"), core::formatLira(sums.debt) },
                                                     { QStringLiteral("Ödeme"), core::formatLira(sums.paid) },
                                                     { QStringLiteral("Kalan"), core::formatLira(sums.remaining) } },
            true, m_summarySlot->parentWidget());
        m_summarySlot->addWidget(m_summary);
    }
    renderMovements();
    // Switched to last, after the content has been filled, so the old cards are not seen changing.
    m_states->setCurrentIndex(2);
}

// Rebuilds the cards from m_movements in the order the service gave them. An empty list shows the
// placeholder line instead.
void MobileCustomerDetailScreen::renderMovements()
{
    core::clearLayout(m_movementLayout);
    m_noMovement->setVisible(m_movements.isEmpty());
    for (const QVariantMap& movement : std::as_const(m_movements)) {
        // Only the debt type is tested for; a movement of another type is drawn as a collection,
        // with the down arrow and the success colour.
        const bool debt = movement.value(QStringLiteral("type")).toString() == kDebtEntry;
        const QColor tone = debt ? core::colors::error : core::colors::success;
        auto* card = new core::DecoratedBox({ Qt::white, 12, core::colors::hairline, 1, {} }, m_movementList);
        card->setObjectName(QStringLiteral("customerMovementCard"));
        auto* row = core::makeRow(card, 10);
        row->setContentsMargins(12, 10, 12, 10);
        row->addWidget(new core::KitIconView(
            core::KitIcon::named(debt ? QStringLiteral("arrow_up") : QStringLiteral("arrow_down")), 22, tone, card));
        auto* texts = core::makeColumn(2);
        texts->addWidget(core::makeLabel(debt ? QStringLiteral("Borç") : QStringLiteral("Tahsilat"), 14, 700, core::colors::headingInk, 1, card));
        texts->addWidget(core::makeLabel(auth::formatLogTimestamp(movement), 12, 400, core::colors::slateText, 1, card));
        // A movement without a note gets no note line, so the card is one line shorter.
        const QString note = mapTextOf(movement, "note");
        if (!note.isEmpty())
            texts->addWidget(core::makeLabel(note, 12, 400, core::colors::darkInk, 0, card));
        row->addLayout(texts, 1);
        // Amounts are debt figures: without the right to see debts they stay hidden.
        row->addWidget(core::makeLabel(m_rights.seeDebts
                                           ? core::formatLira(core::parseDoubleLoose(movement.value(QStringLiteral("amount"))))
                                           : QStringLiteral("—"),
            14, 800, m_rights.seeDebts ? tone : core::colors::slateText, 1, card));
        m_movementLayout->addWidget(card);
    }
}

// Reads the customer and then the movements, and replaces both members after the second answer.
// The page thus does not show a new customer beside old movements. Each wait is followed by a
// check that the page still exists.
QCoro::Task<> MobileCustomerDetailScreen::loadCustomerDetail()
{
    QPointer<MobileCustomerDetailScreen> self(this);
    CustomerService* customers = m_services.customers;
    const qint64 id = m_customerId;
    m_loading = true;
    render();
    auto reading = customers->getCustomer(id);
    std::optional<QVariantMap> customer = co_await reading;
    if (!self)
        co_return;
    auto listing = customers->listCustomerMovements(id);
    QList<QVariantMap> movements = co_await listing;
    if (!self)
        co_return;
    // An empty customer is stored too; render() then shows the "not found" page, and the fields
    // are left as they were.
    m_customer = std::move(customer);
    m_movements = std::move(movements);
    m_loading = false;
    if (m_customer) {
        // The stored values overwrite the fields, so text typed but not saved is replaced by a
        // reload, for example after pulling to refresh.
        m_name->setText(mapTextOf(*m_customer, "name"));
        m_phone->setText(mapTextOf(*m_customer, "phone"));
        m_address->setPlainText(mapTextOf(*m_customer, "address"));
        m_taxNumber->setText(mapTextOf(*m_customer, "tckn_vkn"));
        m_taxOffice->setText(mapTextOf(*m_customer, "tax_office"));
        m_note->setPlainText(mapTextOf(*m_customer, "note"));
        // Only the number 1 counts as corporate; null, a missing value and 0 all give false.
        m_isCorporate = m_customer->value(QStringLiteral("is_corporate")).toLongLong() == 1;
        if (m_corporate) {
            // Ticking the box would otherwise fire its toggle handler during loading. The render()
            // below applies the type once for everything.
            const QSignalBlocker quiet(m_corporate);
            m_corporate->setChecked(m_isCorporate);
        }
    }
    render();
    emit loaded();
}

// Books a debt or a collection from the entry card. The checks run first and change nothing; after
// them the busy flag is held until the write has answered.
QCoro::Task<> MobileCustomerDetailScreen::enterMobileCustomerMovement()
{
    QPointer<MobileCustomerDetailScreen> self(this);
    // A second tap during a write, or a page without the entry card, ends here without a signal.
    if (m_busy || !m_amount)
        co_return;
    const std::optional<double> amount = core::readDecimalText(m_amount->text());
    // An unreadable amount, zero and a negative one are all turned away, so the direction comes
    // from the chosen type and not from a sign.
    if (!amount || *amount <= 0) {
        showPhoneMessage(this, core::amountRefusalOr(m_amount->text(), QStringLiteral("Geçerli tutar girin")),
            core::colors::error);
        emit actionFinished();
        co_return;
    }
    const bool debt = m_entryType == kPhoneDebt;
    // The type can also be set through setEntryType(), without the box. A user holding just the
    // collection right and the debt type, for instance, is stopped here before anything is
    // written.
    if (debt ? !m_rights.edit : !m_rights.collect) {
        emit actionFinished();
        co_return;
    }
    // Set before the first wait, so a quick second tap cannot book the same amount twice.
    m_busy = true;
    refreshButtons();
    // A description of nothing but spaces is sent as a null text, not as an empty one.
    const QString description = m_description->text().trimmed().isEmpty() ? QString() : m_description->text().trimmed();
    // Rounded once, so a debt and a collection are booked from the same prepared value.
    const double booked = core::roundToKurus(*amount);
    // Actions and push function are copied into the coroutine. Both are still needed after the
    // wait, when the page and its m_services may be gone.
    const std::shared_ptr<CustomerActions> actions = m_services.actions;
    const std::function<void()> push = m_services.pushLedger;
    auto recording = debt ? actions->recordDebt(m_customerId, description, booked)
                          : actions->recordCollection(m_customerId, description, booked);
    const std::optional<bool> written = co_await recording;
    // Stands before the page check on purpose: the entry is already written, whether or not the
    // page is still there. A refused or failed write is not pushed.
    if (written && *written && push)
        push(); // the movement goes on to the main register even when the page has closed
    if (!self)
        co_return;
    m_busy = false;
    refreshButtons();
    // Three outcomes: an empty answer means the right was missing, false that the write failed,
    // true that it is booked.
    if (!written) {
        showPhoneMessage(this, core::kNoRightText, core::colors::error);
    } else if (!*written) {
        showPhoneMessage(this, QStringLiteral("Hareket kaydedilemedi"), core::colors::error);
    } else {
        // Cleared on success alone, so after a failure the amount and description are still there
        // for another try.
        m_amount->clear();
        m_description->clear();
        showPhoneMessage(this, debt ? QStringLiteral("Borç eklendi") : QStringLiteral("Tahsilat kaydedildi"), core::colors::success);
        // Reloading brings the new card, the balance and the header figure onto the page before
        // actionFinished() is emitted.
        auto loading = loadCustomerDetail();
        co_await loading;
    }
    if (self)
        emit self->actionFinished();
}

// Writes the info card back to the customer. It needs a loaded customer, the edit right and no
// other write under way; otherwise it returns without a signal.
QCoro::Task<> MobileCustomerDetailScreen::saveMobileCustomerInfo()
{
    QPointer<MobileCustomerDetailScreen> self(this);
    if (m_busy || !m_rights.edit || !m_customer)
        co_return;
    const QString name = m_name->text().trimmed();
    // The name is tested on its own first, which gives this page its own wording for a missing
    // name. The shared check then judges the other fields along with it.
    if (name.isEmpty()) {
        showPhoneMessage(this, QStringLiteral("Müşteri adı zorunludur"), core::colors::error);
        emit actionFinished();
        co_return;
    }
    // The type comes from m_isCorporate, which the checkbox handler and the load keep up to date.
    const CustomerFormCheck check = checkCustomerForm(name, m_phone->text(), m_address->toPlainText(), m_note->toPlainText(),
        m_taxNumber->text(), m_taxOffice->text(), m_isCorporate);
    if (check.error) {
        showPhoneMessage(this, *check.error, core::colors::error);
        emit actionFinished();
        co_return;
    }
    m_busy = true;
    refreshButtons();
    // Copied for the same reason as in a ledger entry: the wait below may outlast the page.
    const std::shared_ptr<CustomerActions> actions = m_services.actions;
    const std::function<void()> push = m_services.pushCustomers;
    auto updating = actions->updateCustomer(m_customerId, customerUpdateValues(check.input));
    const std::optional<int> changed = co_await updating;
    // Zero or more counts as written and is passed on; an empty answer or a negative number is
    // not.
    if (changed && *changed >= 0 && push)
        push();
    if (!self)
        co_return;
    m_busy = false;
    refreshButtons();
    if (!changed) {
        showPhoneMessage(this, core::kNoRightText, core::colors::error);
    } else if (*changed < 0) {
        showPhoneMessage(this, QStringLiteral("Güncelleme başarısız"), core::colors::error);
    } else {
        showPhoneMessage(this, QStringLiteral("Bilgiler güncellendi"), core::colors::success);
        // The fields are filled again from the stored record, so the page shows what was really
        // kept.
        auto loading = loadCustomerDetail();
        co_await loading;
    }
    if (self)
        emit self->actionFinished();
}

// Asks first, then deletes through the actions. On success the page ends through finished(true);
// on a refusal or failure it stays open with a message.
QCoro::Task<> MobileCustomerDetailScreen::deleteMobileCustomer()
{
    QPointer<MobileCustomerDetailScreen> self(this);
    if (m_busy || !m_rights.edit || !m_customer)
        co_return;
    // The question uses the stored name and not the name field, which may hold unsaved typing.
    auto waiting = core::openDialogAndWait(
        new CustomerDeleteConfirmDialog(customerDetailDeleteQuestion(mapTextOf(*m_customer, "name")), this));
    const bool confirmed = co_await waiting;
    if (!self)
        co_return;
    if (!confirmed) {
        emit actionFinished();
        co_return;
    }
    const std::shared_ptr<CustomerActions> actions = m_services.actions;
    auto deleting = actions->deleteCustomer(m_customerId);
    const std::optional<int> result = co_await deleting;
    if (!self)
        co_return;
    // The two named refusals are tested before the general negative case, which would give a less
    // exact message if it came first.
    if (!result) {
        showPhoneMessage(this, core::kNoRightText, core::colors::error);
    } else if (*result == kCustomerHasBalance) {
        showPhoneMessage(this, QStringLiteral("Borcu olan müşteri silinemez"), core::colors::error);
    } else if (*result == kCustomerHasMovements) {
        showPhoneMessage(this, QStringLiteral("Hareket kaydı olan müşteri silinemez"), core::colors::error);
    } else if (*result < 0) {
        showPhoneMessage(this, QStringLiteral("Silme başarısız"), core::colors::error);
    } else {
        // finished(true) makes the list screen take this page away, so actionFinished() has to go
        // out before it, and nothing of the page is used afterwards.
        emit actionFinished();
        emit finished(true);
        co_return;
    }
    emit actionFinished();
}

// Reads the account and its transactions and hands the statement to the printer. The statement is
// built from these fresh reads, not from the movements on the page.
QCoro::Task<> MobileCustomerDetailScreen::printMobileCustomerStatement()
{
    QPointer<MobileCustomerDetailScreen> self(this);
    // The statement shows debts, so the right is tested here as well as when the button is made.
    // Without a print hand-off there is nothing to send it to.
    if (!m_rights.seeDebts || !m_services.printHandOff) {
        emit actionFinished();
        co_return;
    }
    // A local copy of the services: the printing below goes on without looking at the page in
    // between, so it must not reach through members that may be gone.
    CustomerScreenServices services = m_services;
    const qint64 id = m_customerId;
    auto reading = services.accounts->getCariAccount(id);
    const std::optional<CariAccount> account = co_await reading;
    if (!self)
        co_return;
    if (!account) {
        showPhoneMessage(this, QStringLiteral("Cari hesap bulunamadı"), core::colors::warning);
        emit actionFinished();
        co_return;
    }
    // Empty stands for success. The message is kept until after the page check, since the page may
    // have closed while printing.
    QString error;
    try {
        auto listing = services.accounts->listCariTransactions(id);
        const QList<CariMovement> movements = co_await listing;
        auto printing = printCariStatement(*services.printHandOff, *services.database, *services.clock, *account, movements);
        co_await printing;
    } catch (const std::exception& failure) {
        error = QString::fromUtf8(failure.what());
        // An exception without a text would look like success below, so it gets a general wording.
        if (error.isEmpty())
            error = QStringLiteral("bilinmeyen hata");
    }
    if (!self)
        co_return;
    if (!error.isEmpty())
        showPhoneMessage(this, QStringLiteral("PDF oluşturulamadı: ") + error, core::colors::error);
    emit actionFinished();
}

// ---- the list ----

MobileCustomersScreen::MobileCustomersScreen(CustomerScreenServices services, QVariantMap user, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_user(std::move(user))
    , m_rights(mobileCustomerRights(m_services, m_user))
{
    // Holds the list page and, above it, an opened customer page. Going back means making the list
    // page current again, so the list widgets survive a visit to a customer.
    m_navigation = new QStackedWidget(this);
    auto* layout = core::makeColumn(this);
    layout->addWidget(m_navigation);

    auto* body = new QWidget;
    auto* bodyLayout = core::makeColumn(body);
    m_states = new QStackedWidget(body);
    bodyLayout->addWidget(m_states);
    m_states->addWidget(core::centredSpinner(m_states));
    m_list = core::clearScrollArea(m_states);
    auto* rows = new QWidget(m_list);
    m_listLayout = core::makeColumn(rows, 8);
    m_listLayout->setContentsMargins(16, 16, 16, 24);
    // The stretch stays the last item and keeps a short list at the top; appendRows() relies on it
    // being there.
    m_listLayout->addStretch();
    core::setClearScrollContent(m_list, rows);
    new core::PullToRefresh(m_list, [this] { loadCustomerAccountSummaries(); });
    // The next batch is made before the end is reached. With a maximum of 2000 it starts at 1700.
    // When every match already has a row, the call does nothing.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value >= m_list->verticalScrollBar()->maximum() - 300)
            appendRows();
    });
    m_states->addWidget(m_list);
    // Without the right to add, both the function and the button caption of the empty view stay
    // empty, so that view offers no action.
    std::function<void()> add;
    if (m_rights.add)
        add = [this] { addMobileCustomer(); };
    m_noCustomer = new core::EmptyStateView(QStringLiteral("Müşteri bulunamadı. Sağ üstteki + ile ekleyebilirsiniz."),
        core::shellIcon(QStringLiteral("people"), 48, core::colors::mutedIcon),
        m_rights.add ? std::optional<QString>(QStringLiteral("Müşteri Ekle")) : std::nullopt, add, m_states);
    m_states->addWidget(m_noCustomer);
    m_noMatch = new core::EmptyStateView(QStringLiteral("Arama sonucu bulunamadı."),
        core::shellIcon(QStringLiteral("people"), 48, core::colors::mutedIcon), std::nullopt, {}, m_states);
    m_states->addWidget(m_noMatch);

    core::MobilePageScaffold::Fields fields;
    fields.title = QStringLiteral("Müşteriler");
    fields.body = body;
    if (m_rights.seeDebts) {
        fields.subtitle = QStringLiteral("Kalan toplam alacağınız");
        m_figure = headerFigureLabel();
        fields.headerView = m_figure;
    }
    m_searchButton = new core::HeaderActionButton(
        core::KitIcon::named(QStringLiteral("search")), [this] { showCustomerSearchSheet(); }, QStringLiteral("Ara"));
    fields.actions.append(m_searchButton);
    if (m_rights.add) {
        m_add = new core::HeaderActionButton(
            core::KitIcon::named(QStringLiteral("add")), [this] { addMobileCustomer(); }, QStringLiteral("Müşteri Ekle"));
        fields.actions.append(m_add);
    }
    m_scaffold = new core::MobilePageScaffold(std::move(fields), m_navigation);
    m_navigation->addWidget(m_scaffold);
    // Puts the screen in its loading state before the first load begins; the load renders again
    // when its rows arrive.
    render();
    loadCustomerAccountSummaries();
}

MobileCustomerDetailScreen* MobileCustomersScreen::openDetail() const { return m_detail; }

// Picks the view by the reason for an empty list: no customers at all, or none for the search. A
// search of nothing but spaces counts as no search.
core::EmptyStateView* MobileCustomersScreen::emptyView() const
{
    return m_search.trimmed().isEmpty() ? m_noCustomer : m_noMatch;
}

// Turns the kept indexes back into rows. They belong to the current m_rows, so render() must have
// run since the rows were last replaced.
QList<AccountTableRow> MobileCustomersScreen::matchingRows() const
{
    QList<AccountTableRow> kept;
    for (qsizetype index : m_matching)
        kept.append(m_rows.at(index));
    return kept;
}

// Returns the row widgets made so far, which may be fewer than the matches. Looking at direct
// children alone leaves out widgets nested inside a row.
QList<core::CustomerListRow*> MobileCustomersScreen::listRows() const
{
    return m_list->widget()->findChildren<core::CustomerListRow*>(Qt::FindDirectChildrenOnly);
}

void MobileCustomersScreen::setSearchText(const QString& text)
{
    m_search = text;
    render();
}

// Filters the rows, totals them and starts the list again from its first batch. It runs after each
// load and at each change of the search text.
void MobileCustomersScreen::render()
{
    // Positions are kept instead of copies of the rows, so filtering thousands of customers stays
    // cheap.
    m_matching.clear();
    double total = 0;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (customerRowMatches(m_rows.at(i), m_search)) {
            m_matching.append(i);
            total += customerOpenAmount(m_rows.at(i));
        }
    }
    // The figure covers all matching customers, not just those with a row on screen, and follows
    // the search.
    if (m_figure)
        m_figure->setText(core::formatLira(total));
    if (m_loading) {
        m_states->setCurrentIndex(0);
        return;
    }
    QWidget* rows = m_list->widget();
    // Painting is held back while the old rows go and the new ones come, so the rebuild does not
    // flicker or repaint row by row.
    rows->setUpdatesEnabled(false);
    core::clearLayout(m_listLayout, 1);
    // Must be reset before appendRows(), which continues from this number and would otherwise skip
    // the first matches.
    m_shownRows = 0;
    appendRows();
    rows->setUpdatesEnabled(true);
    // A new filter or load starts at the top; the former position would point into a different
    // list.
    m_list->verticalScrollBar()->setValue(0);
    if (m_matching.isEmpty())
        m_states->setCurrentWidget(emptyView());
    else
        m_states->setCurrentWidget(m_list);
}

// Makes the next batch of row widgets and remembers how far it got. With 95 matches, successive
// calls end at 40, 80 and 95, and a further call adds nothing.
void MobileCustomersScreen::appendRows()
{
    const int until = int(std::min<qsizetype>(m_matching.size(), m_shownRows + kCustomerRowBatch));
    QPointer<MobileCustomersScreen> self(this);
    for (int i = m_shownRows; i < until; ++i) {
        // The row is copied into the click handler, so a later reload that replaces m_rows does
        // not change which customer the tap opens.
        const AccountTableRow row = m_rows.at(m_matching.at(i));
        auto* item = new core::CustomerListRow(row, m_rights.seeDebts,
            [self, row] {
                if (self)
                    self->openMobileCustomerDetail(row);
            },
            m_list->widget());
        // Inserted before the trailing stretch. With 40 rows and the stretch, count() is 41 and
        // the next row goes in at 40.
        m_listLayout->insertWidget(m_listLayout->count() - 1, item);
    }
    m_shownRows = until;
}

// Overlapping loads are settled by number: each call takes the next generation, and an answer
// whose number is no longer the latest is dropped without clearing the loading flag or emitting
// loaded().
QCoro::Task<> MobileCustomersScreen::loadCustomerAccountSummaries()
{
    QPointer<MobileCustomersScreen> self(this);
    const quint64 generation = ++m_loadGeneration;
    m_loading = true;
    render();
    auto listing = m_services.accounts->listCustomerAccountSummaries();
    QList<AccountTableRow> rows = co_await listing;
    if (!self || generation != m_loadGeneration)
        co_return;
    m_rows = std::move(rows);
    m_loading = false;
    render();
    emit loaded();
}

// Filters the list live while the sheet is open, so nothing has to be read from the sheet when it
// closes, and closing it keeps the search.
QCoro::Task<> MobileCustomersScreen::showCustomerSearchSheet()
{
    QPointer<MobileCustomersScreen> self(this);
    auto* sheet = new core::BottomSheetDialog(this);
    sheet->setHeightFraction(0.45);
    auto* field = new QLineEdit(sheet->sheet());
    field->setObjectName(QStringLiteral("customerSearchField"));
    field->setPlaceholderText(QStringLiteral("Müşteri ara..."));
    field->addAction(core::KitIcon::named(QStringLiteral("search")).icon(18, core::colors::slateText), QLineEdit::LeadingPosition);
    field->setMinimumHeight(46);
    auto* holder = new QWidget(sheet->sheet());
    auto* column = core::makeColumn(holder, 8);
    column->setContentsMargins(20, 8, 20, 20);
    column->addWidget(field);
    column->addStretch();
    sheet->sheetLayout()->addWidget(holder, 1);
    // The field starts empty; the search set before holds until the field is changed.
    connect(field, &QLineEdit::textChanged, this, [self](const QString& text) {
        if (self)
            self->setSearchText(text);
    });
    field->setFocus();
    auto waiting = core::openDialogAndWait(sheet);
    co_await waiting;
}

// Opens a customer over the list and waits for the page's end. The row is taken by value, because
// the list may be reloaded while the page is open.
QCoro::Task<> MobileCustomersScreen::openMobileCustomerDetail(AccountTableRow row)
{
    QPointer<MobileCustomersScreen> self(this);
    if (m_detail)
        co_return;
    auto* page = new MobileCustomerDetailScreen(m_services, m_user, row.id, row, m_navigation);
    // Set before the first wait, so a second tap on a row meets the test above and does not open
    // another page.
    m_detail = page;
    m_navigation->addWidget(page);
    m_navigation->setCurrentWidget(page);
    // Settled once: by the page's end, or with false when the page goes away first.
    auto answer = std::make_shared<QPromise<bool>>();
    // A promise has to be started before it can take a result. It is shared because QPromise
    // cannot be copied, while both connected handlers need it.
    answer->start();
    // The first call decides. After finished(true), the later destruction of the page calls this
    // with false and finds the future already finished, so the answer stays true.
    auto settle = [answer](bool value) {
        if (answer->future().isFinished())
            return;
        answer->addResult(value);
        answer->finish();
    };
    connect(page, &MobileCustomerDetailScreen::finished, page, settle);
    // Without this a page destroyed in some other way would leave the coroutine waiting for good.
    // The handler holds its own share of the promise, so it does not need the page.
    connect(page, &QObject::destroyed, [settle] { settle(false); });
    const QFuture<bool> ended = answer->future();
    const bool deleted = co_await ended;
    if (!self)
        co_return;
    // The page leaves the stack now but is deleted later from the event loop, so a handler of the
    // page that is still running can end first.
    if (m_detail) {
        m_navigation->removeWidget(m_detail);
        m_detail->deleteLater();
    }
    m_navigation->setCurrentWidget(m_scaffold);
    // Tells listeners whether the customer was deleted. The reload follows in both cases, as debts
    // or details may have changed on the page.
    emit detailClosed(deleted);
    auto loading = loadCustomerAccountSummaries();
    co_await loading;
}

// Collects the input in a sheet, adds the customer and reloads the list. A cancelled sheet ends
// with actionFinished() alone.
QCoro::Task<> MobileCustomersScreen::addMobileCustomer()
{
    QPointer<MobileCustomersScreen> self(this);
    auto* sheet = new NewCustomerSheet(this);
    auto asking = core::openDialogForResult<std::optional<CustomerFormInput>>(sheet, [sheet]() -> std::optional<CustomerFormInput> {
        // The result code decides, so an input is handed on only from a sheet that was saved.
        if (sheet->result() != QDialog::Accepted)
            return std::nullopt;
        return sheet->input();
    });
    const std::optional<CustomerFormInput> input = co_await asking;
    if (!self)
        co_return;
    if (!input) {
        emit actionFinished();
        co_return;
    }
    // Both copies are used after the write has been awaited, by which time the screen and its
    // services may no longer exist.
    const std::shared_ptr<CustomerActions> actions = m_services.actions;
    const std::function<void()> push = m_services.pushCustomers;
    auto adding = actions->addCustomer(*input);
    const std::optional<qint64> id = co_await adding;
    // Called ahead of the screen check, so a new customer is sent on even if the user has left. A
    // missing or negative id is not.
    if (id && *id > 0 && push)
        push();
    if (!self)
        co_return;
    if (!id) {
        showPhoneMessage(this, core::kNoRightText, core::colors::error);
    } else if (*id < 0) {
        showPhoneMessage(this, QStringLiteral("Müşteri eklenemedi"), core::colors::error);
    } else {
        showPhoneMessage(this, QStringLiteral("Müşteri eklendi"), core::colors::success);
        auto loading = loadCustomerAccountSummaries();
        co_await loading;
    }
    // The reload was another wait, so the screen is checked once more before the signal is
    // emitted.
    if (self)
        emit self->actionFinished();
}

} // namespace tarvo::accounts::ui
