#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>

namespace tarvo::core {

// Stored times: local ISO-8601 without zone and with six fraction digits, as "created_at" texts are
// written ("2026-03-05T09:07:03.123000"). Texts written this way sort and compare as times.
QString isoLocalText(const QDateTime& time);
// What screens show: "dd/MM/yyyy HH:mm" in local time.
QString displayDateTime(const QDateTime& time);
// "yyyy-MM-dd".
QString dayKey(const QDate& day);
// File-name stamps: "yyyyMMdd" and "yyyyMMdd_HHmmss" (local time).
QString fileStamp(const QDate& day);
QString fileStampWithTime(const QDateTime& time);
// From the day's local midnight (inclusive) to the next one (exclusive).
std::pair<QDateTime, QDateTime> dayRange(const QDate& day);

// Reads "yyyy-MM-dd", optionally followed by "T" or one blank and "HH:mm", optional ":ss", an
// optional fraction of the second and an optional zone ("Z", "±HH:MM", "±HHMM" or "±HH"). Without a
// zone the result is a local time, with one it is that instant in UTC. Anything else, an impossible
// date or time included, gives nothing.
std::optional<QDateTime> tryParseDateTime(const QString& text);

// "dd.MM.yyyy HH:mm" of a stored time text as tryParseDateTime reads it; "—" for a missing or blank
// text, and the text itself when it is no time.
QString formatShortDateTime(const std::optional<QString>& text);

} // namespace tarvo::core
