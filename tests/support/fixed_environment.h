#pragma once

#include "platform/environment.h"

#include <QHash>

namespace tarvo::test {

// Environment variables as a test sets them; nothing of the real environment shows through.
class FixedEnvironment final : public platform::Environment {
public:
    FixedEnvironment() = default;
    explicit FixedEnvironment(QHash<QString, QString> values)
        : variables(std::move(values))
    {
    }
    std::optional<QString> value(const QString& name) const override
    {
        const auto it = variables.constFind(name);
        if (it == variables.constEnd())
            return std::nullopt;
        return *it;
    }

    QHash<QString, QString> variables;
};

} // namespace tarvo::test
