/*
 * Checks which stored paths loadImagesAsBase64 reads from a data folder and what it gives back.
 * The test writes small files that carry little more than a picture header, passes good and bad
 * paths in a single call, and expects a map that holds the readable ones, keyed by path.
 */
#include "catalog/product_images.h"
#include "support/temp_data_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// The explicit lengths keep the zero bytes, which would otherwise end the literal early. These
// bytes are no complete picture, so the cases expected to be read rest on the leading bytes and
// not on a full decode.
const QByteArray kPngBytes = QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray("\x00\x00\x00\x0DIHDR", 8) + "rest-of-png";
const QByteArray kJpegBytes = QByteArray("\xFF\xD8\xFF\xE0", 4) + "JFIF-body";
const QByteArray kWebpBytes = QByteArray("RIFF\x10\x00\x00\x00WEBPVP8 ", 16) + "webp-body";
const QByteArray kGifBytes = QByteArray("GIF89a\x01\x00\x01\x00", 10) + "gif-body";

// Creates missing parent folders first, since opening a file for writing does not. A failed ASSERT
// leaves this helper only; the calling test is marked as failed but runs on.
void writePictureFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Stored picture paths come from backups and imports: only pictures inside the picture folder are
// read out, whatever they are called, and the menu leaves out what is too large.
TEST(ProductPictureData, ReadsOnlyPicturesInsideTheDataFolder)
{
    TempFolders folders;
    const QString data = folders.dataFolder();
    const QString outside = folders.root() + QStringLiteral("/outside");
    writePictureFile(data + QStringLiteral("/product_images/1.jpg"), kJpegBytes);
    writePictureFile(data + QStringLiteral("/product_images/2.jpg"), kPngBytes); // a PNG under a .jpg name
    writePictureFile(data + QStringLiteral("/product_images/3.webp"), kWebpBytes);
    writePictureFile(data + QStringLiteral("/product_images/4.gif"), kGifBytes);
    writePictureFile(data + QStringLiteral("/backups/latest.png"), kPngBytes); // inside the data folder, no picture folder
    writePictureFile(data + QStringLiteral("/product_images/notes.png"), "just some text, no picture");
    // 27 header bytes plus 3,145,728 filler bytes give 3,145,755, above the 2,097,152 passed as
    // the limit further down. The header is valid, so size is the one reason to leave this file
    // out.
    writePictureFile(data + QStringLiteral("/product_images/big.png"), kPngBytes + QByteArray(3 * 1024 * 1024, 'x'));
    writePictureFile(outside + QStringLiteral("/secret.png"), kPngBytes);
    writePictureFile(folders.root() + QStringLiteral("/x"), kPngBytes);
    // The link's own path is inside the picture folder while its target is not, so it is refused
    // only if the link is resolved before the check.
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/secret.png"), data + QStringLiteral("/product_images/link.png")));

    const catalog::ProductImageFiles files(data);
    struct Case {
        QString path;
        bool read;
    };
    const QList<Case> cases {
        { QStringLiteral("product_images/1.jpg"), true },
        { QStringLiteral("product_images\\2.jpg"), true }, // stored by a Windows register
        { QStringLiteral("product_images/3.webp"), true },
        { QStringLiteral("product_images/4.gif"), true },
        { QStringLiteral("backups/latest.png"), false },
        { QStringLiteral("product_images/../backups/latest.png"), false },
        { QStringLiteral("product_images/notes.png"), false },
        { QStringLiteral("../x"), false },
        { QStringLiteral("product_images/../../x"), false },
        { outside + QStringLiteral("/secret.png"), false },
        { QStringLiteral("product_images/link.png"), false },
        { QStringLiteral("product_images/missing.png"), false },
        { QStringLiteral("product_images/big.png"), false }, // over the menu's limit
        { QString(), false },
    };
    QStringList paths;
    for (const Case& c : cases)
        paths.append(c.path);
    // The paths go in together, the null one included, so a refused entry must not cost the others
    // their place in the result.
    const QMap<QString, QString> pictures = files.loadImagesAsBase64(paths, 2 * 1024 * 1024);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(pictures.contains(c.path), c.read);
    }
    // Catches extra keys that no case above looks up. The four are 1.jpg, 2.jpg, 3.webp and 4.gif.
    EXPECT_EQ(pictures.size(), 4);
    EXPECT_EQ(pictures.value(QStringLiteral("product_images/1.jpg")), QString::fromLatin1(kJpegBytes.toBase64()));
    // The key is the path exactly as it was passed, backslash included, so a caller can look it up
    // with the stored text.
    EXPECT_EQ(pictures.value(QStringLiteral("product_images\\2.jpg")), QString::fromLatin1(kPngBytes.toBase64()));

    // Without a limit (the full backup) the large picture is read whole.
    const QMap<QString, QString> unlimited = files.loadImagesAsBase64({ QStringLiteral("product_images/big.png") });
    ASSERT_TRUE(unlimited.contains(QStringLiteral("product_images/big.png")));
    EXPECT_EQ(QByteArray::fromBase64(unlimited.first().toLatin1()).size(), kPngBytes.size() + 3 * 1024 * 1024);
}

} // namespace
} // namespace tarvo::test
