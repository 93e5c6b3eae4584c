#pragma once

#include "core/theme_data.h"

#include <QFont>
#include <QList>
#include <QWidget>

#include <optional>

class QLabel;

namespace tarvo::core {

// The height a line of text in a font needs above and below its baseline, whole pixels, so that the
// marks of Turkish capitals (Ö, Ü, Ğ, Ş, Ç, İ) are never cut.
struct TextRoom {
    qreal above = 0;
    qreal below = 0;
};
TextRoom textRoom(const QFont& font);

// Gives a plain QLabel the same room: its contents margins grow above and below by what the letters
// take beyond the font's ascent and descent, and follow its font (a style sheet sets it when the
// label is polished).
void keepTextRoom(QLabel* label);

// Plain text in one of the kit's text styles: wraps at word boundaries, stops after a number of lines
// with an ellipsis, or shrinks its font to fit the width. Text is never read as markup.
class KitLabel : public QWidget {
    Q_OBJECT
public:
    explicit KitLabel(const QString& text, const TextStyleSpec& style, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    const TextStyleSpec& style() const { return m_style; }
    void setStyle(const TextStyleSpec& style);
    void setColor(const QColor& color);
    void setMaxLines(int lines); // 0: as many as needed
    int maxLines() const { return m_maxLines; }
    void setAlignment(Qt::Alignment alignment);
    void setLineHeight(qreal factor); // a multiple of the font size; 0: the font's own spacing
    void setLetterSpacing(qreal pixels);
    void setShrinkToFit(bool shrink); // one run of text scaled down to the width instead of wrapping
    // A word wider than the label is written smaller, down to this pixel size, rather than broken;
    // 0: words are broken.
    void setShrinkLongWords(qreal smallestSize);

    QFont textFont() const;
    // The lines as they are shown at the given width, the last one elided when cut.
    QStringList visibleLines(int width) const;
    // The lines at the current width.
    QStringList visibleLines() const { return visibleLines(width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Lines {
        QStringList texts;
        qreal scale = 1;
        int pixelSize = 0; // the font's size when scaled; 0: the style's
        qreal lineHeight = 0;
    };
    // The lines at a width: the last few widths asked are kept until the text, its style or its
    // font changes (layouts ask the same widths many times, and each asks the text to be shaped).
    Lines layoutLines(int width) const;
    Lines shapeLines(int width, const QFont& textFont) const;
    qreal naturalWidth() const;
    // Forgets what was measured with another font than the one given.
    void keepMeasuresOf(const QFont& textFont) const;
    void relayout();

    QString m_text;
    TextStyleSpec m_style;
    int m_maxLines = 0;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignTop;
    qreal m_lineHeight = 0;
    qreal m_letterSpacing = 0;
    bool m_shrinkToFit = false;
    qreal m_smallestWordSize = 0;

    struct LaidOut {
        int width = 0;
        Lines lines;
    };
    mutable QFont m_measuredFont;
    mutable QList<LaidOut> m_laidOut; // newest first
    mutable std::optional<qreal> m_naturalWidth;
};

} // namespace tarvo::core
