/*
 * Draws the customer's screen as one full-size child view, chosen by the view name in the shared
 * display state. Each change signal from the state builds a fresh view from its current data;
 * nothing is patched in place, so the build methods only read the state. The advert carousel is
 * the exception: one instance is lent to whichever view shows adverts and taken back before the
 * next build. Showing and hiding the window is reported to the state. The free functions at the
 * end connect the state and the window to calls from the application's other window.
 */
#include "devices/ui/customer_display_window.h"

#include "core/ui/busy_spinner.h"
#include "core/ui/kit_icon.h"
#include "core/ui/kit_widgets.h"
#include "devices/ui/ad_carousel.h"
#include "platform/app_windows.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tarvo::devices::ui {

namespace {

const QColor kBackground(13, 33, 55);
const QColor kBlue(0x15, 0x65, 0xC0);
const QColor kGreen(0x2E, 0x7D, 0x32);

// Plain text format keeps markup characters in item names or payment messages from being read as
// rich text. Without a parent argument the label belongs to nobody until a layout adopts it, so
// callers must add it to one.
QLabel* textLabel(const QString& text, int pixelSize, int weight, const QString& color = QStringLiteral("white"),
    QWidget* parent = nullptr)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color));
    return label;
}

// The diagonal welcome backdrop.
class WelcomePage final : public QWidget {
public:
    explicit WelcomePage(QWidget* parent)
        : QWidget(parent)
    {
        auto* layout = new QVBoxLayout(this);
        layout->addStretch();
        auto* circle = new QFrame(this);
        circle->setFixedSize(150, 150);
        circle->setStyleSheet(QStringLiteral("background: rgba(255,255,255,31); border-radius: 75px;"));
        auto* circleLayout = new QVBoxLayout(circle);
        circleLayout->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("storefront")), 96, Qt::white, circle),
            0, Qt::AlignCenter);
        layout->addWidget(circle, 0, Qt::AlignHCenter);
        layout->addSpacing(24);
        QLabel* name = textLabel(QStringLiteral("Tarvo"), 42, QFont::Black);
        QFont font = name->font();
        font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
        name->setFont(font);
        layout->addWidget(name, 0, Qt::AlignHCenter);
        layout->addSpacing(16);
        QLabel* welcome = textLabel(QStringLiteral("HOŞ GELDİNİZ!\nMUTLU ALIŞVERİŞLER DİLERİZ..."), 30, QFont::Bold);
        welcome->setAlignment(Qt::AlignCenter);
        layout->addWidget(welcome, 0, Qt::AlignHCenter);
        layout->addStretch();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, kBackground);
        gradient.setColorAt(1, kBlue);
        painter.fillRect(rect(), gradient);
    }
};

// Wraps the content in a titled, rounded box and takes it over through the layout, so the content
// may arrive without a parent. The style rule is bound to the object name because a bare
// declaration would also give the border to the child widgets.
QFrame* panel(const QString& title, QWidget* content, QWidget* parent)
{
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("displayPanel"));
    box->setStyleSheet(QStringLiteral("#displayPanel { background: rgba(255,255,255,20); border: 1px solid "
                                      "rgba(255,255,255,40); border-radius: 16px; }"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->addWidget(textLabel(title, 26, QFont::ExtraBold));
    layout->addSpacing(8);
    layout->addWidget(content, 1);
    return box;
}

} // namespace

// The state is held by reference and must outlive the window's use of it. Reporting "not shown"
// before connecting means that a change signal from that call cannot trigger a build; the first
// view comes from the explicit rebuild at the end.
CustomerDisplayWindow::CustomerDisplayWindow(CustomerDisplayState& state, std::chrono::milliseconds adPageTime, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_carousel(new AdCarousel(state.adMedia(), adPageTime, this))
{
    m_carousel->hide();
    m_state.setShown(false);
    connect(&m_state, &CustomerDisplayState::changed, this, &CustomerDisplayWindow::rebuild);
    rebuild();
}

void CustomerDisplayWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_state.setShown(true);
    // When the window sits inside another top-level widget, that outer widget carries the title
    // and gets the dark background too, so no default colour shows around this one. As its own top
    // level, the window paints the background itself.
    if (QWidget* top = window(); top != this) {
        top->setWindowTitle(QString::fromUtf8(kCustomerDisplayTitle));
        QPalette palette = top->palette();
        palette.setColor(QPalette::Window, kBackground);
        top->setPalette(palette);
        top->setAutoFillBackground(true);
    } else {
        setWindowTitle(QString::fromUtf8(kCustomerDisplayTitle));
    }
}

void CustomerDisplayWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_state.setShown(false);
}

void CustomerDisplayWindow::resizeEvent(QResizeEvent*)
{
    // The view is placed by hand and not by a layout, so it has to follow the window's size here.
    if (m_view)
        m_view->setGeometry(rect());
}

void CustomerDisplayWindow::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), kBackground);
}

// Lends the one carousel to a view. An unchanged media list leaves its page and timer alone, so a
// basket update does not send the adverts back to the start. Changing the parent hides a widget,
// hence the show afterwards.
QWidget* CustomerDisplayWindow::carouselIn(QWidget* parent)
{
    m_carousel->setMediaPaths(m_state.adMedia());
    m_carousel->setParent(parent);
    m_carousel->show();
    return m_carousel;
}

// Builds the view for the current state in full and swaps it in. A view of the same name is
// replaced at once; a different name fades in over the old view.
void CustomerDisplayWindow::rebuild()
{
    const QString name = m_state.viewName();
    // The carousel outlives the views so its page survives an update in place.
    m_carousel->hide();
    // Under the window again, the carousel is no longer a child of the old view and is not
    // destroyed when that view is deleted below.
    m_carousel->setParent(this);

    QWidget* view = nullptr;
    // A name that matches none of the three falls through to the idle view.
    if (name == QLatin1String("success"))
        view = buildSuccessView();
    else if (name == QLatin1String("payment"))
        view = buildPaymentView();
    else if (name == QLatin1String("active"))
        view = buildBasketView();
    else
        view = buildIdleView();
    view->setGeometry(rect());
    view->show();

    QPointer<QWidget> old = m_view;
    const bool changed = name != m_viewName;
    m_view = view;
    m_viewName = name;
    // On the first build there is nothing to fade from, so the view simply appears.
    if (!old)
        return;
    // Another basket line, for example, keeps the name "active"; fading on such updates would make
    // the screen flicker.
    if (!changed) {
        delete old;
        return;
    }
    auto* fade = new QGraphicsOpacityEffect(view);
    fade->setOpacity(0);
    view->setGraphicsEffect(fade);
    // The view owns the animation, so deleting the view in the middle of a fade also ends the
    // animation, and its handler cannot run on a dead view.
    auto* animation = new QPropertyAnimation(fade, "opacity", view);
    animation->setDuration(350);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // The old view stays underneath until the fade is complete. Removing the effect deletes it and
    // lets the view paint directly again. The guarded pointer turns the delete into a no-op if the
    // old view is already gone.
    connect(animation, &QPropertyAnimation::finished, view, [view, old] {
        view->setGraphicsEffect(nullptr);
        delete old;
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QWidget* CustomerDisplayWindow::buildIdleView()
{
    if (!m_state.showAds())
        return new WelcomePage(this);
    auto* view = new QWidget(this);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(carouselIn(view));
    return view;
}

QWidget* CustomerDisplayWindow::buildBasketView()
{
    auto* view = new QWidget(this);
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(20);
    // With adverts, the frame and the basket share the width 2 to 3. Without them, the basket is
    // the sole entry and takes the whole row.
    if (m_state.showAds()) {
        auto* frame = new QFrame(view);
        frame->setStyleSheet(QStringLiteral("background: black; border-radius: 20px;"));
        auto* frameLayout = new QVBoxLayout(frame);
        frameLayout->setContentsMargins(0, 0, 0, 0);
        frameLayout->addWidget(carouselIn(frame));
        layout->addWidget(frame, 2);
    }

    auto* basket = new QWidget(view);
    auto* basketLayout = new QHBoxLayout(basket);
    basketLayout->setContentsMargins(0, 0, 0, 0);
    basketLayout->setSpacing(20);

    auto* list = new QWidget;
    // QScrollArea turns on background filling for the widget it is given; the transparent style
    // keeps the panel behind the rows visible.
    list->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const QVariantList items = m_state.items();
    for (int i = 0; i < items.size(); ++i) {
        const QVariantMap item = items.at(i).toMap();
        if (i > 0) {
            auto* line = new QFrame(list);
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("background: rgba(255,255,255,30);"));
            rows->addWidget(line);
        }
        auto* row = new QWidget(list);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 10, 0, 10);
        const QVariant nameValue = item.value(QStringLiteral("name"));
        // Only a missing or null name gets the generic word; an empty string that is not null is
        // shown as it is.
        const QString name = nameValue.isValid() && !nameValue.isNull() ? nameValue.toString() : QStringLiteral("Ürün");
        QLabel* nameLabel = textLabel(name, 22, QFont::DemiBold);
        nameLabel->setObjectName(QStringLiteral("itemName"));
        nameLabel->setWordWrap(true);
        nameLabel->setMinimumWidth(40);
        // Ignoring the label's own width lets a long name wrap within the space left over.
        // Otherwise it could push the total out of view, as the list has no horizontal scroll bar.
        nameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        rowLayout->addWidget(nameLabel, 1);
        const qint64 quantity = qint64(displayAmountValue(item.value(QStringLiteral("quantity"))));
        rowLayout->addWidget(textLabel(QStringLiteral("x%1").arg(quantity), 20, QFont::Medium,
            QStringLiteral("rgba(255,255,255,179)")));
        QLabel* total = textLabel(displayMoneyText(displayAmountValue(item.value(QStringLiteral("lineTotal")))), 22, QFont::Bold);
        total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // One fixed width for all rows lines the totals up in a column, whatever the length of the
        // amounts.
        total->setFixedWidth(140);
        rowLayout->addWidget(total);
        rows->addWidget(row);
    }
    rows->addStretch();
    // The area has no parent yet: the panel's layout adopts it below, and the area itself takes
    // ownership of the list.
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(list);
    basketLayout->addWidget(panel(QStringLiteral("Sepetiniz"), scroll, basket), 3);

    auto* summary = new QWidget;
    summary->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* summaryLayout = new QVBoxLayout(summary);
    summaryLayout->setContentsMargins(0, 0, 0, 0);
    summaryLayout->addWidget(textLabel(QStringLiteral("TOPLAM TUTAR"), 18, QFont::Bold, QStringLiteral("rgba(255,255,255,179)")));
    summaryLayout->addWidget(textLabel(displayMoneyText(m_state.amount(QStringLiteral("subtotal"))), 28, QFont::Bold));
    summaryLayout->addSpacing(12);
    summaryLayout->addWidget(textLabel(QStringLiteral("İNDİRİM"), 18, QFont::Bold, QStringLiteral("rgba(255,255,255,179)")));
    summaryLayout->addWidget(textLabel(displayMoneyText(m_state.amount(QStringLiteral("discount"))), 24, QFont::Bold,
        QStringLiteral("#FFA726")));
    summaryLayout->addStretch();
    auto* due = new QFrame(summary);
    due->setObjectName(QStringLiteral("dueBox"));
    due->setStyleSheet(QStringLiteral("#dueBox { background: #1565C0; border-radius: 16px; }"));
    auto* dueLayout = new QVBoxLayout(due);
    dueLayout->setContentsMargins(20, 16, 20, 16);
    QLabel* dueTitle = textLabel(QStringLiteral("ÖDENECEK"), 22, QFont::Bold, QStringLiteral("rgba(255,255,255,179)"));
    QFont dueFont = dueTitle->font();
    dueFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    dueTitle->setFont(dueFont);
    dueLayout->addWidget(dueTitle);
    dueLayout->addWidget(textLabel(displayMoneyText(m_state.amount(QStringLiteral("total"))), 52, QFont::Black));
    summaryLayout->addWidget(due);
    basketLayout->addWidget(panel(QStringLiteral("Özet"), summary, basket), 2);

    layout->addWidget(basket, 3);
    return view;
}

QWidget* CustomerDisplayWindow::buildPaymentView()
{
    auto* view = new QWidget(this);
    auto* layout = new QVBoxLayout(view);
    layout->addStretch();
    layout->addWidget(new core::BusySpinner(72, 6, Qt::white, view), 0, Qt::AlignHCenter);
    layout->addSpacing(28);
    const QVariantMap& payload = m_state.payload();
    const QVariant message = payload.value(QStringLiteral("paymentMessage"));
    QString text;
    // A message in the payload replaces the whole text. Otherwise the text is built from the
    // payment type, with "Ödeme" when there is none: a type of "Nakit" gives "Nakit — Ödeme
    // Alınıyor...".
    if (message.isValid() && !message.isNull()) {
        text = message.toString();
    } else {
        const QVariant type = payload.value(QStringLiteral("paymentType"));
        text = (type.isValid() && !type.isNull() ? type.toString() : QStringLiteral("Ödeme"))
            + QStringLiteral(" — Ödeme Alınıyor...");
    }
    QLabel* main = textLabel(text, 34, QFont::ExtraBold);
    main->setAlignment(Qt::AlignCenter);
    main->setWordWrap(true);
    layout->addWidget(main);
    layout->addSpacing(12);
    layout->addWidget(textLabel(QStringLiteral("Lütfen bekleyiniz"), 22, QFont::Normal, QStringLiteral("rgba(255,255,255,191)")),
        0, Qt::AlignHCenter);
    layout->addStretch();
    return view;
}

QWidget* CustomerDisplayWindow::buildSuccessView()
{
    auto* view = new QWidget(this);
    auto* outer = new QVBoxLayout(view);
    outer->addStretch();
    auto* card = new QFrame(view);
    card->setObjectName(QStringLiteral("successCard"));
    card->setStyleSheet(QStringLiteral("#successCard { background: #2E7D32; border-radius: 28px; }"));
    auto* glow = new QGraphicsDropShadowEffect(card);
    glow->setColor(kGreen);
    glow->setBlurRadius(60);
    // With no offset the shadow spreads evenly on all sides and looks like a glow in the card's
    // own green.
    glow->setOffset(0, 0);
    card->setGraphicsEffect(glow);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(56, 40, 56, 40);
    layout->setSpacing(16);
    layout->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("check_circle")), 80, Qt::white, card), 0,
        Qt::AlignHCenter);
    const double change = m_state.amount(QStringLiteral("changeAmount"));
    // The threshold lies just under the smallest amount with two decimals: 0.01 is shown, while a
    // rounding remainder such as 0.004 from floating-point arithmetic is not. The wording of the
    // thanks below follows the same flag.
    const bool showChange = change > 0.009;
    if (showChange) {
        QLabel* changeLabel = textLabel(QStringLiteral("Para Üstü: ") + displayMoneyText(change), 48, QFont::Black);
        changeLabel->setObjectName(QStringLiteral("changeLine"));
        changeLabel->setAlignment(Qt::AlignCenter);
        layout->addWidget(changeLabel);
    }
    QLabel* thanks = textLabel(showChange ? QStringLiteral("İşlem Başarılı, Teşekkür Ederiz!")
                                          : QStringLiteral("İşlem Başarılı!\nTeşekkür Ederiz!"),
        28, QFont::Bold);
    thanks->setAlignment(Qt::AlignCenter);
    layout->addWidget(thanks);
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch();
    return view;
}

// Both handlers hold guarded pointers, so they may stay registered after the state or the window
// is destroyed: an update then yields no answer and a show request does nothing. While the state
// lives, its reply is passed back unchanged.
void registerDisplayMessageHandler(platform::AppWindows& windows, CustomerDisplayState& state, QWidget* window)
{
    QPointer<CustomerDisplayState> guard(&state);
    windows.registerMethodHandler([guard](const QString& method, const QString& argument) -> std::optional<QString> {
        if (!guard)
            return std::nullopt;
        return guard->handleDisplayUpdate(method, argument);
    });
    QPointer<QWidget> shown(window);
    windows.setShowRequestHandler([shown] {
        if (!shown)
            return;
        // The top level is looked up at the time of the request, so the window may be placed
        // inside another widget after registration.
        QWidget* top = shown->window();
        top->show();
        top->raise();
        top->activateWindow();
    });
}

// The window needs the state in its constructor, so the state is created first and becomes the
// window's child afterwards. Child objects are deleted in the base destructor, after the window's
// own members, so the reference stays valid for as long as they exist. The caller owns the
// returned window, and deleting it frees both.
QWidget* makeCustomerDisplayApp(platform::AppWindows& windows)
{
    auto* state = new CustomerDisplayState;
    auto* window = new CustomerDisplayWindow(*state);
    state->setParent(window);
    registerDisplayMessageHandler(windows, *state, window);
    return window;
}

} // namespace tarvo::devices::ui
