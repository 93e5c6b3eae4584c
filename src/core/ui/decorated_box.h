#pragma once

#include "core/theme_data.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace tarvo::core {

// A box painted with a decoration (fill or diagonal gradient, rounded corners, border line, one
// shadow). Its children go into the layout the owner sets; inner spacing is its contents margins.
// With a tap action the whole box is the tap area.
class DecoratedBox : public QWidget {
    Q_OBJECT
public:
    explicit DecoratedBox(const BoxDecoration& decoration = {}, QWidget* parent = nullptr);

    const BoxDecoration& decoration() const { return m_decoration; }
    void setDecoration(const BoxDecoration& decoration);
    // A diagonal gradient from the top left to the bottom right instead of the fill.
    void setGradient(const QColor& from, const QColor& to);
    void setOnTap(std::function<void()> onTap);
    bool isTappable() const { return bool(m_onTap); }
    // The fill actually painted (the first gradient stop when a gradient is set).
    QColor fillColor() const { return m_gradient ? m_gradient->first : m_decoration.fill; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void applyShadow();

    BoxDecoration m_decoration;
    std::optional<std::pair<QColor, QColor>> m_gradient;
    std::function<void()> m_onTap;
    bool m_pressed = false;
};

// Paints a decoration into a rectangle, the border inside it. Shadows are not painted here.
void paintBoxDecoration(QPainter& painter, const QRectF& rect, const BoxDecoration& decoration);

} // namespace tarvo::core
