#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace tarvo::platform {
class SecureStorage;
}

namespace tarvo::cloud {

// Where the signed-in cloud account's access token is read; none while no account is signed in.
class AccountTokenSource {
public:
    virtual ~AccountTokenSource() = default;
    virtual QCoro::Task<std::optional<QString>> readAccountAccessToken() = 0;
};

// The token where the account sign-in keeps it: straight in the platform's secure storage.
class StoredAccountTokens final : public AccountTokenSource {
public:
    explicit StoredAccountTokens(platform::SecureStorage& store)
        : m_store(store)
    {
    }
    QCoro::Task<std::optional<QString>> readAccountAccessToken() override;

private:
    platform::SecureStorage& m_store;
};

} // namespace tarvo::cloud
