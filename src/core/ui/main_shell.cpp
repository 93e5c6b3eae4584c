/*
 * Shows the signed-in user's navigation rail beside the screen of one section and moves the window
 * in and out of kiosk mode. selectSection checks access and settles the kiosk wish, then
 * setSection updates the rail, replaces the screen and applies the layout. Entering kiosk mode
 * waits for a frame and a pause, with m_kioskWanted and the section checked again on the way;
 * leaving happens at once. Screens reach back through callbacks that do nothing once the shell is
 * gone.
 */
#include "core/ui/main_shell.h"

#include "core/business_profile_source.h"
#include "core/cloud_services_switch.h"
#include "core/kiosk_mode.h"
#include "core/ui/access_denied_view.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/section_placeholder.h"
#include "core/ui/terminal_test_mode_banner.h"

#include <QResizeEvent>
#include <QTimer>

namespace tarvo::core {

MainShell::MainShell(ShellServices services, QVariantMap user, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_user(std::move(user))
{
    setObjectName(QStringLiteral("mainShell"));
    Q_ASSERT(m_services.permissions && m_services.businessProfile);
    // Keeps working with the permissions and the profile passed here, so both must be present
    // before this point.
    m_access = std::make_unique<auth::SectionAccess>(
        m_services.isStaffSessionValidFor, *m_services.permissions, *m_services.businessProfile);

    auto* column = makeColumn(this);
    if (m_services.database) {
        m_banner = makeBanner();
        column->addWidget(m_banner);
    }
    auto* row = makeRow(0);
    m_rail = new ShellRail({ userDisplayName(m_user), auth::roleLabel(m_user, *m_services.permissions) },
        m_services.branchSwitcher, this);
    row->addWidget(m_rail);
    m_content = new QWidget(this);
    makeColumn(m_content);
    row->addWidget(m_content, 1);
    column->addLayout(row, 1);
    connect(m_rail, &ShellRail::sectionTapped, this, &MainShell::selectSection);
    connect(m_rail, &ShellRail::logoutRequested, this, &MainShell::logout);

    buildSectionMenu();
    // Without any allowed section this falls back to pos, and showSection then puts the access
    // denied view there.
    m_section = m_access->firstAllowedSection(m_user).value_or(AppSection::pos);
    m_rail->setMenu(m_menu, m_section);
    m_hooks.follow(m_services.businessProfile, &BusinessProfileSource::changed, [this] { onBusinessProfileChanged(); });
    if (m_services.cloudServices)
        m_services.cloudServices->startCloudServices();
    if (m_services.cloudConfigured && m_services.listAccountRegisters) {
        m_hooks.afterFirstFrame([list = m_services.listAccountRegisters] { list(); });
    }
    if (m_section == AppSection::pos && m_access->canOpenSection(m_user, AppSection::pos)) {
        // Set before showSection, which copies the wish into the new screen's arguments.
        m_kioskWanted = true;
        scheduleEnterKioskMode();
    }
    showSection();
    applyLayout();
}

MainShell::~MainShell()
{
    m_hooks.close();
    if (m_services.cloudServices)
        m_services.cloudServices->stopCloudServices();
    // Asked for whatever m_kioskWanted says, so the window does not stay in kiosk mode after the
    // shell.
    if (m_services.kiosk)
        m_services.kiosk->leaveKioskMode();
}

void MainShell::buildSectionMenu() { m_menu = m_access->sectionMenu(m_user); }

void MainShell::replaceSignedInUser(const QVariantMap& user)
{
    const QString key = QStringLiteral("id");
    // Accepts only a newer record of the same user; one without an id or with another id is
    // ignored. The menu is rebuilt, but the open screen stays, as it may be the one that reloaded
    // the user.
    if (!user.contains(key) || user.value(key).toLongLong() != m_user.value(key).toLongLong())
        return;
    m_user = user;
    buildSectionMenu();
    m_rail->setMenu(m_menu, m_section);
}

// Makes the switch without refusing a forbidden section; showSection shows the access denied view
// for one. The signal comes last, when the new screen and layout are in place.
void MainShell::setSection(AppSection section)
{
    m_section = section;
    m_rail->setSelected(section);
    showSection();
    applyLayout();
    emit sectionChanged(section);
}

void MainShell::selectSection(AppSection target)
{
    if (!m_access->canOpenSection(m_user, target) || target == m_section)
        return;
    const bool leaving = m_section == AppSection::pos && target != AppSection::pos;
    const bool entering = target == AppSection::pos && m_section != AppSection::pos;
    // Must be settled before setSection, because the new screen is told the wish when it is built.
    // Moving between two sections other than pos leaves it untouched.
    if (entering)
        m_kioskWanted = true;
    else if (leaving)
        m_kioskWanted = false;
    setSection(target);
    if (leaving) {
        if (m_services.kiosk)
            m_services.kiosk->leaveKioskMode();
    } else if (entering) {
        scheduleEnterKioskMode();
    }
}

void MainShell::leaveKioskFromScreen()
{
    // A repeated call ends here. The section and its screen stay; only the layout and the window
    // mode change.
    if (!m_kioskWanted)
        return;
    m_kioskWanted = false;
    applyLayout();
    if (m_services.kiosk)
        m_services.kiosk->leaveKioskMode();
}

void MainShell::logout()
{
    if (m_services.clearStaffSession)
        m_services.clearStaffSession();
    if (m_services.showSignIn)
        m_services.showSignIn(this);
}

void MainShell::onBusinessProfileChanged()
{
    buildSectionMenu();
    // While the open section is still allowed only the menu is renewed, so the screen keeps its
    // state.
    if (m_access->canOpenSection(m_user, m_section)) {
        m_rail->setMenu(m_menu, m_section);
        return;
    }
    AppSection next = AppSection::pos;
    // Prefers the first section the user may open, then the first menu entry, then pos.
    if (const auto first = m_access->firstAllowedSection(m_user))
        next = *first;
    else if (!m_menu.isEmpty())
        next = m_menu.first().section;
    const bool leftPos = m_section == AppSection::pos && next != AppSection::pos;
    if (leftPos)
        m_kioskWanted = false;
    m_rail->setMenu(m_menu, next);
    setSection(next);
    // Moving into the sales section this way does not enter kiosk mode.
    if (leftPos && m_services.kiosk)
        m_services.kiosk->leaveKioskMode();
}

void MainShell::scheduleEnterKioskMode()
{
    QPointer<MainShell> self(this);
    runAfterFrame(this, [self] {
        // The user may have moved on, or the shell may have been deleted, before the frame was
        // done.
        if (!self || !self->m_kioskWanted || self->m_section != AppSection::pos)
            return;
        if (self->m_services.isCustomerDisplayOpen && self->m_services.isCustomerDisplayOpen()) {
            // The main window stays a normal window beside the customer display.
            self->m_kioskWanted = false;
            self->applyLayout();
            return;
        }
        // As a child of the shell, a pause still running is deleted along with it.
        auto* pause = new QTimer(self.data());
        pause->setObjectName(QLatin1String(kKioskDelayTimerName));
        pause->setSingleShot(true);
        QObject::connect(pause, &QTimer::timeout, self.data(), [self, pause] {
            pause->deleteLater();
            // Checked again: a section change during the pause queued its leave before this enter.
            if (self && self->m_kioskWanted && self->m_section == AppSection::pos && self->m_services.kiosk)
                self->m_services.kiosk->enterKioskMode();
        });
        pause->start(kKioskDelayMs);
    });
}

void MainShell::showSection()
{
    // The old screen is deleted at once, not on a later turn of the event loop. A switch started
    // by a screen must therefore be queued, or the screen would be destroyed inside its own
    // handler.
    if (m_screen)
        delete m_screen.data();
    QWidget* screen = nullptr;
    if (!m_access->canOpenSection(m_user, m_section)) {
        screen = new AccessDeniedView(
            [this] {
                // Leaves kiosk mode as it is.
                if (const auto first = m_access->firstAllowedSection(m_user))
                    QTimer::singleShot(0, this, [this, section = *first] {
                        // Access is checked again because permissions or the section may have
                        // changed before the queued call runs.
                        if (m_access->canOpenSection(m_user, section) && section != m_section)
                            setSection(section);
                    });
            },
            m_content);
    } else {
        SectionScreenArgs args;
        args.user = m_user;
        args.kioskWanted = m_kioskWanted;
        args.leaveKiosk = [self = QPointer<MainShell>(this)] {
            if (self)
                self->leaveKioskFromScreen();
        };
        args.signedInUserReloaded = [self = QPointer<MainShell>(this)](const QVariantMap& user) {
            if (self)
                self->replaceSignedInUser(user);
        };
        args.selectSection = [self = QPointer<MainShell>(this)](AppSection section) {
            // Queued because this call replaces the screen that makes it. The two callbacks above
            // run directly, as they leave the screen in place.
            if (self)
                QTimer::singleShot(0, self, [self, section] {
                    if (self)
                        self->selectSection(section);
                });
        };
        if (m_services.sectionScreen)
            screen = m_services.sectionScreen(m_section, args, m_content);
        // Covers both a shell without a screen factory and a factory that returns null. Only the
        // placeholder for pos gets the action that leaves kiosk mode.
        if (!screen)
            screen = new SectionPlaceholder(sectionLabel(m_section),
                m_section == AppSection::pos ? args.leaveKiosk : std::function<void()>(), m_content);
    }
    m_screen = screen;
    m_content->layout()->addWidget(screen);
    screen->show();
}

void MainShell::applyLayout()
{
    const bool kiosk = isKioskLayout();
    m_rail->setVisible(!kiosk);
    if (m_wasKioskLayout && !kiosk && m_banner) {
        // The banner shows the device settings as they are when the kiosk layout ends.
        TerminalTestModeBanner* banner = makeBanner();
        // replaceWidget returns the old layout item, which then belongs to the caller; the old
        // banner is a separate object and is deleted after it.
        delete layout()->replaceWidget(m_banner, banner);
        delete m_banner;
        m_banner = banner;
    }
    if (m_banner)
        m_banner->setSuppressed(kiosk);
    m_wasKioskLayout = kiosk;
    emit layoutChanged();
}

// Needs a database: the constructor checks for one, and applyLayout calls this only when a banner
// already exists.
TerminalTestModeBanner* MainShell::makeBanner()
{
    auto* banner = new TerminalTestModeBanner(*m_services.database, this);
    banner->setSuppressed(isKioskLayout());
    return banner;
}

void MainShell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_rail->setRailWidth(railWidthFor(event->size().width()));
}

} // namespace tarvo::core
