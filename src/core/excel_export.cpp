#include "core/excel_export.h"

#include "core/turkish_text.h"
#include "platform/environment.h"
#include "platform/file_opener.h"
#include "reports/excel_workbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrentRun>

namespace tarvo::core {

namespace {

bool isFolder(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

void writeWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw ExcelExportError(ExcelExportError::Kind::file,
            QStringLiteral("Excel dosyası kaydedilemedi: %1 (%2)").arg(QDir::toNativeSeparators(path), file.errorString()));
    }
}

} // namespace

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
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    if (!name.endsWith(QLatin1String(".xlsx")))
        name += QLatin1String(".xlsx");
    return name;
}

QFuture<ExcelExportResult> writeExcelTable(const ExportPlatform& platform, const QStringList& headers,
    const QString& fileName, const QList<QVariantList>& rows, const QString& sheetName)
{
    if (headers.isEmpty()) {
        return QtFuture::makeExceptionalFuture<ExcelExportResult>(
            ExcelExportError(ExcelExportError::Kind::noHeaders, QStringLiteral("En az bir sütun başlığı gerekli.")));
    }
    const auto userProfile = platform.environment ? platform.environment->value(QStringLiteral("USERPROFILE")) : std::nullopt;
    const platform::KnownFolders folders = platform.folders;
    QFuture<ExcelExportResult> written = QtConcurrent::run([headers, fileName, rows, sheetName, userProfile, folders] {
        QByteArray bytes;
        try {
            bytes = reports::buildExcelWorkbook(headers, rows, sheetName);
        } catch (const reports::WorkbookEncodingError& e) {
            throw ExcelExportError(ExcelExportError::Kind::encoding, QString::fromUtf8(e.what()));
        }
        const QString folder = chooseExportFolder(userProfile, folders);
        const QString path = QDir(folder).filePath(excelFileName(fileName));
        writeWhole(path, bytes);
        return ExcelExportResult { path, exportFolderLabel(folder) };
    });
    platform::FileOpener* opener = platform.opener;
    QObject* home = QCoreApplication::instance();
    if (!opener || !home)
        return written;
    // The desktop is asked on the UI thread; its answer does not change the result.
    return written.then(home, [opener](ExcelExportResult result) {
        opener->openFile(result.path);
        return result;
    });
}

} // namespace tarvo::core
