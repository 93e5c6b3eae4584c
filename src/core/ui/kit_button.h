#pragma once

#include "core/ui/kit_icon.h"

#include <QAbstractButton>
#include <QMargins>

#include <optional>

namespace tarvo::core {

// The look of a kit button.
struct KitButtonStyle {
    QColor background = Qt::transparent;
    QColor foreground = Qt::black;
    std::optional<QColor> border;
    qreal borderWidth = 0;
    qreal radius = 12;
    QMargins padding { 16, 10, 16, 10 };
    qreal textSize = 14;
    int textWeight = 600;
    int iconSize = 18;
    int iconGap = 6;
    int minHeight = 0;

    static KitButtonStyle filled(const QColor& color, const QColor& content = Qt::white);
    static KitButtonStyle outlined(const QColor& color, const QColor& borderColor);
    static KitButtonStyle text(const QColor& color);
};

// A push button drawn in the kit's style: an optional icon and a caption, centred.
class KitButton : public QAbstractButton {
    Q_OBJECT
public:
    KitButton(const QString& text, const KitButtonStyle& style, const KitIcon& icon = {}, QWidget* parent = nullptr);

    const KitButtonStyle& buttonStyle() const { return m_style; }
    void setButtonStyle(const KitButtonStyle& style);
    const KitIcon& kitIcon() const { return m_icon; }
    // Shows a content of its own (a spinner, say) in place of icon and caption.
    void setContentWidget(QWidget* content);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QFont captionFont() const;

    KitButtonStyle m_style;
    KitIcon m_icon;
    QWidget* m_content = nullptr;
};

} // namespace tarvo::core
