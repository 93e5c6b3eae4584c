/*
 * Measures, wraps, shortens or shrinks plain text and paints it with enough height for tall
 * capital marks. Setters that alter the shape of the text go through relayout, which drops the
 * kept measures and asks for a new layout and paint. Height, size hints and painting draw on
 * layoutLines, which shapes the text only for a width it does not hold yet. textRoom supplies the
 * same height above and below the baseline to KitLabel and to the filter that pads a plain QLabel.
 */
#include "core/ui/kit_label.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>

#include <cmath>

namespace tarvo::core {

namespace {

constexpr QChar kEllipsis(0x2026);

// QTextLayout starts a new line at the Unicode line separator, not at a newline. The swap is one
// character for one, so positions in the result also fit the original text.
QString displayText(const QString& text)
{
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return shown;
}

} // namespace

TextRoom textRoom(const QFont& font)
{
    // Measured on the tallest marks Turkish capitals carry: in several fonts (the system's default
    // among them) the dots of Ö and İ and the breve of Ğ rise above the ascent the font reports.
    static const QString tallest = QStringLiteral("ÖÜĞŞÇİÂÎÛ");
    // Labels ask on every layout and paint, on the screen's thread only; a font is measured once.
    static QHash<QString, TextRoom> measured;
    const QString key = font.key();
    if (const auto found = measured.constFind(key); found != measured.constEnd())
        return *found;
    const QFontMetricsF metrics(font);
    const QRectF ink = metrics.tightBoundingRect(tallest);
    TextRoom room;
    // The rectangle is relative to the baseline, so its top is negative. With an ascent of 14.2
    // and ink from -15.4, the larger of 14.2 and 16.4 rounds up to 17.
    room.above = std::ceil(qMax(metrics.ascent(), -ink.top() + 1));
    room.below = std::ceil(qMax(metrics.descent(), ink.bottom() + 1));
    measured.insert(key, room);
    return room;
}

namespace {

// Sets the label's margins from its font whenever the font or the margins change. Margins the
// label's screen sets become its own; the room is added on top of them.
class TextRoomKeeper : public QObject {
public:
    explicit TextRoomKeeper(QLabel* label)
        : QObject(label)
        , m_label(label)
    {
        // The keeper is the label's child and is deleted with it. Applying at once covers a label
        // whose font never changes afterwards.
        label->installEventFilter(this);
        apply();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Setting margins in apply sends another ContentsRectChange straight away. That inner call
        // finds the margins equal to m_set and changes nothing, which ends the loop; m_set must
        // therefore be stored before the margins are set.
        if (watched == m_label && (event->type() == QEvent::FontChange || event->type() == QEvent::ContentsRectChange))
            apply();
        return false;
    }

private:
    void apply()
    {
        const QMargins current = m_label->contentsMargins();
        // Margins equal to the last ones set still hold the added room, so it is taken off first.
        // With 4 from the screen and 3 added, 7 is read back as 4; if the screen then sets 10,
        // that is its own and becomes 13.
        const QMargins own = current == m_set ? current - m_added : current;
        // A label lays its first line out from the whole-pixel ascent and its last down to the descent.
        const QFontMetrics metrics(m_label->font());
        const TextRoom room = textRoom(m_label->font());
        m_added = QMargins(0, qMax(0, int(room.above) - metrics.ascent()), 0, qMax(0, int(room.below) - metrics.descent()));
        m_set = own + m_added;
        if (current != m_set)
            m_label->setContentsMargins(m_set);
    }

    QLabel* m_label;
    QMargins m_added; // the room, over the label's own margins
    QMargins m_set; // what was set last
};

} // namespace

void keepTextRoom(QLabel* label)
{
    static constexpr char kKept[] = "tarvoTextRoomKept";
    // The mark on the label makes a second call do nothing. Two keepers would each take the
    // other's margins for the screen's and add room again.
    if (!label || label->property(kKept).toBool())
        return;
    label->setProperty(kKept, true);
    new TextRoomKeeper(label);
}

KitLabel::KitLabel(const QString& text, const TextStyleSpec& style, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_style(style)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask heightForWidth only when the size policy says so.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KitLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    relayout();
}

void KitLabel::setStyle(const TextStyleSpec& style)
{
    m_style = style;
    relayout();
}

void KitLabel::setColor(const QColor& color)
{
    // Colour does not affect where lines break, so the kept lines stay valid and a repaint is
    // enough.
    m_style.color = color;
    update();
}

void KitLabel::setMaxLines(int lines)
{
    m_maxLines = qMax(0, lines);
    relayout();
}

void KitLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void KitLabel::setLineHeight(qreal factor)
{
    m_lineHeight = factor;
    relayout();
}

void KitLabel::setLetterSpacing(qreal pixels)
{
    m_letterSpacing = pixels;
    relayout();
}

void KitLabel::setShrinkToFit(bool shrink)
{
    m_shrinkToFit = shrink;
    relayout();
}

void KitLabel::setShrinkLongWords(qreal smallestSize)
{
    m_smallestWordSize = qMax<qreal>(0, smallestSize);
    relayout();
}

QFont KitLabel::textFont() const
{
    // Starts from the widget's own font, so the family still follows the parent or the
    // application. setPixelSize refuses sizes of zero or less, hence the minimum of 1.
    QFont font = this->font();
    font.setPixelSize(qMax(1, qRound(m_style.size)));
    font.setWeight(QFont::Weight(qBound(100, m_style.weight, 900)));
    if (m_letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, m_letterSpacing);
    return font;
}

void KitLabel::keepMeasuresOf(const QFont& textFont) const
{
    // Called before kept measures are used, since they hold for one font only. A difference in
    // which attributes were set explicitly counts as another font too.
    if (textFont == m_measuredFont && textFont.resolveMask() == m_measuredFont.resolveMask())
        return;
    m_measuredFont = textFont;
    m_laidOut.clear();
    m_naturalWidth.reset();
}

qreal KitLabel::naturalWidth() const
{
    const QFont font = textFont();
    keepMeasuresOf(font);
    if (m_naturalWidth)
        return *m_naturalWidth;
    const QFontMetricsF metrics(font);
    qreal widest = 0;
    for (const QString& line : m_text.split(QLatin1Char('\n')))
        widest = qMax(widest, metrics.horizontalAdvance(line));
    m_naturalWidth = std::ceil(widest);
    return *m_naturalWidth;
}

// A width found again moves to the front, so the one asked longest ago is dropped. After 100, 200,
// 300, 400 and 100 again, asking for 500 drops 200.
KitLabel::Lines KitLabel::layoutLines(int width) const
{
    constexpr qsizetype kKeptWidths = 4;
    const QFont font = textFont();
    keepMeasuresOf(font);
    for (qsizetype i = 0; i < m_laidOut.size(); ++i) {
        if (m_laidOut.at(i).width == width) {
            if (i > 0)
                m_laidOut.move(i, 0);
            return m_laidOut.first().lines;
        }
    }
    m_laidOut.prepend({ width, shapeLines(width, font) });
    if (m_laidOut.size() > kKeptWidths)
        m_laidOut.removeLast();
    return m_laidOut.first().lines;
}

KitLabel::Lines KitLabel::shapeLines(int width, const QFont& textFont) const
{
    Lines lines;
    QFont font = textFont;
    if (m_shrinkToFit) {
        const qreal natural = naturalWidth();
        if (natural > width && width > 0) {
            // A natural width of 200 in a width of 130 gives a scale of 0.65; a 16 pixel style
            // then becomes 10.4, rounded down to 10.
            lines.scale = width / natural;
            lines.pixelSize = qMax(1, int(std::floor(m_style.size * lines.scale)));
            font.setPixelSize(lines.pixelSize);
        }
    }
    if (!m_shrinkToFit && m_smallestWordSize > 0 && width > 0 && m_smallestWordSize < m_style.size) {
        const QFontMetricsF natural(font);
        qreal widest = 0;
        static const QRegularExpression spaces(QStringLiteral("\\s+"));
        for (const QString& word : m_text.split(spaces, Qt::SkipEmptyParts))
            widest = qMax(widest, natural.horizontalAdvance(word));
        if (widest > width) {
            // A 16 pixel style with a widest word of 120 in a width of 90 gives 12. In a width of
            // 60 it would give 8, but a smallest size of 10 holds it there, and the wrapping below
            // then breaks the word.
            const int size = qMax(int(std::ceil(m_smallestWordSize)), int(std::floor(m_style.size * width / widest)));
            lines.scale = qreal(size) / m_style.size;
            lines.pixelSize = qMax(1, size);
            font.setPixelSize(lines.pixelSize);
        }
    }
    const QFontMetricsF metrics(font);
    // Never less than the room the letters take: a line set tighter cuts the marks of Ö, Ü, Ş or İ.
    const TextRoom room = textRoom(font);
    lines.lineHeight = qMax(m_lineHeight > 0 ? m_style.size * lines.scale * m_lineHeight : metrics.lineSpacing(),
        room.above + room.below);
    // Empty text returns no lines but does carry a line height, so the label still takes the
    // height of one line.
    if (m_text.isEmpty())
        return lines;

    // Only newlines in the text separate lines here, and those beyond the maximum are dropped
    // without an ellipsis.
    if (m_shrinkToFit) {
        lines.texts = m_text.split(QLatin1Char('\n'));
        if (m_maxLines > 0 && lines.texts.size() > m_maxLines)
            lines.texts = lines.texts.mid(0, m_maxLines);
        return lines;
    }

    const QString shown = displayText(m_text);
    QTextLayout layout(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QPair<int, int>> ranges;
    const qreal lineWidth = qMax(1, width);
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Each line needs its width before the next is created, because the width decides where
        // the next one starts.
        line.setLineWidth(lineWidth);
        ranges.append({ line.textStart(), line.textLength() });
    }
    layout.endLayout();

    const bool cut = m_maxLines > 0 && ranges.size() > m_maxLines;
    const int count = cut ? m_maxLines : int(ranges.size());
    for (int i = 0; i < count; ++i) {
        QString text = shown.mid(ranges[i].first, ranges[i].second);
        if (cut && i == count - 1) {
            // Eliding starts from all the text left, not the wrapped piece, so the last line is
            // filled. A line ending at a newline would fit and hide the cut, so it gets its own
            // ellipsis: "one\ntwo\nthree" in two lines ends with "two…".
            QString rest = shown.mid(ranges[i].first);
            const qsizetype breakAt = rest.indexOf(QChar::LineSeparator);
            if (breakAt >= 0)
                rest = rest.left(breakAt).trimmed() + kEllipsis;
            text = metrics.elidedText(rest, Qt::ElideRight, lineWidth);
        }
        text.remove(QChar::LineSeparator);
        // Trailing spaces would count in the advance and push centred or right-aligned text to the
        // left.
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        lines.texts.append(text);
    }
    return lines;
}

QStringList KitLabel::visibleLines(int width) const { return layoutLines(width).texts; }

int KitLabel::heightForWidth(int width) const
{
    // A layout asks with the width of its column, also for a label kept narrower than that (a
    // centred text with a maximum width): the lines are as many as the label's own width makes.
    const Lines lines = layoutLines(qMin(width, maximumWidth()));
    const qsizetype count = qMax<qsizetype>(1, lines.texts.size());
    return int(std::ceil(count * lines.lineHeight));
}

QSize KitLabel::sizeHint() const
{
    // The spare pixel keeps rounding from wrapping text at its own natural width.
    const int width = int(naturalWidth()) + 1;
    return { width, heightForWidth(width) };
}

QSize KitLabel::minimumSizeHint() const
{
    const QFontMetricsF metrics(textFont());
    const int width = qMin(int(naturalWidth()) + 1, int(metrics.averageCharWidth() * 4));
    // The height of the unwrapped text: layouts ask heightForWidth for the real one, and a minimum
    // taken at the narrow width would keep rows needlessly tall.
    return { width, heightForWidth(int(naturalWidth()) + 1) };
}

void KitLabel::paintEvent(QPaintEvent*)
{
    const Lines lines = layoutLines(width());
    if (lines.texts.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = textFont();
    if (lines.pixelSize > 0)
        font.setPixelSize(lines.pixelSize);
    painter.setFont(font);
    painter.setPen(m_style.color);
    const QFontMetricsF metrics(font);
    const TextRoom room = textRoom(font);
    const qreal total = lines.texts.size() * lines.lineHeight;
    qreal y = 0;
    if (m_alignment & Qt::AlignVCenter)
        y = (height() - total) / 2;
    else if (m_alignment & Qt::AlignBottom)
        y = height() - total;
    for (const QString& text : lines.texts) {
        const qreal advance = metrics.horizontalAdvance(text);
        qreal x = 0;
        if (m_alignment & Qt::AlignHCenter)
            x = (width() - advance) / 2;
        else if (m_alignment & Qt::AlignRight)
            x = width() - advance;
        // Spare height is shared equally above and below the letters. A line height of 24 with
        // room of 17 and 5 leaves 2, so the baseline lies 18 below the line's top.
        const qreal baseline = y + (lines.lineHeight - room.above - room.below) / 2 + room.above;
        painter.drawText(QPointF(x, baseline), text);
        y += lines.lineHeight;
    }
}

void KitLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        relayout();
    QWidget::changeEvent(event);
}

void KitLabel::relayout()
{
    m_laidOut.clear();
    m_naturalWidth.reset();
    // The parent layout must ask for the hints again, and the repaint is needed even when the size
    // stays the same.
    updateGeometry();
    update();
}

} // namespace tarvo::core
