#pragma once

#include "catalog/product_images.h"

#include <QHash>
#include <QPixmap>
#include <QRect>
#include <QString>

class QPainter;

namespace tarvo::core {

// The product pictures of list rows, decoded once per stored path. A path outside the product
// picture folder (absolute, holding "..", or elsewhere in the data folder), a missing file or one
// that is not a picture gives a null pixmap: the row then shows its category icon.
class ProductThumbnailCache {
public:
    explicit ProductThumbnailCache(catalog::ProductImageFiles images);
    QPixmap imageFor(const QString& storedPath, int size);
    void clear() { m_images.clear(); }

private:
    catalog::ProductImageFiles m_files;
    QHash<QString, QPixmap> m_images;
};

// A rounded square: the picture scaled to cover it, else the box icon (no category) or the category
// icon, tinted brand blue on a pale blue-grey ground.
void paintProductThumbnail(QPainter& painter, const QRect& square, const QPixmap& image, const QString& category, int radius);

} // namespace tarvo::core
