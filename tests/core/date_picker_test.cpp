/*
 * Checks the date picker at two levels: the pure rule that fits a starting day into a range, and
 * the Qt dialog driven the way a user would drive it. The dialog test starts a pick, runs the
 * event loop until the calendar appears, acts on it through widget lookups, then awaits the future
 * for the day or for nothing. One picker serves three picks in a row, and each is settled before
 * the next starts, because the lookup returns the first visible calendar it meets.
 */
#include "core/date_picker.h"
#include "core/ui/qt_date_picker.h"
#include "support/await.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// Hidden dialogs are skipped, so one that has been answered but still exists is not taken for the
// next pick's dialog. Gives null while no calendar is up, which lets callers poll it.
QCalendarWidget* shownCalendar()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(top);
        if (dialog && dialog->isVisible())
            if (auto* calendar = dialog->findChild<QCalendarWidget*>(QStringLiteral("datePickerCalendar")))
                return calendar;
    }
    return nullptr;
}

// Matches the caption exactly and gives null when no button has it.
QAbstractButton* buttonOf(QWidget* dialog, const QString& caption)
{
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        if (button->text() == caption)
            return button;
    return nullptr;
}

TEST(DatePicker, InitialDayIsKeptInsideTheRange)
{
    const QDate today(2025, 3, 14);
    struct Case {
        QDate first, initial, last, expected;
    };
    // Inside the range the initial day stays; 5 March before a first day of 10 March gives 10
    // March, and 2027 is pulled back to the last day. Without an initial day today is used, but
    // still clamped: 14 March 2025 with a last day of 1 January 2024 gives the latter.
    const Case cases[] = {
        { QDate(2020, 1, 1), QDate(2025, 3, 5), QDate(2026, 3, 14), QDate(2025, 3, 5) },
        { QDate(2025, 3, 10), QDate(2025, 3, 5), QDate(2026, 3, 14), QDate(2025, 3, 10) },
        { QDate(2020, 1, 1), QDate(2027, 1, 1), QDate(2026, 3, 14), QDate(2026, 3, 14) },
        { QDate(2020, 1, 1), QDate(), QDate(2026, 3, 14), today },
        { QDate(), QDate(), QDate(2024, 1, 1), QDate(2024, 1, 1) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::clampedInitialDay({ .first = c.first, .initial = c.initial, .last = c.last, .title = {} }, today), c.expected) << c.initial.toString().toStdString();
}

TEST(DatePicker, DialogGivesThePickedDayOrNothing)
{
    core::QtDatePicker picker;
    const core::DatePickRequest request { .first = QDate(2020, 1, 1), .initial = QDate(2025, 3, 5), .last = QDate(2025, 12, 31), .title = {} };

    auto picked = picker.pickDate(request);
    QCalendarWidget* calendar = nullptr;
    // The predicate also stores the calendar it finds, so the pointer is fresh for each pick.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (calendar = shownCalendar()) != nullptr; }, 10000));
    EXPECT_EQ(calendar->selectedDate(), QDate(2025, 3, 5));
    EXPECT_EQ(calendar->minimumDate(), QDate(2020, 1, 1));
    EXPECT_EQ(calendar->maximumDate(), QDate(2025, 12, 31));
    EXPECT_EQ(calendar->firstDayOfWeek(), Qt::Monday);
    EXPECT_EQ(calendar->locale().language(), QLocale::Turkish);
    // A day other than the initial one shows that the answer comes from the calendar and not from
    // the request.
    calendar->setSelectedDate(QDate(2025, 4, 1));
    buttonOf(calendar->window(), QStringLiteral("Seç"))->click();
    EXPECT_EQ(test::await(std::move(picked)), QDate(2025, 4, 1));

    auto cancelled = picker.pickDate(request);
    ASSERT_TRUE(QTest::qWaitFor([&] { return (calendar = shownCalendar()) != nullptr; }, 10000));
    buttonOf(calendar->window(), QStringLiteral("İptal"))->click();
    EXPECT_EQ(test::await(std::move(cancelled)), std::nullopt);

    // A dialog that goes away with its window counts as cancelled.
    auto gone = picker.pickDate(request);
    ASSERT_TRUE(QTest::qWaitFor([&] { return (calendar = shownCalendar()) != nullptr; }, 10000));
    // This destroys the calendar too, so the pointer must not be used afterwards.
    delete calendar->window();
    EXPECT_EQ(test::await(std::move(gone)), std::nullopt);
}

} // namespace
