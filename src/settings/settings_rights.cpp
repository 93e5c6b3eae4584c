/*
 * Answers the rights questions from the staff session: one is a plain lookup of a right, the other
 * compares the session with a given user and then verifies its signature.
 */
#include "settings/settings_rights.h"

#include "auth/right_keys.h"
#include "auth/staff_session.h"
#include "platform/log.h"
#include "settings/business_profile.h"

namespace tarvo::settings {

QCoro::Task<bool> StaffSessionSettingsRights::mayChangeSettings()
{
    auto checking = m_session.checkSessionRight(auth::kAccountModule, auth::kFullAccessRight);
    co_return co_await checking;
}

QCoro::Task<bool> StaffSessionSettingsRights::isVerifiedAdministrator(QVariantMap user)
{
    // These checks need no waiting, so a session that fails one of them never reaches the
    // signature check. An exception during that check counts as not verified.
    if (!isSetupAdministrator(user) || !m_session.isStaffSessionValidFor(user) || !m_session.isPrivilegedSession())
        co_return false;
    try {
        auto verifying = m_session.verifyStaffSessionSignature();
        const bool verified = co_await verifying;
        // The session may have changed hands while the key was read.
        co_return verified && m_session.isStaffSessionValidFor(user);
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Oturum imzası doğrulanamadı: "));
        co_return false;
    }
}

} // namespace tarvo::settings
