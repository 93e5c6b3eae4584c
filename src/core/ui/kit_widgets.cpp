/*
 * Supplies the small pieces that screens are put together from: icons, labels, boxes and layouts
 * without margins, along with the closing row of a dialog. The widgets and layouts are handed back
 * as plain pointers and belong to their Qt parent; one made without a parent is the caller's until
 * it is placed. A single event filter on the application also decides whether the wheel may reach
 * an input control or scrolls the area around it.
 */
#include "core/ui/kit_widgets.h"

#include "core/kit_colors.h"
#include "core/ui/kit_button.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QPointer>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QWheelEvent>
#include <QLabel>
#include <QPainter>

namespace tarvo::core {

KitIconView::KitIconView(const KitIcon& icon, int size, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_color(color)
{
    setFixedSize(size, size);
    // Clicks on the icon go to the widget underneath, so an icon inside a button does not block
    // it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KitIconView::setIcon(const KitIcon& icon)
{
    m_icon = icon;
    update();
}

void KitIconView::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void KitIconView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_icon.paint(painter, rect(), m_color);
}

KitLabel* makeLabel(const QString& text, qreal size, int weight, const QColor& color, int maxLines, QWidget* parent)
{
    auto* label = new KitLabel(text, { size, weight, color }, parent);
    label->setMaxLines(maxLines);
    return label;
}

QLabel* plainLabel(const QString& text, QWidget* parent, const QString& objectName)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // The room follows later font changes, so a style sheet applied after this call is covered.
    keepTextRoom(label);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    return label;
}

QLabel* makePlainLabel(const QString& text, int pixelSize, int weight, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    QPalette palette = label->palette();
    // QLabel draws its text in the palette's WindowText role; a colour from a style sheet takes
    // precedence over it.
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    keepTextRoom(label);
    return label;
}

DecoratedBox* makeIconBox(const KitIcon& icon, int iconSize, const QColor& iconColor, const QColor& fill, qreal radius,
    int padding, QWidget* parent)
{
    BoxDecoration decoration;
    decoration.fill = fill;
    decoration.radius = radius;
    auto* box = new DecoratedBox(decoration, parent);
    auto* layout = makeColumn(box);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->addWidget(new KitIconView(icon, iconSize, iconColor, box), 0, Qt::AlignCenter);
    // An icon of 24 with a padding of 8 makes a box of 40, whose margins leave exactly 24 for the
    // icon.
    box->setFixedSize(iconSize + 2 * padding, iconSize + 2 * padding);
    return box;
}

void clearLayout(QLayout* layout, int keepLast)
{
    while (layout->count() > keepLast) {
        // takeAt hands the item over to the caller, while the widget in it stays alive and is
        // dealt with separately. With five items and keepLast 1, the first four go.
        QLayoutItem* item = layout->takeAt(0);
        if (QWidget* widget = item->widget()) {
            // A widget without a parent counts as a window of its own, so it is hidden before it
            // is detached.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            // For a nested layout the item is the layout itself. It is emptied completely first,
            // and the delete below then removes it.
            clearLayout(inner);
        }
        delete item;
    }
}

QVBoxLayout* makeColumn(QWidget* owner, int spacing)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QHBoxLayout* makeRow(QWidget* owner, int spacing)
{
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A literal 0 selects this kind of overload, as int matches exactly and a null pointer would need
// a conversion.
QVBoxLayout* makeColumn(int spacing) { return makeColumn(nullptr, spacing); }
QHBoxLayout* makeRow(int spacing) { return makeRow(nullptr, spacing); }

namespace {

bool takesTheWheel(const QObject* object)
{
    // A scroll bar is the page's own way to scroll.
    return !object->inherits("QScrollBar")
        && (qobject_cast<const QComboBox*>(object) || qobject_cast<const QAbstractSlider*>(object)
            || qobject_cast<const QAbstractSpinBox*>(object));
}

// Watches every wheel event of the program. Over a drop-down, slider or number field without the
// keyboard focus the wheel scrolls what the control sits in (or does nothing), never the value.
class WheelRule final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel || !takesTheWheel(watched))
            return false;
        auto* control = static_cast<QWidget*>(watched);
        if (control->hasFocus())
            return false;
        QAbstractScrollArea* area = nullptr;
        // Stops at the nearest scroll area, so in nested areas the inner one scrolls.
        for (QWidget* above = control->parentWidget(); above && !area; above = above->parentWidget())
            area = qobject_cast<QAbstractScrollArea*>(above);
        if (area) {
            // Sent on as a new event: a wheel event that was not sent by the system does not travel up.
            const auto* wheel = static_cast<QWheelEvent*>(event);
            QWidget* viewport = area->viewport();
            // The local position is worked out anew for the viewport, since the original one is
            // relative to the control.
            QWheelEvent forwarded(viewport->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(), wheel->phase(),
                wheel->inverted(), wheel->source());
            QCoreApplication::sendEvent(viewport, &forwarded);
        }
        // Reported as handled even when no scroll area was found, which keeps the event from the
        // control.
        return true;
    }
};

} // namespace

void installWheelRule()
{
    // The rule is a child of the application object. The pointer clears itself when that object
    // goes, so a later application gets a new rule, while repeated calls under the same one do
    // nothing.
    static QPointer<WheelRule> rule;
    if (rule || !QCoreApplication::instance())
        return;
    rule = new WheelRule(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(rule);
}

KitButton* addDialogCloseRow(QDialog* dialog, QBoxLayout* layout, const QString& objectName)
{
    auto* buttons = makeRow();
    buttons->addStretch();
    auto* close = new KitButton(QStringLiteral("Kapat"), KitButtonStyle::text(colors::primaryBlue), {}, dialog);
    close->setObjectName(objectName);
    QObject::connect(close, &QAbstractButton::clicked, dialog, &QDialog::reject);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    return close;
}

} // namespace tarvo::core
