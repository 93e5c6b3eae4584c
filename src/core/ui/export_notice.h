#pragma once

#include <QString>

class QWidget;

namespace tarvo::platform {
class FileOpener;
}

namespace tarvo::core {

// How long the bar of a finished export stays: long enough to read the path and reach "Aç".
inline constexpr int kExportNoticeMs = 4000;

// Says where an export's file went, "<what> kaydedildi: <path>", on the bar of the screen's page, with
// an "Aç" button that hands the file to the opener; when the desktop refuses it a red bar says so.
// Without an opener the bar has no button. The opener must outlive the bar.
void showExportSaved(QWidget* screen, const QString& what, const QString& path, platform::FileOpener* opener);

} // namespace tarvo::core
