/*
 * Composes the folder paths, either from Qt's standard locations or as fixed names below one root.
 * It creates no folder, so code that writes must make sure its target exists.
 */
#include "platform/known_folders.h"

#include <QDir>
#include <QStandardPaths>

namespace tarvo::platform {

KnownFolders KnownFolders::system()
{
    KnownFolders folders;
    folders.documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    folders.downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // The generic location carries no application name, so the program's own folder is appended
    // here.
    folders.config = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                         .filePath(QStringLiteral("tarvo"));
    folders.temp = QDir::tempPath();
    return folders;
}

KnownFolders KnownFolders::under(const QString& root)
{
    const QDir dir(root);
    // The order must match the struct's fields, as all four are plain strings.
    return { dir.filePath(QStringLiteral("Documents")), dir.filePath(QStringLiteral("Downloads")),
        dir.filePath(QStringLiteral("config")), dir.filePath(QStringLiteral("tmp")) };
}

} // namespace tarvo::platform
