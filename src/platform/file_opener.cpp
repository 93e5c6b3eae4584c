/*
 * Passes requests to QDesktopServices; a path becomes a file URL first, so a # in it stays part of
 * the name.
 */
#include "platform/file_opener.h"

#include <QDesktopServices>

namespace tarvo::platform {

bool DesktopFileOpener::openFile(const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

bool DesktopFileOpener::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

} // namespace tarvo::platform
