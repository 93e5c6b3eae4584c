/*
 * Refuses dialog requests by logging them and completing with an empty result, so awaiting callers
 * take their cancel path, and separately builds the name filter text from a list of extensions.
 */
#include "platform/file_dialogs.h"

#include "platform/log.h"

namespace tarvo::platform {

QCoro::Task<QStringList> NoFileDialogs::openFiles(OpenFilesRequest request)
{
    logFailure(QStringLiteral("Dosya seçme penceresi açılamadı: "), request.title + QStringLiteral(" (bu pencerede dosya penceresi yok)"));
    co_return QStringList {};
}

QCoro::Task<QString> NoFileDialogs::saveFile(SaveFileRequest request)
{
    logFailure(QStringLiteral("Dosya kaydetme penceresi açılamadı: "), request.title + QStringLiteral(" (bu pencerede dosya penceresi yok)"));
    co_return QString {};
}

QString fileDialogNameFilter(const QString& label, const QStringList& extensions)
{
    if (extensions.isEmpty())
        return QStringLiteral("Tüm dosyalar (*)");
    QStringList patterns;
    for (const QString& extension : extensions) {
        patterns << QStringLiteral("*.") + extension.toLower();
        // Both cases are listed because pattern matching can be case-sensitive. An extension
        // without letters has one form: "png" gives *.png *.PNG, "001" gives *.001 once.
        if (extension.toUpper() != extension.toLower())
            patterns << QStringLiteral("*.") + extension.toUpper();
    }
    return label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

} // namespace tarvo::platform
