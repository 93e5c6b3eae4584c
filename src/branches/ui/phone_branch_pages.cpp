/*
 * Draws two phone pages: a central panel that requires a valid staff session, and a franchise
 * panel that may be narrowed to one branch. Both load a BranchPanelFigures into m_figures and
 * rebuild m_content from it in redraw(), which also runs when the branch service reports a change.
 * On the franchise panel, updateHeader() keeps the header in step with the figures, and setBusy()
 * guards the network and catalog actions. Actions are coroutines that wait for a service or
 * dialog, check through a QPointer that the page still exists, and then usually reload.
 */
#include "branches/ui/phone_branch_pages.h"

#include "branches/branch_network.h"
#include "branches/branch_service.h"
#include "branches/ui/branch_dialogs.h"
#include "branches/ui/branch_widgets.h"
#include "branches/ui/franchise_actions.h"
#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/mobile_page_scaffold.h"
#include "core/ui/pull_to_refresh.h"
#include "platform/log.h"
#include "reports/branch_scope.h"

#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>

namespace tarvo::branches::ui {

namespace {

// Limits the product card of the franchise panel; the central panel lists no products.
constexpr int kShownTopSellers = 8;
const QColor kTotalGreen(0x2E, 0x7D, 0x32);

// The scrolling list of a phone branch page; pull-to-refresh runs reload.
QWidget* makeList(QWidget* owner, QVBoxLayout*& column, std::function<void()> reload)
{
    auto* scroll = new QScrollArea(owner);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    new core::PullToRefresh(scroll, std::move(reload));
    auto* page = new QWidget;
    // The caller receives the column and reaches the page through column->parentWidget(). Widgets
    // for the list should take that page as parent, so they go when the returned scroll area is
    // deleted.
    column = core::makeColumn(page, 12);
    column->setContentsMargins(16, 16, 16, 24);
    scroll->setWidget(page);
    return scroll;
}

core::KitLabel* heading(const QString& text, QWidget* parent)
{
    return core::makeLabel(text, 16, 700, core::colors::headingInk, 1, parent);
}

core::KitLabel* greyText(const QString& text, QWidget* parent)
{
    return core::makeLabel(text, 13, 400, core::colors::greyBlueText, 0, parent);
}

core::DecoratedBox* infoCard(QWidget* parent)
{
    core::BoxDecoration box = core::cardDecoration();
    box.radius = 14;
    box.borderColor = core::colors::hairline;
    box.borderWidth = 1;
    return new core::DecoratedBox(box, parent);
}

// Where a branch's figure is from, when it came from its own register.
std::optional<RevenueTileNote> revenueNote(const BranchPanelFigures& figures, qint64 branchId, const FranchiseOperations* franchise)
{
    const auto found = figures.registerFigures.constFind(branchId);
    // A branch with no entry has a purely local figure and gets no note. Without the franchise
    // service there is no current day to word the note against, so it is left out too. The second
    // field of the result is true when the register is offline.
    if (found == figures.registerFigures.cend() || !franchise)
        return std::nullopt;
    return RevenueTileNote { registerFigureNote(*found, franchise->today().first.date()), !found->online };
}

// Takes the text of each KitLabel below root, with no filter by object name, so headings and the
// labels inside cards are included. A null root gives an empty list.
QStringList labelTexts(const QWidget* root)
{
    QStringList texts;
    if (root)
        for (const core::KitLabel* label : root->findChildren<core::KitLabel*>())
            texts.append(label->text());
    return texts;
}

} // namespace

// ---- the central panel ----

CentralPanelScreen::CentralPanelScreen(
    BranchScreenServices services, QVariantMap user, std::function<void(QWidget* page)> showStaffSignIn, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_user(std::move(user))
    , m_showStaffSignIn(std::move(showStaffSignIn))
{
    setObjectName(QStringLiteral("centralPanelScreen"));
    auto* body = new QWidget;
    m_bodyLayout = core::makeColumn(body);
    core::MobilePageScaffold::Fields fields;
    fields.title = QStringLiteral("Şubeler");
    fields.body = body;
    m_scaffold = new core::MobilePageScaffold(std::move(fields), this);
    core::makeColumn(this)->addWidget(m_scaffold);
    // A change of the branches redraws with the figures already loaded; it fetches no new amounts.
    // If it arrives during a load, the spinner is simply drawn again.
    if (m_services.branches)
        connect(m_services.branches, &core::BranchSummarySource::changed, this, &CentralPanelScreen::redraw);

    // A missing check counts as an invalid session, so services without that callback lead to the
    // sign-in instead of showing figures.
    const bool sessionValid = m_services.isStaffSessionValidFor && m_services.isStaffSessionValidFor(m_user);
    if (!sessionValid) {
        // No figures for a session that is not this user's: the page goes back to the staff sign-in.
        m_sentToSignIn = true;
        m_loading = false;
        redraw();
        QPointer<CentralPanelScreen> self(this);
        // The zero timer puts the call off until the event loop runs again. By then the
        // constructor has finished and the caller holds the page, which the callback receives and
        // may take off the screen.
        QTimer::singleShot(0, this, [self] {
            if (self && self->m_showStaffSignIn)
                self->m_showStaffSignIn(self);
        });
        return;
    }
    redraw();
    loadCentralPanel();
}

// Shows the spinner, fetches the figures and draws the list. m_sentToSignIn stops it for good on a
// page that was sent to the sign-in, so no later call can bring figures there.
QCoro::Task<> CentralPanelScreen::loadCentralPanel()
{
    QPointer<CentralPanelScreen> self(this);
    FranchiseOperations* franchise = m_services.franchise;
    if (!franchise || m_sentToSignIn)
        co_return;
    m_loading = true;
    redraw();
    auto loading = figuresOrEmpty(franchise->loadCentralPanel());
    const BranchPanelFigures figures = co_await loading;
    // The page may have been closed during the wait; its members may be touched only after this
    // check.
    if (!self)
        co_return;
    m_figures = figures;
    m_loading = false;
    redraw();
}

// Replaces the content with one of three states: an empty widget after the sign-in redirect, a
// spinner, or the list. The two button pointers are cleared with the old content, whose children
// they were, and stay null until a list is drawn.
void CentralPanelScreen::redraw()
{
    delete m_content;
    m_content = nullptr;
    m_manage = nullptr;
    m_newBranch = nullptr;
    if (m_sentToSignIn) {
        m_content = new QWidget(this);
        m_bodyLayout->addWidget(m_content, 1);
        return;
    }
    if (m_loading) {
        m_content = core::centredSpinner(this);
        m_bodyLayout->addWidget(m_content, 1);
        return;
    }
    QVBoxLayout* column = nullptr;
    m_content = makeList(this, column, [this] { loadCentralPanel(); });
    QWidget* page = column->parentWidget();
    const QList<BranchRecord> branches = m_services.branches ? m_services.branches->listBranches() : QList<BranchRecord>();
    // One connected register is enough to switch the page to network figures; the caption, the
    // total and the sections below depend on this.
    const bool networkMode = !m_figures.networkRows.isEmpty();
    // The first branch marked as main is used. If none is marked, the first in the list takes its
    // place: with unmarked branches 3 and 5 it is 3. With no branches there is no account card.
    std::optional<BranchRecord> main;
    for (const BranchRecord& branch : branches)
        if (!main && branch.isMain)
            main = branch;
    if (!main && !branches.isEmpty())
        main = branches.first();

    if (main) {
        auto* card = infoCard(page);
        auto* line = core::makeRow(card, 12);
        line->setContentsMargins(16, 14, 16, 14);
        line->addWidget(core::makeIconBox(core::KitIcon::named(QStringLiteral("storefront")), 24, core::colors::primaryBlue,
                            core::colors::lightBlue, 12, 10, card),
            0, Qt::AlignTop);
        auto* texts = core::makeColumn(4);
        texts->addWidget(core::makeLabel(networkMode ? QStringLiteral("MERKEZ PANEL") : QStringLiteral("ANA HESAP"), 15, 800,
            core::colors::headingInk, 1, card));
        // The main branch's own amount is shown in local mode only; a branch without an entry
        // counts as 0.
        if (!networkMode)
            texts->addWidget(core::makeLabel(
                QStringLiteral("Bugün : ") + core::formatLira(m_figures.revenueByBranch.value(main->id, 0)), 13, 500, core::colors::slateText, 1, card));
        texts->addWidget(core::makeLabel(QStringLiteral("Aktif Hesap"), 12, 700, kTotalGreen, 1, card));
        line->addLayout(texts, 1);
        auto* total = core::makeColumn(2);
        auto* caption = core::makeLabel(networkMode ? QStringLiteral("Bağlı Kasalar Toplam") : QStringLiteral("Şubeler Toplam"), 11, 600,
            core::colors::slateText, 2, card);
        caption->setAlignment(Qt::AlignRight | Qt::AlignTop);
        total->addWidget(caption);
        // The amount and the caption above switch on the same flag, so the label names the total
        // that is shown: networkTotal with connected registers, localTotal without.
        auto* amount = core::makeLabel(core::formatLira(networkMode ? m_figures.networkTotal : m_figures.localTotal), 20, 800, kTotalGreen, 1, card);
        amount->setAlignment(Qt::AlignRight | Qt::AlignTop);
        amount->setShrinkToFit(true);
        total->addWidget(amount);
        line->addLayout(total);
        column->addWidget(card);
    }
    column->addWidget(new BranchOverviewBanner(int(branches.size()), true, page));

    auto* buttons = core::makeRow(10);
    // Narrow enough for two side by side on a 360-pixel phone.
    const auto narrow = [](core::KitButtonStyle style) {
        style.padding = { 10, 10, 10, 10 };
        style.textSize = 13;
        style.iconSize = 16;
        style.iconGap = 4;
        return style;
    };
    m_manage = new core::KitButton(QStringLiteral("Şubeleri Yönet"),
        narrow(core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::primaryBlue)), core::KitIcon::named(QStringLiteral("tune")), page);
    m_newBranch = new core::KitButton(QStringLiteral("Yeni Şube"), narrow(core::KitButtonStyle::filled(core::colors::primaryBlue)),
        core::KitIcon::named(QStringLiteral("add")), page);
    // The buttons are made anew with each list, so they are connected here on each redraw and not
    // once in the constructor.
    connect(m_manage, &QAbstractButton::clicked, this, [this] { openBranchList(); });
    connect(m_newBranch, &QAbstractButton::clicked, this, [this] { addBranchAction(); });
    buttons->addWidget(m_manage, 1);
    buttons->addWidget(m_newBranch, 1);
    column->addLayout(buttons);

    // The message stands in for the register list when there are no rows; one made of spaces alone
    // is dropped.
    if (!networkMode && m_figures.networkMessage && !m_figures.networkMessage->trimmed().isEmpty())
        column->addWidget(greyText(*m_figures.networkMessage, page));
    if (networkMode) {
        column->addWidget(heading(QStringLiteral("Bağlı Kasalar"), page));
        for (const BranchNetworkRow& row : std::as_const(m_figures.networkRows))
            column->addWidget(new RegisterStatusTile(row, false, page));
    }
    // With the network connected, a single local branch is left out. One branch and no network:
    // shown. One branch with network: hidden. Two branches with network: shown below the
    // registers.
    if (branches.size() >= 2 || !networkMode) {
        column->addWidget(heading(QStringLiteral("Bu Kasadaki Şubeler"), page));
        // The tap handlers hold the service through a QPointer and the id by value, because a tap
        // comes long after this function and its local branch list are gone.
        QPointer<BranchService> service(m_services.branches);
        for (const BranchRecord& branch : branches) {
            column->addWidget(new BranchRevenueTile(branch.name, branch.isMain ? QStringLiteral("Ana şube") : QStringLiteral("Şube"),
                m_figures.revenueByBranch.value(branch.id, 0),
                [service, id = branch.id] {
                    if (service)
                        service->setActiveBranch(id);
                },
                page, revenueNote(m_figures, branch.id, m_services.franchise)));
        }
    }
    column->addStretch(1);
    m_bodyLayout->addWidget(m_content, 1);
}

QStringList CentralPanelScreen::shownTexts() const { return labelTexts(m_content); }

// The reload is handed over as a callback for the opener to run. The page may be gone by then,
// hence the guard inside it.
void CentralPanelScreen::openBranchList()
{
    if (!m_services.openBranchList)
        return;
    QPointer<CentralPanelScreen> self(this);
    m_services.openBranchList(this, [self] {
        if (self)
            self->loadCentralPanel();
    });
}

// Asks for a name, adds the branch and reloads. A cancelled dialog (no value) and a blank name
// both end it without a message.
QCoro::Task<> CentralPanelScreen::addBranchAction()
{
    QPointer<CentralPanelScreen> self(this);
    BranchService* service = m_services.branches;
    if (!service)
        co_return;
    auto asking = newBranchDialog(this);
    const std::optional<QString> typed = co_await asking;
    if (!self || !typed || typed->trimmed().isEmpty())
        co_return;
    // The name is stored without outer spaces: "  Merkez 2 " is added as "Merkez 2".
    auto adding = service->addBranch(typed->trimmed());
    const std::optional<BranchRecord> added = co_await adding;
    if (!self)
        co_return;
    // No record means the branch was not added. The page then keeps its present list, as there is
    // nothing new to load.
    if (!added) {
        showBranchMessage(this, QStringLiteral("Yeni şube eklenemedi."), BranchMessageTone::failure);
        co_return;
    }
    // The message comes before the reload, so the user does not wait for the figures to learn that
    // the branch was added.
    showBranchMessage(this, QStringLiteral("Yeni şube eklendi."), BranchMessageTone::success);
    auto reloading = loadCentralPanel();
    co_await reloading;
}

// ---- the franchise panel of the phone ----

MobileBranchesScreen::MobileBranchesScreen(BranchScreenServices services, QVariantMap user, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_user(std::move(user))
{
    setObjectName(QStringLiteral("mobileBranchesScreen"));
    // Decided once and before anything else, since the header, the sync action and the first load
    // depend on it. A value ties the page to that branch: with 7, figures are requested for 7,
    // only branch 7 is listed and its tile cannot be tapped. No value means the office view.
    m_fixedBranch = reports::userBranchScopeId(m_user, m_services.isStaffSessionValidFor);

    auto* headerView = new QWidget;
    auto* headerColumn = core::makeColumn(headerView, 2);
    headerColumn->setContentsMargins(16, 6, 16, 0);
    m_figure = core::makeLabel(core::formatLira(0), 30, 800, Qt::white, 1);
    m_figure->setShrinkToFit(true);
    m_figure->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    headerColumn->addWidget(m_figure);
    m_online = core::makeLabel(QString(), 13, 600, core::colors::withOpacity(Qt::white, 0.88), 1);
    m_online->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    headerColumn->addWidget(m_online);
    headerColumn->addStretch(1);

    QList<QWidget*> actions;
    // The sync action is made for the office view with a configured network. Otherwise
    // m_syncAction is not set here, and updateHeader() tests it before use.
    if (!m_fixedBranch && m_services.network && m_services.network->isConfigured()) {
        // Page 0 must be the button and page 1 the spinner: updateHeader() picks them by index.
        // The fixed size keeps the header from shifting when they swap.
        m_syncAction = new QStackedWidget;
        m_syncAction->setFixedSize(48, 48);
        m_syncAction->addWidget(new core::HeaderActionButton(core::KitIcon::named(QStringLiteral("cloud_sync")),
            [this] { syncFromFranchisePanel(); }, QStringLiteral("Senkronize")));
        auto* spinnerHost = new QWidget;
        auto* spinnerColumn = core::makeColumn(spinnerHost);
        spinnerColumn->addWidget(new core::BusySpinner(22, 2.5, Qt::white, spinnerHost), 0, Qt::AlignCenter);
        m_syncAction->addWidget(spinnerHost);
        actions.append(m_syncAction);
    }

    auto* body = new QWidget;
    m_bodyLayout = core::makeColumn(body);
    core::MobilePageScaffold::Fields fields;
    fields.title = QStringLiteral("Franchise Paneli");
    fields.subtitle = m_fixedBranch ? QStringLiteral("Şube özeti · bugün") : QStringLiteral("Bağlı kasalar · bugün");
    fields.headerView = headerView;
    fields.actions = actions;
    fields.body = body;
    m_scaffold = new core::MobilePageScaffold(std::move(fields), this);
    core::makeColumn(this)->addWidget(m_scaffold);
    if (m_services.branches)
        connect(m_services.branches, &core::BranchSummarySource::changed, this, &MobileBranchesScreen::redraw);
    if (m_services.loadBusinessSyncSettings)
        m_services.loadBusinessSyncSettings();
    // The content and header are drawn once before loading, then loadFranchisePanel() draws them
    // again with m_loading set. m_bodyLayout, m_figure and m_online must exist by now, because
    // redraw() uses them.
    redraw();
    loadFranchisePanel();
}

// Admins may manage even without a permissions service; others need that service to grant them the
// owner dashboard.
bool MobileBranchesScreen::mayManage() const
{
    return auth::isAdmin(m_user) || (m_services.permissions && m_services.permissions->canSeeOwnerDashboard(m_user));
}

// Searches the current branch list on each call, so a renamed branch shows its new name at the
// next redraw. An id that is not listed, or a missing service, gives a text such as "Şube #12".
QString MobileBranchesScreen::branchName(qint64 id) const
{
    if (m_services.branches)
        for (const BranchRecord& branch : m_services.branches->listBranches())
            if (branch.id == id)
                return branch.name;
    return QStringLiteral("Şube #") + QString::number(id);
}

// Passes m_fixedBranch on, so the figures are requested for that branch or, with no value, for the
// office. m_loading also keeps the sync action off until the new figures are in.
QCoro::Task<> MobileBranchesScreen::loadFranchisePanel()
{
    QPointer<MobileBranchesScreen> self(this);
    FranchiseOperations* franchise = m_services.franchise;
    if (!franchise)
        co_return;
    m_loading = true;
    redraw();
    auto loading = figuresOrEmpty(franchise->loadFranchisePanel(m_fixedBranch));
    const BranchPanelFigures figures = co_await loading;
    if (!self)
        co_return;
    m_figures = figures;
    m_loading = false;
    redraw();
}

// Sets the large amount, the register count and the sync action from the present state. A page
// tied to one branch shows localTotal and no count, even if the figures contain network rows.
void MobileBranchesScreen::updateHeader()
{
    const bool office = !m_fixedBranch;
    const bool withNetwork = office && !m_figures.networkRows.isEmpty();
    m_figure->setText(core::formatLira(withNetwork ? m_figures.networkTotal : m_figures.localTotal));
    if (withNetwork) {
        // Counts the registers online out of all rows: two of three gives "2/3 kasa çevrimiçi".
        int online = 0;
        for (const BranchNetworkRow& row : std::as_const(m_figures.networkRows))
            online += row.online ? 1 : 0;
        m_online->setText(QString::number(online) + QStringLiteral("/") + QString::number(m_figures.networkRows.size())
            + QStringLiteral(" kasa çevrimiçi"));
        m_online->show();
    } else {
        m_online->setText(QString());
        m_online->hide();
    }
    if (m_syncAction) {
        m_syncAction->setCurrentIndex(m_busy ? 1 : 0);
        // Loading disables the button as well as work in progress, matching the test at the start
        // of syncFromFranchisePanel().
        m_syncAction->widget(0)->setEnabled(!m_loading && !m_busy);
    }
}

// Switches the existing buttons in place without a redraw, so the scroll position is kept. It
// relies on m_busyButtons holding buttons of the present content only.
void MobileBranchesScreen::setBusy(bool busy)
{
    m_busy = busy;
    for (core::KitButton* button : std::as_const(m_busyButtons))
        button->setEnabled(!busy);
    updateHeader();
}

// Rebuilds the content from m_figures. Both button lists point into the old content and are
// emptied with it; a leftover entry would make the next setBusy() call a deleted button.
void MobileBranchesScreen::redraw()
{
    delete m_content;
    m_content = nullptr;
    m_busyButtons.clear();
    m_approveButtons.clear();
    // Done before the loading branch returns, so the header is right for the spinner as well as
    // for the list.
    updateHeader();
    if (m_loading) {
        m_content = core::centredSpinner(this);
        m_bodyLayout->addWidget(m_content, 1);
        return;
    }
    QVBoxLayout* column = nullptr;
    m_content = makeList(this, column, [this] { loadFranchisePanel(); });
    QWidget* page = column->parentWidget();
    const QList<BranchRecord> branches = m_services.branches ? m_services.branches->listBranches() : QList<BranchRecord>();
    const bool office = !m_fixedBranch;
    const bool withNetwork = office && !m_figures.networkRows.isEmpty();
    const bool manage = mayManage();

    auto* info = infoCard(page);
    auto* infoColumn = core::makeColumn(info, 4);
    infoColumn->setContentsMargins(16, 14, 16, 14);
    infoColumn->addWidget(core::makeLabel(office ? QStringLiteral("Merkez Hesap") : QStringLiteral("Şube Yöneticisi"), 16, 700,
        core::colors::headingInk, 1, info));
    // The header shows the network total in this case, so the amount of the local register is
    // given here instead.
    if (withNetwork)
        infoColumn->addWidget(core::makeLabel(QStringLiteral("Yerel kasa bugün: ") + core::formatLira(m_figures.localTotal), 13, 500,
            core::colors::slateText, 1, info));
    if (!office)
        infoColumn->addWidget(core::makeLabel(QStringLiteral("Şube: ") + branchName(*m_fixedBranch), 13, 500, core::colors::slateText, 2, info));
    column->addWidget(info);

    if (office)
        column->addWidget(new BranchOverviewBanner(int(branches.size()), true, page));

    if (office && manage) {
        auto* catalog = infoCard(page);
        auto* catalogColumn = core::makeColumn(catalog, 8);
        catalogColumn->setContentsMargins(16, 14, 16, 14);
        catalogColumn->addWidget(core::makeLabel(QStringLiteral("Merkezi Katalog"), 15, 700, core::colors::headingInk, 1, catalog));
        catalogColumn->addWidget(core::makeLabel(QStringLiteral("Mod: ") + catalogModeLabel(m_figures.catalogMode)
                + QStringLiteral(" · sürüm v") + QString::number(m_figures.catalogVersion),
            13, 500, core::colors::slateText, 2, catalog));
        // The mode decides the action: "central_hq" gets the publish button and "central_branch"
        // the pull button. With any other mode the card shows the mode and version without a
        // button.
        if (m_figures.catalogMode == QLatin1String("central_hq")) {
            auto* publish = new core::KitButton(QStringLiteral("Kataloğu Yayınla"), core::KitButtonStyle::filled(core::colors::primaryBlue),
                core::KitIcon::named(QStringLiteral("upload")), catalog);
            connect(publish, &QAbstractButton::clicked, this, [this] { catalogAction(CatalogAction::publish); });
            catalogColumn->addWidget(publish, 0, Qt::AlignLeft);
            m_busyButtons.append(publish);
        } else if (m_figures.catalogMode == QLatin1String("central_branch")) {
            auto* pull = new core::KitButton(QStringLiteral("Kataloğu Çek"),
                core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::primaryBlue),
                core::KitIcon::named(QStringLiteral("download")), catalog);
            connect(pull, &QAbstractButton::clicked, this, [this] { catalogAction(CatalogAction::pull); });
            catalogColumn->addWidget(pull, 0, Qt::AlignLeft);
            m_busyButtons.append(pull);
        }
        column->addWidget(catalog);
    }

    if (office && m_figures.networkRows.isEmpty() && m_figures.networkMessage && !m_figures.networkMessage->trimmed().isEmpty())
        column->addWidget(greyText(*m_figures.networkMessage, page));

    if (withNetwork) {
        column->addWidget(heading(QStringLiteral("Bağlı Kasalar"), page));
        for (const BranchNetworkRow& row : std::as_const(m_figures.networkRows))
            column->addWidget(new RegisterStatusTile(row, true, page));
    }

    if (!branches.isEmpty()) {
        // The service pointer needs no test here: branches can be non-empty only when the service
        // was there to list them.
        const std::optional<qint64> active = m_services.branches->activeBranchId();
        QList<BranchRecord> shown;
        // m_fixedBranch is read only when office is false, which means it has a value. A fixed
        // branch that is not in the list leaves shown empty, and the heading is then left out too.
        for (const BranchRecord& branch : branches)
            if (office || branch.id == *m_fixedBranch)
                shown.append(branch);
        if (!shown.isEmpty())
            column->addWidget(heading(office ? QStringLiteral("Bu Kasadaki Şubeler") : QStringLiteral("Şube Cirosu"), page));
        QPointer<BranchService> service(m_services.branches);
        for (const BranchRecord& branch : shown) {
            // With no active branch the comparison is false for each tile, so none is marked as
            // active.
            const bool isActive = active == branch.id;
            const QString subtitle = branch.isMain ? (isActive ? QStringLiteral("Ana şube · aktif") : QStringLiteral("Ana şube"))
                                                   : (isActive ? QStringLiteral("Aktif şube") : QStringLiteral("Şube"));
            // Left empty for a page tied to one branch, so its user cannot change the active
            // branch by tapping.
            std::function<void()> onTap;
            if (office)
                onTap = [service, id = branch.id] {
                    if (service)
                        service->setActiveBranch(id);
                };
            column->addWidget(new BranchRevenueTile(branch.name, subtitle, m_figures.revenueByBranch.value(branch.id, 0), onTap, page,
                revenueNote(m_figures, branch.id, m_services.franchise)));
        }
    }

    if (!m_figures.topProducts.isEmpty()) {
        column->addWidget(heading(QStringLiteral("En Çok Satanlar"), page));
        auto* card = infoCard(page);
        auto* lines = core::makeColumn(card, 8);
        lines->setContentsMargins(16, 12, 16, 12);
        for (const QVariantMap& row : m_figures.topProducts.mid(0, kShownTopSellers)) {
            auto* line = core::makeRow(10);
            auto* texts = core::makeColumn(2);
            texts->addWidget(core::makeLabel(row.value(QStringLiteral("product_name")).toString(), 14, 600, core::colors::darkInk, 2, card));
            texts->addWidget(core::makeLabel(QStringLiteral("Adet: ") + QString::number(core::parseIntLoose(row.value(QStringLiteral("qty")))),
                12, 400, core::colors::slateText, 1, card));
            line->addLayout(texts, 1);
            line->addWidget(core::makeLabel(core::formatLira(core::parseDoubleLoose(row.value(QStringLiteral("revenue")))), 14, 700,
                                core::colors::primaryBlue, 1, card),
                0, Qt::AlignVCenter);
            lines->addLayout(line);
        }
        column->addWidget(card);
    }

    const bool officeManager = office && manage;
    // A manager of the office view gets this section even without transfers, because the button
    // for a new one sits in its heading. Others see it only when there is something waiting.
    if (!m_figures.transfers.isEmpty() || officeManager) {
        auto* head = core::makeRow(8);
        head->addWidget(heading(QStringLiteral("Bekleyen Transferler"), page), 1);
        if (officeManager) {
            auto* add = new core::KitButton(QStringLiteral("Yeni"), core::KitButtonStyle::text(core::colors::primaryBlue),
                core::KitIcon::named(QStringLiteral("add")), page);
            connect(add, &QAbstractButton::clicked, this, [this] { createTransferAction(); });
            head->addWidget(add);
            m_busyButtons.append(add);
        }
        column->addLayout(head);
        // Reached with an empty list only by an office manager, given the condition above.
        if (m_figures.transfers.isEmpty())
            column->addWidget(greyText(QStringLiteral("Bekleyen transfer yok."), page));
        // An admin may approve on either view, other users on the office view only. A non-admin
        // tied to branch 7 sees "Bekliyor" in place of the button.
        const bool mayApprove = auth::isAdmin(m_user) || office;
        // Unlike the desktop panel, the status of a row is not tested: each one is drawn as
        // waiting, so loadFranchisePanel() has to deliver pending transfers only.
        for (const QVariantMap& row : std::as_const(m_figures.transfers)) {
            auto* tile = infoCard(page);
            auto* line = core::makeRow(tile, 10);
            line->setContentsMargins(14, 10, 14, 10);
            auto* texts = core::makeColumn(2);
            texts->addWidget(core::makeLabel(branchName(core::parseIntLoose(row.value(QStringLiteral("from_branch_id")))) + QStringLiteral(" → ")
                    + branchName(core::parseIntLoose(row.value(QStringLiteral("to_branch_id")))),
                14, 600, core::colors::darkInk, 2, tile));
            texts->addWidget(core::makeLabel(QStringLiteral("Ürün #") + row.value(QStringLiteral("product_id")).toString() + QStringLiteral(" · ")
                    + transferQuantityText(row),
                12, 400, core::colors::slateText, 1, tile));
            line->addLayout(texts, 1);
            if (mayApprove) {
                auto* approve = new core::KitButton(QStringLiteral("Onayla"), core::KitButtonStyle::filled(core::colors::success), {}, tile);
                // Copied for the handler, since m_figures is replaced by the next load while a
                // click may still be on its way.
                const qint64 id = core::parseIntLoose(row.value(QStringLiteral("id")));
                connect(approve, &QAbstractButton::clicked, this, [this, id] { approveTransferAction(id); });
                line->addWidget(approve, 0, Qt::AlignVCenter);
                m_approveButtons.append(approve);
            } else {
                line->addWidget(core::makeLabel(QStringLiteral("Bekliyor"), 12, 700, core::colors::warning, 1, tile), 0, Qt::AlignVCenter);
            }
            column->addWidget(tile);
        }
    }

    // Explains an otherwise bare page to a user tied to one branch; it comes below the branch
    // tile, not instead of it.
    if (!office && m_figures.networkRows.isEmpty() && m_figures.topProducts.isEmpty() && m_figures.transfers.isEmpty()) {
        auto* note = greyText(QStringLiteral("Şube verileri yüklendi. Merkez ağı görüntülemek için yönetici hesabı gerekir."), page);
        note->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        column->addSpacing(24);
        column->addWidget(note);
    }
    column->addStretch(1);
    m_bodyLayout->addWidget(m_content, 1);
    // New buttons start enabled. A branch change can cause a redraw in the middle of an action,
    // and without this loop it would make them clickable again while m_busy is set.
    for (core::KitButton* button : std::as_const(m_busyButtons))
        button->setEnabled(!m_busy);
}

QStringList MobileBranchesScreen::shownTexts() const { return labelTexts(m_content); }

// Finds the first button of the content by its visible text and gives null when none matches. The
// sync action belongs to the header and is not found here.
core::KitButton* MobileBranchesScreen::button(const QString& text) const
{
    if (m_content)
        for (core::KitButton* candidate : m_content->findChildren<core::KitButton*>())
            if (candidate->text() == text)
                return candidate;
    return nullptr;
}

QList<core::KitButton*> MobileBranchesScreen::approveButtons() const { return m_approveButtons; }

// Synchronises the network, applies the rows to the local branches, pulls the central catalog
// where the mode asks for it, then reloads and reports. It refuses to start without all three
// services, during another action or during a load.
QCoro::Task<> MobileBranchesScreen::syncFromFranchisePanel()
{
    QPointer<MobileBranchesScreen> self(this);
    BranchService* service = m_services.branches;
    BranchNetwork* network = m_services.network;
    FranchiseOperations* franchise = m_services.franchise;
    if (!service || !network || !franchise || m_busy || m_loading)
        co_return;
    setBusy(true);
    auto syncing = network->syncBranchNetwork();
    const BranchNetworkResult result = co_await syncing;
    // Rows are applied only after a successful sync. The catalog step below does not depend on
    // that and runs after a failed one too.
    if (result.ok) {
        auto applying = service->applyBranchNetwork(result.rows);
        co_await applying;
    }
    auto reading = franchise->readFranchiseCatalogMode();
    const QString mode = co_await reading;
    // Only a register in this mode takes its catalog from the centre. The outcome of the pull is
    // not kept, so the message at the end speaks of the branch network alone.
    if (mode == QLatin1String("central_branch")) {
        auto pulling = network->pullCentralCatalog();
        co_await pulling;
    }
    // The first check comes after the last service step: until then only locals were used, so a
    // sync goes on to its end even if the page is closed. The services must therefore outlive the
    // page.
    if (!self)
        co_return;
    setBusy(false);
    auto reloading = loadFranchisePanel();
    co_await reloading;
    // The reload was another wait, so the page has to be checked again before it can be the parent
    // of a message.
    if (!self)
        co_return;
    if (result.ok)
        showBranchMessage(this, QStringLiteral("Şube ağı senkronize edildi."), BranchMessageTone::success);
    else
        showBranchMessage(this, result.message.value_or(QStringLiteral("Senkronizasyon başarısız.")), BranchMessageTone::refusal);
}

// Runs a publish or a pull with the buttons off. The figures are reloaded whatever the result, so
// the mode and version on the card are current when the outcome is shown.
QCoro::Task<> MobileBranchesScreen::catalogAction(CatalogAction action)
{
    QPointer<MobileBranchesScreen> self(this);
    if (!m_services.network || m_busy)
        co_return;
    setBusy(true);
    auto running = runCatalogAction(m_services.network, action);
    const CatalogSyncResult result = co_await running;
    if (!self)
        co_return;
    // Released before the reload, which needs no busy state: it replaces the buttons with a
    // spinner, and m_loading keeps the sync action off.
    setBusy(false);
    auto reloading = loadFranchisePanel();
    co_await reloading;
    if (self)
        showCatalogOutcome(this, action, result);
}

QCoro::Task<> MobileBranchesScreen::createTransferAction()
{
    QPointer<MobileBranchesScreen> self(this);
    if (m_busy)
        co_return;
    auto creating = askAndCreateTransfer(
        this, m_services, { QStringLiteral("Transfer için en az iki şube gerekir."), QStringLiteral("Transfer için ürün bulunamadı.") });
    // The wait is evaluated first, then the page is checked. Unlike the desktop panel, a dialog
    // that led to no transfer causes no reload and leaves the list as it is.
    if (!co_await creating || !self)
        co_return;
    auto reloading = loadFranchisePanel();
    co_await reloading;
}

// Hands the approval and its two messages to the shared helper, then reloads only if it succeeded,
// so the approved transfer is taken from fresh figures. After a refusal the list stays as it was.
QCoro::Task<> MobileBranchesScreen::approveTransferAction(qint64 transferId)
{
    QPointer<MobileBranchesScreen> self(this);
    auto approving = approveTransfer(this, m_services, transferId, QStringLiteral("Transfer onaylandı."), QStringLiteral("Transfer onaylanamadı."));
    if (!co_await approving || !self)
        co_return;
    auto reloading = loadFranchisePanel();
    co_await reloading;
}

} // namespace tarvo::branches::ui
