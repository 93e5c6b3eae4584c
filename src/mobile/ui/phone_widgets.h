#pragma once

#include "core/ui/kit_icon.h"
#include "mobile/mobile_menu.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

namespace tarvo::mobile::ui {

// The blue-grey bar that says why this device may not sell (home and profile page).
void showMobileSaleRefusal(QWidget* over, const SalePairing& pairing);

// A round icon button with an optional count badge (shown only above 0), for page headers and the
// bottom bar of the waiter shell.
class BadgeIconButton : public QAbstractButton {
    Q_OBJECT
public:
    BadgeIconButton(const core::KitIcon& icon, const QString& tooltip, QColor color, QWidget* parent = nullptr);
    int badge() const { return m_badge; }
    void setBadge(int count);
    QSize sizeHint() const override { return { 44, 44 }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    core::KitIcon m_icon;
    QColor m_color;
    int m_badge = 0;
};

// Tiles in a grid of the given column count, tiles width / ratio high; as high as all its rows.
class MenuTileGrid : public QWidget {
    Q_OBJECT
public:
    MenuTileGrid(int columns, int spacing, qreal widthToHeight, QWidget* parent = nullptr);
    void setTiles(const QList<QWidget*>& tiles); // takes them over; earlier tiles are deleted
    const QList<QWidget*>& tiles() const { return m_tiles; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    int m_columns;
    int m_spacing;
    qreal m_ratio;
    QList<QWidget*> m_tiles;
};

// A bold grey label and its value in a fixed-width column, as the status views list them.
QWidget* statusRow(const QString& label, const QString& value, int labelWidth, QWidget* parent);
// A tinted note box with an info icon.
QWidget* noteBox(const QString& text, QWidget* parent);

} // namespace tarvo::mobile::ui
