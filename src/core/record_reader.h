#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tarvo::core {

// Lenient field readers for database rows and JSON maps, where ids and numbers may arrive as numbers
// or as texts and flags as 0/1, true/false or "true"/"1". A missing key, a null value or a value
// that does not read gives the fallback.

// Numbers and texts as parseIntLoose reads them: decimal or "0x" hexadecimal, never octal.
qint64 readInt(const QVariantMap& map, const QString& key, qint64 fallback = 0);
std::optional<qint64> readOptionalInt(const QVariantMap& map, const QString& key);
double readDouble(const QVariantMap& map, const QString& key, double fallback = 0);
// 1, true, "true" and "1" are true; 0, false, "false" and "0" are false (texts trimmed, any case).
bool readBool(const QVariantMap& map, const QString& key, bool fallback = false);
// Texts unchanged, numbers and flags as their text.
QString readText(const QVariantMap& map, const QString& key, const QString& fallback = {});

qint64 readInt(const QJsonObject& object, const QString& key, qint64 fallback = 0);
std::optional<qint64> readOptionalInt(const QJsonObject& object, const QString& key);
double readDouble(const QJsonObject& object, const QString& key, double fallback = 0);
bool readBool(const QJsonObject& object, const QString& key, bool fallback = false);
QString readText(const QJsonObject& object, const QString& key, const QString& fallback = {});

// A flag of the settings table: "true" and "1" are true, every other text false.
bool parseFlagText(const QString& text);

} // namespace tarvo::core
