#pragma once

#include <QCoroTask>
#include <QVariantMap>

namespace tarvo::auth {
class StaffSession;
}

namespace tarvo::settings {

// Who may change the business settings. The operations ask at the moment they write, so a screen that
// was opened by someone else, or stayed open after a sign-out, cannot write through them.
class SettingsRights {
public:
    virtual ~SettingsRights() = default;
    // The signed-in staff user holds the account management right ("hesap" / "yonetici_yetkisi").
    virtual QCoro::Task<bool> mayChangeSettings() = 0;
    // The staff session verifies and is the one of this administrator (role "ADMIN").
    virtual QCoro::Task<bool> isVerifiedAdministrator(QVariantMap user) = 0;
};

// The rights of the staff session signed in on this window. The session must outlive it.
class StaffSessionSettingsRights final : public SettingsRights {
public:
    explicit StaffSessionSettingsRights(auth::StaffSession& session)
        : m_session(session)
    {
    }
    QCoro::Task<bool> mayChangeSettings() override;
    QCoro::Task<bool> isVerifiedAdministrator(QVariantMap user) override;

private:
    auth::StaffSession& m_session;
};

} // namespace tarvo::settings
