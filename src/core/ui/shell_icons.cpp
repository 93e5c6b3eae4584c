/*
 * Finds or draws the icon for a name. shellIcon() asks the kit first, then looks the name up in
 * shellShapes(), whose SVG fragments drawShape() renders in the wanted size and colour. Drawn
 * icons stay in a static hash for the life of the process. Because pixmaps are created here and
 * the hash has no lock, shellIcon() belongs on the UI thread.
 */
#include "core/ui/shell_icons.h"

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace tarvo::core {

namespace {

// Line drawings on a 24 x 24 grid, like the kit's.
const QHash<QString, QString>& shellShapes()
{
    static const QHash<QString, QString> shapes {
        { QStringLiteral("dashboard"),
            QStringLiteral("<rect x='3' y='3' width='8' height='10' rx='1'/><rect x='13' y='3' width='8' height='6' rx='1'/>"
                           "<rect x='13' y='11' width='8' height='10' rx='1'/><rect x='3' y='15' width='8' height='6' rx='1'/>") },
        { QStringLiteral("assessment"),
            QStringLiteral("<rect x='3' y='3' width='18' height='18' rx='2'/><path d='M8 17v-5M12 17V7M16 17v-3'/>") },
        { QStringLiteral("restaurant"), QStringLiteral("<path d='M6 2v8a2 2 0 0 0 4 0V2M8 10v12M17 22V2c-2.5 1.5-3 5-3 8h3'/>") },
        { QStringLiteral("people"),
            QStringLiteral("<circle cx='9' cy='8' r='3.5'/><path d='M2.5 20a6.5 6.5 0 0 1 13 0'/><path d='M16 4.5a3.5 3.5 0 0 1 0 7M18 "
                           "14a6.5 6.5 0 0 1 3.5 6'/>") },
        { QStringLiteral("wallet"),
            QStringLiteral("<path d='M20 7V5a1 1 0 0 0-1-1H5a2 2 0 0 0 0 4h15v12H5a2 2 0 0 1-2-2V6'/><path d='M16 14h.01'/>") },
        { QStringLiteral("business"),
            QStringLiteral("<path d='M3 21V7h8v14M11 11h10v10M1 21h22M6 11h2M6 15h2M14 15h4M14 18h4M6 18h2'/>") },
        { QStringLiteral("shipping"),
            QStringLiteral("<path d='M2 6h12v10H2zM14 10h4l3 3v3h-7'/><circle cx='6' cy='18' r='2'/><circle cx='17' cy='18' r='2'/>") },
        { QStringLiteral("mail"), QStringLiteral("<rect x='3' y='5' width='18' height='14' rx='2'/><path d='M3 7l9 6 9-6'/>") },
        { QStringLiteral("badge"),
            QStringLiteral("<rect x='3' y='7' width='18' height='14' rx='2'/><path d='M10 7V4h4v3'/><circle cx='9' cy='13' r='2'/>"
                           "<path d='M6 18a3 3 0 0 1 6 0M15 12h3M15 16h3'/>") },
        { QStringLiteral("support_agent"),
            QStringLiteral("<path d='M4 14v-2a8 8 0 0 1 16 0v2'/><rect x='2' y='13' width='4' height='6' rx='1'/><rect x='18' "
                           "y='13' width='4' height='6' rx='1'/><path d='M20 19a3 3 0 0 1-3 3h-4'/>") },
        { QStringLiteral("logout"), QStringLiteral("<path d='M10 4H5a1 1 0 0 0-1 1v14a1 1 0 0 0 1 1h5M15 8l4 4-4 4M19 12H9'/>") },
        { QStringLiteral("science"), QStringLiteral("<path d='M9 3h6M10 3v6L4.5 19a1.5 1.5 0 0 0 1.3 2h12.4a1.5 1.5 0 0 0 1.3-2L14 9V3M7 15h10'/>") },
    };
    return shapes;
}

QPixmap drawShape(const QString& shape, int size, const QColor& color, qreal devicePixelRatio)
{
    const QByteArray svg
        = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' width='24' height='24' "
                         "fill='none' stroke='#000' stroke-width='2' stroke-linecap='round' "
                         "stroke-linejoin='round'>%1</svg>")
              .arg(shape)
              .toUtf8();
    // Size 24 at ratio 2.0 gives 48 pixels; the lower bound of 1 keeps a size of zero or less from
    // giving a null image.
    const int pixels = qMax(1, qRound(size * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, and leftover alpha would be tinted by the fill
    // below.
    image.fill(Qt::transparent);
    QSvgRenderer renderer(svg);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    // SourceIn lays the colour only where the stroke has left alpha, so the black drawing serves
    // as a mask and one shape does for every colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    painter.end();
    QPixmap pixmap = QPixmap::fromImage(image);
    // Makes a 48-pixel image at ratio 2.0 count as 24 logical pixels, so QIcon can pick it for
    // high-density screens.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

} // namespace

KitIcon shellIcon(const QString& name, int size, const QColor& color)
{
    // A name the kit knows wins over a shape of the same name here; size and color play no part in
    // that case.
    const KitIcon kit = KitIcon::named(name);
    if (!kit.isNull())
        return kit;
    const auto it = shellShapes().constFind(name);
    // A name found in neither place gives a default-constructed icon, not an error.
    if (it == shellShapes().constEnd())
        return {};
    // Drawn once per look: lists ask for the same icon on every row.
    static QHash<QString, KitIcon> drawn;
    // The key holds every input that changes the picture, as in "mail|24|#80000000"; HexArgb keeps
    // apart colours that differ only in opacity.
    const QString key = name + QLatin1Char('|') + QString::number(size) + QLatin1Char('|') + color.name(QColor::HexArgb);
    auto found = drawn.constFind(key);
    if (found == drawn.constEnd()) {
        QIcon icon;
        icon.addPixmap(drawShape(*it, size, color, 1.0));
        icon.addPixmap(drawShape(*it, size, color, 2.0));
        found = drawn.insert(key, KitIcon::fromIcon(icon));
    }
    return *found;
}

} // namespace tarvo::core
