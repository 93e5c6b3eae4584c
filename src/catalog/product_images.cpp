/*
 * Keeps the picture files of products in one folder and turns stored path texts into real files
 * only after checking where they lie. A stored path is normalised by relativeForm, joined to the
 * data folder and made canonical, then tested with isInside, so links and ".." steps are resolved
 * before the decision. Copying puts the new file in place first and clears the product's other
 * files afterwards. The object holds just the data folder path, so each call looks at the disk
 * afresh.
 */
#include "catalog/product_images.h"

#include "platform/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tarvo::catalog {

namespace {

// Canonical path of an existing entry, or empty.
QString canonical(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

// Both arguments must be canonical. The added slash keeps a sibling out: for the folder
// /d/product_images, the path /d/product_images_old/7.jpg does not match. An empty folder, which
// canonical gives for a missing one, contains nothing; without that test the prefix would be a
// bare "/" and match every absolute Unix path.
bool isInside(const QString& canonicalPath, const QString& canonicalFolder)
{
    return !canonicalFolder.isEmpty() && canonicalPath.startsWith(canonicalFolder + QLatin1Char('/'));
}

QString relativeForm(const QString& storedPath)
{
    QString relative = storedPath.trimmed();
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return relative;
}

// JPEG, PNG, GIF and WebP by their leading bytes, whatever the file is called.
bool beginsLikeProductPicture(const QByteArray& head)
{
    if (head.startsWith("\xFF\xD8\xFF"))
        return true;
    if (head.startsWith("\x89PNG\r\n\x1A\n"))
        return true;
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return true;
    // WebP is a RIFF container with its size in bytes 4 to 7 and the format name in bytes 8 to 11,
    // so twelve bytes are needed to tell it from other RIFF files.
    return head.size() >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WEBP";
}

} // namespace

ProductImageFiles::ProductImageFiles(QString dataFolder)
    : m_dataFolder(std::move(dataFolder))
{
}

QString ProductImageFiles::productImagesDirectory() const
{
    const QString path = QDir(m_dataFolder).filePath(QString::fromLatin1(kFolderName));
    QDir().mkpath(path);
    return path;
}

// Judges by the name alone and does not open the file; the leading bytes are checked when pictures
// are loaded.
bool ProductImageFiles::isSupportedImageFile(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") || suffix == QLatin1String("png")
        || suffix == QLatin1String("webp") || suffix == QLatin1String("gif");
}

std::optional<QString> ProductImageFiles::copyProductImage(
    const QString& oldStoredPath, qint64 productId, const QString& pickedFile) const
{
    if (productId < 1 || !isSupportedImageFile(pickedFile))
        return std::nullopt;
    // Product 7 with a picked "Photo.PNG" gives "7.png", stored as "product_images/7.png".
    const QString name = QStringLiteral("%1.%2").arg(productId).arg(QFileInfo(pickedFile).suffix().toLower());
    const QDir folder(productImagesDirectory());
    const QString target = folder.filePath(name);
    const QString stored = QString::fromLatin1(kFolderName) + QLatin1Char('/') + name;

    const QString source = canonical(pickedFile);
    if (source.isEmpty()) {
        platform::logFailure(QStringLiteral("Ürün görseli kopyalanamadı: "), pickedFile);
        return std::nullopt;
    }
    // If the picked file is already the product's picture, removing the target would destroy the
    // source, so the copy is skipped and only the clean-up below runs. A target that does not
    // exist yet has an empty canonical path and never equals the source.
    if (source != canonical(target)) {
        // Copy beside the target first, so a failed copy leaves the current picture in place.
        const QString partial = target + QStringLiteral(".kopya");
        // QFile::copy does not overwrite, so a partial file left from an earlier attempt has to go
        // first.
        QFile::remove(partial);
        if (!QFile::copy(source, partial)) {
            platform::logFailure(QStringLiteral("Ürün görseli kopyalanamadı: "), pickedFile);
            return std::nullopt;
        }
        QFile::remove(target);
        if (!QFile::rename(partial, target)) {
            QFile::remove(partial);
            platform::logFailure(QStringLiteral("Ürün görseli kopyalanamadı: "), pickedFile);
            return std::nullopt;
        }
    }
    pruneProductImageFiles(productId, name);
    // Compared in normalised form: an old "product_images\7.jpg" equals the new
    // "product_images/7.jpg", and deleting it would remove the picture just stored.
    if (!oldStoredPath.trimmed().isEmpty() && relativeForm(oldStoredPath) != stored)
        deleteDataFile(oldStoredPath);
    return stored;
}

void ProductImageFiles::deleteProductImages(qint64 productId, const QString& storedPath) const
{
    if (!storedPath.trimmed().isEmpty())
        deleteDataFile(storedPath);
    pruneProductImageFiles(productId);
}

void ProductImageFiles::pruneProductImageFiles(qint64 productId, const QString& keepName) const
{
    if (productId < 1)
        return;
    const QDir folder(QDir(m_dataFolder).filePath(QString::fromLatin1(kFolderName)));
    if (!folder.exists())
        return;
    // The dot belongs to the prefix: "7." matches "7.jpg" and "7.jpg.kopya" but not "70.jpg".
    const QString prefix = QStringLiteral("%1.").arg(productId);
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (entry.fileName().startsWith(prefix) && entry.fileName() != keepName)
            QFile::remove(entry.filePath()); // a file that cannot go is skipped
    }
}

void ProductImageFiles::deleteDataFile(const QString& storedPath) const
{
    const QString relative = relativeForm(storedPath);
    // QDir::filePath returns an absolute path unchanged, so joining would not tie it to the data
    // folder.
    if (relative.isEmpty() || QDir::isAbsolutePath(relative))
        return;
    const QString file = canonical(QDir(m_dataFolder).filePath(relative));
    const QString folder = canonical(QDir(m_dataFolder).filePath(QString::fromLatin1(kFolderName)));
    if (file.isEmpty() || !isInside(file, folder) || !QFileInfo(file).isFile())
        return;
    QFile::remove(file);
}

std::optional<QString> ProductImageFiles::resolveDataFile(const QString& storedPath) const
{
    const QString relative = relativeForm(storedPath);
    if (relative.isEmpty() || QDir::isAbsolutePath(relative))
        return std::nullopt;
    const QString file = canonical(QDir(m_dataFolder).filePath(relative));
    if (file.isEmpty() || !isInside(file, canonical(m_dataFolder)) || !QFileInfo(file).isFile())
        return std::nullopt;
    return file;
}

QMap<QString, QString> ProductImageFiles::loadImagesAsBase64(const QStringList& paths, qint64 maxBytes) const
{
    QMap<QString, QString> pictures;
    const QString imagesFolder = canonical(QDir(m_dataFolder).filePath(QString::fromLatin1(kFolderName)));
    for (const QString& path : paths) {
        // Keys are the paths exactly as given, so two spellings of one file give two entries.
        if (path.isEmpty() || pictures.contains(path))
            continue;
        // Only files whose real path lies in the picture folder: a link or a stored path elsewhere
        // in the data folder (the database, the backups) is never read out.
        const std::optional<QString> file = resolveDataFile(path);
        if (!file || !isInside(*file, imagesFolder))
            continue;
        QFile reader(*file);
        if (!reader.open(QIODevice::ReadOnly))
            continue;
        if (maxBytes > 0 && reader.size() > maxBytes)
            continue;
        // peek leaves the read position at the start, so the read below still gets the whole file.
        if (!beginsLikeProductPicture(reader.peek(12)))
            continue;
        // One byte more than allowed is requested: with a limit of 1000, getting 1001 bytes proves
        // the file too large without reading the rest.
        const QByteArray bytes = maxBytes > 0 ? reader.read(maxBytes + 1) : reader.readAll();
        // A file that grew past the limit while it was read counts as too large.
        if (bytes.isEmpty() || (maxBytes > 0 && bytes.size() > maxBytes))
            continue;
        pictures.insert(path, QString::fromLatin1(bytes.toBase64()));
    }
    return pictures;
}

} // namespace tarvo::catalog
