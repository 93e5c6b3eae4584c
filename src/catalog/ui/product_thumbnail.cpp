/*
 * Draws one square product picture, or an icon when there is no readable picture. setProduct and
 * setPickedFile store what is wanted and hand over to reload, which decodes the file once into
 * m_image. paintEvent then works from that image alone, so repainting reads no file. A picked file
 * takes precedence over the stored path until it is set back to empty.
 */
#include "catalog/ui/product_thumbnail.h"

#include "catalog/category_inference.h"
#include "catalog/product_dialog_model.h"
#include "catalog/product_images.h"
#include "core/ui/kit_icon.h"

#include <QDir>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

namespace tarvo::catalog {

// The image files are kept by reference, so the object passed in must outlive this widget.
ProductThumbnail::ProductThumbnail(const ProductImageFiles& images, Look look, QWidget* parent)
    : QWidget(parent)
    , m_images(images)
    , m_look(look)
{
    setFixedSize(m_look.size, m_look.size);
}

std::optional<QString> ProductThumbnail::storedImageFile(const ProductImageFiles& images, const QString& storedPath)
{
    // The confinement test comes before the path is resolved; a path it refuses gives no file, and
    // the caller falls back to the icon.
    if (!isConfinedProductImagePath(storedPath))
        return std::nullopt;
    QString relative = storedPath.trimmed();
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return images.resolveDataFile(relative);
}

void ProductThumbnail::setProduct(const QString& imagePath, const QString& category)
{
    // m_loaded lets the first call through even when path and category equal the initial empty
    // members. Later calls with the same values skip the decoding.
    if (m_loaded && imagePath == m_imagePath && category == m_category)
        return;
    m_loaded = true;
    m_imagePath = imagePath;
    m_category = category;
    reload();
}

void ProductThumbnail::setPickedFile(const QString& file)
{
    if (file == m_picked)
        return;
    m_picked = file;
    reload();
}

QString ProductThumbnail::fallbackIconName() const
{
    if (m_category.trimmed().isEmpty())
        return QStringLiteral("inventory");
    // The kit draws a general category symbol for the names it has no drawing of.
    const QString name = categoryIconExtended(m_category).name;
    return core::KitIcon::named(name).isNull() ? QStringLiteral("category") : name;
}

void ProductThumbnail::reload()
{
    // Cleared first, so a missing or undecodable file shows the icon and not the previous
    // product's picture.
    m_image = QImage();
    std::optional<QString> file;
    if (!m_picked.isEmpty())
        file = m_picked;
    else
        file = storedImageFile(m_images, m_imagePath);
    if (file) {
        QImageReader reader(*file);
        // Turns the picture the way its orientation metadata says, as photos from phones often
        // need.
        reader.setAutoTransform(true);
        m_image = reader.read(); // a file that is no picture leaves the icon
    }
    update();
}

void ProductThumbnail::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF square(0, 0, m_look.size, m_look.size);
    QPainterPath clip;
    clip.addRoundedRect(square, m_look.cornerRadius, m_look.cornerRadius);
    painter.setClipPath(clip);
    painter.fillRect(square, m_look.background);
    if (!m_image.isNull()) {
        // Scaled to cover the square, centred.
        const QSizeF scaled = QSizeF(m_image.size()).scaled(square.size(), Qt::KeepAspectRatioByExpanding);
        // A 200 x 100 picture in a square of 36 scales to 72 x 36 and starts at x = (36 - 72) / 2
        // = -18; the clip path cuts off the 18 units on either side.
        const QRectF target((square.width() - scaled.width()) / 2, (square.height() - scaled.height()) / 2,
            scaled.width(), scaled.height());
        painter.drawImage(target, m_image);
        return;
    }
    // With size 36 and no icon size given, 36 * 0.48 = 17.28 is cut to 17, and the icon starts at
    // (36 - 17) / 2 = 9.5.
    const int icon = m_look.iconSize.value_or(int(m_look.size * 0.48));
    const QRectF iconRect((square.width() - icon) / 2, (square.height() - icon) / 2, icon, icon);
    core::KitIcon::named(fallbackIconName()).paint(painter, iconRect, m_look.iconColor);
}

} // namespace tarvo::catalog
