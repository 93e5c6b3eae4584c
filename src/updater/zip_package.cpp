/*
 * Unpacks a ZIP archive in two passes with libzip. The first pass collects names and Unix modes
 * and gives up at the first unreadable name, unsafe path or symbolic link. The second, reached
 * only when all entries passed, creates the folders and writes the files. An error in the second
 * pass returns at once and leaves what was already written in the folder.
 */
#include "updater/zip_package.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <sys/stat.h>

#include <memory>
#include <vector>

namespace tarvo::updater {

namespace {

// Carries one checked entry from the first pass to the second: the name already has forward
// slashes, and the index finds the data again in the open archive.
struct ZipPackageEntry {
    zip_uint64_t index;
    QString name;
    bool folder;
    quint32 unixMode; // 0 when the archive recorded none
};

// Judges a copy with "/" for "\", so "a\..\b" is caught as well. A colon in second place refuses
// drive forms such as "C:x". Only a whole ".." segment counts: "a..b" passes.
bool zipEntryNameIsSafe(const QString& raw)
{
    QString name = raw;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')))
        return false;
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':'))
        return false;
    for (const QString& segment : name.split(QLatin1Char('/'))) {
        if (segment == QLatin1String(".."))
            return false;
    }
    return true;
}

} // namespace

ZipExtraction extractZipPackage(const QString& zipPath, const QString& folder)
{
    ZipExtraction result;
    int code = 0;
    // The archive is only read, so it is discarded rather than closed, on whichever return comes
    // first.
    std::unique_ptr<zip_t, void (*)(zip_t*)> archive(
        zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &code), [](zip_t* z) {
            if (z)
                zip_discard(z);
        });
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        result.error = QStringLiteral("ZIP dosyası açılamadı: ") + QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        return result;
    }

    std::vector<ZipPackageEntry> entries;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* rawName = zip_get_name(archive.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!rawName) {
            result.error = QStringLiteral("ZIP girdisi okunamadı.");
            return result;
        }
        const QString name = QString::fromUtf8(rawName);
        if (!zipEntryNameIsSafe(name)) {
            result.error = QStringLiteral("ZIP paketinde güvensiz yol reddedildi: ") + name;
            return result;
        }
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        quint32 mode = 0;
        // Unix-made entries keep their st_mode in the upper 16 bits: 0x81ED0000 gives 0100755. For
        // other systems the mode stays 0, which is no link and sets no executable bit.
        if (zip_file_get_external_attributes(archive.get(), zip_uint64_t(i), 0, &system, &attributes) == 0
            && system == ZIP_OPSYS_UNIX)
            mode = attributes >> 16;
        if ((mode & S_IFMT) == S_IFLNK) {
            result.error = QStringLiteral("ZIP paketinde bağlantı (link) reddedildi: ") + name;
            return result;
        }
        QString normalised = name;
        normalised.replace(QLatin1Char('\\'), QLatin1Char('/'));
        entries.push_back({ zip_uint64_t(i), normalised, normalised.endsWith(QLatin1Char('/')), mode });
    }

    const QDir root(folder);
    for (const ZipPackageEntry& entry : entries) {
        const QString target = root.filePath(entry.name);
        if (entry.folder) {
            if (!QDir().mkpath(target)) {
                result.error = QStringLiteral("Klasör oluşturulamadı: ") + target;
                return result;
            }
            continue;
        }
        // An archive may list a file without, or before, an entry for its folder.
        if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
            result.error = QStringLiteral("Klasör oluşturulamadı: ") + QFileInfo(target).absolutePath();
            return result;
        }
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> source(zip_fopen_index(archive.get(), entry.index, 0), zip_fclose);
        QFile out(target);
        if (!source || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            result.error = QStringLiteral("Dosya açılamadı: ") + target;
            return result;
        }
        std::vector<char> buffer(256 * 1024);
        for (;;) {
            const zip_int64_t read = zip_fread(source.get(), buffer.data(), buffer.size());
            if (read < 0) {
                result.error = QStringLiteral("ZIP girdisi okunamadı: ") + entry.name;
                return result;
            }
            if (read == 0)
                break;
            if (out.write(buffer.data(), read) != read) {
                result.error = QStringLiteral("Dosya yazılamadı: ") + target + QStringLiteral(" (") + out.errorString()
                    + QLatin1Char(')');
                return result;
            }
        }
        out.close();
        // One executable bit is enough: 0744 adds execution for owner, group and others to the
        // permissions the new file already has.
        if (entry.unixMode & 0111) {
            QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ExeOwner | QFileDevice::ExeGroup
                    | QFileDevice::ExeOther);
        }
    }
    result.ok = true;
    return result;
}

} // namespace tarvo::updater
