#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

namespace tarvo::catalog {

class ProductImageFiles;

// The square product picture: the stored image when its file exists and decodes, else the category's
// icon, else a box icon. Only files under product_images of the data folder are ever read.
class ProductThumbnail : public QWidget {
    Q_OBJECT
public:
    struct Look {
        int size = 36;
        qreal cornerRadius = 6;
        std::optional<int> iconSize; // none: 48 % of size
        QColor background { 0xEC, 0xEF, 0xF1 };
        QColor iconColor { 0x15, 0x65, 0xC0 };
    };

    ProductThumbnail(const ProductImageFiles& images, Look look, QWidget* parent = nullptr);

    // A stored path relative to the data folder, or empty.
    void setProduct(const QString& imagePath, const QString& category);
    // A file the user picked and that is not stored yet; empty goes back to the stored picture.
    void setPickedFile(const QString& file);

    bool showsImage() const { return !m_image.isNull(); }
    QString fallbackIconName() const; // the kit icon drawn when there is no picture

    // The file a stored path stands for, when it is a confined path (isConfinedProductImagePath) and
    // the file exists.
    static std::optional<QString> storedImageFile(const ProductImageFiles& images, const QString& storedPath);

    QSize sizeHint() const override { return { m_look.size, m_look.size }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void reload();

    const ProductImageFiles& m_images;
    Look m_look;
    QString m_imagePath;
    QString m_category;
    QString m_picked;
    QImage m_image;
    bool m_loaded = false;
};

} // namespace tarvo::catalog
