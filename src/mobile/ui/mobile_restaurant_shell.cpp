/*
 * Builds the waiter's phone page from a company strip, a stack of tab pages and a bottom bar, and
 * keeps the three in step with the rights of the signed-in user. Signals from pairing, sync and
 * the data tick start refreshSessionUser(), which swaps m_user and ends in redraw(). redraw()
 * derives the tabs from mayApprove(), rebuilds the pages only when that answer changes, and lays
 * the bar out anew on each call. m_selected indexes both the page stack and the bar, so both must
 * list their tabs in the same order.
 */
#include "mobile/ui/mobile_restaurant_shell.h"

#include "auth/permissions.h"
#include "cloud/business_sync_settings.h"
#include "cloud/sync_indicator_state.h"
#include "cloud/sync_notices.h"
#include "core/app_section.h"
#include "core/kit_colors.h"
#include "core/ui/decorated_box.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/snack_bar.h"
#include "core/ui/theme_apply.h"
#include "mobile/ui/phone_widgets.h"
#include "restaurant/table_order_service.h"

#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tarvo::mobile::ui {

namespace {

const QColor kShellBackground(0x0B, 0x0F, 0x19);
const QColor kStripGreen(0x0F, 0x3D, 0x2E);

// One destination of the bottom bar: icon above its label.
class TabButton final : public QWidget {
public:
    // Takes over the icon, which redraw() creates without a parent, so it lives as long as the
    // tab. Clicks are reported by the icon itself; the shell connects to it directly.
    TabButton(BadgeIconButton* icon, const QString& label, const core::TextStyleSpec& look, QWidget* parent)
        : QWidget(parent)
        , m_label(core::makeLabel(label, look.size, look.weight, look.color, 1, this))
    {
        setObjectName(QStringLiteral("waiterTab"));
        setAccessibleName(label);
        m_label->setObjectName(QStringLiteral("waiterTabLabel"));
        auto* column = core::makeColumn(this, 2);
        icon->setParent(this);
        column->addWidget(icon, 0, Qt::AlignHCenter);
        m_label->setAlignment(Qt::AlignHCenter);
        column->addWidget(m_label);
    }

private:
    core::KitLabel* m_label;
};

} // namespace

MobileRestaurantShell::MobileRestaurantShell(MobileRestaurantShellServices services, QVariantMap user, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_user(std::move(user))
{
    setObjectName(QStringLiteral("mobileRestaurantShell"));
    core::markAsPage(this);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kShellBackground);
    setPalette(palette);
    setAutoFillBackground(true);
    auto* column = core::makeColumn(this);

    core::BoxDecoration stripBox;
    stripBox.fill = kStripGreen;
    stripBox.radius = 12;
    m_stripBox = new core::DecoratedBox(stripBox, this);
    auto* stripRow = core::makeRow(m_stripBox, 8);
    stripRow->setContentsMargins(12, 8, 12, 8);
    stripRow->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("person")), 16, core::colors::mint, m_stripBox));
    m_strip = core::makeLabel(QString(), 13, 600, Qt::white, 1, m_stripBox);
    m_strip->setObjectName(QStringLiteral("waiterCompanyStrip"));
    stripRow->addWidget(m_strip, 1);
    auto* stripHost = new QWidget(this);
    auto* stripHostColumn = core::makeColumn(stripHost);
    stripHostColumn->setContentsMargins(12, 8, 12, 4);
    stripHostColumn->addWidget(m_stripBox);
    column->addWidget(stripHost);

    m_pageHost = new QWidget(this);
    core::makeColumn(m_pageHost);
    m_pages = new QStackedWidget(m_pageHost);
    m_pageHost->layout()->addWidget(m_pages);
    column->addWidget(m_pageHost, 1);
    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("waiterTabBar"));
    column->addWidget(m_bar);
    core::makeRow(m_bar, 0)->setContentsMargins(8, 6, 8, 8);

    // The refresh runs on by itself and may end without a redraw, for instance when the user is no
    // longer signed in. The direct redraw() therefore shows a changed company name at once, from
    // the user known so far.
    const auto afterPairing = [this] {
        refreshSessionUser();
        if (m_selected >= tabCount())
            selectRestaurantTab(tabCount() - 1);
        redraw();
    };
    if (m_services.pairing)
        m_hooks.follow(m_services.pairing, &cloud::BusinessSyncSettings::changed, afterPairing);
    if (m_services.syncIndicator) {
        cloud::SyncIndicatorState* indicator = m_services.syncIndicator;
        m_hooks.follow(indicator, &cloud::SyncIndicatorState::changed, [this, indicator] {
            // The indicator also reports other state changes; only one that leaves the sync fresh
            // is a reason to read the user again.
            if (indicator->isSyncFresh())
                refreshSessionUser();
        });
    }
    if (m_services.refreshTick)
        m_hooks.follow(m_services.refreshTick, &cloud::DataRefreshTick::changed, [this] { refreshSessionUser(); });
    if (m_services.tableOrders) {
        m_hooks.follow(m_services.tableOrders, &restaurant::TableOrderService::changed, [this] {
            // redraw() replaces the button and leaves it null for users without the approval tab,
            // so it is read from the member each time. Setting the badge alone spares a new bar.
            if (m_approvalButton)
                m_approvalButton->setBadge(m_services.tableOrders->submittedCount());
        }, core::ScreenHooks::Check::always);
    }

    // The bar wears the palette the page is given (the one picked on the profile tab), at once.
    core::followPageTheme(this, [this] { redraw(); });
    // Draws with the user handed in first, so the page has its tabs before the refreshed row
    // arrives.
    redraw();
    refreshSessionUser();
    bool readable = false;
    const qint64 id = m_user.value(QStringLiteral("id")).toLongLong(&readable);
    // A missing, unreadable or non-positive id starts no poll: "7" gives 7 and polls, while "abc"
    // or 0 leaves the waiter feed alone.
    if (readable && id > 0) {
        if (m_services.startWaiterPoll) {
            m_services.startWaiterPoll(id);
            // The stop call is registered only once a poll has been started, so nothing is stopped
            // that never ran.
            if (m_services.stopWaiterPoll)
                m_hooks.addPoller(m_services.stopWaiterPoll);
        }
        if (m_services.reloadWaiterCalls)
            m_services.reloadWaiterCalls();
        if (m_services.switchToSyncFallback)
            m_services.switchToSyncFallback(id);
    }
}

MobileRestaurantShell::~MobileRestaurantShell() = default;

// Without permission checks nobody may approve, which gives the layout with two tabs.
bool MobileRestaurantShell::mayApprove() const { return m_services.checks && m_services.checks->canApproveRestaurantOrders(m_user); }

// The order has to match the pages and destinations in redraw(). "Profil" is last in both layouts,
// index 2 for approvers and 1 for others, which is why tabCount() - 1 selects it.
QStringList MobileRestaurantShell::tabLabels() const
{
    return mayApprove() ? QStringList { QStringLiteral("Masalar"), QStringLiteral("Onay"), QStringLiteral("Profil") }
                        : QStringList { QStringLiteral("Masalar"), QStringLiteral("Profil") };
}

QWidget* MobileRestaurantShell::currentPage() const { return m_pages->currentWidget(); }

// Indexes outside the present tabs are ignored, as is the tab already selected, so a repeated tap
// costs no redraw.
void MobileRestaurantShell::selectRestaurantTab(int index)
{
    if (index < 0 || index >= tabCount() || index == m_selected)
        return;
    m_selected = index;
    redraw();
}

void MobileRestaurantShell::redraw()
{
    const bool approver = mayApprove();
    const std::optional<QString> company = m_services.pairing ? m_services.pairing->companyName() : std::nullopt;
    const bool showStrip = company && !company->isEmpty();
    // The layout moved the strip box into its host widget. Hiding that host takes its margins away
    // too, so no gap stays above the pages.
    m_stripBox->parentWidget()->setVisible(showStrip);
    m_strip->setText(showStrip ? core::userDisplayName(m_user) + QStringLiteral(" · ") + *company : QString());

    // The pages stay alive between redraws; only a change of the approval right rebuilds them.
    if (m_pages->count() == 0 || approver != m_pagesForApprover) {
        while (m_pages->count() > 0) {
            QWidget* page = m_pages->widget(0);
            m_pages->removeWidget(page);
            // Deleted later because a redraw can be set off from inside one of these pages, whose
            // code may still be running.
            page->deleteLater();
        }
        m_pagesForApprover = approver;
        const auto add = [this](const std::function<QWidget*(const QVariantMap&, QWidget*)>& make) {
            QWidget* page = make ? make(m_user, m_pages) : nullptr;
            // A missing or empty factory still fills its place with a blank widget; otherwise the
            // following pages would slide to the wrong tab index.
            m_pages->addWidget(page ? page : new QWidget(m_pages));
        };
        add(m_services.tablesPage);
        if (approver)
            add(m_services.approvalsPage);
        add(m_services.profilePage);
        // Comes after the pages are added, so the wrapper receives a filled stack.
        placePages(approver);
    }
    // By the numbers: an approver on index 2 who loses the right has two tabs left, so page 1 is
    // shown below right away and the timer then moves m_selected to 1. An index of 1 is still in
    // range and already means "Profil", so it needs no timer.
    if (m_selected >= tabCount()) {
        // The approval right went away with "Onay" selected: "Profil" after this frame.
        QPointer<MobileRestaurantShell> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->m_hooks.isOpen())
                self->selectRestaurantTab(self->tabCount() - 1);
        });
    }
    m_pages->setCurrentIndex(qMin(m_selected, m_pages->count() - 1));

    QLayout* bar = m_bar->layout();
    core::clearLayout(bar);
    // These pointers refer to the tabs just cleared from the bar and must not outlive them.
    m_tabButtons.clear();
    m_approvalButton = nullptr;
    struct Destination {
        QString label;
        QString icon;
    };
    QList<Destination> destinations { { QStringLiteral("Masalar"), QStringLiteral("table") } };
    if (approver)
        destinations.append({ QStringLiteral("Onay"), QStringLiteral("notifications") });
    destinations.append({ QStringLiteral("Profil"), QStringLiteral("person") });
    // Before a palette reaches the shell it is drawn in the default one.
    const core::ThemeData::NavigationBar nav = core::themeOf(this).value_or(core::signInPageTheme()).navigationBar;
    for (int i = 0; i < destinations.size(); ++i) {
        const bool selected = i == m_selected;
        auto* icon = new BadgeIconButton(core::KitIcon::named(destinations.at(i).icon), destinations.at(i).label,
            selected ? nav.selectedIcon : nav.unselectedIcon);
        auto* tab = new TabButton(icon, destinations.at(i).label, selected ? nav.selectedLabel : nav.unselectedLabel, m_bar);
        connect(icon, &QAbstractButton::clicked, this, [this, i] { selectRestaurantTab(i); });
        if (destinations.at(i).label == QLatin1String("Onay")) {
            m_approvalButton = icon;
            if (m_services.tableOrders)
                icon->setBadge(m_services.tableOrders->submittedCount());
        }
        bar->addWidget(tab);
        m_tabButtons.append(tab);
    }
}

// Moves the page stack into or out of the notices wrapper. m_wrapper is set only while the user
// may approve, so calling this again with the same right changes nothing.
void MobileRestaurantShell::placePages(bool approver)
{
    auto* host = static_cast<QVBoxLayout*>(m_pageHost->layout());
    if (m_wrapper && !approver) {
        // The stack must leave the wrapper before the wrapper is deleted, or it would be destroyed
        // as its child. Reparenting hides a widget in Qt, hence the show() below.
        m_pages->setParent(m_pageHost);
        host->addWidget(m_pages);
        m_pages->show();
        QWidget* wrapper = m_wrapper;
        m_wrapper = nullptr;
        host->removeWidget(wrapper);
        wrapper->hide();
        wrapper->deleteLater();
    }
    if (approver && !m_wrapper && m_services.wrapPages) {
        host->removeWidget(m_pages);
        QPointer<MobileRestaurantShell> self(this);
        m_wrapper = m_services.wrapPages(m_user, m_pages, [self] {
            // Index 1 is "Onay" only in the approver layout, the one in which a wrapper exists.
            if (self)
                self->selectRestaurantTab(1);
        }, m_pageHost);
        // A factory that returns nothing leaves the pages standing alone in the host, as for other
        // users.
        if (m_wrapper)
            host->addWidget(m_wrapper);
        else
            host->addWidget(m_pages);
    }
}

// Reads the user again and, if the session is still theirs, starts the staff session and redraws
// with the fresh row. m_user stays as it was until the last step, so an abandoned refresh leaves
// the page unchanged.
QCoro::Task<> MobileRestaurantShell::refreshSessionUser()
{
    if (!m_services.reloadUser)
        co_return;
    QPointer<MobileRestaurantShell> self(this);
    // A copy, because m_user may be replaced by another refresh while this one waits.
    const QVariantMap asked = m_user;
    auto reloading = m_services.reloadUser(asked);
    const QVariantMap fresh = co_await reloading;
    // Only for an open shell whose user is still the one signed in: a refresh ending after a sign-out
    // or after the shell closed must not bring a session back.
    if (!self || !m_hooks.isOpen())
        co_return;
    const std::optional<qint64> signedIn = m_services.sessionUserId ? m_services.sessionUserId() : std::nullopt;
    // If user 7 was asked for and user 9 has signed in meanwhile, or nobody is signed in, the
    // result is dropped. Without a sessionUserId callback no refresh is applied.
    if (!signedIn || *signedIn != asked.value(QStringLiteral("id")).toLongLong())
        co_return;
    if (m_services.startStaffSession) {
        auto starting = m_services.startStaffSession(fresh);
        co_await starting;
        // Starting the session is another wait during which the shell can close, so the check is
        // repeated before members are touched.
        if (!self || !m_hooks.isOpen())
            co_return;
    }
    m_user = fresh;
    redraw();
}

} // namespace tarvo::mobile::ui
