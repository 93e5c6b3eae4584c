#pragma once

#include "core/date_picker.h"

namespace tarvo::core {

// A modal calendar dialog over the active window: the month grid in the request's locale, weeks from
// Monday, days outside the range not selectable; "Seç" (or a double click) picks, "İptal" cancels.
class QtDatePicker final : public DatePicker {
public:
    QCoro::Task<std::optional<QDate>> pickDate(DatePickRequest request) override;
};

} // namespace tarvo::core
