/*
 * Sends cart and payment states to the customer display and opens its window, in coroutines that
 * can still be suspended when the controller is destroyed. Opening records its result first and
 * then sends a state, because a send ends at once while the display counts as closed. A send waits
 * for the advert settings, builds its JSON through the screen's callback and posts it over the
 * link. After a wait, a QPointer tells whether the controller still exists before its members are
 * used again.
 */
#include "devices/customer_display_controller.h"

#include "core/kiosk_mode.h"

#include <QCoroFuture>
#include <QPointer>

namespace tarvo::devices {

CustomerDisplayController::CustomerDisplayController(
    CustomerDisplayLink& link, CustomerDisplayScreen screen, QObject* parent)
    : QObject(parent)
    , m_link(link)
    , m_screen(std::move(screen))
{
}

void CustomerDisplayController::setDisplayOpen(bool open)
{
    m_displayOpen = open;
    emit displayOpenChanged(open);
}

QCoro::Task<> CustomerDisplayController::sendCustomerDisplayState(std::optional<sales::DisplayState> state,
    std::optional<QString> paymentType, std::optional<QString> paymentMessage, std::optional<double> changeAmount)
{
    // An explicit state still goes out during a payment; only the one derived from the cart is
    // held back.
    if (!m_displayOpen || (m_paymentInProgress && !state))
        co_return;
    const int number = ++m_sendCounter;
    const bool hasLines = m_screen.cartHasLines && m_screen.cartHasLines();
    const sales::DisplayState chosen
        = state.value_or(hasLines ? sales::DisplayState::Active : sales::DisplayState::Idle);

    AdvertSettings adverts;
    CustomerDisplayLink* link = &m_link;
    QPointer<CustomerDisplayController> self(this);
    try {
        if (m_screen.loadAdverts) {
            QFuture<AdvertSettings> loading = m_screen.loadAdverts();
            adverts = co_await loading;
        }
    } catch (...) {
        // A failed load falls back to default settings, so the state itself is still sent.
        adverts = {};
    }
    // If send 5 is still loading when send 6 raises the counter, 5 resumes, finds 6 instead of its
    // own number and posts nothing.
    if (!self || !m_displayOpen || m_sendCounter != number)
        co_return;

    sales::CustomerDisplayRequest request;
    request.state = chosen;
    request.changeAmount = changeAmount;
    request.paymentType = paymentType;
    request.paymentMessage = paymentMessage;
    request.adsEnabled = adverts.enabled;
    request.adMediaPaths = adverts.enabled ? adverts.mediaPaths : QStringList();
    QString text;
    try {
        text = QString::fromUtf8(m_screen.buildPayload(request).toJsonText());
    } catch (...) {
        co_return;
    }
    auto posting = link->post(text);
    co_await posting;
}

QCoro::Task<> CustomerDisplayController::openCustomerDisplay(bool silent)
{
    // Read before the window call, which is handed the kiosk: the message below depends on the
    // mode as it was.
    const bool wasInKiosk = m_screen.kiosk && m_screen.kiosk->isInKiosk();
    QPointer<CustomerDisplayController> self(this);
    auto showing = m_link.showCustomerDisplayWindow(m_screen.kiosk);
    const bool opened = co_await showing;
    if (!self)
        co_return;
    setDisplayOpen(opened);
    if (opened) {
        auto sending = sendCustomerDisplayState();
        co_await sending;
        // The send may have suspended, so self is tested anew.
        if (self && !silent && m_screen.notify) {
            QString text = QString::fromUtf8(kDisplayOpenedText);
            if (wasInKiosk)
                text += QString::fromUtf8(kDisplayKioskLeftText);
            m_screen.notify(text, true);
        }
    } else if (!silent && m_screen.notify) {
        m_screen.notify(QString::fromUtf8(kDisplayNotOpenedText), false);
    }
}

QCoro::Task<> CustomerDisplayController::autoOpenCustomerDisplay()
{
    if (!hasSecondDisplay())
        co_return;
    auto opening = openCustomerDisplay(true);
    co_await opening;
}

bool CustomerDisplayController::hasSecondDisplay() const
{
    // A missing callback or a failed read counts as no second display, so automatic opening does
    // nothing.
    try {
        return m_screen.displays && m_screen.displays().size() > 1;
    } catch (...) {
        return false;
    }
}

} // namespace tarvo::devices
