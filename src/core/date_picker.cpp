/*
 * Holds the picker that cancels at once and the rule for the starting day.
 */
#include "core/date_picker.h"

namespace tarvo::core {

QCoro::Task<std::optional<QDate>> NoDatePicker::pickDate(DatePickRequest)
{
    co_return std::nullopt;
}

QDate clampedInitialDay(const DatePickRequest& request, QDate today)
{
    QDate day = request.initial.isValid() ? request.initial : today;
    if (request.last.isValid() && day > request.last)
        day = request.last;
    // Checked last, so the first day wins if the bounds are crossed.
    if (request.first.isValid() && day < request.first)
        day = request.first;
    return day;
}

} // namespace tarvo::core
