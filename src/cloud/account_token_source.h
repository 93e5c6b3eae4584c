#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace tarvo::cloud {

// Where the signed-in cloud account's access token is read; none while no account is signed in.
class AccountTokenSource {
public:
    virtual ~AccountTokenSource() = default;
    virtual QCoro::Task<std::optional<QString>> readAccountAccessToken() = 0;
};

} // namespace tarvo::cloud
