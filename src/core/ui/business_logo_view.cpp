/*
 * Keeps a decoded copy of the company logo and paints it, or an icon in its place. The constructor
 * and the changed signal of the preferences run reload, which reads the file and asks for a
 * repaint. Painting never touches the disk: whether m_logo is null is all that chooses between the
 * two pictures.
 */
#include "core/ui/business_logo_view.h"

#include "core/pos_preferences.h"
#include "data/database_service.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

namespace tarvo::core {

BusinessLogoView::BusinessLogoView(PosPreferences& preferences, Fields fields, QWidget* parent)
    : QWidget(parent)
    , m_preferences(&preferences)
    , m_fields(std::move(fields))
{
    setFixedSize(m_fields.size, m_fields.size);
    connect(&preferences, &PosPreferences::changed, this, &BusinessLogoView::reload);
    reload();
}

QString BusinessLogoView::logoFileFor(const QString& storedPath, const QString& dataFolder)
{
    return companyLogoFile(storedPath, dataFolder);
}

void BusinessLogoView::reload()
{
    // Clearing first means that each way out below, such as an empty path, a missing file or a
    // failed read, leaves a null image and so the fallback icon.
    m_logo = QImage();
    if (m_preferences) {
        const std::optional<QString>& stored = m_preferences->companyLogoPath();
        // An empty path means no logo: nothing on disk is looked at.
        if (stored && !stored->isEmpty()) {
            const QString file = logoFileFor(*stored, m_preferences->database().dataFolder());
            if (!file.isEmpty() && QFileInfo(file).isFile()) {
                QImageReader reader(file);
                // Applies the orientation stored in the picture's metadata, so a rotated photo
                // comes out upright.
                reader.setAutoTransform(true);
                m_logo = reader.read();
            }
        }
    }
    update();
}

void BusinessLogoView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, m_fields.size, m_fields.size);
    QPainterPath clip;
    clip.addRoundedRect(box, m_fields.radius, m_fields.radius);
    if (!m_logo.isNull()) {
        painter.setClipPath(clip);
        // The longer side fills the box and the shorter one is centred. A 200 by 100 picture in a
        // box of 84 becomes 84 by 42 and is drawn from y = 42 - 21 = 21.
        const QSizeF fitted = QSizeF(m_logo.size()).scaled(box.size(), Qt::KeepAspectRatio);
        const QRectF target(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        painter.drawImage(target, m_logo);
        return;
    }
    painter.fillPath(clip, m_fields.background);
    const qreal icon = m_fields.iconSize;
    m_fields.fallbackIcon.paint(painter, QRectF(box.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon)),
        m_fields.iconColor);
}

} // namespace tarvo::core
