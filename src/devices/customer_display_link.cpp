/*
 * Keeps track of one remembered customer display window and sends it JSON messages. An open
 * request first leaves kiosk mode, then re-shows the remembered window; if there is none, or
 * showing it fails, findOrCreate() adopts a listed window with the customer display argument or
 * creates a new one. Both routes end by posting the idle message through post(), which needs
 * m_remembered to be set. The work runs as coroutines that can outlive the object, so they share
 * the m_alive flag with the destructor and test it before touching members again.
 */
#include "devices/customer_display_link.h"

#include "core/kiosk_mode.h"
#include "devices/customer_display_state.h"
#include "platform/log.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace tarvo::devices {

namespace {

const QString kMarker = QStringLiteral("customer_display");
const QString kIdleMessage = QStringLiteral(R"({"state":"idle"})");

// Takes the text by value so the coroutine frame owns it; the reference given to
// postCustomerDisplayMessage() may be gone by the time the call completes. Nobody awaits the
// returned task, which works because post() logs its own failures.
QCoro::Task<> postDetached(CustomerDisplayLink* link, QString text)
{
    auto posting = link->post(std::move(text));
    co_await posting;
}

} // namespace

bool isCustomerDisplayWindowArgument(const QString& text)
{
    if (text.contains(kMarker))
        return true;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    return error.error == QJsonParseError::NoError && document.isObject()
        && document.object().value(QStringLiteral("type")).toString() == kMarker;
}

CustomerDisplayLink::CustomerDisplayLink(platform::AppWindows& windows, CustomerDisplayTimings timings)
    : m_windows(windows)
    , m_timings(timings)
    , m_alive(std::make_shared<bool>(true))
{
}

// Suspended coroutines hold their own shared_ptr to this flag, so they can still read it after the
// members are gone.
CustomerDisplayLink::~CustomerDisplayLink()
{
    *m_alive = false;
}

void CustomerDisplayLink::postCustomerDisplayMessage(const QString& text)
{
    postDetached(this, text);
}

QCoro::Task<> CustomerDisplayLink::post(QString text)
{
    if (!m_remembered)
        co_return;
    try {
        // Starting the call and awaiting it both sit inside the try, so an immediate throw and a
        // later failure end in the same log entry.
        auto calling = m_windows.callWindow(m_remembered->windowId, QString::fromLatin1(kUpdateCartMethod), text);
        co_await calling;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Müşteri ekranı mesajı gönderilemedi: "));
    }
}

QCoro::Task<bool> CustomerDisplayLink::showCustomerDisplayWindow(core::KioskMode* kiosk)
{
    if (m_opening)
        co_return false;
    // A copy in the coroutine frame: reading m_alive itself after a suspension would go through a
    // possibly destroyed object.
    const std::shared_ptr<bool> alive = m_alive;

    if (kiosk && kiosk->isInKiosk()) {
        QFuture<void> leaving = kiosk->leaveKioskMode();
        co_await leaving;
        // Gives the window system time to settle after kiosk mode ends, 300 ms by default, before
        // another window is shown.
        auto pausing = QCoro::sleepFor(m_timings.kioskPause);
        co_await pausing;
        if (!*alive)
            co_return false;
    }

    if (m_remembered) {
        bool shown = false;
        try {
            auto showing = m_windows.showWindow(m_remembered->windowId);
            co_await showing;
            shown = true;
        } catch (...) {
            platform::logCurrentException(QStringLiteral("Müşteri ekranı yeniden gösterilemedi: "));
            // Forgetting the window lets control fall through to findOrCreate(), so a window that
            // can no longer be shown is replaced within the same call.
            m_remembered.reset();
        }
        if (shown) {
            auto pausing = QCoro::sleepFor(m_timings.showPause);
            co_await pausing;
            if (!*alive)
                co_return false;
            // post() swallows its failure, so the true below means the window was shown, not that
            // the idle message arrived.
            auto posting = post(kIdleMessage);
            co_await posting;
            co_return true;
        }
    }

    m_opening = true;
    auto opening = findOrCreate();
    const bool opened = co_await opening;
    // The link may have been destroyed during the wait; the flag may then no longer be written,
    // while the result can still be returned.
    if (*alive)
        m_opening = false;
    co_return opened;
}

QCoro::Task<bool> CustomerDisplayLink::findOrCreate()
{
    const std::shared_ptr<bool> alive = m_alive;
    try {
        auto finding = findWindow();
        const std::optional<platform::WindowDefinition> found = co_await finding;
        if (found) {
            // Remembered before it is shown; if showing throws, the catch block below clears it
            // again.
            m_remembered = found;
            auto showing = m_windows.showWindow(found->windowId);
            co_await showing;
            auto pausing = QCoro::sleepFor(m_timings.showPause);
            co_await pausing;
        } else {
            const QString argument = QString::fromLatin1(kCustomerDisplayWindowArgument);
            auto creating = m_windows.createWindow(argument);
            const QString windowId = co_await creating;
            // Set before the wait, so messages posted meanwhile already have a target. If
            // waitForWindow() gives up, the catch block drops the window and the next open starts
            // with a fresh search.
            m_remembered = platform::WindowDefinition { windowId, argument };
            auto waiting = waitForWindow();
            co_await waiting;
        }
        if (!*alive)
            co_return false;
        auto posting = post(kIdleMessage);
        co_await posting;
        co_return true;
    } catch (...) {
        // Checked before the reset, which writes to a member.
        if (!*alive)
            co_return false;
        platform::logCurrentException(QStringLiteral("Müşteri ekranı açılamadı: "));
        m_remembered.reset();
        co_return false;
    }
}

QCoro::Task<std::optional<platform::WindowDefinition>> CustomerDisplayLink::findWindow()
{
    try {
        auto listing = m_windows.listAppWindows();
        const QList<platform::WindowDefinition> windows = co_await listing;
        for (const platform::WindowDefinition& window : windows) {
            if (isCustomerDisplayWindowArgument(window.windowArgument))
                co_return window;
        }
    } catch (...) {
        // A failed listing counts as "none found", so findOrCreate() goes on to create a window
        // instead of giving up.
        platform::logCurrentException(QStringLiteral("Müşteri ekranı pencereleri listelenemedi: "));
    }
    co_return std::nullopt;
}

QCoro::Task<> CustomerDisplayLink::waitForWindow()
{
    // A window that never shows up in the list did not open; counting it as open would send every
    // message into the void.
    for (int round = 0; round < m_timings.listRounds; ++round) {
        // Sleeps before each look, so the defaults of 20 rounds at 100 ms allow about 2 seconds
        // plus the time the listings take. A listing that throws ends the wait at once, as it is
        // not caught here.
        auto pausing = QCoro::sleepFor(m_timings.listInterval);
        co_await pausing;
        auto listing = m_windows.listAppWindows();
        const QList<platform::WindowDefinition> windows = co_await listing;
        for (const platform::WindowDefinition& window : windows) {
            if (isCustomerDisplayWindowArgument(window.windowArgument))
                co_return;
        }
    }
    throw std::runtime_error(
        QStringLiteral("Yeni pencere %1 denemede listelenmedi").arg(m_timings.listRounds).toStdString());
}

} // namespace tarvo::devices
