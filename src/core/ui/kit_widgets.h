#pragma once

#include "core/ui/decorated_box.h"
#include "core/ui/kit_icon.h"
#include "core/ui/kit_label.h"

#include <QBoxLayout>
#include <QWidget>

class QDialog;
class QLabel;

namespace tarvo::core {

// Paints one icon at a fixed size and colour.
class KitIconView : public QWidget {
    Q_OBJECT
public:
    KitIconView(const KitIcon& icon, int size, const QColor& color, QWidget* parent = nullptr);
    const KitIcon& icon() const { return m_icon; }
    void setIcon(const KitIcon& icon);
    const QColor& color() const { return m_color; }
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KitIcon m_icon;
    QColor m_color;
};

// A label in the given style; maxLines 0 means no limit.
KitLabel* makeLabel(const QString& text, qreal size, int weight, const QColor& color, int maxLines = 0,
    QWidget* parent = nullptr);

// A wrapping label that shows its text as it is, never as markup, with the room the marks of Turkish
// capitals take above and below its lines (keepTextRoom).
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr, const QString& objectName = {});

// A plain-text QLabel (never rich text) in the given pixel size, weight and colour, with the same room.
QLabel* makePlainLabel(const QString& text, int pixelSize, int weight, const QColor& color, QWidget* parent = nullptr);

// An icon centred on a rounded, filled square: padding around the icon on every side.
DecoratedBox* makeIconBox(const KitIcon& icon, int iconSize, const QColor& iconColor, const QColor& fill, qreal radius,
    int padding, QWidget* parent = nullptr);

// Box layouts without margins and with the given spacing.
// Takes every item but the last `keepLast` (a closing stretch, say) out of `layout`. Their widgets
// leave the widget tree at once, so nothing finds or paints them any more, and are deleted on the next
// turn of the event loop: a row whose tap started the redraw is not pulled from under its handler.
// Nested layouts are emptied the same way and deleted.
void clearLayout(QLayout* layout, int keepLast = 0);

QVBoxLayout* makeColumn(QWidget* owner, int spacing = 0);
QHBoxLayout* makeRow(QWidget* owner, int spacing = 0);
QVBoxLayout* makeColumn(int spacing = 0);
QHBoxLayout* makeRow(int spacing = 0);

// Once for the program: the wheel changes a drop-down, slider or number field only once it has been
// clicked or tabbed into; over one without the focus it scrolls the page around it, so scrolling
// through a long dialog or settings page never changes a choice on its way.
void installWheelRule();

class KitButton;
// The bottom row of a dialog that only shows something: a "Kapat" text button on the right that
// closes (rejects) the dialog, added to the dialog's layout.
KitButton* addDialogCloseRow(QDialog* dialog, QBoxLayout* layout, const QString& objectName);

} // namespace tarvo::core
