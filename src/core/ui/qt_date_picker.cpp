/*
 * Builds a calendar dialog for one request and awaits its outcome as a coroutine, giving the
 * chosen day or nothing. The request sets the title, locale and range. The pick button and the
 * activation of a day both accept the dialog, and the function handed to openDialogForResult turns
 * the dialog's state into the result.
 */
#include "core/ui/qt_date_picker.h"

#include "core/kit_colors.h"
#include "core/ui/dialog_size_box.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/kit_button.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tarvo::core {

QCoro::Task<std::optional<QDate>> QtDatePicker::pickDate(DatePickRequest request)
{
    // The active window is null when none of the application's windows has the focus; the dialog
    // then has no parent.
    auto* dialog = new QDialog(QApplication::activeWindow());
    dialog->setWindowTitle(request.title.isEmpty() ? QStringLiteral("Tarih Seçin") : request.title);
    auto* layout = new QVBoxLayout(dialog);
    auto* calendar = new QCalendarWidget(dialog);
    calendar->setObjectName(QStringLiteral("datePickerCalendar"));
    calendar->setLocale(request.locale);
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // An invalid bound leaves that side at the calendar's own default limit.
    if (request.first.isValid())
        calendar->setMinimumDate(request.first);
    if (request.last.isValid())
        calendar->setMaximumDate(request.last);
    // The range has to be in place first, because the calendar holds a selected date against the
    // limits it has at that moment.
    calendar->setSelectedDate(clampedInitialDay(request, QDate::currentDate()));
    layout->addWidget(calendar);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new KitButton(QStringLiteral("İptal"), KitButtonStyle::text(colors::primaryBlue), {}, dialog);
    auto* pick = new KitButton(QStringLiteral("Seç"), KitButtonStyle::filled(colors::primaryBlue), {}, dialog);
    buttons->addWidget(cancel);
    buttons->addWidget(pick);
    layout->addLayout(buttons);
    keepDialogOnScreen(dialog);
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(pick, &QAbstractButton::clicked, dialog, &QDialog::accept);
    // Pressing Enter on a day activates it as well, so the keyboard can pick without the button.
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);

    auto waiting = openDialogForResult<std::optional<QDate>>(dialog, [dialog, calendar]() -> std::optional<QDate> {
        // Escape and the window's close button end in reject too, so they give no date, just like
        // the cancel button.
        if (dialog->result() != QDialog::Accepted)
            return std::nullopt;
        return calendar->selectedDate();
    });
    co_return co_await waiting;
}

} // namespace tarvo::core
