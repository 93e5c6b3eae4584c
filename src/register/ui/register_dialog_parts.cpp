/*
 * Builds and sizes the small widgets that the register dialogs are put together from. BusyButton
 * swaps a spinner and caption into a button and out again, FittingScrollArea reports its content's
 * size capped at a limit, and the free functions make labels of one style. errorLabel and
 * showError belong together: the first makes a hidden label that keeps its room, the second sets
 * text and visibility as one step. The widgets belong to the Qt parent they are given.
 */
#include "register/ui/register_dialog_parts.h"

#include "core/kit_colors.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/dialog_size_box.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_icon.h"
#include "core/ui/kit_widgets.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>

namespace tarvo::cashregister::ui {

namespace {

// The caption beside the spinner: painted in its own colour, since a label inside the pressed-out
// button would take the style's greyed text.
class BusyCaption : public QWidget {
public:
    BusyCaption(const QString& text, const QFont& font, const QColor& ink, QWidget* parent)
        : QWidget(parent)
        , m_text(text)
        , m_ink(ink)
    {
        setFont(font);
        const QFontMetrics metrics(font);
        // A plain QWidget has no size hint, so the size is fixed from the font. The 2 extra pixels
        // are slack against clipping: a text 70 wide gets 72.
        setFixedSize(metrics.horizontalAdvance(text) + 2, metrics.height());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(m_ink);
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    }

private:
    QString m_text;
    QColor m_ink;
};

} // namespace

// The busy content is a child of the button and goes with it. This object owns neither, so it must
// not be used once the button is gone.
BusyButton::BusyButton(core::KitButton* button, QString caption, QString busyCaption)
    : m_button(button)
    , m_caption(std::move(caption))
    , m_busyCaption(std::move(busyCaption))
    , m_busyContent(new QWidget(button))
{
    // The pressed-out button is drawn faded; its own full colour reads well on that.
    const QColor ink = button->buttonStyle().background;
    auto* layout = new QHBoxLayout(m_busyContent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new core::BusySpinner(16, 2, ink, m_busyContent));
    QFont font = button->font();
    font.setPixelSize(qRound(button->buttonStyle().textSize));
    font.setWeight(QFont::Weight(button->buttonStyle().textWeight));
    layout->addWidget(new BusyCaption(m_busyCaption, font, ink, m_busyContent));
    // Gives the container its real size while nothing lays it out yet; it stays hidden until the
    // first setBusy(true).
    m_busyContent->adjustSize();
    m_busyContent->hide();
    m_button->setText(m_caption);
}

void BusyButton::setBusy(bool busy)
{
    m_button->setEnabled(!busy);
    m_button->setText(busy ? m_busyCaption : m_caption);
    if (busy) {
        m_button->setContentWidget(m_busyContent);
    } else {
        // The same widget is handed over again at the next busy phase, so taking it out must leave
        // it alive.
        m_busyContent->hide();
        m_button->setContentWidget(nullptr);
    }
}

FittingScrollArea::FittingScrollArea(int maxHeight, QWidget* parent)
    : QScrollArea(parent)
    , m_maxHeight(maxHeight)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// With a limit of 400 and a bar 12 wide, content of 300 x 500 gives 312 x 400, while content of
// 300 x 250 gives exactly 300 x 250.
QSize FittingScrollArea::sizeHint() const
{
    if (!widget())
        return QScrollArea::sizeHint();
    const QWidget* content = widget();
    const int width = qMax(content->sizeHint().width(), content->minimumWidth());
    // Wrapped text has no fixed height, so it is asked for the height it needs at the chosen
    // width.
    const int height = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    const bool scrolls = height > m_maxHeight;
    // The horizontal bar is switched off, so room for the vertical one is added here; otherwise it
    // would cover or narrow the content.
    const int bar = scrolls ? verticalScrollBar()->sizeHint().width() : 0;
    return { width + bar, qMin(height, m_maxHeight) };
}

QSize FittingScrollArea::minimumSizeHint() const
{
    // Equal to the hint, so a layout does not squeeze the area and make it scroll below its limit.
    return sizeHint();
}

QLabel* iconLabel(const QString& kitIconName, const QColor& color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(core::KitIcon::named(kitIconName).pixmap(size, color, label->devicePixelRatioF()));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel* textLabel(const QString& text, int pixelSize, int weight, const QColor& color, QWidget* parent)
{
    return core::makePlainLabel(text, pixelSize, weight, color, parent);
}

QLabel* errorLabel(QWidget* parent)
{
    QLabel* label = textLabel(QString(), 13, 500, core::colors::error, parent);
    label->setObjectName(QStringLiteral("errorLabel"));
    label->setWordWrap(true);
    // Its line is kept while it is empty, so a message that appears moves nothing.
    label->setMinimumHeight(label->fontMetrics().height());
    // A layout gives a hidden widget no room by default, so the minimum height alone would not
    // hold the line.
    QSizePolicy policy = label->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    label->setSizePolicy(policy);
    label->hide();
    return label;
}

void showError(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

int availableHeightFor(const QWidget* parent)
{
    return core::hostWindowSize(parent).height();
}

} // namespace tarvo::cashregister::ui
