#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <utility>

namespace tarvo::cashregister {

// The time text of journal, day-end and shift rows: local time, "yyyy-MM-ddTHH:mm:ss.zzz", no zone.
// Period rules compare these texts as texts.
QString journalTimeText(const QDateTime& time);

// The day's local midnight and the next one, as time texts: a row belongs to the day when
// start <= created_at < end.
std::pair<QString, QString> dayBoundsText(const QDate& day);

// The bound for "created strictly after this day-end". Writers differ in how many fraction digits
// they keep ("...:05.120" and "...:05.120000" are the same instant), so a text that stops short of
// microseconds stands for the last microsecond it covers; then a row of the same instant is never
// "after" it, whichever form it was written in. Texts of any other shape are used as they are.
QString strictlyAfterBound(const QString& dayEndTime);

} // namespace tarvo::cashregister
