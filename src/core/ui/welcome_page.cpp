/*
 * Paints a dark page with two glows and lays one content widget over it, holding the scrolling
 * block and the start button. No layout places that widget: placeContent sets its geometry from
 * the page size and m_progress, so it can slide while it fades in. The first showEvent starts the
 * animation, whose valueChanged handler updates progress, opacity and position together. A resize
 * goes through applyWidth for text and button sizes, then placeContent, and works in the middle of
 * the entrance too.
 */
#include "core/ui/welcome_page.h"

#include "core/kit_colors.h"
#include "core/ui/decorated_box.h"
#include "core/ui/flow_layout.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/theme_apply.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QScrollArea>
#include <QRadialGradient>
#include <QResizeEvent>

namespace tarvo::core {

namespace {

const QColor kPage(0x0B, 0x0F, 0x19);
const QColor kGreen = colors::mint;
const QColor kGreyText(0x9A, 0xA5, 0xB8);

// The closing stretch keeps the content at the top when the card is made taller than it needs.
QWidget* featureCard(const QString& icon, const QString& title, const QString& subtitle, QWidget* parent)
{
    BoxDecoration look;
    look.fill = QColor(0x15, 0x1B, 0x2B);
    look.radius = 14;
    look.borderColor = QColor(0xFF, 0xFF, 0xFF, 20);
    look.borderWidth = 1;
    auto* card = new DecoratedBox(look, parent);
    card->setFixedWidth(220);
    auto* column = makeColumn(card, 8);
    column->setContentsMargins(14, 14, 14, 14);
    column->addWidget(makeIconBox(KitIcon::named(icon), 20, kGreen, colors::withOpacity(kGreen, 0.14), 10, 8, card));
    column->addWidget(makeLabel(title, 15, 700, Qt::white, 1, card));
    column->addWidget(makeLabel(subtitle, 12, 400, kGreyText, 2, card));
    column->addStretch(1);
    return card;
}

} // namespace

WelcomePage::WelcomePage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("welcomePage"));
    applySignInTheme(this);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kPage);
    setPalette(palette);
    setAutoFillBackground(false);

    m_content = new QWidget(this);
    auto* page = makeColumn(m_content, 0);
    page->setContentsMargins(0, 0, 0, 48);
    // Above the button the block scrolls on a screen too low for it (a phone shows one card a row);
    // where it fits it stays centred and nothing scrolls.
    auto* scroll = new QScrollArea(m_content);
    scroll->setObjectName(QStringLiteral("welcomeScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The page's own glows show through.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget, #welcomeBlock { background: transparent; }"));
    auto* block = new QWidget(scroll);
    block->setObjectName(QStringLiteral("welcomeBlock"));
    scroll->setWidget(block);
    page->addWidget(scroll, 1);
    auto* column = makeColumn(block, 0);
    column->setContentsMargins(28, 0, 28, 0);
    // The stretches of 2, 1 and 2 share the spare height: of 100 pixels, 40 go above the icon, 20
    // above the cards and 40 below them.
    column->addStretch(2);
    column->addWidget(new KitIconView(KitIcon::named(QStringLiteral("storefront")), 64, kGreen, block), 0, Qt::AlignHCenter);
    column->addSpacing(12);
    auto* product = makeLabel(QStringLiteral("Tarvo"), 28, 300, Qt::white, 1, block);
    product->setLetterSpacing(4);
    product->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(product);
    column->addSpacing(10);
    m_title = makeLabel(QStringLiteral("Hoş Geldiniz"), 28, 600, Qt::white, 2, block);
    m_title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(m_title);
    column->addSpacing(10);
    m_subtitle = makeLabel(QStringLiteral("Modern perakende ve kasa yönetimi için tasarlandı.\nSatıştan rapora, tek "
                                          "platformda kontrol sizde."),
        14, 400, kGreyText, 0, block);
    m_subtitle->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(m_subtitle);
    column->addStretch(1);

    auto* cards = new QWidget(block);
    auto* flow = new FlowLayout(cards, 12, 12);
    flow->setRowAlignment(Qt::AlignHCenter);
    flow->addWidget(featureCard(QStringLiteral("point_of_sale"), QStringLiteral("Hızlı Satış"),
        QStringLiteral("POS, nakit/kart ve veresiye tek ekranda"), cards));
    flow->addWidget(featureCard(QStringLiteral("inventory"), QStringLiteral("Stok & Ürün"),
        QStringLiteral("Anlık stok takibi ve barkod desteği"), cards));
    flow->addWidget(featureCard(QStringLiteral("insights"), QStringLiteral("Patron Özeti"),
        QStringLiteral("Ciro grafikleri ve satış analizleri"), cards));
    flow->addWidget(featureCard(QStringLiteral("devices"), QStringLiteral("Çoklu Platform"),
        QStringLiteral("Kasa, mobil ve müşteri ekranı uyumu"), cards));
    column->addWidget(cards);
    column->addStretch(2);
    // This goes into the outer column again, so the button stays in view below the scroll area.
    page->addSpacing(12);

    KitButtonStyle style = KitButtonStyle::filled(kGreen, kPage);
    style.minHeight = 52;
    style.radius = 14;
    style.textSize = 16;
    m_start = new KitButton(QStringLiteral("Başlayın"), style, KitIcon::named(QStringLiteral("chevron_right")), m_content);
    m_start->setObjectName(QStringLiteral("startButton"));
    connect(m_start, &KitButton::clicked, this, &WelcomePage::startRequested);
    page->addWidget(m_start, 0, Qt::AlignHCenter);

    // At opacity 0 the content is invisible until the entrance runs. setGraphicsEffect makes
    // m_content the owner of the effect.
    auto* fade = new QGraphicsOpacityEffect(m_content);
    fade->setOpacity(0);
    m_content->setGraphicsEffect(fade);
    m_entrance.setDuration(900);
    m_entrance.setStartValue(0.0);
    m_entrance.setEndValue(1.0);
    // The first control point makes the curve start at a slope of 0.61 / 0.215, about 2.8, and the
    // second, at height 1, makes it arrive flat: fast at first, then settling.
    QEasingCurve easeOutCubic(QEasingCurve::BezierSpline);
    easeOutCubic.addCubicBezierSegment(QPointF(0.215, 0.61), QPointF(0.355, 1.0), QPointF(1, 1));
    m_entrance.setEasingCurve(easeOutCubic);
    connect(&m_entrance, &QVariantAnimation::valueChanged, this, [this, fade](const QVariant& value) {
        m_progress = value.toReal();
        fade->setOpacity(m_progress);
        placeContent();
    });
    // An enabled effect draws the content through an offscreen pixmap when it repaints; at full
    // opacity that work brings nothing.
    connect(&m_entrance, &QVariantAnimation::finished, this, [fade] { fade->setEnabled(false); });
    applyWidth();
}

// m_started keeps a page that is hidden and shown again from replaying the entrance.
void WelcomePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_started) {
        m_started = true;
        m_entrance.start();
    }
}

// A width of exactly 720 still counts as narrow. There the button leaves 28 on either side, as the
// block's margins do: a page 360 wide gives it 304. qMax stops the width from going negative on a
// page narrower than 56.
void WelcomePage::applyWidth()
{
    const bool wide = width() > kWideAbove;
    m_title->setStyle({ wide ? 34.0 : 28.0, 600, Qt::white });
    m_subtitle->setStyle({ wide ? 16.0 : 14.0, 400, kGreyText });
    if (wide)
        m_start->setFixedWidth(280);
    else
        m_start->setFixedWidth(qMax(0, width() - 56));
    m_wide = wide;
}

// At a height of 800 the offset is 48 at progress 0, 24 at 0.5 and 0 at 1. The content keeps the
// full page height, so its lower end runs past the page while it slides.
void WelcomePage::placeContent()
{
    // Slides up from 6 % of its height below its place.
    const int offset = qRound((1.0 - m_progress) * 0.06 * height());
    m_content->setGeometry(0, offset, width(), height());
}

void WelcomePage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyWidth();
    placeContent();
}

void WelcomePage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kPage);
    painter.setRenderHint(QPainter::Antialiasing);
    // Two soft glows behind the content.
    const qreal radius = qMax(width(), height()) * 0.45;
    // On a page of 1000 by 800 the radius is 450, with the green centre at (150, 160) and the blue
    // one at (850, 680). Past the radius a gradient keeps its last colour, here transparent, so
    // filling the whole rectangle leaves the rest unchanged.
    QRadialGradient green(QPointF(width() * 0.15, height() * 0.2), radius);
    green.setColorAt(0, QColor(0x00, 0xC8, 0x96, 46));
    green.setColorAt(1, Qt::transparent);
    painter.fillRect(rect(), green);
    QRadialGradient blue(QPointF(width() * 0.85, height() * 0.85), radius);
    blue.setColorAt(0, QColor(0x42, 0x6B, 0xF5, 40));
    blue.setColorAt(1, Qt::transparent);
    painter.fillRect(rect(), blue);
}

} // namespace tarvo::core
