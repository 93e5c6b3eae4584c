/*
 * Loads product pictures from stored paths into a cache and paints them into rounded squares.
 * imageFor checks the path, decodes and scales the file and keeps the outcome, and
 * paintProductThumbnail takes a null pixmap as the sign to draw an icon instead.
 */
#include "core/ui/product_thumbnail.h"

#include "core/kit_colors.h"
#include "core/ui/kit_icon.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

namespace tarvo::core {

ProductThumbnailCache::ProductThumbnailCache(catalog::ProductImageFiles images)
    : m_files(std::move(images))
{
}

QPixmap ProductThumbnailCache::imageFor(const QString& storedPath, int size)
{
    if (storedPath.trimmed().isEmpty())
        return {};
    // The size belongs to the key because the pixmap is scaled for it: one path asked for at 40
    // and at 56 gives two entries, ending in #40 and #56.
    const QString key = storedPath + QLatin1Char('#') + QString::number(size);
    auto found = m_images.constFind(key);
    if (found != m_images.cend())
        return *found;
    QPixmap pixmap;
    // Only the product picture folder is ever read from a stored path.
    QString normalized = storedPath.trimmed();
    // Slashes are unified first, so that the folder test and the split into segments below also
    // work on paths written with backslashes.
    normalized.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const bool confined = normalized.startsWith(QLatin1String(catalog::ProductImageFiles::kFolderName) + QLatin1Char('/'))
        && !normalized.split(QLatin1Char('/')).contains(QStringLiteral(".."));
    const std::optional<QString> file = confined ? m_files.resolveDataFile(normalized) : std::nullopt;
    if (file) {
        QImageReader reader(*file);
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        // Pictures are kept at twice the asked size, with the shorter side filling it: for size
        // 40, a picture of 400 by 200 becomes 160 by 80.
        if (!image.isNull())
            pixmap = QPixmap::fromImage(
                image.scaled(size * 2, size * 2, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    }
    // Failures are stored as null pixmaps too, so a missing file is not looked up on every call; a
    // picture added later under that path shows only after clear().
    m_images.insert(key, pixmap);
    return pixmap;
}

void paintProductThumbnail(QPainter& painter, const QRect& square, const QPixmap& image, const QString& category, int radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(square), radius, radius);
    painter.setClipPath(clip);
    if (!image.isNull()) {
        const QSize scaled = image.size().scaled(square.size(), Qt::KeepAspectRatioByExpanding);
        QRect target(QPoint(0, 0), scaled);
        // Centring spreads the overhang of a picture that is not square over both sides, where the
        // clip path cuts it off.
        target.moveCenter(square.center());
        painter.drawPixmap(target, image);
    } else {
        painter.fillRect(square, QColor(0xEC, 0xEF, 0xF4));
        const KitIcon icon = core::KitIcon::named(
            category.trimmed().isEmpty() ? QStringLiteral("inventory") : QStringLiteral("category"));
        const qreal iconSize = square.width() * 0.48;
        QRectF iconRect(0, 0, iconSize, iconSize);
        iconRect.moveCenter(QRectF(square).center());
        icon.paint(painter, iconRect, colors::primaryBlue);
    }
    painter.restore();
}

} // namespace tarvo::core
