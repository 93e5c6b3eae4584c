#include "platform/owner_only_files.h"

#include <QDir>
#include <QFile>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#endif

namespace tarvo::platform {

namespace {

#if defined(Q_OS_UNIX)
// lstat first: a link planted in place of a file must not pass its new mode on to what it points at.
bool setModeOf(const QString& path, mode_t wantedType, mode_t mode)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || (info.st_mode & S_IFMT) != wantedType)
        return true;
    if ((info.st_mode & 07777) == mode)
        return true;
    return ::chmod(native.constData(), mode) == 0;
}
#endif

} // namespace

bool makeFolderOwnerOnly(const QString& path)
{
#if defined(Q_OS_UNIX)
    return setModeOf(path, S_IFDIR, S_IRWXU);
#else
    Q_UNUSED(path);
    return true;
#endif
}

bool makeFileOwnerOnly(const QString& path)
{
#if defined(Q_OS_UNIX)
    return setModeOf(path, S_IFREG, S_IRUSR | S_IWUSR);
#else
    Q_UNUSED(path);
    return true;
#endif
}

bool makeFolderAndFilesOwnerOnly(const QString& path)
{
    bool done = makeFolderOwnerOnly(path);
    const QDir folder(path);
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort))
        done = makeFileOwnerOnly(folder.filePath(name)) && done;
    return done;
}

} // namespace tarvo::platform
