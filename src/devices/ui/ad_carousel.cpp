/*
 * Shows adverts as pages laid side by side on one wide strip, which moves behind the carousel's
 * visible area. A single-shot timer asks for the next page, and the end of a slide starts the
 * timer again, so a page's time counts from its arrival. Swipes go through the same page change as
 * the timer. The path list, the page widgets and the index belong together: a new list rebuilds
 * the pages and starts at the first.
 */
#include "devices/ui/ad_carousel.h"

#include "devices/customer_display_state.h"

#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tarvo::devices::ui {

AdMediaItem::AdMediaItem(QString path, QWidget* parent)
    : QWidget(parent)
    , m_path(std::move(path))
    , m_video(isVideoMediaPath(m_path))
{
    if (m_video)
        return;
    QImageReader reader(m_path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Decoding at reduced size keeps the held image small, with the height in proportion:
    // 3840x2160 becomes 1920x1080. The lower bound of 1 stops a very flat picture from getting a
    // height of zero.
    if (size.isValid() && size.width() > 1920)
        reader.setScaledSize(QSize(1920, qMax(1, size.height() * 1920 / size.width())));
    m_image = reader.read(); // null when unreadable: a black page
}

void AdMediaItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_video) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(QColor(255, 255, 255, 138), 4);
        painter.setPen(pen);
        const QPointF centre = rect().center();
        const QRectF body(centre.x() - 36, centre.y() - 22, 50, 44);
        painter.drawRoundedRect(body, 6, 6);
        QPainterPath lens;
        lens.moveTo(body.right() + 4, centre.y() - 8);
        lens.lineTo(body.right() + 22, centre.y() - 20);
        lens.lineTo(body.right() + 22, centre.y() + 20);
        lens.lineTo(body.right() + 4, centre.y() + 8);
        lens.closeSubpath();
        painter.drawPath(lens);
        return;
    }
    if (m_image.isNull())
        return;
    // Expanding fills the page and lets one side stick out equally at both edges: a 1600x800 image
    // on an 800x600 page becomes 1200x600, drawn at x = -200.
    const QSize scaled = m_image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
    const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_image);
}

AdCarousel::AdCarousel(QStringList mediaPaths, std::chrono::milliseconds pageTime, QWidget* parent)
    : QWidget(parent)
    , m_paths(std::move(mediaPaths))
    , m_strip(new QWidget(this))
{
    // As a child, the timer can be found by its name. As a member, it is destroyed before the
    // QWidget base deletes its children, so it is not deleted twice.
    m_advance.setParent(this);
    m_advance.setObjectName(QLatin1String(kPageTimerName));
    m_advance.setSingleShot(true);
    m_advance.setInterval(pageTime);
    connect(&m_advance, &QTimer::timeout, this, &AdCarousel::advance);
    m_slide.setTargetObject(m_strip);
    m_slide.setPropertyName("pos");
    m_slide.setDuration(400);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    m_slide.setEasingCurve(curve);
    connect(&m_slide, &QPropertyAnimation::finished, this, &AdCarousel::restartTimer);
    rebuildPages();
    restartTimer();
}

void AdCarousel::setMediaPaths(const QStringList& mediaPaths)
{
    if (mediaPaths == m_paths)
        return;
    m_paths = mediaPaths;
    rebuildPages();
    goToPage(0, false);
}

AdMediaItem* AdCarousel::page(int index) const
{
    return index >= 0 && index < m_pages.size() ? m_pages.at(index) : nullptr;
}

void AdCarousel::rebuildPages()
{
    m_slide.stop();
    qDeleteAll(m_pages);
    m_pages.clear();
    for (const QString& path : m_paths) {
        auto* item = new AdMediaItem(path, m_strip);
        item->show();
        m_pages.append(item);
    }
    m_index = 0;
    layoutPages();
}

void AdCarousel::layoutPages()
{
    // Page 2 of three at width 800 puts the strip at x = -1600 with a width of 2400.
    m_strip->setGeometry(-m_index * width(), 0, qMax(1, int(m_pages.size())) * width(), height());
    for (int i = 0; i < m_pages.size(); ++i)
        m_pages.at(i)->setGeometry(i * width(), 0, width(), height());
}

void AdCarousel::resizeEvent(QResizeEvent*)
{
    m_slide.stop();
    layoutPages();
}

void AdCarousel::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Qt::black);
}

void AdCarousel::mousePressEvent(QMouseEvent* event)
{
    m_pressX = int(event->position().x());
}

void AdCarousel::mouseReleaseEvent(QMouseEvent* event)
{
    const int moved = int(event->position().x()) - m_pressX;
    if (m_pages.size() < 2 || qAbs(moved) < 40)
        return;
    const int count = int(m_pages.size());
    // Adding count - 1 steps back without a negative remainder: on page 0 of 3, a swipe to the
    // right gives (0 + 2) % 3 = 2.
    goToPage((m_index + (moved < 0 ? 1 : count - 1)) % count, true);
}

void AdCarousel::goToPage(int index, bool animated)
{
    m_index = index;
    m_slide.stop();
    if (animated && isVisible()) {
        // Starting from the strip's present position lets a slide that interrupts another continue
        // from where that one stopped.
        m_slide.setStartValue(m_strip->pos());
        m_slide.setEndValue(QPoint(-index * width(), 0));
        m_slide.start();
        return; // the arrival restarts the timer
    }
    layoutPages();
    restartTimer();
}

void AdCarousel::restartTimer()
{
    m_advance.stop();
    if (!m_paths.isEmpty())
        m_advance.start();
}

void AdCarousel::advance()
{
    if (m_paths.isEmpty())
        return;
    // A single page has nowhere to slide to, but its timer keeps running.
    if (m_paths.size() == 1) {
        restartTimer();
        return;
    }
    goToPage((m_index + 1) % int(m_paths.size()), true);
}

} // namespace tarvo::devices::ui
