#pragma once

#include "auth/section_access.h"
#include "core/app_section.h"
#include "core/ui/screen_hooks.h"
#include "core/ui/shell_rail.h"

#include <QCoroTask>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>

namespace tarvo::data {
class DatabaseService;
}

namespace tarvo::core {

class BusinessProfileSource;
class CloudServicesSwitch;
class KioskMode;
class TerminalTestModeBanner;

// What a section's screen is made with.
struct SectionScreenArgs {
    QVariantMap user;
    bool kioskWanted = false;
    std::function<void()> leaveKiosk; // the sales screen's way out of kiosk mode
    std::function<void(AppSection)> selectSection; // the dashboard's way to another section
    // Hands the shell the signed-in user's row after the session was restarted on it (the staff
    // screens do so when the signed-in account is saved); rows of other users are ignored.
    std::function<void(const QVariantMap& user)> signedInUserReloaded;
};

// Makes the screen of a section; null when the section's screen is not registered, which shows the
// section's plain page instead.
using SectionScreenFactory = std::function<QWidget*(AppSection section, const SectionScreenArgs& args, QWidget* parent)>;

// The services the shell works with. Pointers must outlive every shell.
struct ShellServices {
    auth::StaffSessionCheck isStaffSessionValidFor;
    std::function<void()> clearStaffSession;
    const auth::PermissionChecks* permissions = nullptr;
    BusinessProfileSource* businessProfile = nullptr;
    KioskMode* kiosk = nullptr;
    CloudServicesSwitch* cloudServices = nullptr;
    std::function<bool()> isCustomerDisplayOpen; // the customer display window is open
    bool cloudConfigured = false;
    std::function<QCoro::Task<>()> listAccountRegisters; // after the first frame, result unused
    data::DatabaseService* database = nullptr; // read by the test-mode banner
    SectionScreenFactory sectionScreen;
    ShellRail::BranchSwitcherFactory branchSwitcher;
    // Puts the sign-in page in place of the page that holds the shell; the shell goes with it.
    std::function<void(QWidget* shell)> showSignIn;
};

// The desktop home of a signed-in user: the rail with the sections the user may open, and the
// selected section's screen. While the sales section is shown the window runs in kiosk mode.
class MainShell : public QWidget {
    Q_OBJECT
public:
    static constexpr int kKioskDelayMs = 400;
    // The pause before kiosk mode is a child timer of this name (tests end it instead of waiting).
    static constexpr char kKioskDelayTimerName[] = "kioskDelay";

    MainShell(ShellServices services, QVariantMap user, QWidget* parent = nullptr);
    ~MainShell() override;

    const QVariantMap& user() const { return m_user; }
    AppSection section() const { return m_section; }
    bool kioskWanted() const { return m_kioskWanted; }
    const QList<SectionMenuEntry>& menu() const { return m_menu; }
    bool isKioskLayout() const { return m_kioskWanted && m_section == AppSection::pos; }
    const auth::SectionAccess& access() const { return *m_access; }

    ShellRail* rail() const { return m_rail; }
    TerminalTestModeBanner* banner() const { return m_banner; }
    QWidget* sectionScreen() const { return m_screen; }

    // The only way the menu and the screens change the section.
    void selectSection(AppSection target);
    // The sales screen's way out of kiosk mode.
    void leaveKioskFromScreen();
    void logout();
    // Takes the signed-in user's reloaded row in place of the one the shell was opened with, so its
    // section checks follow the restarted staff session. A row of another user changes nothing.
    void replaceSignedInUser(const QVariantMap& user);

signals:
    void sectionChanged(AppSection section);
    void layoutChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildSectionMenu();
    void onBusinessProfileChanged();
    void scheduleEnterKioskMode();
    void showSection();
    void applyLayout();
    void setSection(AppSection section);
    TerminalTestModeBanner* makeBanner();

    ShellServices m_services;
    QVariantMap m_user;
    std::unique_ptr<auth::SectionAccess> m_access;
    AppSection m_section = AppSection::pos;
    QList<SectionMenuEntry> m_menu;
    bool m_kioskWanted = false;
    bool m_wasKioskLayout = false;

    TerminalTestModeBanner* m_banner = nullptr;
    ShellRail* m_rail = nullptr;
    QWidget* m_content = nullptr;
    QPointer<QWidget> m_screen;
    ScreenHooks m_hooks { this };
};

} // namespace tarvo::core
