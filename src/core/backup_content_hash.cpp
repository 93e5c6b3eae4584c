/*
 * Makes a hash that depends on a backup's content and not on its key order, spacing or build-time
 * fields. A text is parsed first; an object is stripped of those fields, rebuilt in canonical
 * form, written compactly and hashed.
 */
#include "core/backup_content_hash.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace tarvo::core {

// QJsonObject already iterates its keys in code-unit order, and QJsonDocument writes them so; the
// canonical form only has to reach every nested value.
QJsonValue canonicalJsonValue(const QJsonValue& value)
{
    if (value.isObject()) {
        QJsonObject out;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            out.insert(it.key(), canonicalJsonValue(it.value()));
        return out;
    }
    if (value.isArray()) {
        QJsonArray out;
        // Element order is kept because it is data: [1,2] and [2,1] hash differently.
        for (const QJsonValue& element : value.toArray())
            out.append(canonicalJsonValue(element));
        return out;
    }
    return value;
}

QString backupContentHash(const QJsonObject& document)
{
    // Works on a copy, and only the outermost keys go; an "error" inside a nested object still
    // counts.
    QJsonObject copy = document;
    copy.remove(QStringLiteral("backup_date"));
    copy.remove(QStringLiteral("error"));
    const QByteArray bytes = QJsonDocument(canonicalJsonValue(copy).toObject()).toJson(QJsonDocument::Compact);
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString contentHashOfBackupText(const QString& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error == QJsonParseError::NoError && document.isObject())
        return backupContentHash(document.object());
    // Here spacing matters, and a valid top-level array also ends up here.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace tarvo::core
