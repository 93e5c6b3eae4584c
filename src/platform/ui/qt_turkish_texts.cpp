/*
 * Loads Qt's base translation for Turkish and installs it in the application. A static pointer
 * remembers success, so later calls return true at once, while a failed load leaves it null and
 * the next call tries again.
 */
#include "platform/ui/qt_turkish_texts.h"

#include "platform/log.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tarvo::platform {

bool installTurkishQtTexts()
{
    static QTranslator* installed = nullptr;
    if (installed)
        return true;
    // The application object becomes the translator's parent and so its owner, which is why it
    // must exist first.
    if (!QCoreApplication::instance())
        return false;
    auto* translator = new QTranslator(QCoreApplication::instance());
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QLocale(QLocale::Turkish, QLocale::Turkey), QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        logInfo(QStringLiteral("Qt'nin Türkçe metinleri bulunamadı (") + folder + QStringLiteral("); pencereler İngilizce kalır."));
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

} // namespace tarvo::platform
