/*
 * Supplies the user records and shell services that the shell tests share. ShellWorld owns the
 * fakes and hands them out as pointers and as callbacks that capture it, so a test changes a field
 * such as the signed-in id or the mode and the services see it on their next call. The same
 * callbacks count what the shell did, for the test to read afterwards. A ShellWorld must therefore
 * stay in place and outlive whatever was built from it.
 */
#pragma once

#include "auth/section_access.h"
#include "core/app_section.h"
#include "core/cloud_services_switch.h"
#include "core/kiosk_mode.h"
#include "core/ui/main_shell.h"

#include "support/fake_business_profile.h"
#include "support/recording_window_manager.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace tarvo::test {

// A user record with the given rights, as the sign-in would read it.
inline QVariantMap userWith(qint64 id, const QString& role, const QVariantMap& permissions,
    const QString& fullName = QStringLiteral("Ayşe Kaya"))
{
    // The permissions are stored as compact JSON text and not as a nested map, so the code under
    // test has to parse them.
    return { { QStringLiteral("id"), id }, { QStringLiteral("role"), role },
        { QStringLiteral("username"), QStringLiteral("ayse") }, { QStringLiteral("full_name"), fullName },
        { QStringLiteral("permissions"),
            QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(permissions)).toJson(QJsonDocument::Compact)) } };
}

// Turns pairs of module and right into a map of modules, each holding its granted rights as true.
// Pairs that name the same module are merged.
inline QVariantMap rights(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    QVariantMap modules;
    for (const auto& [module, key] : pairs) {
        // value() returns a copy, so the extended map has to be inserted again; starting from the
        // existing keys is what keeps an earlier right of the same module.
        QVariantMap keys = modules.value(QString::fromLatin1(module)).toMap();
        keys.insert(QString::fromLatin1(key), true);
        modules.insert(QString::fromLatin1(module), keys);
    }
    return modules;
}

// The shell's services over fakes: a session that holds one user id, a business profile whose mode
// the test sets, a recording window manager and background jobs that count how many run.
struct ShellWorld {
    // Empty means that nobody is signed in, and then no user passes the session check.
    std::optional<qint64> signedInId;
    FakeBusinessProfile profile;
    RecordingWindowManager windowManager;
    // Declared after the window manager it refers to, so it is built later and destroyed earlier.
    core::KioskMode kiosk { windowManager };
    core::CloudServicesSwitch cloud;
    int jobsRunning = 0;
    // Only ever rises, while jobsRunning falls again on a stop; together they tell a restart from
    // a job that simply kept running.
    int jobStarts = 0;
    bool displayOpen = false;
    int listRegistersCalls = 0;
    int signInShown = 0;
    std::unique_ptr<auth::PermissionChecks> checks;

    ShellWorld()
    {
        checks = std::make_unique<auth::PermissionChecks>(sessionCheck(), profile);
        // Three jobs that share the two counters, so services that are switched on show as
        // jobsRunning == 3.
        for (const char* name : { "backup", "businessSync", "portalSync" }) {
            cloud.registerJob({ QString::fromLatin1(name),
                [this] {
                    ++jobsRunning;
                    ++jobStarts;
                },
                [this] { --jobsRunning; } });
        }
    }

    auth::StaffSessionCheck sessionCheck()
    {
        // Reads signedInId at the time of the call, so signing in or out takes effect in checks
        // that were handed out earlier.
        return [this](const QVariantMap& user) {
            return signedInId && user.value(QStringLiteral("id")).toLongLong() == *signedInId;
        };
    }

    core::ShellServices services()
    {
        core::ShellServices s;
        s.isStaffSessionValidFor = sessionCheck();
        s.clearStaffSession = [this] { signedInId.reset(); };
        s.permissions = checks.get();
        s.businessProfile = &profile;
        s.kiosk = &kiosk;
        s.cloudServices = &cloud;
        s.isCustomerDisplayOpen = [this] { return displayOpen; };
        s.cloudConfigured = true;
        // A plain lambda that returns a member coroutine: were the lambda itself the coroutine,
        // its captured pointer would be lost as soon as the lambda object was destroyed.
        s.listAccountRegisters = [this]() -> QCoro::Task<> { return countRegisters(); };
        s.showSignIn = [this](QWidget*) { ++signInShown; };
        return s;
    }

    auth::SectionAccess access() { return auth::SectionAccess(sessionCheck(), *checks, profile); }

private:
    QCoro::Task<> countRegisters()
    {
        ++listRegistersCalls;
        // Makes the function a coroutine, one that is finished as soon as it has counted the call.
        co_return;
    }
};

} // namespace tarvo::test
