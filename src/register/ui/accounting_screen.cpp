/*
 * Shows the accounting page: cash and bank amounts, the day-end button, income and expense
 * buttons, today's entries and past day ends. The data comes from one read in
 * loadAccountingOverview(), is kept in members and drawn by render(), with a spinner over the page
 * meanwhile. The branch filter has to be settled before the first read, since scopeBranch()
 * supplies its scope. Actions run as coroutines that ask through a dialog, call the operations,
 * show a message and reload after a success. They test a QPointer before touching the screen again
 * after a wait, and two generation counters drop answers that a newer request has overtaken.
 */
#include "register/ui/accounting_screen.h"

#include "core/branch_summary_source.h"
#include "core/date_time_text.h"
#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/theme_data.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/decorated_box.h"
#include "core/ui/figure_tiles.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/page_header.h"
#include "core/ui/snack_bar.h"
#include "register/accounting_operations.h"
#include "register/accounting_service.h"
#include "register/ui/accounting_dialogs.h"
#include "register/ui/accounting_tables.h"
#include "reports/branch_scope.h"

#include <QCoroFuture>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tarvo::cashregister::ui {

namespace {

// Notice colours: red for a missing permission or a failure, green for a saved income or a closed
// day, orange for a saved expense, a deletion and an action the present data does not allow.
const QColor kNoticeRed { 0xF4, 0x43, 0x36 };
const QColor kNoticeGreen { 0x4C, 0xAF, 0x50 };
const QColor kNoticeOrange { 0xFF, 0x98, 0x00 };
const QColor kCashBlue { 0x15, 0x65, 0xC0 };
const QColor kCashTint { 0xE3, 0xF2, 0xFD };
const QColor kBankTeal { 0x00, 0x83, 0x8F };
const QColor kBankTint { 0xE0, 0xF7, 0xFA };
const QColor kIncomeGreen = core::colors::success;
const QColor kExpenseRed = core::colors::error;
const QColor kDoneGrey { 0x9E, 0x9E, 0x9E };

const QString kPositionFailedText = QStringLiteral("Kasa ve banka durumu hesaplanamadı. Lütfen tekrar deneyin.");
const QString kNoActivityText = QStringLiteral("Son Z raporundan sonra yeni işlem yok. Yeni satış bekleniyor.");


// A table that lays out its rows when asked: a view otherwise does that in a timer after a model
// reset, so the page painted with the new rows is painted again once the rows are placed.
class ListTable final : public QTableView {
public:
    using QTableView::QTableView;
    // executeDelayedItemsLayout() is protected in QAbstractItemView, so it takes a subclass to
    // call it from fitTableHeight().
    void layOutRowsNow() { executeDelayedItemsLayout(); }
};

QTableView* makeTable(QAbstractItemModel* model, QWidget* parent)
{
    auto* table = new ListTable(parent);
    // From here on the table owns the model, whatever parent it was created with, and the two go
    // together.
    model->setParent(table);
    table->setModel(model);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideRight);
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(40);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->horizontalHeader()->setMinimumSectionSize(80);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setFrameShape(QFrame::NoFrame);
    table->setStyleSheet(QStringLiteral("QTableView { background: white; gridline-color: %1; }"
                                        "QHeaderView::section { background: %2; color: %3; font-weight: 700; "
                                        "border: none; border-bottom: 1px solid %1; padding: 8px; }")
                             .arg(core::colors::hairline.name(), core::colors::fieldFill.name(),
                                 core::colors::darkInk.name()));
    return table;
}

// A table is as high as its rows (and its scroll bar when the columns are wider than the card), up
// to a limit: a long history scrolls inside its card instead of stretching the page.
constexpr int kTableRowsShown = 12;

// Every table of the screen is made by makeTable.
void fitTableHeight(QTableView* table)
{
    // Has to come first: the header length compared below is right only once the new rows have
    // been laid out and the columns sized to them.
    static_cast<ListTable*>(table)->layOutRowsNow();
    // With 5 rows the table gets 5 * 40 = 200 pixels under its header; with 30 it stops at 12 * 40
    // = 480 and its own vertical bar is switched on for the rest.
    const int rows = std::min(table->model()->rowCount(), kTableRowsShown);
    const bool scrolls = table->model()->rowCount() > kTableRowsShown;
    table->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    int height = table->horizontalHeader()->sizeHint().height() + 2 * table->frameWidth()
        + rows * table->verticalHeader()->defaultSectionSize();
    // The vertical bar takes width from the columns, so it counts when deciding whether they still
    // fit. When they do not, the horizontal bar gets height of its own; otherwise it would cover
    // part of the rows.
    const int bar = scrolls ? table->verticalScrollBar()->sizeHint().width() : 0;
    if (table->horizontalHeader()->length() > table->width() - 2 * table->frameWidth() - bar)
        height += table->horizontalScrollBar()->sizeHint().height();
    table->setFixedHeight(height);
}

// Shows one of the holder's children: a hidden one takes no room.
void showOnly(QWidget* holder, QWidget* shown)
{
    // Only direct children are switched; a recursive search would also hide the viewport, headers
    // and labels inside the shown one.
    for (QWidget* child : holder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setVisible(child == shown);
}

QWidget* emptyNotice(const QString& icon, const QString& text, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = core::makeColumn(box, 8);
    column->setContentsMargins(0, 24, 0, 24);
    column->addWidget(new core::KitIconView(core::KitIcon::named(icon), 40, core::colors::mutedIcon, box), 0, Qt::AlignHCenter);
    core::KitLabel* label = core::makeLabel(text, 14, 500, core::colors::slateText, 0, box);
    label->setAlignment(Qt::AlignHCenter);
    column->addWidget(label);
    return box;
}

// A white card with a heading over its content.
core::DecoratedBox* listCard(const QString& title, QWidget* content, QWidget* parent)
{
    auto* card = new core::DecoratedBox(core::softCardDecoration(), parent);
    auto* column = core::makeColumn(card, 12);
    column->setContentsMargins(20, 16, 20, 16);
    column->addWidget(core::makeLabel(title, 16, 700, core::colors::headingInk, 1, card));
    content->setParent(card);
    column->addWidget(content);
    return card;
}

} // namespace

QString formatEntryDateTime(const QVariant& createdAt)
{
    return core::formatShortDateTime(
        createdAt.isNull() || !createdAt.isValid() ? std::nullopt : std::optional<QString>(createdAt.toString()));
}

// m_permissions is built from m_user, not from the parameter, which has been moved from by then.
// m_user must therefore be declared before m_permissions, as members are initialised in the order
// of their declaration.
AccountingScreen::AccountingScreen(AccountingScreenServices services, QVariantMap user, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_user(std::move(user))
    , m_permissions(auth::buildPermissionSet(m_user))
{
    setObjectName(QStringLiteral("accountingScreen"));
    core::markAsPage(this);
    auto* root = core::makeColumn(this);
    m_pages = new QStackedWidget(this);
    root->addWidget(m_pages);
    // The spinner covers the page instead of replacing it: the page is shown, polished and laid
    // out behind it while the reads run, so what comes back only has to be filled in and painted.
    static_cast<QStackedLayout*>(m_pages->layout())->setStackingMode(QStackedLayout::StackAll);
    m_spinnerCover = core::centredSpinner(m_pages);
    // In StackAll mode both pages are visible, so the cover needs a filled background to hide the
    // page behind it.
    m_spinnerCover->setAutoFillBackground(true);
    // The cover must be added first: render() addresses it as index 0 and the scroll area, added
    // further down, as index 1.
    m_pages->addWidget(m_spinnerCover);

    auto* scroll = new QScrollArea(m_pages);
    scroll->setObjectName(QStringLiteral("accountingScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* column = core::makeColumn(content, 16);
    column->setContentsMargins(24, 20, 24, 24);

    // The slot has to exist before followBranchChange() is called: a QCoro task starts running at
    // the call itself and can get as far as rebuildSelector(), which uses the slot, before this
    // constructor goes on.
    m_selectorSlot = new QWidget(content);
    core::makeColumn(m_selectorSlot);
    m_selectorSlot->hide();
    // The reads start before the page is built: the worker reads while the UI thread makes the
    // widgets. Nothing below is seen before the first load came back: the spinner covers it.
    followBranchChange();

    m_refresh = new core::KitButton(QString(), core::KitButtonStyle::text(core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("refresh")), content);
    m_refresh->setObjectName(QStringLiteral("accountingRefresh"));
    m_refresh->setToolTip(QStringLiteral("Yenile"));
    // The returned task is not awaited here; the coroutine goes on by itself and checks the
    // QPointer and m_loadGeneration when its read comes back.
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { loadAccountingOverview(); });
    column->addWidget(new core::PageHeader(
        { QStringLiteral("Muhasebe / Kasa"), QStringLiteral("Günlük kasa, Z raporu ve gelir/gider takibi"),
            core::KitIcon::named(QStringLiteral("wallet")), { m_refresh }, nullptr, core::colors::primaryBlue },
        content));
    column->addWidget(m_selectorSlot);

    m_cards = new QWidget(content);
    m_cardsLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_cards);
    m_cardsLayout->setContentsMargins(0, 0, 0, 0);
    m_cardsLayout->setSpacing(16);
    m_cashCard = new core::SummaryCard(QStringLiteral("Bugünkü Aktif Kasa (Nakit)"), QStringLiteral("—"),
        core::KitIcon::named(QStringLiteral("payments")), kCashBlue, kCashTint, m_cards);
    m_cashCard->setObjectName(QStringLiteral("cashCard"));
    m_bankCard = new core::SummaryCard(QStringLiteral("Bugünkü Aktif Banka (Kart)"), QStringLiteral("—"),
        core::KitIcon::named(QStringLiteral("credit_card")), kBankTeal, kBankTint, m_cards);
    m_bankCard->setObjectName(QStringLiteral("bankCard"));
    m_cardsLayout->addWidget(m_cashCard, 1);
    m_cardsLayout->addWidget(m_bankCard, 1);
    m_cards->installEventFilter(this);
    column->addWidget(m_cards);

    m_positionError = core::makePlainLabel(kPositionFailedText, 14, 600, core::colors::error, content);
    m_positionError->setObjectName(QStringLiteral("positionError"));
    m_positionError->setWordWrap(true);
    m_positionError->hide();
    column->addWidget(m_positionError);

    // Without the permission neither button is made, and render() tests m_dayEndOpen for that.
    // With it both are made, one under the other, and m_activity decides which one shows.
    if (may(kMayCloseDay)) {
        core::KitButtonStyle open = core::KitButtonStyle::filled(core::colors::primaryBlue);
        open.minHeight = 52;
        m_dayEndOpen = new core::KitButton(QStringLiteral("Gün Sonu Yap (Kasayı Kapat)"), open,
            core::KitIcon::named(QStringLiteral("moon")), content);
        m_dayEndOpen->setObjectName(QStringLiteral("dayEndButton"));
        connect(m_dayEndOpen, &QAbstractButton::clicked, this, [this] { closeDayEnd(); });
        column->addWidget(m_dayEndOpen);
        core::KitButtonStyle done = core::KitButtonStyle::filled(kDoneGrey);
        done.minHeight = 52;
        m_dayEndDone = new core::KitButton(QStringLiteral("Gün Sonu Alındı — Yeni İşlem Bekleniyor"), done,
            core::KitIcon::named(QStringLiteral("check_circle")), content);
        m_dayEndDone->setObjectName(QStringLiteral("dayEndDoneButton"));
        m_dayEndDone->setEnabled(false);
        m_dayEndDone->hide();
        column->addWidget(m_dayEndDone);
    }
    if (may(kMayAddAccountingEntries)) {
        auto* row = core::makeRow(12);
        core::KitButtonStyle incomeStyle = core::KitButtonStyle::filled(kIncomeGreen);
        incomeStyle.minHeight = 48;
        core::KitButtonStyle expenseStyle = core::KitButtonStyle::filled(kExpenseRed);
        expenseStyle.minHeight = 48;
        m_income = new core::KitButton(
            QStringLiteral("Gelir Ekle"), incomeStyle, core::KitIcon::named(QStringLiteral("trending_up")), content);
        m_income->setObjectName(QStringLiteral("incomeButton"));
        m_expense = new core::KitButton(
            QStringLiteral("Gider Ekle"), expenseStyle, core::KitIcon::named(QStringLiteral("trending_down")), content);
        m_expense->setObjectName(QStringLiteral("expenseButton"));
        connect(m_income, &QAbstractButton::clicked, this, [this] { showAccountingEntryDialog(AccountingEntryKind::income); });
        connect(m_expense, &QAbstractButton::clicked, this, [this] { showAccountingEntryDialog(AccountingEntryKind::expense); });
        row->addWidget(m_income, 1);
        row->addWidget(m_expense, 1);
        column->addLayout(row);
    }

    // The stretch stays the last item of the column; buildLists() counts on that when it inserts
    // the cards before it.
    column->addStretch(1);
    m_contentColumn = column;
    m_content = content;
    m_scroll = scroll;

    scroll->setWidget(content);
    m_pages->addWidget(scroll);

    if (m_services.branchChanges)
        connect(m_services.branchChanges, &core::BranchSummarySource::changed, this, [this] { followBranchChange(); });

    render();
    // The two lists come in a later turn of the event loop, while the first reads run: the screen
    // never holds the UI thread for the whole page at once.
    QTimer::singleShot(0, this, [this] { buildLists(); });
}

AccountingScreen::~AccountingScreen() = default;

void AccountingScreen::buildLists()
{
    // The entries model marks the work as done, so a second call cannot add the cards twice.
    if (m_entriesModel)
        return;
    QWidget* content = m_content;
    // Shown at once: a layout would show a card added to the shown page only in a later turn.
    const auto addCard = [this](QWidget* card) {
        // The position is just before the stretch. With five items in the column and the stretch
        // at index 4, the first card goes in at 4 and pushes the stretch to 5, where the second
        // card then lands, below the first.
        m_contentColumn->insertWidget(m_contentColumn->count() - 1, card);
        card->show();
    };
    m_entriesStack = new QWidget(content);
    auto* entriesColumn = core::makeColumn(m_entriesStack);
    m_entriesEmpty = emptyNotice(QStringLiteral("receipt"), QStringLiteral("Henüz muhasebe kaydı yok"), m_entriesStack);
    m_entriesEmpty->setObjectName(QStringLiteral("entriesEmpty"));
    entriesColumn->addWidget(m_entriesEmpty);
    m_entriesModel = new AccountingEntriesModel(this);
    m_entriesTable = makeTable(m_entriesModel, m_entriesStack);
    // setItemDelegateForColumn() does not take ownership, so the delegate gets the table as its
    // parent. Its callback checks the row against the model before reading it, as rowAt() is to be
    // asked only for a row that exists.
    m_entriesTable->setItemDelegateForColumn(AccountingEntriesModel::kActionColumn,
        new DeleteCellDelegate(
            [this](int row) {
                if (row >= 0 && row < m_entriesModel->rowCount())
                    confirmDeleteAccountingEntry(m_entriesModel->rowAt(row));
            },
            m_entriesTable));
    m_entriesTable->setObjectName(QStringLiteral("entriesTable"));
    m_entriesTable->installEventFilter(this);
    // The columns take what their texts need (an amount is never cut) and the title the rest.
    m_entriesTable->horizontalHeader()->setStretchLastSection(false);
    m_entriesTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_entriesTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    entriesColumn->addWidget(m_entriesTable);
    addCard(listCard(QStringLiteral("Bugünkü Muhasebe Hareketleri"), m_entriesStack, content));

    m_historyStack = new QWidget(content);
    auto* historyColumn = core::makeColumn(m_historyStack);
    m_historyEmpty = emptyNotice(QStringLiteral("history"), QStringLiteral("Henüz gün sonu kaydı yok"), m_historyStack);
    m_historyEmpty->setObjectName(QStringLiteral("historyEmpty"));
    historyColumn->addWidget(m_historyEmpty);
    m_historyModel = new DayEndHistoryModel(this);
    m_historyTable = makeTable(m_historyModel, m_historyStack);
    m_historyTable->setObjectName(QStringLiteral("historyTable"));
    m_historyTable->installEventFilter(this);
    m_historyTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    historyColumn->addWidget(m_historyTable);
    addCard(listCard(QStringLiteral("Geçmiş Gün Sonu Raporları"), m_historyStack, content));
    // While the first reads run the new cards take their style behind the spinner.
    if (m_loading)
        content->ensurePolished();
    render();
    // A load that came back before the lists were made is shown now.
    if (!m_loading)
        emit loaded();
}

bool AccountingScreen::may(const QString& key) const
{
    return auth::permissionSetAllows(m_permissions, kAccountingModule, key);
}

std::optional<qint64> AccountingScreen::scopeBranch() const
{
    // No value stands for all branches. m_selectedBranch survives behind it: with branch 3
    // selected and m_allBranches true this gives none, and 3 again once the flag is false.
    return m_allBranches ? std::nullopt : m_selectedBranch;
}

bool AccountingScreen::cardsSideBySide() const
{
    return m_cardsLayout->direction() == QBoxLayout::LeftToRight;
}

bool AccountingScreen::offersDelete(int row) const
{
    if (!m_entriesModel)
        return false;
    return m_entriesModel->index(row, AccountingEntriesModel::kActionColumn).data(AccountingEntriesModel::deletableRole).toBool();
}

bool AccountingScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_cards && event->type() == QEvent::Resize)
        placeCards();
    // After the table has laid out its columns for the new width.
    if ((watched == m_entriesTable || watched == m_historyTable) && event->type() == QEvent::Resize) {
        // The call is queued, so the table may be gone when it runs; the QPointer catches that.
        // fitTableHeight() can itself resize the table and bring the event round again, but with
        // unchanged rows and width it sets the same height and the chain ends.
        QPointer<QTableView> table(static_cast<QTableView*>(watched));
        QMetaObject::invokeMethod(
            this, [table] { if (table) fitTableHeight(table); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void AccountingScreen::placeCards()
{
    // At exactly kSideBySideFrom the cards still stand beside each other; one pixel less stacks
    // them.
    const auto direction = m_cards->width() >= kSideBySideFrom ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_cardsLayout->direction() != direction)
        m_cardsLayout->setDirection(direction);
}

QCoro::Task<> AccountingScreen::followBranchChange()
{
    // The screen can be destroyed while a coroutine waits, and the this pointer would then dangle.
    // The QPointer turns null instead, so it is what has to be tested after a co_await before any
    // member is used.
    QPointer<AccountingScreen> self(this);
    QCoro::Task<> initialising = initAccountingBranchFilter();
    co_await initialising;
    if (!self)
        co_return;
    // The read comes after the filter because it takes its branch from scopeBranch(). It is also
    // started when a newer change has overtaken the filter step; m_loadGeneration then lets only
    // the newest read through.
    QCoro::Task<> loading = loadAccountingOverview();
    co_await loading;
}

QCoro::Task<> AccountingScreen::initAccountingBranchFilter()
{
    QPointer<AccountingScreen> self(this);
    // Each run takes a new number and gives up after a wait if a later run has taken another, so
    // two quick branch changes cannot write their results in the wrong order.
    const quint64 generation = ++m_branchGeneration;
    const std::optional<qint64> bound = reports::userBranchScopeId(m_user, m_services.isStaffSessionValidFor);
    QList<AccountingBranch> branches;
    if (m_services.listBranches) {
        QCoro::Task<QList<AccountingBranch>> listing = m_services.listBranches();
        branches = co_await listing;
        if (!self || generation != m_branchGeneration)
            co_return;
    }
    // Three cases: a user bound to a branch stays on it; with two or more branches one has to be
    // selected, and a selection already made is kept; with one or none the scope is all branches
    // and there is nothing to choose.
    if (bound) {
        m_allBranches = false;
        m_selectedBranch = bound;
    } else if (branches.size() >= 2) {
        if (!m_selectedBranch) {
            qint64 active = 0;
            if (m_services.activeBranch) {
                QFuture<qint64> resolving = m_services.activeBranch();
                active = co_await resolving;
                if (!self || generation != m_branchGeneration)
                    co_return;
            }
            // The active branch is taken only when it is in the list. With branches 2 and 5, an
            // active 5 selects 5, while 7, or the 0 that stands when no resolver is set, selects
            // 2. first() has a value, as the list holds at least two.
            const bool known = std::any_of(
                branches.cbegin(), branches.cend(), [active](const AccountingBranch& b) { return b.id == active; });
            m_selectedBranch = active >= 1 && known ? active : branches.first().id;
        }
    } else {
        m_allBranches = true;
        m_selectedBranch = branches.isEmpty() ? std::nullopt : std::optional<qint64>(branches.first().id);
    }
    // A user held to a branch gets no way out of it.
    m_branches = bound ? QList<AccountingBranch>() : branches;
    // The empty list does the holding: rebuildSelector() then hides the slot, and
    // changeBranchScope() refuses the change.
    rebuildSelector();
}

void AccountingScreen::rebuildSelector()
{
    if (m_selector) {
        // deleteLater() leaves the old selector in the slot until the event loop runs again, so it
        // is also hidden at once and does not stand beside the new one.
        m_selector->deleteLater();
        m_selector->hide();
        m_selector = nullptr;
    }
    if (m_branches.size() < 2 || !m_services.makeBranchSelector) {
        m_selectorSlot->hide();
        return;
    }
    // The callback is handed to a selector made by the service, so it holds a QPointer and does
    // nothing once the screen is gone.
    QPointer<AccountingScreen> self(this);
    m_selector = m_services.makeBranchSelector(
        BranchSelectorFields { m_branches, m_allBranches, m_selectedBranch,
            [self](bool all, std::optional<qint64> id) {
                if (self)
                    self->changeBranchScope(all, id);
            } },
        m_selectorSlot);
    if (!m_selector) {
        m_selectorSlot->hide();
        return;
    }
    m_selectorSlot->layout()->addWidget(m_selector);
    m_selectorSlot->show();
}

void AccountingScreen::changeBranchScope(bool allBranches, std::optional<qint64> branchId)
{
    if (m_branches.size() < 2)
        return;
    m_allBranches = allBranches;
    // Choosing all branches leaves the last single one remembered, and so does a call without an
    // id.
    if (!allBranches && branchId)
        m_selectedBranch = branchId;
    loadAccountingOverview();
}

QCoro::Task<> AccountingScreen::loadAccountingOverview()
{
    QPointer<AccountingScreen> self(this);
    // Only the newest read may fill the page. If read 5 starts while 4 is still out, the answer to
    // 4 ends at the check below without clearing m_loading, and the spinner stays until 5 is in.
    const quint64 generation = ++m_loadGeneration;
    m_loading = true;
    render();
    const std::optional<qint64> branch = scopeBranch();
    AccountingService& accounting = *m_services.accounting;
    // One read of one snapshot for the four parts of the page.
    QCoro::Task<AccountingOverview> reading = accounting.loadAccountingOverview(branch);
    AccountingOverview overview = co_await reading;
    if (!self || generation != m_loadGeneration)
        co_return;
    // The four parts are replaced together without a wait in between, so the cards, the lists and
    // the day-end button are drawn from one answer.
    m_position = overview.position;
    m_entries = std::move(overview.todayEntries);
    m_history = std::move(overview.dayEndHistory);
    m_activity = overview.activity;
    m_loading = false;
    render();
    if (!isLoading())
        emit loaded();
}

void AccountingScreen::render()
{
    if (isLoading()) {
        // In StackAll mode the current index only decides which page is on top, so the cover is
        // also shown and hidden by hand.
        m_pages->setCurrentIndex(0);
        m_spinnerCover->show();
        m_spinnerCover->raise();
    } else {
        m_pages->setCurrentIndex(1);
        m_spinnerCover->hide();
    }
    // While loading, nothing behind the cover is touched; during the first call the widgets below
    // need not exist yet.
    if (isLoading())
        return;
    const bool computed = m_position.computed;
    // A failed computation shows a dash and the error text, not the amounts that came with it.
    m_cashCard->valueLabel()->setText(computed ? core::formatLiraPlain(m_position.kasa) : QStringLiteral("—"));
    m_bankCard->valueLabel()->setText(computed ? core::formatLiraPlain(m_position.banka) : QStringLiteral("—"));
    m_positionError->setVisible(!computed);
    if (m_dayEndOpen) {
        m_dayEndOpen->setVisible(m_activity);
        m_dayEndDone->setVisible(!m_activity);
    }
    renderEntries();
    renderHistory();
    // Comes last because the two calls above change the height of the tables and with it that of
    // the page.
    placePageScrollBar();
}

void AccountingScreen::placePageScrollBar()
{
    // New rows change the page's height. Left to itself the scroll area shows or hides its bar a
    // turn later, narrowing the page after its first paint, so every table is laid out and painted
    // twice; its size and its bar are settled here instead, before anything is painted.
    if (!m_scroll || !m_content || !m_scroll->isVisible())
        return;
    // Applies the pending sizes of the page now. The event sent below is delivered at once too, so
    // the scroll area knows the new height before its bar is placed.
    m_content->layout()->activate();
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(m_scroll, &request);
    // As-needed is the default already; the call counts because Qt lays out the viewport and bars
    // of a visible scroll area again within it.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void AccountingScreen::renderEntries()
{
    if (!m_entriesModel)
        return;
    // The rows go in first, since fitTableHeight() counts them in the model. The permission goes
    // with them because offersDelete() reads the answer for a row back from the model.
    m_entriesModel->setRows(m_entries, may(kMayDeleteAccountingEntries));
    fitTableHeight(m_entriesTable);
    showOnly(m_entriesStack, m_entries.isEmpty() ? m_entriesEmpty : static_cast<QWidget*>(m_entriesTable));
}

void AccountingScreen::renderHistory()
{
    if (!m_historyModel)
        return;
    m_historyModel->setRows(m_history);
    fitTableHeight(m_historyTable);
    showOnly(m_historyStack, m_history.isEmpty() ? m_historyEmpty : static_cast<QWidget*>(m_historyTable));
}

QCoro::Task<> AccountingScreen::showAccountingEntryDialog(AccountingEntryKind kind)
{
    QPointer<AccountingScreen> self(this);
    // The buttons are made only with this permission; the check is repeated here for any other way
    // into the method.
    if (!may(kMayAddAccountingEntries)) {
        core::showInfoSnackBar(this, accountingRefusalText(AccountingOutcome::denied), kNoticeRed);
        emit actionFinished();
        co_return;
    }
    // A saved dialog is written even when the screen goes meanwhile; only the message is lost.
    AccountingOperations* operations = m_services.operations;
    QCoro::Task<std::optional<AccountingEntryInput>> asking = askAccountingEntry(this, kind);
    const std::optional<AccountingEntryInput> input = co_await asking;
    // A cancelled dialog ends quietly, without a message and without actionFinished().
    if (!input)
        co_return;
    QCoro::Task<AccountingResult> adding
        = operations->addEntry(input->title, kind, input->category, input->amount, input->paymentMethod);
    const AccountingResult result = co_await adding;
    if (!self)
        co_return;
    if (result.outcome == AccountingOutcome::denied) {
        core::showInfoSnackBar(this, accountingRefusalText(result.outcome), kNoticeRed);
    } else if (result.outcome != AccountingOutcome::done) {
        core::showInfoSnackBar(this, QStringLiteral("Kayıt eklenemedi!"), kNoticeRed);
    } else {
        if (kind == AccountingEntryKind::income)
            core::showInfoSnackBar(this, QStringLiteral("Gelir kaydedildi."), kNoticeGreen);
        else
            core::showInfoSnackBar(this, QStringLiteral("Gider kaydedildi."), kNoticeOrange);
        loadAccountingOverview();
    }
    emit actionFinished();
}

// The row is taken by value: a reload may replace the rows while the question is open, and the
// entry asked about must still be the one deleted.
QCoro::Task<> AccountingScreen::confirmDeleteAccountingEntry(QVariantMap row)
{
    QPointer<AccountingScreen> self(this);
    // Refused before any question is asked. The operation can still answer notDeletable
    // afterwards, which the switch below handles.
    if (!isDeletableAccountingEntry(row)) {
        core::showInfoSnackBar(this, accountingRefusalText(AccountingOutcome::notDeletable), kNoticeOrange);
        emit actionFinished();
        co_return;
    }
    AccountingOperations* operations = m_services.operations;
    QCoro::Task<bool> confirming = confirmAccountingEntryDelete(this, row.value(QStringLiteral("title")).toString());
    const bool confirmed = co_await confirming;
    if (!confirmed)
        co_return;
    QCoro::Task<AccountingResult> deleting = operations->deleteEntry(row.value(QStringLiteral("id")).toLongLong());
    const AccountingResult result = co_await deleting;
    if (!self)
        co_return;
    switch (result.outcome) {
    case AccountingOutcome::done:
        core::showInfoSnackBar(this, QStringLiteral("Kayıt silindi."), kNoticeOrange);
        break;
    case AccountingOutcome::denied:
        core::showInfoSnackBar(this, accountingRefusalText(result.outcome), kNoticeRed);
        break;
    case AccountingOutcome::notDeletable:
        core::showInfoSnackBar(this, accountingRefusalText(result.outcome), kNoticeOrange);
        break;
    case AccountingOutcome::failed:
        core::showInfoSnackBar(this, QStringLiteral("Kayıt silinemedi!"), kNoticeRed);
        break;
    }
    // Reloads after each outcome, refusals and failures included, so the list is brought up to
    // what is stored.
    loadAccountingOverview();
    emit actionFinished();
}

QCoro::Task<> AccountingScreen::closeDayEnd()
{
    QPointer<AccountingScreen> self(this);
    // Zeros that stand for a failed computation must never become a day-end's expected amounts.
    if (!m_position.computed) {
        core::showInfoSnackBar(this, kPositionFailedText, kNoticeRed);
        emit actionFinished();
        co_return;
    }
    // No activity since the last Z report leaves nothing to close, so the dialog is not opened.
    if (!m_activity) {
        core::showInfoSnackBar(this, kNoActivityText, kNoticeOrange);
        emit actionFinished();
        co_return;
    }
    AccountingOperations* operations = m_services.operations;
    // The scope is fixed before the dialog opens, as is the position handed to it, so a branch
    // changed meanwhile does not alter where the counts are booked.
    const std::optional<qint64> branch = scopeBranch();
    QCoro::Task<std::optional<DayEndFigures>> asking = askDayEnd(this, m_position);
    const std::optional<DayEndFigures> figures = co_await asking;
    if (!figures)
        co_return;
    QCoro::Task<AccountingResult> closing = operations->closeDayEnd(*figures, branch);
    const AccountingResult result = co_await closing;
    if (!self)
        co_return;
    if (result.outcome == AccountingOutcome::denied) {
        core::showInfoSnackBar(this, accountingRefusalText(result.outcome), kNoticeRed);
    } else if (result.outcome != AccountingOutcome::done) {
        core::showInfoSnackBar(this, QStringLiteral("Gün sonu kaydedilemedi!"), kNoticeRed);
    } else {
        core::showInfoSnackBar(this, QStringLiteral("Gün sonu başarıyla kapatıldı."), kNoticeGreen);
        loadAccountingOverview();
    }
    emit actionFinished();
}

} // namespace tarvo::cashregister::ui
