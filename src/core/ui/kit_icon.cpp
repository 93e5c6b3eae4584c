/*
 * Turns a symbol name or a ready QIcon into something paintable at any size. named() wraps the
 * symbol's shapes in a complete SVG document and keeps that text; nothing is parsed until pixmap()
 * renders it. paint() and, for drawings, icon() go through pixmap(), which draws the SVG in black,
 * recolours it and, on the UI thread, keeps the result in QPixmapCache. An icon made by fromIcon()
 * skips all of that: the QIcon takes precedence over a drawing, and the requested colour has no
 * effect on it.
 */
#include "core/ui/kit_icon.h"

#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <QThread>

namespace tarvo::core {

namespace {

// The kit's symbols: line drawings on a 24 x 24 grid, tinted when painted.
const QHash<QString, QString>& symbolShapes()
{
    static const QHash<QString, QString> shapes {
        { QStringLiteral("keyboard"),
            QStringLiteral("<rect x='2' y='5' width='20' height='14' rx='2'/><path d='M6 9h.01M10 9h.01M14 9h.01M18 9h.01M6 "
                           "12.5h.01M10 12.5h.01M14 12.5h.01M18 12.5h.01M8 16h8'/>") },
        { QStringLiteral("chevron_down"), QStringLiteral("<path d='M6 9l6 6 6-6'/>") },
        { QStringLiteral("chevron_up"), QStringLiteral("<path d='M6 15l6-6 6 6'/>") },
        { QStringLiteral("chevron_right"), QStringLiteral("<path d='M9 6l6 6-6 6'/>") },
        { QStringLiteral("backspace"),
            QStringLiteral("<path d='M21 5H9l-7 7 7 7h12a1 1 0 0 0 1-1V6a1 1 0 0 0-1-1zM12 9l6 6M18 9l-6 6'/>") },
        { QStringLiteral("check"), QStringLiteral("<path d='M5 12.5l4.5 4.5L19 7.5'/>") },
        { QStringLiteral("check_circle"),
            QStringLiteral("<path stroke='none' fill='#000' fill-rule='evenodd' d='M12 2a10 10 0 1 0 0 20a10 10 0 1 0 0-20z"
                           "M7 12.5l1.4-1.4 2.1 2.1 5.1-5.1 1.4 1.4-6.5 6.5z'/>") },
        { QStringLiteral("space_bar"), QStringLiteral("<path d='M4 10v4h16v-4'/>") },
        { QStringLiteral("keyboard_return"), QStringLiteral("<path d='M20 5v6a3 3 0 0 1-3 3H5M9 10l-4 4 4 4'/>") },
        { QStringLiteral("close"), QStringLiteral("<path d='M6 6l12 12M18 6L6 18'/>") },
        { QStringLiteral("error_outline"),
            QStringLiteral("<circle cx='12' cy='12' r='9'/><path d='M12 7.5v5.5M12 16.5v.01'/>") },
        { QStringLiteral("warning"), QStringLiteral("<path d='M12 3.5L2.5 20h19zM12 10v4.5M12 17.2v.01'/>") },
        { QStringLiteral("storefront"),
            QStringLiteral("<path d='M3 9l1.5-5h15L21 9M3 9a3 3 0 0 0 6 0a3 3 0 0 0 6 0a3 3 0 0 0 6 0M5 12v8h14v-8M10 "
                           "20v-5h4v5'/>") },
        { QStringLiteral("apartment"),
            QStringLiteral("<path d='M4 21V4h10v17M14 9h6v12M2 21h20M7 8h.01M11 8h.01M7 12h.01M11 12h.01M7 16h.01M11 "
                           "16h.01M17 13h.01M17 17h.01'/>") },
        { QStringLiteral("open_in_new"),
            QStringLiteral("<path d='M14 4h6v6M20 4l-9 9M18 14v5a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V7a1 1 0 0 1 1-1h5'/>") },
        { QStringLiteral("arrow_back"), QStringLiteral("<path d='M19 12H5M11 6l-6 6 6 6'/>") },
        { QStringLiteral("home"), QStringLiteral("<path d='M3 11l9-7 9 7M5 9.5V20h5v-6h4v6h5V9.5'/>") },
        { QStringLiteral("upload"), QStringLiteral("<path d='M12 16V4M7 9l5-5 5 5M4 16v3a1 1 0 0 0 1 1h14a1 1 0 0 0 1-1v-3'/>") },
        { QStringLiteral("download"), QStringLiteral("<path d='M12 4v12M7 11l5 5 5-5M4 16v3a1 1 0 0 0 1 1h14a1 1 0 0 0 1-1v-3'/>") },
        { QStringLiteral("swap_horiz"), QStringLiteral("<path d='M4 8h14M14 4l4 4-4 4M20 16H6M10 12l-4 4 4 4'/>") },
        { QStringLiteral("calendar"),
            QStringLiteral("<rect x='3' y='5' width='18' height='16' rx='2'/><path d='M3 10h18M8 3v4M16 3v4'/>") },
        { QStringLiteral("point_of_sale"),
            QStringLiteral("<rect x='6' y='2' width='12' height='7' rx='1'/><path d='M9 5.5h6M4 13h16l1 8H3zM8 "
                           "16.5h.01M12 16.5h.01M16 16.5h.01M12 9v4'/>") },
        { QStringLiteral("inventory"), QStringLiteral("<path d='M3 7l9-4 9 4v10l-9 4-9-4zM3 7l9 4 9-4M12 11v10'/>") },
        { QStringLiteral("insights"), QStringLiteral("<path d='M3 17l6-6 4 4 8-8M15 7h6v6'/>") },
        { QStringLiteral("devices"),
            QStringLiteral("<rect x='2' y='4' width='13' height='10' rx='1'/><path d='M5 18h7M8.5 14v4'/><rect x='17' "
                           "y='8' width='5' height='12' rx='1'/>") },
        { QStringLiteral("print"),
            QStringLiteral("<path d='M6 9V3h12v6'/><rect x='3' y='9' width='18' height='8' rx='2'/><rect x='7' y='14' "
                           "width='10' height='7'/>") },
        { QStringLiteral("barcode"),
            QStringLiteral("<path d='M4 5v14M7 5v14M10.5 5v14M14 5v14M16.5 5v14M20 5v14'/>") },
        { QStringLiteral("credit_card"),
            QStringLiteral("<rect x='2' y='5' width='20' height='14' rx='2'/><path d='M2 10h20M6 15h4'/>") },
        { QStringLiteral("payments"),
            QStringLiteral("<rect x='2' y='6' width='20' height='12' rx='2'/><circle cx='12' cy='12' r='3'/><path "
                           "d='M6 9.5v.01M18 14.5v.01'/>") },
        { QStringLiteral("person"), QStringLiteral("<circle cx='12' cy='8' r='4'/><path d='M4 21a8 8 0 0 1 16 0'/>") },
        { QStringLiteral("settings"),
            QStringLiteral("<circle cx='12' cy='12' r='3'/><circle cx='12' cy='12' r='7'/><path d='M12 2v3M12 "
                           "19v3M2 12h3M19 12h3M4.9 4.9L7 7M17 17l2.1 2.1M4.9 19.1L7 17M17 7l2.1-2.1'/>") },
        { QStringLiteral("notifications"), QStringLiteral("<path d='M6 16v-5a6 6 0 0 1 12 0v5l2 2H4zM10 21h4'/>") },
        { QStringLiteral("receipt"),
            QStringLiteral("<path d='M6 2h12v20l-3-2-3 2-3-2-3 2zM9 7h6M9 11h6M9 15h4'/>") },
        { QStringLiteral("info"), QStringLiteral("<circle cx='12' cy='12' r='9'/><path d='M12 11v6M12 7.5v.01'/>") },
        { QStringLiteral("image"),
            QStringLiteral("<rect x='3' y='4' width='18' height='16' rx='2'/><circle cx='8.5' cy='9.5' r='1.5'/><path "
                           "d='M21 16l-5-5-9 9'/>") },
        { QStringLiteral("delete"), QStringLiteral("<path d='M4 7h16M10 3h4M6 7l1 14h10l1-14M10 11v6M14 11v6'/>") },
        { QStringLiteral("add"), QStringLiteral("<path d='M12 5v14M5 12h14'/>") },
        { QStringLiteral("search"), QStringLiteral("<circle cx='11' cy='11' r='7'/><path d='M20 20l-4-4'/>") },
        { QStringLiteral("category"),
            QStringLiteral("<rect x='3' y='3' width='8' height='8' rx='1'/><circle cx='17' cy='7' r='4'/><rect x='3' "
                           "y='13' width='8' height='8' rx='1'/><rect x='13' y='13' width='8' height='8' rx='1'/>") },
        { QStringLiteral("lock"),
            QStringLiteral("<rect x='5' y='11' width='14' height='10' rx='2'/><path d='M8 11V7a4 4 0 0 1 8 0v4'/>") },
        { QStringLiteral("palette"),
            QStringLiteral("<path d='M12 3a9 9 0 1 0 0 18c1.5 0 2-1 2-2s-1-1.5-1-2.5 1-1.5 2-1.5h2a4 4 0 0 0 4-4c0-4.5-4-8-9-8z"
                           "M7.5 11h.01M10 7h.01M15 7.5h.01'/>") },
        { QStringLiteral("wifi"),
            QStringLiteral("<path d='M2 9a15 15 0 0 1 20 0M5 12.5a10 10 0 0 1 14 0M8.5 16a5 5 0 0 1 7 0M12 19.5v.01'/>") },
        { QStringLiteral("table_chart"),
            QStringLiteral("<rect x='3' y='4' width='18' height='16' rx='2'/><path d='M3 9h18M3 14.5h18M9 9v11M15 9v11'/>") },
        { QStringLiteral("table"), QStringLiteral("<path d='M3 9h18M5 9v11M19 9v11M3 9l2-4h14l2 4'/>") },
        { QStringLiteral("liquor"),
            QStringLiteral("<path d='M10 2h4v4l1.5 3v12a1 1 0 0 1-1 1h-5a1 1 0 0 1-1-1V9L10 6zM8.5 13h7'/>") },
        { QStringLiteral("nuts"),
            QStringLiteral("<path d='M5 10a7 4 0 0 1 14 0zM6 10c0 6 3 10 6 11c3-1 6-5 6-11M12 6V3'/>") },
        { QStringLiteral("restaurant_menu"),
            QStringLiteral("<path d='M6 2v8a2 2 0 0 0 4 0V2M8 10v12M17 22V2c-2.5 1.5-3 5-3 8h3'/>") },
        { QStringLiteral("checkroom"),
            QStringLiteral("<path d='M10 5a2 2 0 1 1 2 2v2l-8.6 6.4A1.5 1.5 0 0 0 4.3 18h15.4a1.5 1.5 0 0 0 .9-2.6L12 9'/>") },
        { QStringLiteral("footwear"), QStringLiteral("<path d='M3 17V7l5 1 2 3 8 2a3 3 0 0 1 3 3v1zM3 20h18'/>") },
        { QStringLiteral("kitchen"),
            QStringLiteral("<path d='M4 10h16v8a3 3 0 0 1-3 3H7a3 3 0 0 1-3-3zM2 10h20M9 4v3M15 4v3'/>") },
        { QStringLiteral("phone"),
            QStringLiteral("<path d='M5 3h4l2 5-2.5 1.5a11 11 0 0 0 6 6L16 13l5 2v4a2 2 0 0 1-2 2A16 16 0 0 1 3 5a2 2 0 0 1 "
                           "2-2z'/>") },
        { QStringLiteral("engineering"),
            QStringLiteral("<path d='M5 11a7 7 0 0 1 14 0zM3 11h18M10 4.5V8M14 4.5V8M8 14a4 4 0 0 0 8 0M4 21a8 8 0 0 1 "
                           "16 0'/>") },
        { QStringLiteral("content_copy"),
            QStringLiteral("<rect x='8' y='8' width='12' height='13' rx='2'/><path d='M16 8V5a2 2 0 0 0-2-2H6a2 2 0 0 "
                           "0-2 2v10a2 2 0 0 0 2 2h2'/>") },
        { QStringLiteral("videocam"),
            QStringLiteral("<rect x='2' y='6' width='14' height='12' rx='2'/><path d='M16 10l6-3v10l-6-3z'/>") },
        { QStringLiteral("add_photo"),
            QStringLiteral("<path d='M14 4H5a2 2 0 0 0-2 2v13a2 2 0 0 0 2 2h13a2 2 0 0 0 2-2v-8M3 17l5-5 4 4 3-3 5 "
                           "5M19 2v6M16 5h6'/>") },
        { QStringLiteral("save"),
            QStringLiteral("<path d='M5 3h11l5 5v11a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2zM7 3v5h8V3M7 21v-7h10v7'/>") },
        { QStringLiteral("refresh"), QStringLiteral("<path d='M20 11a8 8 0 1 0-2.3 5.7M20 4v7h-7'/>") },
        { QStringLiteral("wallet"),
            QStringLiteral("<path d='M4 7h15a1 1 0 0 1 1 1v11a1 1 0 0 1-1 1H5a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2h12v3M15 "
                           "13.5h2'/>") },
        { QStringLiteral("moon"), QStringLiteral("<path d='M20 14.5A8.5 8.5 0 1 1 9.5 4a7 7 0 0 0 10.5 10.5z'/>") },
        { QStringLiteral("history"), QStringLiteral("<path d='M3.5 12a8.5 8.5 0 1 0 2.5-6M3 4v4h4M12 8v4.5l3 2'/>") },
        { QStringLiteral("trending_up"), QStringLiteral("<path d='M3 17l6-6 4 4 8-8M15 7h6v6'/>") },
        { QStringLiteral("trending_down"), QStringLiteral("<path d='M3 7l6 6 4-4 8 8M15 17h6v-6'/>") },
        { QStringLiteral("location"),
            QStringLiteral("<path d='M12 21s-7-6.2-7-12a7 7 0 0 1 14 0c0 5.8-7 12-7 12z'/><circle cx='12' cy='9' r='2.5'/>") },
        { QStringLiteral("tag"), QStringLiteral("<path d='M4 9h16M4 15h16M10 3L8 21M16 3l-2 18'/>") },
        { QStringLiteral("code"), QStringLiteral("<path d='M8 7l-5 5 5 5M16 7l5 5-5 5M14 4l-4 16'/>") },
        { QStringLiteral("monitor_heart"),
            QStringLiteral("<rect x='2' y='4' width='20' height='16' rx='2'/><path d='M5 12h3l2-4 3 8 2-4h4'/>") },
        { QStringLiteral("cloud_done"),
            QStringLiteral("<path d='M7 19a5 5 0 0 1-.6-10A6 6 0 0 1 18 9.5a4.5 4.5 0 0 1-.5 9.5zM9 14l2 2 4-4'/>") },
        { QStringLiteral("cloud_off"),
            QStringLiteral("<path d='M9 6.3A6 6 0 0 1 18 9.5a4.5 4.5 0 0 1 2.2 8.1M16 19H7a5 5 0 0 1-1.3-9.8M3 3l18 18'/>") },
        { QStringLiteral("cloud_sync"),
            QStringLiteral("<path d='M7 19a5 5 0 0 1-.6-10A6 6 0 0 1 18 9.5a4.5 4.5 0 0 1-.5 9.5zM9.5 13.5a2.5 2.5 0 0 1 "
                           "4.5-1.5M14.5 14.5a2.5 2.5 0 0 1-4.5 1.5M14 10.5v1.5h-1.5M10 17.5V16h1.5'/>") },
        { QStringLiteral("cloud_upload"),
            QStringLiteral("<path d='M7 19a5 5 0 0 1-.6-10A6 6 0 0 1 18 9.5a4.5 4.5 0 0 1-.5 9.5zM12 16v-6M9.5 12.5L12 10l2.5 2.5'/>") },
        { QStringLiteral("cloud_download"),
            QStringLiteral("<path d='M7 19a5 5 0 0 1-.6-10A6 6 0 0 1 18 9.5a4.5 4.5 0 0 1-.5 9.5zM12 10v6M9.5 13.5L12 16l2.5-2.5'/>") },
        { QStringLiteral("backup"),
            QStringLiteral("<rect x='3' y='14' width='18' height='7' rx='2'/><path d='M7 17.5h.01M12 11V3M8.5 6.5L12 3l3.5 3.5'/>") },
        { QStringLiteral("computer"),
            QStringLiteral("<rect x='3' y='4' width='18' height='12' rx='2'/><path d='M8 20h8M12 16v4'/>") },
        { QStringLiteral("folder_open"),
            QStringLiteral("<path d='M3 19V6a1 1 0 0 1 1-1h5l2 2h7a1 1 0 0 1 1 1v2M3 19l3-8h16l-3 8z'/>") },
        { QStringLiteral("account_tree"),
            QStringLiteral("<rect x='3' y='3' width='6' height='5' rx='1'/><rect x='15' y='9' width='6' height='5' rx='1'/><rect "
                           "x='15' y='16' width='6' height='5' rx='1'/><path d='M6 8v10.5h9M6 11.5h9'/>") },
        { QStringLiteral("remove"), QStringLiteral("<path d='M5 12h14'/>") },
        { QStringLiteral("qr_code"),
            QStringLiteral("<rect x='3' y='3' width='7' height='7' rx='1'/><rect x='14' y='3' width='7' height='7' rx='1'/><rect "
                           "x='3' y='14' width='7' height='7' rx='1'/><path d='M14 14h3v3h-3zM20 14v.01M14 20h.01M17 20h4v-3'/>") },
        { QStringLiteral("tune"), QStringLiteral("<path d='M4 6h9M17 6h3M4 12h3M11 12h9M4 18h11M19 18h1M15 4v4M9 10v4M17 "
                                                 "16v4'/>") },
        { QStringLiteral("logout"), QStringLiteral("<path d='M10 4H5a1 1 0 0 0-1 1v14a1 1 0 0 0 1 1h5M15 8l4 4-4 4M19 12H9'/>") },
        { QStringLiteral("local_cafe"),
            QStringLiteral("<path d='M4 8h13v6a5 5 0 0 1-5 5H9a5 5 0 0 1-5-5zM17 9h1.5a2.5 2.5 0 0 1 0 5H17M4 22h14M8 "
                           "2v3M12 2v3'/>") },
        { QStringLiteral("edit"), QStringLiteral("<path d='M4 20h4L19 9l-4-4L4 16zM13.5 6.5l4 4'/>") },
        { QStringLiteral("visibility"),
            QStringLiteral("<path d='M2 12s3.5-7 10-7 10 7 10 7-3.5 7-10 7S2 12 2 12z'/><circle cx='12' cy='12' r='3'/>") },
        { QStringLiteral("visibility_off"),
            QStringLiteral("<path d='M2 12s3.5-7 10-7 10 7 10 7-3.5 7-10 7S2 12 2 12z'/><circle cx='12' cy='12' r='3'/>"
                           "<path d='M3 3l18 18'/>") },
        { QStringLiteral("restaurant_menu"), QStringLiteral("<path d='M7 3v8M4 3v5a3 3 0 0 0 6 0V3M7 11v10M17 21V3c-2.5 "
                                                            "1-4 4-4 8h4'/>") },
        { QStringLiteral("arrow_up"), QStringLiteral("<path d='M12 19V5M6 11l6-6 6 6'/>") },
        { QStringLiteral("arrow_down"), QStringLiteral("<path d='M12 5v14M6 13l6 6 6-6'/>") },
        { QStringLiteral("more_vert"), QStringLiteral("<path d='M12 5h.01M12 12h.01M12 19h.01' stroke-width='3'/>") },
    };
    return shapes;
}

// Completes a symbol's shapes into a document QSvgRenderer can load. The viewBox fixes the 24 x 24
// grid, and rendering at another size scales everything, strokes included: at 18 pixels the 2 unit
// line is 2 * 18 / 24 = 1.5 pixels thick. Attributes on the root are inherited, so a shape
// overrides them by naming its own, as check_circle does with its fill.
QByteArray svgDocument(const QString& shapes)
{
    // The black only carries coverage: pixmap() replaces it with the wanted colour. It must be
    // opaque, or the tinted icons would come out paler than asked.
    return QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' width='24' height='24' "
                          "fill='none' stroke='#000' stroke-width='2' stroke-linecap='round' "
                          "stroke-linejoin='round'>%1</svg>")
        .arg(shapes)
        .toUtf8();
}

} // namespace

// Looks the name up exactly, case included. An unknown name is not reported: the caller gets an
// icon with neither name nor drawing, which pixmap() renders as a fully transparent image, so a
// misspelt name leaves an empty spot.
KitIcon KitIcon::named(const QString& name)
{
    KitIcon icon;
    const auto it = symbolShapes().constFind(name);
    if (it == symbolShapes().constEnd())
        return icon;
    icon.m_name = name;
    icon.m_svg = svgDocument(*it);
    return icon;
}

// Wraps an existing QIcon so that it can be passed wherever a KitIcon is expected. It keeps its
// own colours and gets no drawing text; if the QIcon is null, pixmap() falls through to a
// transparent image.
KitIcon KitIcon::fromIcon(const QIcon& qicon)
{
    KitIcon icon;
    icon.m_icon = qicon;
    return icon;
}

// Draws the icon as a square centred in the target, never stretched: the shorter side decides, so
// a target of 30 x 18 gets an 18 x 18 icon with 6 free on the left and right. The image is made
// for the pixel ratio of the device being painted on, which keeps drawings sharp on high density
// screens.
void KitIcon::paint(QPainter& painter, const QRectF& target, const QColor& color) const
{
    if (isNull() || target.isEmpty())
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int side = qMax(1, qRound(qMin(target.width(), target.height())));
    const QPixmap image = pixmap(side, color, dpr);
    const QRectF square(target.center() - QPointF(side / 2.0, side / 2.0), QSizeF(side, side));
    // The source rectangle is in the image's own pixels, not in logical units: at ratio 2 a
    // drawing of side 18 has 36 x 36 of them, and a source of 18 x 18 would show only the top left
    // quarter.
    painter.drawPixmap(square, image, QRectF(QPointF(0, 0), image.size()));
}

// Returns the icon at the given logical size, with size times the ratio in real pixels for a
// drawing. A drawing comes from the cache or is rendered in three steps: clear the image, draw the
// black shapes, tint them. Without a drawing only the clearing happens, and the result is
// transparent but has its full size.
QPixmap KitIcon::pixmap(int size, const QColor& color, qreal devicePixelRatio) const
{
    // Fractions are rounded and the result is at least 1, so the image is never zero-sized: size
    // 18 at 1.5 gives 27 pixels, size 0 gives 1.
    const int pixels = qMax(1, qRound(size * devicePixelRatio));
    if (!m_icon.isNull()) {
        QPixmap drawn = m_icon.pixmap(QSize(size, size), devicePixelRatio);
        return drawn;
    }
    // A drawing is parsed and painted once per size and colour: screens paint the same few icons on
    // every card and row, and again on every repaint. The cache lives on the UI thread only.
    const bool cached = !m_svg.isEmpty() && QCoreApplication::instance()
        && QThread::currentThread() == QCoreApplication::instance()->thread();
    QString key;
    if (cached) {
        // The key holds what shapes the pixels: the drawing by hash and length, the edge in real
        // pixels, and the colour with its alpha in hex, so a half transparent tint does not meet
        // the opaque one. The ratio is left out because it does not change the pixels: size 18 at
        // ratio 2 and size 36 at ratio 1 both need 36 and share one entry. The prefix sets these
        // keys apart in a cache the whole application shares.
        key = QStringLiteral("tarvo-kit-icon:%1:%2:%3:%4")
                  .arg(qHash(m_svg))
                  .arg(m_svg.size())
                  .arg(pixels)
                  .arg(color.rgba64().toArgb32(), 0, 16);
        QPixmap found;
        if (QPixmapCache::find(key, &found)) {
            // The entry may have been stored at another ratio, so this copy gets the one asked
            // for; otherwise a 36 pixel image could show at 36 units instead of 18. Setting it
            // detaches the copy and leaves the cached pixmap alone.
            found.setDevicePixelRatio(devicePixelRatio);
            return found;
        }
    }
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the tint below keeps whatever alpha it finds, so
    // leftovers would show as coloured noise.
    image.fill(Qt::transparent);
    if (!m_svg.isEmpty()) {
        QSvgRenderer renderer(m_svg);
        // Lives only in this block, so painting on the image has ended before it is turned into a
        // pixmap.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
        // Tint: keep the drawing's coverage, take the colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // SourceIn multiplies the colour by the alpha already there: untouched pixels stay clear,
        // an edge pixel covered by half gets half the colour, and with a tint of alpha 0.5 it ends
        // at 0.25. That is why the whole rectangle can be filled.
        painter.fillRect(image.rect(), color);
    }
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(devicePixelRatio);
    if (cached)
        QPixmapCache::insert(key, result);
    return result;
}

// For widgets that want a QIcon rather than painting themselves. A wrapped QIcon is handed back as
// it is, with size and colour ignored. A drawing becomes a QIcon with a single pixmap in the given
// colour, so another colour needs a new call.
QIcon KitIcon::icon(int size, const QColor& color) const
{
    if (!m_icon.isNull())
        return m_icon;
    // The ratio is fixed, as no target device is known here: size 24 is rendered at 48 pixels,
    // enough for screens up to ratio 2.
    return QIcon(pixmap(size, color, 2.0));
}

} // namespace tarvo::core
