/*
 * Builds a phone page whose header, body and bottom bar are sibling widgets placed by hand, not by
 * a layout, so that the body can cover the lower edge of the header. The constructor fills the
 * header, takes the caller's widgets in as children and calls place(), which runs again on each
 * resize. headerHeight() is the one source of the header's height for both place() and sizeHint().
 * A click on the back button first emits backRequested(), then runs the callback given to
 * setOnBack().
 */
#include "core/ui/mobile_page_scaffold.h"

#include "core/kit_colors.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/snack_bar.h"
#include "core/ui/theme_apply.h"

#include <QPainter>
#include <QPainterPath>

namespace tarvo::core {

namespace {

// Taken off in both sizeHint() and place(), which must agree. The header's 32-pixel bottom margin
// is larger than this, so 8 pixels stay free between its content and an overlapping body.
constexpr int kOverlap = 24;
constexpr qreal kHeaderCurve = 28;

// The coloured header: a diagonal gradient whose lower corners are rounded off.
class ScaffoldHeader : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        QPainterPath outline;
        outline.moveTo(r.topLeft());
        outline.lineTo(r.topRight());
        // On a 390 by 112 header the right edge stops at y = 84, then curves around the corner
        // point (390, 112) to x = 362 on the lower edge. The left side mirrors this.
        outline.lineTo(r.right(), r.bottom() - kHeaderCurve);
        outline.quadTo(r.right(), r.bottom(), r.right() - kHeaderCurve, r.bottom());
        outline.lineTo(r.left() + kHeaderCurve, r.bottom());
        outline.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - kHeaderCurve);
        outline.closeSubpath();
        QLinearGradient gradient(r.topLeft(), r.bottomRight());
        gradient.setColorAt(0, colors::primaryBlue);
        gradient.setColorAt(1, QColor(0x00, 0xAC, 0xC1));
        painter.fillPath(outline, gradient);
    }
};

} // namespace

HeaderActionButton::HeaderActionButton(const KitIcon& icon, std::function<void()> onPressed, const QString& tooltip,
    QWidget* parent)
    : QAbstractButton(parent)
    , m_icon(icon)
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(48, 48);
    // An empty std::function throws when called, so without a callback nothing is connected. The
    // scaffold's back button is made that way and gets its own connection.
    if (onPressed)
        connect(this, &QAbstractButton::clicked, this, [onPressed = std::move(onPressed)] { onPressed(); });
}

void HeaderActionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 36-pixel ring is centred in the 48-pixel button (6 + 36 + 6), and so is the icon (14 +
    // 20 + 14). Clicks count on the full 48 pixels. Drawing the ring half a pixel further in keeps
    // its 1-pixel line inside the circle's rectangle.
    const QRectF circle(6, 6, 36, 36);
    painter.setPen(QPen(colors::withOpacity(Qt::white, 0.85), 1));
    painter.setBrush(isDown() ? colors::withOpacity(Qt::white, 0.15) : QColor(Qt::transparent));
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    m_icon.paint(painter, QRectF(14, 14, 20, 20), Qt::white);
}

MobilePageScaffold::MobilePageScaffold(Fields fields, QWidget* parent)
    : QWidget(parent)
    , m_fields(std::move(fields))
{
    applyTheme(this, mobileThemeData());
    markAsPage(this);

    m_header = new ScaffoldHeader(this);
    auto* column = makeColumn(m_header);
    column->setContentsMargins(4, 4 + topInset(), 4, 32);
    auto* top = makeRow();
    m_back = new HeaderActionButton(KitIcon::named(QStringLiteral("arrow_back")), {}, QStringLiteral("Geri"), m_header);
    connect(m_back, &QAbstractButton::clicked, this, [this] {
        emit backRequested();
        if (m_onBack) {
            // The copy keeps the callable alive while it runs, even if the action sets another one
            // through setOnBack() or closes the page.
            const auto action = m_onBack;
            action();
        }
    });
    top->addWidget(m_back);
    m_title = makeLabel(m_fields.title, 20, 700, Qt::white, 2, m_header);
    m_title->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    top->addWidget(m_title, 1, Qt::AlignVCenter);
    for (QWidget* action : std::as_const(m_fields.actions)) {
        action->setParent(m_header);
        top->addWidget(action, 0, Qt::AlignVCenter);
    }
    // The title is centred in the space left between its neighbours. With 48 pixels at each end
    // that is also the middle of the header; with actions the title is centred only in what they
    // leave.
    if (m_fields.actions.isEmpty()) {
        m_balance = new QWidget(m_header);
        m_balance->setFixedSize(48, 48);
        top->addWidget(m_balance);
    }
    column->addLayout(top);

    if (m_fields.subtitle) {
        column->addStretch(1);
        m_subtitle = makeLabel(*m_fields.subtitle, 14, 600, colors::withOpacity(Qt::white, 0.88), 2, m_header);
        m_subtitle->setAlignment(Qt::AlignHCenter);
        column->addWidget(m_subtitle);
        column->addSpacing(6);
    }
    // A header view takes the spare height itself. Without one, this stretch pairs with the one
    // above the subtitle and keeps the subtitle midway in the free space below the title row.
    if (m_fields.headerView) {
        m_fields.headerView->setParent(m_header);
        column->addWidget(m_fields.headerView, 1);
    } else {
        column->addStretch(1);
    }

    // Reparenting makes the page the owner of the widget and also hides it, which is why place()
    // calls show() on the body and the bar.
    if (m_fields.body)
        m_fields.body->setParent(this);
    if (m_fields.bottomBar)
        m_fields.bottomBar->setParent(this);
    place();
}

int MobilePageScaffold::headerHeight() const
{
    // A header view decides the height even when there is a subtitle too. A page with only a
    // subtitle and 150 extra pixels gets 168 + 150 = 318.
    int height = 112;
    if (m_fields.headerView)
        height = 220;
    else if (m_fields.subtitle)
        height = 168;
    return topInset() + height + m_fields.extraHeaderHeight;
}

QSize MobilePageScaffold::sizeHint() const
{
    const int body = m_fields.body ? m_fields.body->sizeHint().height() : 0;
    const int bar = m_fields.bottomBar ? m_fields.bottomBar->sizeHint().height() : 0;
    // With a subtitle, a body of 500, a bar of 60 and overlap this gives 168 + 500 + 60 - 24 =
    // 704, since the overlapped strip would otherwise count twice.
    return { 390, headerHeight() + body + bar - (m_fields.overlap ? kOverlap : 0) };
}

void MobilePageScaffold::resizeEvent(QResizeEvent* event)
{
    place();
    QWidget::resizeEvent(event);
}

void MobilePageScaffold::place()
{
    const int header = headerHeight();
    m_header->setGeometry(0, 0, width(), header);
    int bottom = height();
    if (m_fields.bottomBar) {
        const QWidget* bar = m_fields.bottomBar;
        // No layout applies the bar's size limits, so they are applied here: a bar that hints 40
        // but has a minimum of 56 gets 56.
        const int barHeight = qBound(bar->minimumHeight(), bar->sizeHint().height(), bar->maximumHeight());
        bottom -= barHeight;
        m_fields.bottomBar->setGeometry(0, bottom, width(), barHeight);
        m_fields.bottomBar->show();
    }
    if (m_fields.body) {
        const int top = header - (m_fields.overlap ? kOverlap : 0);
        // In a page 600 high with a 168 header, a 60 bar and overlap, the body runs from 144 to
        // 540, so it is 396 high. On a page too short for header and bar the difference turns
        // negative and is held at 0.
        m_fields.body->setGeometry(0, top, width(), qMax(0, bottom - top));
        m_fields.body->show();
        // The order of the raises matters: the body must lie over the header for the overlap to
        // show, and the bar, raised last, stays over the body.
        m_fields.body->raise();
    }
    if (m_fields.bottomBar)
        m_fields.bottomBar->raise();
}

} // namespace tarvo::core
