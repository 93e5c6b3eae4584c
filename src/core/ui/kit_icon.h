#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

namespace tarvo::core {

// A symbol the shared blocks draw in the colour and size their design asks for. The kit's own
// symbols are one-colour drawings tinted at paint time; a QIcon given by a caller is drawn as it is.
class KitIcon {
public:
    KitIcon() = default;
    // One of the kit's symbols: "keyboard", "chevron_down", "chevron_up", "chevron_right", "backspace",
    // "check", "check_circle", "space_bar", "keyboard_return", "close", "error_outline", "warning",
    // "storefront", "apartment", "open_in_new", "arrow_back", "calendar", "point_of_sale", "inventory",
    // "insights", "devices", "print", "barcode", "credit_card", "payments", "person", "settings",
    // "notifications", "receipt", "info", "image", "delete", "add", "search", "category", "lock",
    // "palette", "wifi", "table", "kitchen", "phone", "engineering", "content_copy", "videocam", "add_photo",
    // "save", "refresh", "location", "tag", "code", "monitor_heart", "cloud_done", "cloud_off", "cloud_sync",
    // "cloud_upload", "qr_code",
    // "tune", "logout", "local_cafe", "edit", "visibility", "visibility_off", "restaurant_menu", "arrow_up",
    // "arrow_down", "more_vert", "wallet", "moon", "history", "trending_up", "trending_down", "home", "upload", "download", "swap_horiz". An unknown name gives a null icon.
    static KitIcon named(const QString& name);
    static KitIcon fromIcon(const QIcon& icon);

    bool isNull() const { return m_svg.isEmpty() && m_icon.isNull(); }
    const QString& name() const { return m_name; }

    void paint(QPainter& painter, const QRectF& target, const QColor& color) const;
    QPixmap pixmap(int size, const QColor& color, qreal devicePixelRatio = 1.0) const;
    QIcon icon(int size, const QColor& color) const;

private:
    QString m_name;
    QByteArray m_svg;
    QIcon m_icon;
};

} // namespace tarvo::core
