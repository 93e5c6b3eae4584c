#pragma once

#include "core/date_picker.h"

#include <QList>
#include <QQueue>

namespace tarvo::test {

// Answers date pickers from a script and records what was asked; an empty script answers "cancelled".
class ScriptedDatePicker final : public core::DatePicker {
public:
    QCoro::Task<std::optional<QDate>> pickDate(core::DatePickRequest request) override
    {
        requests.append(request);
        co_return answers.isEmpty() ? std::nullopt : answers.dequeue();
    }

    QQueue<std::optional<QDate>> answers;
    QList<core::DatePickRequest> requests;
};

} // namespace tarvo::test
