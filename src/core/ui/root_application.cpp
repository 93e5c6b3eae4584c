/*
 * Builds the top-level view of the application and swaps its pages. RootApplication keeps a stack
 * whose first page is an UpdateCheckWrapper around a StartGate; pressing the welcome button makes
 * the StartGate build a WidthSwitch for sign-in. When the sign-in page puts another page in its
 * place, the WidthSwitch emits handedOver() and replacePageOf() swaps the whole outer page for the
 * new one. The showSignIn callback in m_shell goes through replacePageOf() as well, with a desktop
 * sign-in page. Outer pages are deleted later, from the event loop, because a swap may start
 * inside a signal of the page that goes.
 */
#include "core/ui/root_application.h"

#include "core/kit_colors.h"
#include "core/pos_preferences.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/decorated_box.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/text_scale.h"
#include "core/ui/update_gate.h"
#include "core/ui/welcome_page.h"
#include "platform/log.h"

#include <QPainter>
#include <QResizeEvent>
#include <QTimer>

namespace tarvo::core {

namespace {

// The dimmed cover with its card.
class UpdateOverlay : public QWidget {
public:
    explicit UpdateOverlay(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("updateCheckOverlay"));
        auto* column = makeColumn(this);
        BoxDecoration look;
        look.fill = Qt::white;
        look.radius = 16;
        look.shadows.push_back({ QColor(0, 0, 0, 60), 24, QPointF(0, 8) });
        auto* card = new DecoratedBox(look, this);
        auto* row = makeRow(card, 16);
        row->setContentsMargins(24, 20, 24, 20);
        row->addWidget(new BusySpinner(28, 3, colors::primaryBlue, card));
        row->addWidget(makeLabel(QStringLiteral("Güncelleme kontrol ediliyor..."), 15, 600, colors::headingInk, 1, card));
        column->addWidget(card, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // 0.45 * 255 is 114.75, so the cover is black with an alpha of 115 and the child stays
        // visible beneath it.
        painter.fillRect(rect(), QColor(0, 0, 0, qRound(0.45 * 255)));
    }
};

// The arguments are taken by value: they live in the coroutine frame, so the check and whatever it
// captured survive the co_await after the constructor that started it has returned.
QCoro::Task<> runUpdateCheck(QPointer<UpdateCheckWrapper> wrapper,
    std::function<QCoro::Task<>(std::function<void()>)> check, std::function<void()> finish)
{
    try {
        auto checking = check(finish);
        co_await checking;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Güncelleme kontrolü yapılamadı: "));
    }
    // The wrapper may have been destroyed while the check was waiting. finish() may also have run
    // already through the callback given to the check; a second run changes nothing.
    if (wrapper)
        finish();
}

} // namespace

UpdateCheckWrapper::UpdateCheckWrapper(
    QWidget* child, std::function<QCoro::Task<>(std::function<void()>)> check, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
{
    setObjectName(QStringLiteral("updateCheckWrapper"));
    child->setParent(this);
    m_overlay = new UpdateOverlay(this);
    m_overlay->raise();
    if (!check) {
        finish();
        return;
    }
    QPointer<UpdateCheckWrapper> self(this);
    // The coroutine starts running at once and may call finish() before this constructor returns,
    // so m_overlay must be set by now.
    runUpdateCheck(self, std::move(check), [self] {
        if (self)
            self->finish();
    });
}

void UpdateCheckWrapper::finish()
{
    m_running = false;
    m_overlay->hide();
}

void UpdateCheckWrapper::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_child->setGeometry(rect());
    m_overlay->setGeometry(rect());
}

StartGate::StartGate(std::function<QWidget*(QWidget* parent)> signInHome, QWidget* parent)
    : QWidget(parent)
    , m_makeSignInHome(std::move(signInHome))
{
    setObjectName(QStringLiteral("startGate"));
    makeColumn(this);
    m_welcome = new WelcomePage(this);
    layout()->addWidget(m_welcome);
    connect(m_welcome, &WelcomePage::startRequested, this, [this] {
        // Not while the button's own click is being handled: the page goes away.
        QTimer::singleShot(0, this, [this] { passWelcome(); });
    });
}

void StartGate::passWelcome()
{
    // Two quick clicks can queue two calls; the second would find m_welcome already null.
    if (m_welcomePassed)
        return;
    m_welcomePassed = true;
    m_signInHome = m_makeSignInHome ? m_makeSignInHome(this) : new QWidget(this);
    delete layout()->replaceWidget(m_welcome, m_signInHome);
    m_welcome->hide();
    m_welcome->deleteLater();
    m_welcome = nullptr;
    m_signInHome->show();
}

WidthSwitch::WidthSwitch(Factory desktop, Factory phone, QWidget* parent, LayoutChoice layout)
    : QWidget(parent)
    , m_desktopFactory(std::move(desktop))
    , m_phoneFactory(std::move(phone))
    , m_layout(layout)
{
    m_stack = new QStackedWidget(this);
    makeColumn(this)->addWidget(m_stack);
    connect(m_stack, &QStackedWidget::currentChanged, this, [this] {
        QWidget* current = m_stack->currentWidget();
        // choose() sets m_made before it touches the stack, so its own page changes end here.
        if (m_handedOver || !current || current == m_made)
            return;
        // The page put another in its place: that one leaves the width rule behind.
        m_handedOver = true;
        QTimer::singleShot(0, this, [this, next = QPointer<QWidget>(current)] {
            if (!next)
                return;
            // removeWidget() leaves the page a child of the stack, so the receiver of handedOver()
            // has to reparent it before this switch is deleted, or the page goes with it.
            m_stack->removeWidget(next);
            emit handedOver(next);
        });
    });
    // This widget has not been laid out yet, so the parent's width decides first; resizeEvent()
    // corrects the choice later.
    choose(parent ? parent->width() : 0);
}

QWidget* WidthSwitch::currentPage() const { return m_stack->currentWidget(); }

void WidthSwitch::choose(qreal width)
{
    if (m_handedOver)
        return;
    const bool phone = m_phoneFactory && showsPhoneLayout(m_layout, width);
    // m_showsPhone starts as false, so it is the null m_made that lets the first call through to
    // build a desktop page.
    if (m_made && phone == m_showsPhone)
        return;
    m_showsPhone = phone;
    QWidget* old = m_made;
    const Factory& factory = phone ? m_phoneFactory : m_desktopFactory;
    QWidget* page = factory ? factory(m_stack) : nullptr;
    if (!page)
        page = new QWidget(m_stack);
    // Must come before addWidget(): adding to an empty stack emits currentChanged at once, and the
    // handler would take the unknown page for a hand-over and end the width rule.
    m_made = page;
    m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);
    if (old) {
        m_stack->removeWidget(old);
        delete old;
    }
}

void WidthSwitch::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    choose(event->size().width());
}

RootApplication::RootApplication(PosPreferences& preferences, RootPages pages, ShellServices shell, QWidget* parent)
    : QWidget(parent)
    , m_pageFactories(std::move(pages))
    , m_shell(std::move(shell))
    , m_textScale(std::make_unique<TextScaleApplier>(preferences))
{
    setObjectName(QStringLiteral("rootApplication"));
    setWindowTitle(QStringLiteral("Tarvo"));
    m_pages = new QStackedWidget(this);
    makeColumn(this)->addWidget(m_pages);

    UpdateGate* gate = m_pageFactories.updateGate;
    m_shell.showSignIn = [this, gate](QWidget* shell) {
        QWidget* signIn = UpdateGatedPage::wrap(gate, m_pageFactories.desktopSignIn, m_pages);
        replacePageOf(shell, signIn);
    };
    QWidget* first = UpdateGatedPage::wrap(gate, [this](QWidget* parent) {
        m_gate = new StartGate([this](QWidget* host) { return buildSignInHome(host); }, parent);
        return m_gate.data();
    }, m_pages);
    m_wrapper = new UpdateCheckWrapper(first, m_pageFactories.runStartupUpdateCheck, m_pages);
    m_pages->addWidget(m_wrapper);
}

RootApplication::~RootApplication() = default;

QWidget* RootApplication::buildSignInHome(QWidget* parent)
{
    return UpdateGatedPage::wrap(m_pageFactories.updateGate, [this](QWidget* p) {
        auto* home = new WidthSwitch(m_pageFactories.desktopSignIn, m_pageFactories.phoneSignIn, p, m_pageFactories.layout);
        connect(home, &WidthSwitch::handedOver, this, [this, home](QWidget* page) { replacePageOf(home, page); });
        return home;
    }, parent);
}

QWidget* RootApplication::buildUserHome(const QVariantMap& user, QWidget* parent)
{
    // Stays empty without a phoneHome, because WidthSwitch::choose() tests the factory itself; a
    // lambda around a missing phoneHome would count as a phone page.
    WidthSwitch::Factory phone;
    if (m_pageFactories.phoneHome)
        phone = [this, user](QWidget* p) { return m_pageFactories.phoneHome(user, p); };
    return UpdateGatedPage::wrap(m_pageFactories.updateGate, [this, user, phone](QWidget* host) -> QWidget* {
        return new WidthSwitch(
            [this, user](QWidget* p) { return new MainShell(m_shell, user, p); }, phone, host, m_pageFactories.layout);
    }, parent);
}

QWidget* RootApplication::pageHolding(QWidget* widget) const
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        // A replaced page stays a child of m_pages until its deferred deletion, so having that
        // parent does not prove it is still in the stack. A late request from such a page ends in
        // null.
        if (w->parentWidget() == m_pages && m_pages->indexOf(w) >= 0)
            return w;
    }
    return nullptr;
}

void RootApplication::replacePageOf(QWidget* widget, QWidget* page)
{
    QWidget* holder = pageHolding(widget);
    if (!holder) {
        // The page it was to replace has gone meanwhile.
        page->hide();
        page->deleteLater();
        return;
    }
    // Inserting reparents the new page to m_pages, which takes it out of the old holder before
    // that is deleted. It becomes current before the holder is removed, so no other page shows in
    // between.
    m_pages->insertWidget(m_pages->indexOf(holder), page);
    m_pages->setCurrentWidget(page);
    page->show();
    m_pages->removeWidget(holder);
    holder->hide();
    holder->deleteLater();
}

} // namespace tarvo::core
