/*
 * Saves a table as an XLSX file in a user folder and then has it opened. writeExcelTable checks
 * the headers and runs the job on a pool thread: chooseExportFolder and excelFileName give the
 * path, writeWorkbookInPlace fills a part file and renames it. Workbook and file failures travel
 * through the future as ExcelExportError, and the opener follows on the application's thread only
 * after a success.
 */
#include "core/excel_export.h"

#include "core/turkish_text.h"
#include "platform/environment.h"
#include "platform/file_opener.h"
#include "core/excel_workbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QtConcurrentRun>

#include <filesystem>
#include <system_error>

namespace tarvo::core {

namespace {

bool isFolder(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

ExcelExportError fileError(const QString& path, const QString& reason)
{
    return ExcelExportError(ExcelExportError::Kind::file,
        QStringLiteral("Excel dosyası kaydedilemedi: %1 (%2)").arg(QDir::toNativeSeparators(path), reason));
}

// The workbook is written beside its final name and renamed over it once whole, so a failed or
// cancelled export never leaves half a file nor spoils an older one.
void writeWorkbookInPlace(const QString& path, const QStringList& headers, const QList<QVariantList>& rows,
    const QString& sheetName, const ExcelExportControl& control)
{
    const QFileInfo target(path);
    // Checked before any row is written, since the rename at the end cannot put a file in a
    // folder's place.
    if (target.isDir())
        throw fileError(path, QStringLiteral("aynı adlı bir klasör var"));
    // The part file sits in the target's own folder so that the rename stays on one volume; for
    // Rapor.xlsx the pattern is .Rapor.xlsx-XXXXXX.part, with the Xs filled in to make the name
    // unique.
    QTemporaryFile part(QDir(target.absolutePath()).filePath(QStringLiteral(".%1-XXXXXX.part").arg(target.fileName())));
    if (!part.open())
        throw fileError(path, part.errorString());
    part.close();
    const QString partPath = part.fileName();

    core::WorkbookWriteControl writing;
    writing.progress = control.progress;
    if (control.cancel) {
        std::shared_ptr<std::atomic_bool> cancel = control.cancel;
        writing.cancelled = [cancel] { return cancel->load(); };
    }
    // Both workbook errors become ExcelExportError with their text kept, so callers can tell them
    // apart by kind.
    try {
        core::writeExcelWorkbookFile(headers, rows, sheetName, partPath, writing);
    } catch (const core::WorkbookEncodingError& e) {
        throw ExcelExportError(ExcelExportError::Kind::encoding, QString::fromUtf8(e.what()));
    } catch (const core::WorkbookWriteCancelled& e) {
        throw ExcelExportError(ExcelExportError::Kind::cancelled, QString::fromUtf8(e.what()));
    }
    std::error_code failed;
    // Replaces an older file of that name; the error_code overload reports failure without
    // throwing, so the part file can be removed first.
    std::filesystem::rename(QFile::encodeName(partPath).toStdString(), QFile::encodeName(path).toStdString(), failed);
    if (failed) {
        QFile::remove(partPath);
        throw fileError(path, QString::fromLocal8Bit(failed.message().c_str()));
    }
    // After the rename the part name no longer belongs to this export, so the temporary file must
    // not delete by it.
    part.setAutoRemove(false);
}

} // namespace

// m_utf8 is a member because what() hands out a pointer into it; it is declared after m_message,
// from which it is built.
ExcelExportError::ExcelExportError(Kind kind, QString message)
    : m_kind(kind)
    , m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{
}

QString chooseExportFolder(const std::optional<QString>& userProfile, const platform::KnownFolders& folders)
{
    if (userProfile && !userProfile->isEmpty()) {
        const QDir profile(*userProfile);
        for (const QString& name : { QStringLiteral("Downloads"), QStringLiteral("Desktop") }) {
            const QString candidate = profile.filePath(name);
            if (isFolder(candidate))
                return candidate;
        }
    }
    if (isFolder(folders.downloads))
        return folders.downloads;
    // Does nothing for an existing folder. If creating it fails, the export ends later with
    // Kind::file, when the part file cannot be opened.
    QDir().mkpath(folders.documents);
    return folders.documents;
}

QString chooseExportFolder(const ExportPlatform& platform)
{
    const auto userProfile = platform.environment ? platform.environment->value(QStringLiteral("USERPROFILE")) : std::nullopt;
    return chooseExportFolder(userProfile, platform.folders);
}

QString exportFolderLabel(const QString& folder)
{
    // Turkish folding: Qt's toLower turns "İ" into "i" + a combining dot and "İndirilenler" would miss.
    const QString lower = foldForCompare(folder);
    if (lower.contains(QLatin1String("download")) || lower.contains(QStringLiteral("indirilen")))
        return QStringLiteral("İndirilenler");
    if (lower.contains(QLatin1String("desktop")) || lower.contains(QStringLiteral("masaüstü")))
        return QStringLiteral("Masaüstü");
    return folder;
}

QString excelFileName(const QString& fileName)
{
    // Only a plain name is joined to the folder: separators would lead the file elsewhere.
    QString name = fileName;
    // For example 2026/03 becomes 2026_03.xlsx, and Rapor.XLSX becomes Rapor.XLSX.xlsx.
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    if (!name.endsWith(QLatin1String(".xlsx")))
        name += QLatin1String(".xlsx");
    return name;
}

QFuture<ExcelExportResult> writeExcelTable(const ExportPlatform& platform, const QStringList& headers,
    const QString& fileName, const QList<QVariantList>& rows, const QString& sheetName, ExcelExportControl control)
{
    if (headers.isEmpty()) {
        return QtFuture::makeExceptionalFuture<ExcelExportResult>(
            ExcelExportError(ExcelExportError::Kind::noHeaders, QStringLiteral("En az bir sütun başlığı gerekli.")));
    }
    // Read on the calling thread, so the job holds plain copies and not the environment pointer.
    const auto userProfile = platform.environment ? platform.environment->value(QStringLiteral("USERPROFILE")) : std::nullopt;
    const platform::KnownFolders folders = platform.folders;
    QFuture<ExcelExportResult> written = QtConcurrent::run([headers, fileName, rows, sheetName, userProfile, folders, control] {
        const QString folder = chooseExportFolder(userProfile, folders);
        const QString path = QDir(folder).filePath(excelFileName(fileName));
        writeWorkbookInPlace(path, headers, rows, sheetName, control);
        return ExcelExportResult { path, exportFolderLabel(folder) };
    });
    platform::FileOpener* opener = platform.opener;
    QObject* home = QCoreApplication::instance();
    // Without an opener or an application object the written file is the whole result; otherwise a
    // failed write skips the step below and passes its error on.
    if (!opener || !home)
        return written;
    // The desktop is asked on the UI thread; its answer does not change the result.
    return written.then(home, [opener](ExcelExportResult result) {
        opener->openFile(result.path);
        return result;
    });
}

} // namespace tarvo::core
