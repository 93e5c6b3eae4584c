/*
 * Checks which stored picture paths the thumbnail cache turns into an image. The single test lays
 * out good, broken and misplaced files in a temporary folder, then asks one cache for each path
 * and compares only whether the result is null.
 */
#include "core/ui/product_thumbnail.h"
#include "support/temp_data_folder.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

using tarvo::catalog::ProductImageFiles;
using tarvo::core::ProductThumbnailCache;

TEST(ProductThumbnailTest, onlyPicturesInsideTheProductPictureFolderAreRead)
{
    tarvo::test::TempFolders folders;
    const QString data = folders.dataFolder();
    QDir(data).mkpath(QStringLiteral("product_images"));
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QDir(data).filePath(QStringLiteral("product_images/1.png"))));
    // This picture and the next are valid, so a null result for them comes from where they lie and
    // not from what they hold.
    ASSERT_TRUE(picture.save(QDir(data).filePath(QStringLiteral("elsewhere.png"))));
    ASSERT_TRUE(picture.save(QDir(folders.root()).filePath(QStringLiteral("outside.png"))));
    QFile broken(QDir(data).filePath(QStringLiteral("product_images/2.png")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("resim değil");
    broken.close();

    ProductThumbnailCache cache { ProductImageFiles(data) };
    // The flag says whether an image is expected. A backslash path must find the same 1.png as the
    // slash form, while the absolute path to that very file is refused: a stored path has to be
    // relative.
    const QList<std::pair<QString, bool>> cases {
        { QStringLiteral("product_images/1.png"), true },
        { QStringLiteral("product_images\\1.png"), true },
        { QStringLiteral("product_images/2.png"), false },
        { QStringLiteral("product_images/3.png"), false },
        { QStringLiteral("elsewhere.png"), false },
        { QStringLiteral("product_images/../elsewhere.png"), false },
        { QStringLiteral("product_images/../../outside.png"), false },
        { QDir(folders.root()).filePath(QStringLiteral("outside.png")), false },
        { QDir(data).filePath(QStringLiteral("product_images/1.png")), false },
        { QString(), false },
    };
    for (const auto& [path, shown] : cases)
        EXPECT_EQ(!cache.imageFor(path, 36).isNull(), shown) << path.toStdString();
}
