#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo::catalog {

// The product picture files: one file per product in "product_images" under the data folder, named
// by the product id and the lower-case extension; rows store "product_images/<name>". Stored paths
// are confined: nothing outside the data folder is ever read, and nothing outside product_images is
// ever deleted. A value type, safe to copy into database jobs.
class ProductImageFiles {
public:
    static constexpr const char* kFolderName = "product_images";

    explicit ProductImageFiles(QString dataFolder);

    const QString& dataFolder() const { return m_dataFolder; }
    QString productImagesDirectory() const; // created when missing

    static bool isSupportedImageFile(const QString& path); // .jpg .jpeg .png .webp .gif, any case

    // Copies the picked file in as the product's picture, removes the product's other picture files
    // and the old stored file, and gives the new stored path; none for an unsupported file type, a
    // product id below 1 or a failed copy (logged).
    std::optional<QString> copyProductImage(
        const QString& oldStoredPath, qint64 productId, const QString& pickedFile) const;
    // Deletes the stored file, then every file of the product.
    void deleteProductImages(qint64 productId, const QString& storedPath) const;
    // Deletes the files named "<id>." + anything in the image folder except the kept name.
    void pruneProductImageFiles(qint64 productId, const QString& keepName = {}) const;
    // Deletes the stored file when its real path lies inside the image folder; anything else is left.
    void deleteDataFile(const QString& storedPath) const;
    // The existing file of a stored path under the data folder ("\" read as "/"); none for a path
    // that is absolute, climbs out of the data folder or does not exist.
    std::optional<QString> resolveDataFile(const QString& storedPath) const;

    // Stored path → the standard Base64 text (with padding) of its file's bytes, for every path that
    // resolves as above, whose real path lies in the picture folder and whose file begins like a
    // JPEG, PNG, GIF or WebP picture. Stored paths may come from anywhere (a restored backup, an
    // import), so nothing else is ever read out: other files, unreadable ones and, with a limit above
    // 0, files larger than maxBytes are left out silently. The menu and the full backup both read
    // pictures here. Reads files: call it off the UI thread for many paths.
    QMap<QString, QString> loadImagesAsBase64(const QStringList& paths, qint64 maxBytes = 0) const;

private:
    QString m_dataFolder;
};

} // namespace tarvo::catalog
