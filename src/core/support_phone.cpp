/*
 * Builds a tel: link from a displayed number and returns whether the desktop opener took it.
 */
#include "core/support_phone.h"

#include "platform/file_opener.h"

namespace tarvo::core {

QUrl telephoneLink(const QString& number)
{
    QString digits;
    for (const QChar c : number) {
        // Hyphens, brackets and a leading plus stay in.
        if (!c.isSpace())
            digits.append(c);
    }
    return QUrl(QStringLiteral("tel:") + digits);
}

bool callSupportPhone(platform::FileOpener& opener, const QString& number)
{
    return opener.openUrl(telephoneLink(number));
}

} // namespace tarvo::core
