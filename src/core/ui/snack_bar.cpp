/*
 * Shows message bars one at a time at the bottom of a page. The public functions share show(),
 * which turns text, colour and theme into a finished request and hands it to the page's host,
 * found or created on the spot. The host keeps a first-in, first-out queue and one timer:
 * showNext() creates and places a bar, and the timeout deletes it and calls showNext() again. The
 * bar itself paints, measures its height and answers its button.
 */
#include "core/ui/snack_bar.h"

#include "core/kit_colors.h"
#include "core/ui/decorated_box.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/theme_apply.h"

#include <QEvent>
#include <QPainter>
#include <QHBoxLayout>
#include <QWidget>

namespace tarvo::core {

namespace {

constexpr const char* kPageProperty = "tarvoPage";
const QColor kDefaultBarText(0xF4, 0xEF, 0xF4);
constexpr int kFloatingSide = 15;
constexpr int kFloatingBottom = 10;

// Starts with the screen itself and climbs through its parents, across window borders too: from an
// unmarked dialog whose parent sits on a marked page, the bar lands on that page and not in the
// dialog. The result is null for a null screen, and show() then drops the message.
QWidget* pageOf(QWidget* screen)
{
    for (QWidget* w = screen; w; w = w->parentWidget()) {
        if (w->property(kPageProperty).toBool())
            return w;
    }
    return screen ? screen->window() : nullptr;
}

enum class BarKind { info, floating, colored };

void show(QWidget* screen, const QString& text, const QColor& color, int durationMs, BarKind kind, SnackBarAction action = {})
{
    SnackBarHost* host = SnackBarHost::forScreen(screen);
    if (!host)
        return;
    const SnackBarStyle style = themeOf(screen).value_or(ThemeData {}).snackBar;
    SnackBarHost::Request request;
    request.text = text;
    request.background = kind == BarKind::floating ? colors::withOpacity(color, 0.92) : color;
    request.textColor = style.text.value_or(kDefaultBarText);
    request.floating = kind != BarKind::info || style.floating;
    // A floating bar has corners of at least 4: a theme radius of 0 becomes 4, while 12 stays 12.
    request.radius = request.floating ? qMax<qreal>(style.radius, 4) : style.radius;
    request.border = style.borderColor;
    request.borderWidth = style.borderWidth;
    request.durationMs = durationMs;
    request.action = std::move(action);
    host->enqueue(std::move(request));
}

} // namespace

void showInfoSnackBar(QWidget* screen, const QString& text, const QColor& color, int durationMs)
{
    show(screen, text, color, durationMs, BarKind::info);
}

void showFloatingSnackBar(QWidget* screen, const QString& text, const QColor& color, int durationMs)
{
    show(screen, text, color, durationMs, BarKind::floating);
}

void showColoredSnackBar(QWidget* screen, const QString& text, const QColor& color, int durationMs)
{
    show(screen, text, color, durationMs, BarKind::colored);
}

void showColoredSnackBar(QWidget* screen, const QString& text, const QColor& color, int durationMs, SnackBarAction action)
{
    show(screen, text, color, durationMs, BarKind::colored, std::move(action));
}

void markAsPage(QWidget* page)
{
    if (page)
        page->setProperty(kPageProperty, true);
}

SnackBarHost* SnackBarHost::existingFor(const QWidget* page)
{
    // Looks at direct children only, or a page that contains another page could find the inner
    // page's host.
    return page ? page->findChild<SnackBarHost*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

SnackBarHost* SnackBarHost::forScreen(QWidget* screen)
{
    QWidget* page = pageOf(screen);
    if (!page)
        return nullptr;
    if (SnackBarHost* host = existingFor(page))
        return host;
    return new SnackBarHost(page);
}

SnackBarHost::SnackBarHost(QWidget* page)
    : QObject(page)
    , m_page(page)
{
    // As a child of the host the timer can be found by its object name. Being a member, it is
    // destroyed before the host deletes its children, so it is not deleted twice.
    m_timer.setParent(this);
    m_timer.setObjectName(QLatin1String(kSnackBarTimerName));
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer); // a coarse timer may end a bar 5 % early
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // A clicked action may have deleted the bar already; the QPointer is null then.
        if (m_current)
            m_current->deleteLater();
        // Cleared now because deleteLater() acts later: until then enqueue() would take the old
        // bar for a visible one and leave a new message waiting.
        m_current = nullptr;
        showNext();
    });
    page->installEventFilter(this);
}

void SnackBarHost::enqueue(Request request)
{
    m_waiting.append(std::move(request));
    if (!m_current)
        showNext();
}

void SnackBarHost::showNext()
{
    if (m_waiting.isEmpty())
        return;
    const Request request = m_waiting.takeFirst();
    m_current = new SnackBar(request, m_page);
    place();
    m_current->show();
    m_current->raise();
    m_timer.start(qMax(0, request.durationMs));
}

void SnackBarHost::place()
{
    if (!m_current)
        return;
    // On a page of 400 x 800 a floating bar 48 high is 400 - 2 * 15 = 370 wide and sits at x 15, y
    // 800 - 10 - 48 = 742.
    const int pageWidth = m_page->width();
    const int pageHeight = m_page->height();
    if (m_current->isFloating()) {
        const int width = qMax(0, pageWidth - 2 * kFloatingSide);
        const int height = m_current->heightFor(width);
        m_current->setGeometry(kFloatingSide, pageHeight - kFloatingBottom - height, width, height);
    } else {
        const int height = m_current->heightFor(pageWidth);
        m_current->setGeometry(0, pageHeight - height, pageWidth, height);
    }
}

bool SnackBarHost::eventFilter(QObject* watched, QEvent* event)
{
    // A new width can wrap the text differently, so height and position are both worked out again.
    if (watched == m_page && event->type() == QEvent::Resize)
        place();
    return QObject::eventFilter(watched, event);
}

SnackBar::SnackBar(const SnackBarHost::Request& request, QWidget* page)
    : QWidget(page)
    , m_request(request)
{
    setAttribute(Qt::WA_StyledBackground, false);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    m_label = new KitLabel(request.text, { 14, 400, request.textColor }, this);
    layout->addWidget(m_label, 1);
    if (!request.action.label.isEmpty()) {
        KitButtonStyle style = KitButtonStyle::text(request.textColor);
        style.padding = { 8, 0, 8, 0 };
        m_actionButton = new KitButton(request.action.label, style, {}, this);
        layout->addWidget(m_actionButton, 0, Qt::AlignVCenter);
        connect(m_actionButton, &QAbstractButton::clicked, this, [this] {
            // The bar goes first: the action may open a modal dialog that outlasts it.
            const std::function<void()> run = m_request.action.run;
            // run is a copy on the stack, so it outlives the bar and m_request if the action
            // destroys the page.
            hide();
            deleteLater();
            if (run)
                run();
        });
    }
}

int SnackBar::heightFor(int width) const
{
    // 32 and 28 are the layout's margins, 16 + 16 and 14 + 14. With a button 60 wide, a bar of 330
    // leaves 330 - 32 - 68 = 230 for the label; the taller of label and button sets the height.
    const int buttonWidth = m_actionButton ? m_actionButton->sizeHint().width() + 8 : 0;
    const int labelHeight = m_label->heightForWidth(qMax(1, width - 32 - buttonWidth));
    const int buttonHeight = m_actionButton ? m_actionButton->sizeHint().height() : 0;
    return 28 + qMax(labelHeight, buttonHeight);
}

void SnackBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    BoxDecoration box;
    box.fill = m_request.background;
    box.radius = m_request.radius;
    if (m_request.floating && m_request.border) {
        box.borderColor = m_request.border;
        box.borderWidth = m_request.borderWidth;
    }
    // Contents are clipped at the bar's edge.
    painter.setClipRect(rect());
    paintBoxDecoration(painter, rect(), box);
}

} // namespace tarvo::core
