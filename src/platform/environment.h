#pragma once

#include <QString>

#include <optional>

namespace tarvo::platform {

// Reading environment variables, so the Windows-only folder rules can be tested with injected values.
class Environment {
public:
    virtual ~Environment() = default;
    // The variable's value; nullopt when it is not set.
    virtual std::optional<QString> value(const QString& name) const = 0;
};

// The process environment. Safe to call from any thread.
class SystemEnvironment final : public Environment {
public:
    std::optional<QString> value(const QString& name) const override;
};

} // namespace tarvo::platform
