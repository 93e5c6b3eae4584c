#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tarvo::updater {

// What the source of the update-required state answers.
struct UpdateRequirementAnswer {
    bool required = false;
    std::optional<QString> message;
};

// The program-wide update-required state: not required at start; every change notifies. The update
// check never changes it; only its source does, when refresh asks it. The shipped program has no
// source, so it is never required there.
class UpdateRequirement : public QObject {
    Q_OBJECT
public:
    using Source = std::function<QCoro::Task<UpdateRequirementAnswer>()>;

    explicit UpdateRequirement(Source source = {}, QObject* parent = nullptr);

    bool required() const { return m_required; }
    const std::optional<QString>& message() const { return m_message; }
    void set(bool required, std::optional<QString> message = std::nullopt);

    // Asks the source for the current state and takes it; a failing source leaves the state as it was.
    QCoro::Task<> refreshUpdateRequirement();

signals:
    void changed();

private:
    Source m_source;
    bool m_required = false;
    std::optional<QString> m_message;
};

} // namespace tarvo::updater
