/*
 * Lists accounts in three tabs, as cards for all of them and as tables for customers and
 * suppliers, under two total tiles and a search box. The constructor starts prepare(), which runs
 * the migrations and then loadCariLists(); that fills the lists together with one search key per
 * entry, and render() draws the current tab from them. Typing and changing tabs call render()
 * again without another read. Opening, editing and deleting are coroutines that wait for a dialog,
 * ask for the right again before a write, and reload the lists after a change. Since the screen
 * may be destroyed during a wait, each holds a QPointer to it.
 */
#include "accounts/ui/current_accounts_screen.h"

#include "accounts/cari_account_service.h"
#include "accounts/ui/account_card.h"
#include "accounts/ui/cari_account_detail_dialog.h"
#include "accounts/ui/cari_dialogs.h"
#include "accounts/ui/paginated_account_table.h"
#include "auth/right_keys.h"
#include "core/kit_colors.h"
#include "core/refusals.h"
#include "core/search_keys.h"
#include "core/money_text.h"
#include "core/turkish_text.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/figure_tiles.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_icon.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/page_header.h"
#include "core/ui/shell_icons.h"
#include "core/ui/snack_bar.h"

#include <QCoroFuture>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <cmath>

namespace tarvo::accounts::ui {

namespace {

// Cards are made as the list is scrolled, so thousands of accounts filter at typing speed.
constexpr int kCardBatch = 20;
// Cards kept for reuse across searches before the hidden ones are let go.
constexpr qsizetype kMadeCardsKept = 1000;

const QString& kModule = auth::kCustomersModule;

// Name and phone are joined by a space and lowercased by the Turkish rules, as the query is. "Ali"
// with phone "0555" gives "ali 0555", so "ali", "555" and "ali 05" all match; a missing phone
// leaves just the name and the space.
QString accountSearchKey(const QString& name, const std::optional<QString>& phone)
{
    return core::turkishLower(name + QLatin1Char(' ') + phone.value_or(QString()));
}

// Key i belongs to row i. The two lists are passed side by side to the filter, so they must be
// rebuilt together.
QList<QString> rowSearchKeys(const QList<AccountTableRow>& rows)
{
    QList<QString> keys;
    keys.reserve(rows.size());
    for (const AccountTableRow& row : rows)
        keys.append(accountRowSearchKey(row));
    return keys;
}

} // namespace

// Takes the pointer as a parameter, which the coroutine keeps for its whole run, so it can be
// started from a callback that is destroyed meanwhile. Does nothing once the screen is gone.
QCoro::Task<> reloadListsOf(QPointer<CurrentAccountsScreen> screen)
{
    if (!screen)
        co_return;
    auto loading = screen->loadCariLists();
    co_await loading;
}

CurrentAccountsScreen::CurrentAccountsScreen(CariScreenServices services, QVariantMap user, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_user(std::move(user))
    , m_rights(auth::buildPermissionSet(m_user))
{
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, core::colors::fieldFill);
    setPalette(background);
    auto* column = core::makeColumn(this, 12);
    column->setContentsMargins(20, 16, 20, 16);
    column->addWidget(new core::PageHeader({ QStringLiteral("Cari Hesaplar"), QStringLiteral("Müşteri ve toptancı bakiye takibi"),
                                               core::shellIcon(QStringLiteral("wallet"), 24, Qt::white), {}, nullptr, core::colors::primaryBlue },
        this));

    auto* totals = core::makeRow(12);
    m_creditTile = new core::StatTile(QStringLiteral("Toplam Alacak"), QString(), QColor(0x38, 0x8E, 0x3C),
        core::KitIcon::named(QStringLiteral("arrow_down")), this);
    m_debtTile = new core::StatTile(QStringLiteral("Toplam Borç"), QString(), QColor(0xD3, 0x2F, 0x2F),
        core::KitIcon::named(QStringLiteral("arrow_up")), this);
    totals->addWidget(m_creditTile, 1);
    totals->addWidget(m_debtTile, 1);
    column->addLayout(totals);

    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("İsim veya telefon ara..."));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(core::KitIcon::named(QStringLiteral("search")).icon(16, core::colors::slateText), QLineEdit::LeadingPosition);
    m_search->setMinimumHeight(40);
    column->addWidget(m_search);
    // The query is trimmed and lowercased in the same way as the keys; without that a capital
    // letter or a trailing space would hide matching accounts.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_query = core::turkishLower(text.trimmed());
        render();
    });

    // The positions carry meaning: render() reads 0 as cards, 1 as customers and the rest as
    // suppliers, and editCariAccount() takes index 2 as the supplier tab.
    m_tabs = new QTabBar(this);
    m_tabs->addTab(QStringLiteral("Tümü"));
    m_tabs->addTab(QStringLiteral("Müşteriler"));
    m_tabs->addTab(QStringLiteral("Toptancılar"));
    m_tabs->setExpanding(true);
    m_tabs->setDrawBase(false);
    column->addWidget(m_tabs);
    // Connected after the tabs are added, since the first addTab() emits currentChanged and
    // render() needs widgets that are created further down.
    connect(m_tabs, &QTabBar::currentChanged, this, [this] { render(); });

    // Page 0 is the spinner and page 1 the card tab, both selected by number in render(); the two
    // tables are selected by pointer.
    m_body = new QStackedWidget(this);
    auto* loading = new QWidget(m_body);
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new core::BusySpinner(40, 4, core::colors::primaryBlue, loading), 0, Qt::AlignCenter);
    m_body->addWidget(loading);

    // Inside the card tab, page 0 is the scrolling list and page 1 the "nothing found" notice;
    // renderCards() picks one by number.
    m_allStates = new QStackedWidget(m_body);
    m_cardScroll = new QScrollArea(m_allStates);
    m_cardScroll->setWidgetResizable(true);
    m_cardScroll->setFrameShape(QFrame::NoFrame);
    m_cardList = new QWidget(m_cardScroll);
    m_cardList->setAutoFillBackground(false);
    m_cardLayout = core::makeColumn(m_cardList, 10);
    m_cardLayout->setContentsMargins(0, 0, 0, 72);
    // This stretch must stay the last item of the layout. It pushes a short list to the top,
    // appendCards() inserts in front of it, and takeShownCards() stops when it alone is left.
    m_cardLayout->addStretch();
    m_cardScroll->setWidget(m_cardList);
    m_allStates->addWidget(m_cardScroll);
    connect(m_cardScroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // The next batch is added when less than about 300 px remain below the view, so the cards
        // are there before the user reaches the end.
        if (value >= m_cardScroll->verticalScrollBar()->maximum() - 300)
            appendCards();
    });
    // A list shorter than a tall window gets more cards until it scrolls.
    connect(m_cardScroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        // Each batch that raises the maximum fires this signal again. At scroll position 0 that
        // goes on until the maximum passes 300 px or every matching account has its card.
        if (m_shownCards < m_cardIndexes.size() && m_cardScroll->verticalScrollBar()->value() >= maximum - 300)
            appendCards();
    });
    auto* none = new QWidget(m_allStates);
    auto* noneLayout = new QVBoxLayout(none);
    noneLayout->addStretch();
    noneLayout->addWidget(new core::KitIconView(core::shellIcon(QStringLiteral("people"), 48, core::colors::mutedIcon), 48,
                              core::colors::mutedIcon, none),
        0, Qt::AlignHCenter);
    m_noAccount = core::makeLabel(QStringLiteral("Kayıtlı cari bulunamadı"), 15, 500, core::colors::slateText, 1, none);
    m_noAccount->setAlignment(Qt::AlignHCenter);
    noneLayout->addWidget(m_noAccount);
    noneLayout->addStretch();
    m_allStates->addWidget(none);
    m_body->addWidget(m_allStates);

    m_customerTable = new PaginatedAccountTable(m_body);
    m_body->addWidget(m_customerTable);
    m_supplierTable = new PaginatedAccountTable(m_body);
    m_body->addWidget(m_supplierTable);
    column->addWidget(m_body, 1);

    // The button is a child of the screen but in no layout, so placeNewButton() has to position
    // it. Without the edit right m_new stays null.
    if (allows(auth::kEditCustomerRight)) {
        m_new = new core::KitButton(QStringLiteral("Yeni Cari"), core::KitButtonStyle::filled(core::colors::primaryBlue),
            core::KitIcon::named(QStringLiteral("person")), this);
        m_new->setObjectName(QStringLiteral("cariNewAccount"));
        // The floating button keeps clear of the pager and the last card.
        column->setContentsMargins(20, 16, 20, 16 + m_new->sizeHint().height() + 12);
        m_new->raise();
        connect(m_new, &QAbstractButton::clicked, this, [this] { editCariAccount(std::nullopt); });
    }
    core::markAsPage(this);
    render();
    prepare();
}

// Answers from the rights taken at construction and for the customers module alone, to decide what
// is shown. Writes ask checkRight() instead, and supplier rights are looked up directly in
// openCariDetail().
bool CurrentAccountsScreen::allows(const QString& key) const { return auth::permissionSetAllows(m_rights, kModule, key); }

// The migrations are awaited before the first read, so the lists are not read while the stored
// accounts are still being changed by them.
QCoro::Task<> CurrentAccountsScreen::prepare()
{
    QPointer<CurrentAccountsScreen> self(this);
    auto migrating = m_services.accounts->runCurrentAccountMigrations();
    co_await migrating;
    if (!self)
        co_return;
    auto loading = loadCariLists();
    co_await loading;
}

// Runs the three reads one after another and keeps the results in local variables until all have
// arrived. The old lists stay usable during the waits, and a screen closed halfway is left
// untouched.
QCoro::Task<> CurrentAccountsScreen::loadCariLists()
{
    QPointer<CurrentAccountsScreen> self(this);
    CariAccountService* service = m_services.accounts;
    auto listing = service->listCariAccounts();
    QList<CariAccount> accounts = co_await listing;
    if (!self)
        co_return;
    auto customers = service->listCustomerAccountSummaries();
    QList<AccountTableRow> customerRows = co_await customers;
    if (!self)
        co_return;
    auto suppliers = service->listSupplierAccountSummaries();
    QList<AccountTableRow> supplierRows = co_await suppliers;
    if (!self)
        co_return;
    m_accounts = std::move(accounts);
    // The cards show the accounts of the previous load.
    takeShownCards();
    // Made cards are stored by position in m_accounts and hold a copy of their account, so after a
    // new load position 3 may be a different account. All of them are dropped and made afresh.
    qDeleteAll(m_madeCards);
    m_madeCards.clear();
    m_accountKeys.clear();
    m_accountKeys.reserve(m_accounts.size());
    for (const CariAccount& account : m_accounts)
        m_accountKeys.append(accountSearchKey(account.name, account.phone));
    m_customerRows = std::move(customerRows);
    m_supplierRows = std::move(supplierRows);
    // Rebuilt right after the rows are replaced, so keys and rows keep the same length and order.
    m_customerKeys = rowSearchKeys(m_customerRows);
    m_supplierKeys = rowSearchKeys(m_supplierRows);
    m_loading = false;
    render();
    emit loaded();
}

// Gives the accounts chosen by the last renderCards(), in list order, including those whose card
// has not been made yet because the list was not scrolled that far.
QList<CariAccount> CurrentAccountsScreen::filteredAccounts() const
{
    QList<CariAccount> kept;
    for (qsizetype index : m_cardIndexes)
        kept.append(m_accounts.at(index));
    return kept;
}

// Gives just the cards now in the layout. The closing stretch has no widget, so the cast yields
// null and it is skipped, as are hidden cards kept for reuse.
QList<AccountCard*> CurrentAccountsScreen::cards() const
{
    QList<AccountCard*> shown;
    for (int i = 0; i < m_cardLayout->count(); ++i) {
        if (auto* card = qobject_cast<AccountCard*>(m_cardLayout->itemAt(i)->widget()))
            shown.append(card);
    }
    return shown;
}

// Brings the tiles and the current tab in line with the loaded lists, the query and the rights.
// The totals run over all accounts, so neither the search nor the tab changes them.
void CurrentAccountsScreen::render()
{
    const bool amounts = allows(auth::kSeeCustomerDebtRight);
    double credit = 0;
    double debt = 0;
    for (const CariAccount& account : std::as_const(m_accounts)) {
        // The side is decided by the account and the amount is added without its sign: a balance
        // of 50 or -50 adds 50 to its total.
        if (account.isCreditBalance())
            credit += std::fabs(account.balance);
        if (account.isDebtBalance())
            debt += std::fabs(account.balance);
    }
    // Without the right to see debts the tiles show a dash, so the totals can't give away what the
    // cards hold back.
    m_creditTile->valueLabel()->setText(amounts ? core::formatLiraPlain(credit) : QStringLiteral("—"));
    m_debtTile->valueLabel()->setText(amounts ? core::formatLiraPlain(debt) : QStringLiteral("—"));
    if (m_loading) {
        m_body->setCurrentIndex(0);
        return;
    }
    const int tab = m_tabs->currentIndex();
    if (tab == 0) {
        renderCards();
        m_body->setCurrentIndex(1);
        return;
    }
    const bool customers = tab == 1;
    PaginatedAccountTableInputs inputs;
    inputs.rows = customers ? core::rowsWithKeyContaining(m_customerRows, m_customerKeys, m_query)
                            : core::rowsWithKeyContaining(m_supplierRows, m_supplierKeys, m_query);
    inputs.showAmounts = amounts;
    inputs.kind = customers ? CariTableVariant::customer : CariTableVariant::supplier;
    // The table keeps these callbacks, so they hold a guarded pointer instead of a bare this. They
    // pass on the row's id, and the handlers read the account again by it.
    QPointer<CurrentAccountsScreen> self(this);
    inputs.onDetail = [self](const AccountTableRow& row) {
        if (self)
            self->openRowDetail(row.id);
    };
    // Without the right the callback is left empty, which is how the table learns that the action
    // is not offered; the same goes for deleting below.
    if (allows(auth::kEditCustomerRight)) {
        inputs.onEdit = [self](const AccountTableRow& row) {
            if (self)
                self->editRow(row.id);
        };
    }
    if (allows(auth::kDeleteCustomerRight)) {
        inputs.onDelete = [self](const AccountTableRow& row) {
            if (self)
                self->deleteRow(row.id);
        };
    }
    inputs.searchText = m_query;
    PaginatedAccountTable* table = customers ? m_customerTable : m_supplierTable;
    table->setInputs(std::move(inputs));
    m_body->setCurrentWidget(table);
}

// Chooses the matching accounts and shows the first batch of cards. It stores positions in
// m_accounts instead of copies, so thousands of matches cost little until their cards are needed.
void CurrentAccountsScreen::renderCards()
{
    m_cardIndexes.clear();
    for (qsizetype i = 0; i < m_accounts.size(); ++i) {
        if (m_query.isEmpty() || m_accountKeys.at(i).contains(m_query))
            m_cardIndexes.append(i);
    }
    // Painting is held back while the cards are exchanged, so the half-empty list isn't drawn in
    // between.
    m_cardList->setUpdatesEnabled(false);
    takeShownCards();
    // Comes after takeShownCards(), so no card being deleted is still in the layout. The limit is
    // tested here and not while scrolling: 1000 made cards are kept, 1001 are all deleted.
    if (m_madeCards.size() > kMadeCardsKept) {
        qDeleteAll(m_madeCards);
        m_madeCards.clear();
    }
    // appendCards() continues from this count, so it must be back at 0 before the first batch of a
    // new choice.
    m_shownCards = 0;
    appendCards();
    m_cardList->setUpdatesEnabled(true);
    m_cardScroll->verticalScrollBar()->setValue(0);
    m_allStates->setCurrentIndex(m_cardIndexes.isEmpty() ? 1 : 0);
}

// Empties the layout down to its closing stretch. Only the layout items are deleted; the cards are
// hidden, remain children of m_cardList and can be shown again from m_madeCards.
void CurrentAccountsScreen::takeShownCards()
{
    while (m_cardLayout->count() > 1) {
        QLayoutItem* item = m_cardLayout->takeAt(0);
        if (QWidget* card = item->widget())
            card->hide();
        delete item;
    }
}

// Shows up to kCardBatch more cards from where the last call stopped. With 45 matches the calls
// end at 20, 40 and 45, and a further call adds nothing.
void CurrentAccountsScreen::appendCards()
{
    const bool amounts = allows(auth::kSeeCustomerDebtRight);
    const bool mayEdit = allows(auth::kEditCustomerRight);
    const bool mayDelete = allows(auth::kDeleteCustomerRight);
    const int until = int(std::min<qsizetype>(m_cardIndexes.size(), m_shownCards + kCardBatch));
    QPointer<CurrentAccountsScreen> self(this);
    for (int i = m_shownCards; i < until; ++i) {
        const qsizetype index = m_cardIndexes.at(i);
        // A reference into the map: an unknown index creates a null entry, which the new card then
        // fills. The key is the position in m_accounts, not in the filtered list, so a card made
        // for one search is found again by the next.
        AccountCard*& card = m_madeCards[index];
        if (!card) {
            // Copied into the callbacks, so a click works on its own account and does not depend
            // on m_accounts, which a reload replaces.
            const CariAccount account = m_accounts.at(index);
            std::function<void()> onEdit;
            std::function<void()> onDelete;
            if (mayEdit) {
                onEdit = [self, account] {
                    if (self)
                        self->editCariAccount(account);
                };
            }
            if (mayDelete) {
                onDelete = [self, account] {
                    if (self)
                        self->confirmDeleteCari(account);
                };
            }
            card = new AccountCard(
                account,
                [self, account] {
                    if (self)
                        self->openCariDetail(account);
                },
                onEdit, onDelete, amounts, m_cardList);
        }
        // Inserted before the last item, the stretch, which keeps the cards in the order of
        // m_cardIndexes.
        m_cardLayout->insertWidget(m_cardLayout->count() - 1, card);
        card->show();
    }
    m_shownCards = until;
}

// Shows one account in a dialog and reloads the lists once it closes, whatever was done there. The
// account is taken by value because the coroutine runs on after its caller's copy may be gone.
QCoro::Task<> CurrentAccountsScreen::openCariDetail(CariAccount account)
{
    QPointer<CurrentAccountsScreen> self(this);
    CariDetailRights rights;
    rights.showAmounts = allows(auth::kSeeCustomerDebtRight);
    rights.customerDebt = allows(auth::kEditCustomerRight);
    rights.customerPayment = allows(auth::kCollectRight);
    // Paying a supplier and entering a purchase belong to the suppliers module, so allows(), which
    // asks in the customers module, can't be used for these two.
    rights.supplierPayment = auth::permissionSetAllows(m_rights, auth::kSuppliersModule, auth::kPaySupplierRight);
    rights.supplierPurchase
        = auth::permissionSetAllows(m_rights, auth::kSuppliersModule, auth::kPurchaseInvoiceRight);
    // Not a coroutine itself: the callback's captures die with the dialog, the task's parameters do not.
    auto* dialog = new CariAccountDetailDialog(
        m_services, std::move(account), rights, [self] { return reloadListsOf(self); }, this);
    dialog->resize(600, 640);
    m_detail = dialog;
    auto waiting = core::openDialogAndWait(dialog);
    co_await waiting;
    if (!self)
        co_return;
    auto loading = loadCariLists();
    co_await loading;
}

// Serves both adding and editing: nullopt opens an empty form, an account opens one filled with
// its values. Every path on which the screen still exists ends with actionFinished(), also after a
// cancelled form or a refused right.
QCoro::Task<> CurrentAccountsScreen::editCariAccount(std::optional<CariAccount> account)
{
    QPointer<CurrentAccountsScreen> self(this);
    const bool editing = account.has_value();
    CariAccountFormDialog::Values start;
    if (editing) {
        start = { account->name, account->phone.value_or(QString()), account->type };
    } else {
        // A new account starts with the type of the open tab: supplier on the third tab, customer
        // on the other two.
        start.type = m_tabs->currentIndex() == 2 ? kSupplierType : kCustomerType;
    }
    // The mirror test reads the account, so it must stand behind the editing test; for a new
    // account there is nothing to read.
    auto* form = new CariAccountFormDialog(editing, start, editing && isSupplierMirror(*account), this);
    auto asking = core::openDialogForResult<std::optional<CariAccountFormDialog::Values>>(
        form, [form]() -> std::optional<CariAccountFormDialog::Values> {
            if (form->result() != QDialog::Accepted)
                return std::nullopt;
            return form->values();
        });
    const std::optional<CariAccountFormDialog::Values> values = co_await asking;
    // Either the screen is gone, and nothing can be reported, or the form was cancelled, and the
    // signal still has to go out.
    if (!self || !values) {
        if (self)
            emit actionFinished();
        co_return;
    }
    // Copied because m_services is destroyed with the screen. If that happens during the right
    // check, an allowed write still goes ahead without a message.
    CariScreenServices services = m_services;
    auto checking = services.checkRight(kModule, auth::kEditCustomerRight);
    const bool allowed = co_await checking;
    if (!allowed) {
        if (self) {
            core::showColoredSnackBar(self, core::kNoRightText, core::colors::error);
            emit self->actionFinished();
        }
        co_return;
    }
    QString message;
    bool failed = false;
    if (editing) {
        // An empty text clears a stored phone.
        const QString phone = values->phone.isNull() ? QStringLiteral("") : values->phone;
        auto updating = services.accounts->updateCariAccount(account->id, values->name, phone, values->type);
        // Just a negative result counts as a failure here, so 0 passes as updated; adding, below,
        // needs a result of at least 1.
        failed = (co_await updating) < 0;
        message = failed ? QStringLiteral("Güncelleme başarısız.") : QStringLiteral("Cari güncellendi.");
    } else {
        // A new account without a phone passes a null string, unlike the update above, which
        // passes an empty one that is not null.
        auto adding = services.accounts->addCariAccount(values->name, values->phone.isEmpty() ? QString() : values->phone, values->type);
        failed = (co_await adding) < 1;
        message = failed ? QStringLiteral("Kayıt başarısız.") : QStringLiteral("Cari eklendi.");
    }
    if (!self)
        co_return;
    core::showInfoSnackBar(self, message, failed ? core::colors::error : core::colors::success);
    auto loading = loadCariLists();
    co_await loading;
    if (self)
        emit self->actionFinished();
}

// Asks the user, then the session's right, and only then the service, which has the last word and
// may still refuse. The lists are reloaded just after a real deletion, since a refusal changes
// nothing.
QCoro::Task<> CurrentAccountsScreen::confirmDeleteCari(CariAccount account)
{
    QPointer<CurrentAccountsScreen> self(this);
    auto waiting = core::openDialogAndWait(new CariDeleteConfirmDialog(account.name, this));
    const bool confirmed = co_await waiting;
    if (!self)
        co_return;
    if (!confirmed) {
        emit actionFinished();
        co_return;
    }
    CariScreenServices services = m_services;
    auto checking = services.checkRight(kModule, auth::kDeleteCustomerRight);
    const bool allowed = co_await checking;
    if (!allowed) {
        if (self) {
            core::showColoredSnackBar(self, core::kNoRightText, core::colors::error);
            emit self->actionFinished();
        }
        co_return;
    }
    auto deleting = services.accounts->deleteCariAccount(account.id);
    const bool deleted = co_await deleting;
    if (!self)
        co_return;
    if (deleted) {
        core::showInfoSnackBar(self, QStringLiteral("Cari silindi."), core::colors::success);
        auto loading = loadCariLists();
        co_await loading;
    } else {
        core::showInfoSnackBar(self, QStringLiteral("Bakiyesi veya hareketi olan cari silinemez."), core::colors::warning);
    }
    if (self)
        emit self->actionFinished();
}

// Table rows are summaries, so the full account is read by its id first. If it no longer exists,
// no dialog opens and only actionFinished() is emitted.
QCoro::Task<> CurrentAccountsScreen::openRowDetail(qint64 accountId)
{
    QPointer<CurrentAccountsScreen> self(this);
    auto reading = m_services.accounts->getCariAccount(accountId);
    const std::optional<CariAccount> account = co_await reading;
    if (!self || !account) {
        if (self)
            emit actionFinished();
        co_return;
    }
    auto opening = openCariDetail(*account);
    co_await opening;
}

// Reads the account at the moment of the click, so the form starts from its stored values and not
// from those of the last load.
QCoro::Task<> CurrentAccountsScreen::editRow(qint64 accountId)
{
    QPointer<CurrentAccountsScreen> self(this);
    auto reading = m_services.accounts->getCariAccount(accountId);
    const std::optional<CariAccount> account = co_await reading;
    if (!self || !account) {
        if (self)
            emit actionFinished();
        co_return;
    }
    auto editing = editCariAccount(*account);
    co_await editing;
}

// Goes through the same confirmation and right check as a card's delete action, after looking the
// account up by id.
QCoro::Task<> CurrentAccountsScreen::deleteRow(qint64 accountId)
{
    QPointer<CurrentAccountsScreen> self(this);
    auto reading = m_services.accounts->getCariAccount(accountId);
    const std::optional<CariAccount> account = co_await reading;
    if (!self || !account) {
        if (self)
            emit actionFinished();
        co_return;
    }
    auto deleting = confirmDeleteCari(*account);
    co_await deleting;
}

// The button is in no layout, so its corner position has to be worked out again on every change of
// size.
void CurrentAccountsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeNewButton();
}

// Keeps the button 28 px from the right edge and 24 px from the bottom. In a 1000 x 700 screen a
// 120 x 40 button lands at 852, 636. The constructor reserves the button's height plus 28 px below
// the content, which leaves 4 px between the two; change these numbers together.
void CurrentAccountsScreen::placeNewButton()
{
    if (!m_new)
        return;
    const QSize hint = m_new->sizeHint();
    m_new->setGeometry(width() - hint.width() - 28, height() - hint.height() - 24, hint.width(), hint.height());
    m_new->raise();
}

} // namespace tarvo::accounts::ui
