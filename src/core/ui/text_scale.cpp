/*
 * Scales text by one factor, both in the application font and in each KitLabel and KitButton. A
 * changed factor goes through setFactor to applyToAll, which walks the existing widgets; an event
 * filter on the application passes later ones to applyTo. Sizes are computed from remembered
 * unscaled values, so repeated changes do not compound.
 */
#include "core/ui/text_scale.h"

#include "core/pos_preferences.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <cmath>

namespace tarvo::core {

namespace {

// Each scaled widget remembers its own size and the size last set here; a size set by its screen
// since then becomes the new own size.
constexpr char kOwnSize[] = "tarvoTextOwnSize";
constexpr char kScaledSize[] = "tarvoTextScaledSize";

// With an own size of 12 and a factor of 1.25 this stores 12 and 15. At factor 1.5 the current 15
// matches the stored scaled size, so the result is 12 * 1.5 = 18; had the screen set 20 meanwhile,
// 20 would become the own size and give 30.
qreal scaledSize(QWidget* widget, qreal current, qreal factor)
{
    const QVariant scaled = widget->property(kScaledSize);
    qreal own = current;
    if (scaled.isValid() && std::abs(scaled.toReal() - current) < 0.001)
        own = widget->property(kOwnSize).toReal();
    widget->setProperty(kOwnSize, own);
    const qreal result = own * factor;
    widget->setProperty(kScaledSize, result);
    return result;
}

} // namespace

TextScaleApplier::TextScaleApplier(PosPreferences& preferences, QObject* parent)
    : QObject(parent)
    , m_preferences(&preferences)
    , m_baseFont(QApplication::font())
{
    qApp->installEventFilter(this);
    connect(&preferences, &PosPreferences::changed, this, [this] {
        if (m_preferences)
            setFactor(m_preferences->textScaleFactor());
    });
    setFactor(preferences.textScaleFactor());
}

TextScaleApplier::~TextScaleApplier()
{
    // Needs a living QApplication, so the applier must be destroyed before it.
    qApp->removeEventFilter(this);
    setFactor(1.0);
}

void TextScaleApplier::setFactor(qreal factor)
{
    if (std::abs(factor - m_factor) < 0.0001)
        return;
    m_factor = factor;
    applyToAll();
}

void TextScaleApplier::applyToAll()
{
    QFont font = m_baseFont;
    // A font sized in pixels reports a point size of -1, hence the second branch.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(m_baseFont.pointSizeF() * m_factor);
    else if (font.pixelSize() > 0)
        font.setPixelSize(qRound(m_baseFont.pixelSize() * m_factor));
    QApplication::setFont(font);
    for (QWidget* widget : QApplication::allWidgets())
        applyTo(widget);
}

void TextScaleApplier::applyTo(QWidget* widget) const
{
    if (auto* label = qobject_cast<KitLabel*>(widget)) {
        TextStyleSpec style = label->style();
        const qreal size = scaledSize(label, style.size, m_factor);
        if (std::abs(size - style.size) >= 0.001) {
            style.size = size;
            label->setStyle(style);
        }
    } else if (auto* button = qobject_cast<KitButton*>(widget)) {
        KitButtonStyle style = button->buttonStyle();
        const qreal size = scaledSize(button, style.textSize, m_factor);
        if (std::abs(size - style.textSize) >= 0.001) {
            style.textSize = size;
            button->setButtonStyle(style);
        }
    }
}

bool TextScaleApplier::eventFilter(QObject* watched, QEvent* event)
{
    // Show comes again at each reopening, which catches a size the screen set while the widget was
    // hidden.
    if ((event->type() == QEvent::Polish || event->type() == QEvent::Show) && watched->isWidgetType())
        applyTo(static_cast<QWidget*>(watched));
    return false;
}

} // namespace tarvo::core
