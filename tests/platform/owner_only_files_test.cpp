/*
 * Checks on Unix that tightening a folder gives it mode 0700 and its direct files 0600, without
 * reaching into subfolders or through links. The test builds a small tree with known modes, makes
 * one call and reads the modes back.
 */
#include "platform/owner_only_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>

namespace {

int modeOf(const QString& path)
{
    struct stat info {};
    // lstat describes a link itself and not its target. The result -1 for a missing path equals no
    // real mode.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

void make(const QString& path, int mode)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The mode of a newly created file depends on the umask, so it is set explicitly afterwards.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
}

} // namespace

TEST(OwnerOnlyFiles, AFolderAndItsFilesBecomeTheOwnersButALinkPassesNothingOn)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath(QStringLiteral("backups"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inner")));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder + QStringLiteral("/inner")).constData(), 0755), 0);
    const QString backup = QDir(folder).filePath(QStringLiteral("full_backup_20260301_090000.json"));
    const QString hidden = QDir(folder).filePath(QStringLiteral(".latest"));
    const QString outside = root.filePath(QStringLiteral("shared.txt"));
    const QString link = QDir(folder).filePath(QStringLiteral("link.json"));
    make(backup, 0644);
    make(hidden, 0666);
    make(outside, 0644);
    // chmod follows symbolic links, so handling this entry like a plain file would turn the
    // outside file from 0644 to 0600.
    ASSERT_TRUE(QFile::link(outside, link));

    EXPECT_TRUE(tarvo::platform::makeFolderAndFilesOwnerOnly(folder));

    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(backup), 0600);
    EXPECT_EQ(modeOf(hidden), 0600);
    EXPECT_EQ(modeOf(outside), 0644);
    // Only the folder's own files: what lies deeper is not the backups'.
    EXPECT_EQ(modeOf(folder + QStringLiteral("/inner")), 0755);
    // Nothing there is nothing to do.
    EXPECT_TRUE(tarvo::platform::makeFolderAndFilesOwnerOnly(root.filePath(QStringLiteral("yok"))));
    EXPECT_TRUE(tarvo::platform::makeFileOwnerOnly(root.filePath(QStringLiteral("yok.db"))));
}
#endif
