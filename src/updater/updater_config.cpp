/*
 * Normalises two configured texts: the hex key into raw bytes, the thumbprint into bare upper-case
 * hex digits.
 */
#include "updater/updater_config.h"

#include <QRegularExpression>

namespace tarvo::updater {

QByteArray UpdaterConfig::keyFromHex(const QString& hex)
{
    static const QRegularExpression kKeyHex(QStringLiteral("^[0-9a-fA-F]{64}$"));
    const QString trimmed = hex.trimmed();
    // fromHex skips characters that are not hex digits, so a mistyped key has to be refused first.
    if (!kKeyHex.match(trimmed).hasMatch())
        return {};
    return QByteArray::fromHex(trimmed.toLatin1());
}

QString UpdaterConfig::preparedThumbprint() const
{
    QString result;
    // "ab:cd 12" becomes "ABCD12".
    for (const QChar c : pinnedSignerThumbprint.trimmed().toUpper()) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F')))
            result.append(c);
    }
    return result;
}

} // namespace tarvo::updater
