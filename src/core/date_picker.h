#pragma once

#include <QCoroTask>
#include <QDate>
#include <QLocale>
#include <QString>

#include <optional>

namespace tarvo::core {

// What a date picker offers: the selectable days from first to last, the day shown selected at the
// start, the locale of month and day names, and the dialog title ("Tarih Seçin" when empty).
struct DatePickRequest {
    QDate first;
    QDate initial;
    QDate last;
    QLocale locale = QLocale(QLocale::Turkish, QLocale::Turkey);
    QString title;
};

// The date-picker dialog. pickDate returns without blocking the event loop (call it from the UI
// thread) and gives the picked day, or nothing when the dialog was cancelled or closed.
class DatePicker {
public:
    virtual ~DatePicker() = default;
    virtual QCoro::Task<std::optional<QDate>> pickDate(DatePickRequest request) = 0;
};

// For a context that shows no dialogs: every pick ends as cancelled.
class NoDatePicker final : public DatePicker {
public:
    QCoro::Task<std::optional<QDate>> pickDate(DatePickRequest request) override;
};

// The initial day moved into [first, last] (an unset bound does not limit); today when unset.
QDate clampedInitialDay(const DatePickRequest& request, QDate today);

} // namespace tarvo::core
