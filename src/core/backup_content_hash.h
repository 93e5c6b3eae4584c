#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace tarvo::core {

// Objects with their keys sorted by code unit, arrays in order, other values unchanged.
QJsonValue canonicalJsonValue(const QJsonValue& value);

// SHA-256 (lower-case hex) of the compact UTF-8 JSON of the canonical document without its top-level
// "backup_date" and "error": two builds of unchanged data hash alike.
QString backupContentHash(const QJsonObject& document);

// The hash of a document text; a text that is no JSON object hashes as its own UTF-8 bytes.
QString contentHashOfBackupText(const QString& text);

} // namespace tarvo::core
