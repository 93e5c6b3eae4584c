/*
 * Runs card sales over a TCP connection to a terminal that answers in text lines. sale opens or
 * reuses the socket, writes one request and waits on m_pending, which is settled by whichever
 * comes first: a reply line, the time limit, a lost connection, cancel or close. finishPending is
 * the way to that result from the handlers, so the first outcome wins. Counters for connect
 * attempts and sales let late events be told from current ones, and m_replyAbandoned forces a
 * fresh connection when an unanswered request could still be answered.
 */
#include "devices/terminal/generic_terminal_driver.h"

#include "devices/terminal/terminal_connection.h"
#include "platform/log.h"

#include <QCoroFuture>
#include <QTcpSocket>

#include <algorithm>

namespace tarvo::devices::terminal {

namespace {

// A stored limit outside what a timer can hold is kept within a day.
constexpr int kLongestReplyLimitSeconds = 24 * 60 * 60;
// Bounds how much of an unexpected reply goes into the log.
constexpr int kLoggedReplyLength = 200;

PaymentResult closedResult()
{
    return PaymentResult::declined(QStringLiteral("Bağlantı kapatıldı"));
}

} // namespace

GenericTerminalDriver::GenericTerminalDriver(TerminalAddress address, int timeoutSeconds, TerminalEnvironment environment)
    : m_address(std::move(address))
    , m_timeoutSeconds(timeoutSeconds)
    , m_environment(std::move(environment))
{
}

GenericTerminalDriver::~GenericTerminalDriver()
{
    closeNow();
}

// closeNow ends a sale still in progress with the closed result before the new connection is
// opened.
QCoro::Task<> GenericTerminalDriver::connect()
{
    const auto keepAlive = shared_from_this();
    closeNow();
    auto opening = openConnection();
    co_await opening;
}

QCoro::Task<> GenericTerminalDriver::openConnection()
{
    const auto keepAlive = shared_from_this();
    m_status = HardwareConnectionStatus::connecting;
    const quint64 attempt = ++m_connectAttempt;
    const OneShot<bool> opened;
    // Shares the wait with dropConnection, which can complete it with false and so end the opening
    // early.
    m_connectWait = opened;
    auto opening = openTerminalConnection(m_address.host, m_address.port, kConnectLimit, m_environment.timers, &m_life,
        opened);
    QTcpSocket* socket = co_await opening;
    if (attempt != m_connectAttempt) {
        // Closed or reconnected meanwhile; whoever did it has set the state.
        discardTerminalSocket(socket, nullptr);
        co_return;
    }
    // Reset only by the current attempt: after a newer connect, m_connectWait belongs to that one,
    // and the overruled coroutine above must leave it alone.
    m_connectWait.reset();
    if (!socket) {
        m_status = HardwareConnectionStatus::disconnected;
        co_return;
    }
    adopt(socket);
}

void GenericTerminalDriver::adopt(QTcpSocket* socket)
{
    m_socket = socket;
    m_buffer.clear();
    // No request has been sent on a new connection, so no late reply can be due on it.
    m_replyAbandoned = false;
    QObject::connect(socket, &QTcpSocket::readyRead, &m_life, [this] { onTerminalSocketData(); });
    // One loss can raise both errorOccurred and disconnected. The second finds m_socket already
    // null and returns.
    QObject::connect(socket, &QAbstractSocket::errorOccurred, &m_life, [this] { onTerminalSocketClosed(); });
    QObject::connect(socket, &QAbstractSocket::disconnected, &m_life, [this] { onTerminalSocketClosed(); });
    m_status = HardwareConnectionStatus::connected;
    // Bytes or the end of the connection may have come before these connections were made.
    if (socket->state() != QAbstractSocket::ConnectedState)
        onTerminalSocketClosed();
    else if (socket->bytesAvailable() > 0)
        onTerminalSocketData();
}

QCoro::Task<PaymentResult> GenericTerminalDriver::sale(QString reference, double amount)
{
    // Declared first and so destroyed last: the Underway guard below still needs the driver when
    // it clears its flags.
    const auto keepAlive = shared_from_this();
    if (m_saleUnderway)
        co_return PaymentResult::declined(QStringLiteral("Başka bir ödeme işlemi devam ediyor"));
    if (!isSendableTerminalField(reference) || !isSendableTerminalField(m_address.terminalId))
        co_return PaymentResult::declined(QStringLiteral("POS cihazına veri gönderilemedi"));

    // Marks the sale as running on each way out, exceptions included. It also clears an abort left
    // by close, which would otherwise outlive the sale it was meant for.
    struct Underway {
        GenericTerminalDriver* driver;
        explicit Underway(GenericTerminalDriver* d)
            : driver(d)
        {
            driver->m_saleUnderway = true;
            driver->m_abortUnderway.reset();
        }
        ~Underway()
        {
            driver->m_saleUnderway = false;
            driver->m_abortUnderway.reset();
        }
    } underway(this);

    // A socket with an abandoned request is replaced: if a sale of 100 timed out, its late OK on
    // the old socket could settle the next sale. dropConnection is used because closeNow would set
    // m_abortUnderway and end this very sale.
    if (!m_socket || m_replyAbandoned) {
        dropConnection();
        auto connecting = openConnection();
        co_await connecting;
    }
    // cancel or close during the connection wait has no pending reply to finish and leaves its
    // result here. It is tested before the socket so that a closed driver gives that result and
    // not a connection error.
    if (m_abortUnderway)
        co_return *m_abortUnderway;
    if (!m_socket) {
        m_status = HardwareConnectionStatus::disconnected;
        throw POSConnectionException(QStringLiteral("POS cihazına bağlanılamadı (%1).").arg(m_address.hostAndPort()));
    }

    // The pending state is complete before the write, so a loss reported during write or flush
    // finds a sale to settle. The local copy keeps the result reachable after finishPending has
    // cleared m_pending.
    const quint64 saleId = ++m_saleSerial;
    const OneShot<PaymentResult> pending;
    m_pending = pending;
    m_pendingId = saleId;
    m_pendingAmount = amount;
    m_status = HardwareConnectionStatus::connecting;

    const QByteArray request
        = buildTerminalSaleRequest(reference, m_address.terminalId, amount, m_environment.clock->now()).toUtf8();
    if (m_socket->write(request) != request.size()) {
        // Nobody is waiting on the result yet, so the pending entry is simply dropped and the
        // decline returned directly.
        m_pending.reset();
        discardTerminalSocket(std::exchange(m_socket, nullptr), &m_life);
        m_buffer.clear();
        m_status = HardwareConnectionStatus::disconnected;
        co_return PaymentResult::declined(QStringLiteral("POS cihazına veri gönderilemedi"));
    }
    m_socket->flush(); // may report a broken connection at once, which ends the sale

    // A setting of 0 becomes 1 second and 100000 becomes 86400.
    const int limitSeconds = std::clamp(m_timeoutSeconds, 1, kLongestReplyLimitSeconds);
    // The timer is not stopped when a reply arrives, so it carries the sale's number: the timer of
    // sale 1 firing during sale 2 changes nothing.
    m_environment.timers->start(TerminalWait::replyLimit, std::chrono::seconds(limitSeconds), &m_life,
        [this, saleId] { onTerminalSaleTimeout(saleId); });

    auto waiting = pending.future();
    const PaymentResult result = co_await waiting;
    // A connect started meanwhile (it ended this sale) reports its own state.
    if (!m_connectWait)
        m_status = m_socket ? HardwareConnectionStatus::connected : HardwareConnectionStatus::disconnected;
    co_return result;
}

// Ends only the waiting on this side; nothing is sent to the terminal. Since it may still answer,
// the connection is marked as abandoned. Before the request is sent, the abort is noted instead
// and takes effect once the connection wait is over.
QCoro::Task<> GenericTerminalDriver::cancel()
{
    if (m_pending) {
        m_replyAbandoned = true;
        finishPending(PaymentResult::declined(QStringLiteral("İşlem iptal edildi"), error_code::kCancelled));
    } else if (m_saleUnderway) {
        m_abortUnderway = PaymentResult::declined(QStringLiteral("İşlem iptal edildi"), error_code::kCancelled);
    }
    co_return;
}

QCoro::Task<> GenericTerminalDriver::close()
{
    closeNow();
    co_return;
}

void GenericTerminalDriver::closeNow()
{
    // The pending reply is finished first; the abort serves a sale still waiting for its
    // connection, which has no pending entry yet.
    finishPending(closedResult());
    if (m_saleUnderway)
        m_abortUnderway = closedResult();
    dropConnection();
}

void GenericTerminalDriver::dropConnection()
{
    // Raised before the wait is completed, so the opening coroutine sees that it was overruled
    // when it resumes. A pending sale is not touched here; callers must have finished it or have
    // none.
    ++m_connectAttempt;
    if (m_connectWait) {
        m_connectWait->complete(false);
        m_connectWait.reset();
    }
    m_buffer.clear();
    discardTerminalSocket(std::exchange(m_socket, nullptr), &m_life);
    m_replyAbandoned = false;
    m_status = HardwareConnectionStatus::disconnected;
}

void GenericTerminalDriver::onTerminalSocketData()
{
    if (!m_socket)
        return;
    // append gives back only finished lines, so a reply split over several reads is settled when
    // its end arrives. Lines are handled before the overflow check, so a reply ahead of an
    // overlong tail still counts.
    const QStringList lines = m_buffer.append(m_socket->readAll());
    for (const QString& line : lines)
        completePendingTerminalSale(line);
    if (m_buffer.overflowed()) {
        platform::logFailure(QStringLiteral("POS bağlantısı kapatıldı: "),
            QStringLiteral("satır sonu olmadan %1 bayttan uzun veri geldi").arg(TerminalLineBuffer::kMaxLineBytes));
        loseConnection();
    }
}

void GenericTerminalDriver::onTerminalSocketClosed()
{
    if (!m_socket)
        return;
    // A reply sent right before the terminal closed still counts; a partial line never does.
    if (m_socket->bytesAvailable() > 0)
        onTerminalSocketData();
    // If the last bytes held the reply, the sale is already settled and loseConnection finds
    // nothing pending, so the reply stands.
    loseConnection();
}

void GenericTerminalDriver::loseConnection()
{
    finishPending(PaymentResult::declined(QStringLiteral("POS bağlantısı koptu"), error_code::kDisconnected));
    m_buffer.clear();
    discardTerminalSocket(std::exchange(m_socket, nullptr), &m_life);
    m_status = HardwareConnectionStatus::disconnected;
}

void GenericTerminalDriver::completePendingTerminalSale(const QString& line)
{
    const std::optional<TerminalReply> reply = splitTerminalReplyLine(line);
    // Lines that cannot be split or have another status are skipped, and the sale goes on waiting
    // until its limit.
    if (!reply || (reply->status != QLatin1String("OK") && reply->status != QLatin1String("FAIL")))
        return;
    // A second reply in the same read, or one arriving after cancel or timeout, ends here and is
    // only logged.
    if (!m_pending) {
        platform::logFailure(QStringLiteral("Bekleyen ödeme yokken gelen POS yanıtı yok sayıldı: "),
            cleanTerminalText(reply->raw, kLoggedReplyLength));
        return;
    }
    finishPending(settleTerminalReply(*reply, m_pendingAmount));
}

void GenericTerminalDriver::onTerminalSaleTimeout(quint64 saleId)
{
    if (!m_pending || m_pendingId != saleId)
        return;
    // The socket stays open, hence the connected status, but the next sale will replace it because
    // the late reply could still come.
    m_replyAbandoned = true;
    m_status = HardwareConnectionStatus::connected;
    finishPending(PaymentResult::declined(QStringLiteral("POS yanıt zaman aşımı"), error_code::kTimeout));
}

bool GenericTerminalDriver::finishPending(const PaymentResult& result)
{
    if (!m_pending)
        return false;
    // m_pending is cleared before completing, so whatever the completion sets off sees no sale
    // pending and cannot settle it twice.
    const OneShot<PaymentResult> pending = *m_pending;
    m_pending.reset();
    return pending.complete(result);
}

} // namespace tarvo::devices::terminal
