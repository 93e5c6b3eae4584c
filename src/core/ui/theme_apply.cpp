/*
 * Turns a ThemeData into a style sheet and a palette for a page, and lets widgets on that page
 * learn of a new theme. applyTheme stores the theme as a dynamic property of the page before
 * setting sheet and palette, and themeOf finds it again by walking up the parents.
 * followThemeController repeats applyTheme on each change of the controller. followPageTheme
 * attaches a watcher that takes Qt's change events only as a hint, compares the stored themes once
 * control is back in the event loop, and runs the callback if they differ.
 */
#include "core/ui/theme_apply.h"

#include "core/theme_controller.h"

#include <QDynamicPropertyChangeEvent>
#include <QEvent>
#include <QPalette>
#include <QTimer>
#include <QWidget>

namespace tarvo::core {

namespace {

constexpr const char* kThemeProperty = "tarvoTheme";

// The alpha is written as a fraction with three decimals, so 97 of 255 becomes 0.380.
// QString::number ignores the locale and keeps the decimal point a style sheet needs.
QString css(const QColor& color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(color.alphaF(), 'f', 3));
}

QString px(qreal value) { return QString::number(value, 'f', 1) + QStringLiteral("px"); }

// Without a fill colour the fields are transparent and show the page behind them, while the
// drop-down list falls back to the surface colour because it has no page behind it.
QString styleSheetFor(const ThemeData& theme)
{
    const auto& input = theme.input;
    const auto& button = theme.raisedButton;
    const QString fill = input.fill ? css(*input.fill) : QStringLiteral("transparent");
    QString sheet;
    // The first arg call fills %1 to %9 together; the second fills the marker that is left, %10.
    sheet += QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox, QComboBox {"
                            " background: %1; color: %2; border: %3 solid %4; border-radius: %5;"
                            " padding: %6 %7 %8 %9; selection-background-color: %10; }")
                 .arg(fill, css(theme.colorScheme.onSurface), px(input.enabledBorderWidth), css(input.enabledBorder),
                     px(input.radius), px(input.padding.top()), px(input.padding.right()), px(input.padding.bottom()),
                     px(input.padding.left()))
                 .arg(css(theme.colorScheme.primary));
    // A drop-down's list opens in a window of its own, which takes no palette from the page: it gets
    // the field's colours here, or a dark theme's light text would land on the window's white.
    sheet += QStringLiteral("QComboBox QAbstractItemView { background: %1; color: %2; selection-background-color: %3;"
                            " selection-color: %4; outline: 0; }")
                 .arg(css(input.fill.value_or(theme.colorScheme.surface)), css(theme.colorScheme.onSurface),
                     css(theme.colorScheme.primary), css(theme.colorScheme.onPrimary));
    sheet += QStringLiteral("QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus,"
                            " QDoubleSpinBox:focus, QComboBox:focus { border: %1 solid %2; }")
                 .arg(px(input.focusedBorderWidth), css(input.focusedBorder));
    // A style sheet's min-height covers the content without the padding, so the padding is taken
    // off the theme's height: 48 with 12 above and below leaves 24. Padding larger than the height
    // gives 0 instead of a negative length.
    sheet += QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: %3;"
                            " padding: %4 %5; font-size: %6; font-weight: %7; min-height: %8; }")
                 .arg(css(button.background), css(button.foreground), px(button.radius), px(button.padding.top()),
                     px(button.padding.left()), px(button.text.size), QString::number(button.text.weight),
                     px(qMax<qreal>(0, button.minHeight - button.padding.top() - button.padding.bottom())));
    // Disabled buttons keep their red, green and blue but get a fixed alpha in place of their own:
    // 97 is about 38 % and 160 about 63 %.
    sheet += QStringLiteral("QPushButton:disabled { background: %1; color: %2; }")
                 .arg(css(QColor(button.background.red(), button.background.green(), button.background.blue(), 97)),
                     css(QColor(button.foreground.red(), button.foreground.green(), button.foreground.blue(), 160)));
    sheet += QStringLiteral("QProgressBar::chunk { background: %1; }").arg(css(theme.progress));
    sheet += QStringLiteral("QFrame[frameShape=\"4\"], QFrame[frameShape=\"5\"] { color: %1; max-height: %2; }")
                 .arg(css(theme.dividerColor), px(theme.dividerThickness));
    return sheet;
}

// Watches one widget: a new theme reaches it as a change of its own theme property, or of the
// palette or style sheet handed down from the page; each is checked against the theme seen last.
class PageThemeWatcher final : public QObject {
public:
    // The widget is also the QObject parent, so the watcher dies with it. The theme in force now
    // counts as seen, so restyle does not run for it and the caller has to do the first styling
    // itself.
    PageThemeWatcher(QWidget* widget, std::function<void()> restyle)
        : QObject(widget)
        , m_widget(widget)
        , m_restyle(std::move(restyle))
        , m_seen(themeOf(widget))
    {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget) {
            switch (event->type()) {
            // Qt sends this event only to the object whose property was set, so it matters when
            // the watched widget is itself the page. Widgets further down notice through the
            // palette and style events below.
            case QEvent::DynamicPropertyChange:
                if (static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == kThemeProperty)
                    schedule();
                break;
            case QEvent::PaletteChange:
            case QEvent::StyleChange:
            case QEvent::ParentChange:
                schedule();
                break;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void schedule()
    {
        // One applyTheme call raises several events; while a check is queued, further ones are
        // dropped.
        if (m_pending)
            return;
        m_pending = true;
        // After the page has finished restyling: the palette, the sheet and the property come one by one.
        QTimer::singleShot(0, this, [this] {
            // Cleared before restyle runs, so that a change arriving during it can queue another
            // check. If restyle itself sets a palette or style sheet, that check finds the theme
            // equal to m_seen and stops, which keeps the two from triggering each other endlessly.
            m_pending = false;
            std::optional<ThemeData> now = themeOf(m_widget);
            if (now == m_seen)
                return;
            m_seen = std::move(now);
            m_restyle();
        });
    }

    QWidget* m_widget;
    std::function<void()> m_restyle;
    std::optional<ThemeData> m_seen;
    bool m_pending = false;
};

} // namespace

void applyTheme(QWidget* page, const ThemeData& theme)
{
    if (!page)
        return;
    page->setProperty(kThemeProperty, QVariant::fromValue(theme));
    // The style sheet first: replacing one restores the palette saved when the previous one came.
    page->setStyleSheet(styleSheetFor(theme));
    QPalette palette = page->palette();
    const ColorScheme& scheme = theme.colorScheme;
    palette.setColor(QPalette::Window, theme.pageBackground);
    palette.setColor(QPalette::WindowText, theme.bodyMedium.color);
    palette.setColor(QPalette::Base, theme.input.fill.value_or(scheme.surface));
    palette.setColor(QPalette::AlternateBase, scheme.surface);
    palette.setColor(QPalette::Text, scheme.onSurface);
    palette.setColor(QPalette::PlaceholderText, theme.input.hintColor);
    palette.setColor(QPalette::Button, theme.raisedButton.background);
    palette.setColor(QPalette::ButtonText, theme.raisedButton.foreground);
    palette.setColor(QPalette::Highlight, scheme.primary);
    palette.setColor(QPalette::HighlightedText, scheme.onPrimary);
    palette.setColor(QPalette::ToolTipBase, scheme.surface);
    palette.setColor(QPalette::ToolTipText, scheme.onSurface);
    palette.setColor(QPalette::Mid, theme.dividerColor);
    page->setPalette(palette);
    // Without this a plain child widget would not paint the Window colour set above.
    page->setAutoFillBackground(true);
}

std::optional<ThemeData> themeOf(const QWidget* widget)
{
    // parentWidget also crosses window borders, so a dialog parented to a page finds that page's
    // theme. A null widget gives nullopt.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(kThemeProperty);
        if (value.canConvert<ThemeData>())
            return value.value<ThemeData>();
    }
    return std::nullopt;
}

void applySignInTheme(QWidget* page) { applyTheme(page, signInPageTheme()); }

void followThemeController(QWidget* page, ThemeController& controller)
{
    applyTheme(page, buildPaletteTheme(controller.currentPalette()));
    // The page is the context object, so the connection ends when it is destroyed. Each call adds
    // a connection, so a second call for the same page would style it twice per change.
    QObject::connect(&controller, &ThemeController::changed, page,
        [page, &controller] { applyTheme(page, buildPaletteTheme(controller.currentPalette())); });
}

void followPageTheme(QWidget* widget, std::function<void()> restyle)
{
    // A null widget or an empty callback is ignored. The widget owns the new watcher, and every
    // further call adds another one beside it.
    if (widget && restyle)
        new PageThemeWatcher(widget, std::move(restyle));
}

} // namespace tarvo::core
