#pragma once

#include "platform/known_folders.h"

#include <QException>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace tarvo::platform {
class Environment;
class FileOpener;
}

namespace tarvo::core {

struct ExcelExportResult {
    QString path; // the full path of the written file
    QString folderLabel; // "İndirilenler", "Masaüstü" or the folder path, for messages
};

// A failed export; what() and message() give the Turkish text the caller may show.
class ExcelExportError : public QException {
public:
    enum class Kind {
        noHeaders, // "En az bir sütun başlığı gerekli."
        encoding, // "Excel dosyası oluşturulamadı."
        file, // the file could not be written
        cancelled, // "Excel aktarımı iptal edildi."
    };

    ExcelExportError(Kind kind, QString message);
    Kind kind() const { return m_kind; }
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }
    void raise() const override { throw *this; }
    ExcelExportError* clone() const override { return new ExcelExportError(*this); }

private:
    Kind m_kind;
    QString m_message;
    QByteArray m_utf8;
};

// What an export needs of the platform. Both pointers must outlive the export; the opener is called
// on the application's (UI) thread, so that thread's event loop must run for the export to finish.
struct ExportPlatform {
    platform::KnownFolders folders;
    const platform::Environment* environment = nullptr;
    platform::FileOpener* opener = nullptr;
};

// The folder exports land in: <USERPROFILE>/Downloads or else <USERPROFILE>/Desktop when that variable
// is set and the folder exists; otherwise the platform downloads folder when it exists; otherwise the
// documents folder (created when missing).
QString chooseExportFolder(const std::optional<QString>& userProfile, const platform::KnownFolders& folders);
QString chooseExportFolder(const ExportPlatform& platform);

// "İndirilenler" for a downloads folder, "Masaüstü" for a desktop folder, else the path as it is.
QString exportFolderLabel(const QString& folder);

// fileName with ".xlsx" appended unless it already ends so (compared case-sensitively).
QString excelFileName(const QString& fileName);

// How a long export reports and stops; both may be left empty.
struct ExcelExportControl {
    // Called on the writing thread: rows written of all rows, and finishing while the file is packed
    // (every 100 ms then). Post to the UI thread from here.
    std::function<void(qint64 rowsWritten, qint64 rowCount, bool finishing)> progress;
    // Set from any thread to stop the export: it then fails with Kind::cancelled and leaves no file.
    std::shared_ptr<std::atomic_bool> cancel;
};

// Writes a one-sheet workbook into the export folder, replacing a file of the same name, and asks the
// desktop to open it. The work runs off the calling thread; the future fails with ExcelExportError
// and nothing is written when the headers are empty or the workbook cannot be encoded. The file is
// written whole or not at all: a failed or cancelled write leaves an older file of that name as it was.
QFuture<ExcelExportResult> writeExcelTable(const ExportPlatform& platform, const QStringList& headers,
    const QString& fileName, const QList<QVariantList>& rows, const QString& sheetName,
    ExcelExportControl control = {});

} // namespace tarvo::core
