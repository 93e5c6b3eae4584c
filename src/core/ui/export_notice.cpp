/*
 * Reports a saved export on a bar and, given an opener, offers a button that opens the file and
 * reports a failure on a second bar.
 */
#include "core/ui/export_notice.h"

#include "core/kit_colors.h"
#include "core/ui/snack_bar.h"
#include "platform/file_opener.h"

#include <QDir>
#include <QPointer>
#include <QWidget>

namespace tarvo::core {

void showExportSaved(QWidget* screen, const QString& what, const QString& path, platform::FileOpener* opener)
{
    const QString shown = QDir::toNativeSeparators(path);
    const QString text = what + QStringLiteral(" kaydedildi: ") + shown;
    if (!opener) {
        showColoredSnackBar(screen, text, colors::success, kExportNoticeMs);
        return;
    }
    // The button is tapped after this function has returned, perhaps when the screen is gone. The
    // file is opened even then; only the error bar needs the screen.
    QPointer<QWidget> from(screen);
    SnackBarAction open { QStringLiteral("Aç"), [from, opener, path, shown] {
                             if (opener->openFile(path) || !from)
                                 return;
                             showColoredSnackBar(from, QStringLiteral("Dosya açılamadı: ") + shown, colors::error, kLongSnackBarMs);
                         } };
    showColoredSnackBar(screen, text, colors::success, kExportNoticeMs, std::move(open));
}

} // namespace tarvo::core
