/*
 * Drivers for branded card terminals that reach the device but decline each sale they complete.
 * SocketAdapterDriver keeps one socket open, writes the message its subclass builds and returns
 * the not-implemented result; ProbeAdapterDriver only opens and drops a connection to see whether
 * the device answers. In both, sale connects first when needed, throws POSConnectionException when
 * the device cannot be reached, and otherwise returns a declined payment. An attempt counter lets
 * close or a newer connect overrule one still waiting, and shared_from_this keeps the driver alive
 * while a coroutine is suspended.
 */
#include "devices/terminal/adapter_terminal_drivers.h"

#include "devices/terminal/terminal_connection.h"
#include "devices/terminal/terminal_protocol.h"

#include <QCoroFuture>
#include <QTcpSocket>

namespace tarvo::devices::terminal {

namespace {

constexpr std::chrono::milliseconds kIngenicoPause { 3000 };

} // namespace

// The decline text names the brand and tells the cashier that no payment was recorded. The amount
// is set afterwards so that the result still shows what was asked for.
PaymentResult adapterNotImplemented(const QString& brand, double amount)
{
    PaymentResult result = PaymentResult::declined(brand
            + QStringLiteral(" entegrasyonu henüz tamamlanmadı — ödeme kaydedilmedi. Genel (TARVO) protokolünü "
                             "kullanın veya manuel kart ödemesi alın."),
        error_code::kNotImplemented);
    result.amount = amount;
    return result;
}

SocketAdapterDriver::SocketAdapterDriver(QString brand, TerminalAddress address, TerminalEnvironment environment)
    : m_brand(std::move(brand))
    , m_address(std::move(address))
    , m_environment(std::move(environment))
{
}

SocketAdapterDriver::~SocketAdapterDriver()
{
    // Runs while m_life still exists, since members are destroyed only after the destructor body.
    dropSocket();
}

QCoro::Task<> SocketAdapterDriver::connect()
{
    const auto keepAlive = shared_from_this();
    dropSocket();
    m_status = HardwareConnectionStatus::connecting;
    // Each connect takes a new number and close also raises it. If connect took 1 and close made
    // it 2 during the wait, the resumed connect sees 1 against 2, discards its socket and leaves
    // the status that close set.
    const quint64 attempt = ++m_connectAttempt;
    auto opening = openTerminalConnection(m_address.host, m_address.port, kConnectLimit, m_environment.timers, &m_life,
        OneShot<bool>());
    QTcpSocket* socket = co_await opening;
    if (attempt != m_connectAttempt) {
        // No signal was connected to this socket yet, hence nullptr; once the handlers below are
        // attached, m_life is passed instead.
        discardTerminalSocket(socket, nullptr);
        co_return;
    }
    if (!socket) {
        m_status = HardwareConnectionStatus::disconnected;
        co_return;
    }
    m_socket = socket;
    // Nothing the device sends is used; it is drained so it cannot pile up.
    QObject::connect(socket, &QTcpSocket::readyRead, &m_life, [socket] { socket->readAll(); });
    // Also fires while a sale is pausing, which is why sale reads m_socket again after its pause.
    QObject::connect(socket, &QAbstractSocket::disconnected, &m_life, [this] {
        dropSocket();
        m_status = HardwareConnectionStatus::disconnected;
    });
    // The device may have closed between the opening and the connections just made, and that
    // signal would have been missed, so the state is read directly.
    m_status = socket->state() == QAbstractSocket::ConnectedState ? HardwareConnectionStatus::connected
                                                                   : HardwareConnectionStatus::disconnected;
    if (m_status == HardwareConnectionStatus::disconnected)
        dropSocket();
}

QCoro::Task<PaymentResult> SocketAdapterDriver::sale(QString reference, double amount)
{
    const auto keepAlive = shared_from_this();
    // Checked before connecting, so a refused field neither opens a connection nor sends anything.
    if (!isSendableTerminalField(reference) || !isSendableTerminalField(m_address.terminalId)) {
        throw POSConnectionException(m_brand + QStringLiteral(" POS cihazına veri gönderilemedi: ")
            + QStringLiteral("terminal numarası veya referans izin verilmeyen karakter içeriyor (|, ; ya da kontrol karakteri)"));
    }
    // An open socket is reused from sale to sale. The second check is needed because connect
    // reports failure only by leaving m_socket null, as it also does when close came in during the
    // wait.
    if (!m_socket) {
        auto connecting = connect();
        co_await connecting;
    }
    if (!m_socket) {
        throw POSConnectionException(
            m_brand + QStringLiteral(" POS cihazına bağlanılamadı (%1).").arg(m_address.hostAndPort()));
    }
    m_status = HardwareConnectionStatus::connecting;
    const QByteArray message = saleMessage(reference, amount);
    // write returns the number of bytes accepted, or -1, so anything but the full size is a
    // failure. The error text has to be read before dropSocket, which clears m_socket.
    if (m_socket->write(message) != message.size()) {
        const QString error = m_socket->errorString();
        dropSocket();
        m_status = HardwareConnectionStatus::disconnected;
        throw POSConnectionException(m_brand + QStringLiteral(" POS cihazına veri gönderilemedi: ") + error);
    }
    m_socket->flush();
    // Only the Ingenico driver asks for this pause, of 3 seconds. The socket may be lost during
    // it, and the status is therefore derived from m_socket afterwards.
    if (pausesAfterWrite()) {
        auto pause = terminalDelay(*m_environment.timers, TerminalWait::adapterSettle, kIngenicoPause, &m_life);
        co_await pause;
    }
    m_status = m_socket ? HardwareConnectionStatus::connected : HardwareConnectionStatus::disconnected;
    // The sale is declined even though the message was written, because no reply is read that
    // could confirm a charge.
    co_return adapterNotImplemented(m_brand, amount);
}

// There is no reply to stop waiting for, so a running sale goes on to its declined result.
QCoro::Task<> SocketAdapterDriver::cancel()
{
    co_return;
}

QCoro::Task<> SocketAdapterDriver::close()
{
    // Makes a connect that is still waiting discard its socket when it resumes. A sale behind that
    // connect then finds no socket and throws.
    ++m_connectAttempt;
    dropSocket();
    m_status = HardwareConnectionStatus::disconnected;
    co_return;
}

void SocketAdapterDriver::dropSocket()
{
    // m_socket is cleared before the socket is discarded, so a repeated call during that step
    // passes null and not the same socket twice. The status is left to the callers.
    discardTerminalSocket(std::exchange(m_socket, nullptr), &m_life);
}

BekoTerminalDriver::BekoTerminalDriver(TerminalAddress address, TerminalEnvironment environment)
    : SocketAdapterDriver(QStringLiteral("Beko"), std::move(address), std::move(environment))
{
}

QByteArray BekoTerminalDriver::saleMessage(const QString& reference, double amount) const
{
    return bekoSaleMessage(reference, address().terminalId, amount);
}

IngenicoTerminalDriver::IngenicoTerminalDriver(TerminalAddress address, TerminalEnvironment environment)
    : SocketAdapterDriver(QStringLiteral("Ingenico"), std::move(address), std::move(environment))
{
}

QByteArray IngenicoTerminalDriver::saleMessage(const QString& reference, double amount) const
{
    return ingenicoSaleFrame(reference, address().terminalId, amount);
}

PavoTerminalDriver::PavoTerminalDriver(TerminalAddress address, TerminalEnvironment environment)
    : SocketAdapterDriver(QStringLiteral("Pavo"), std::move(address), std::move(environment))
{
}

QByteArray PavoTerminalDriver::saleMessage(const QString& reference, double amount) const
{
    return pavoSaleMessage(reference, address().terminalId, amount);
}

ProbeAdapterDriver::ProbeAdapterDriver(QString brand, QString unreachableMessage, TerminalAddress address,
    TerminalEnvironment environment)
    : m_brand(std::move(brand))
    , m_unreachableMessage(std::move(unreachableMessage))
    , m_address(std::move(address))
    , m_environment(std::move(environment))
{
}

// The connection is given up at once, so connected here means that the last probe was answered,
// not that a socket is held. That status stays until close or another connect.
QCoro::Task<> ProbeAdapterDriver::connect()
{
    const auto keepAlive = shared_from_this();
    m_status = HardwareConnectionStatus::connecting;
    const quint64 attempt = ++m_connectAttempt;
    auto probing = openTerminalConnection(m_address.host, m_address.port, kProbeLimit, m_environment.timers, &m_life,
        OneShot<bool>());
    QTcpSocket* socket = co_await probing;
    const bool reached = socket != nullptr;
    // Comes before the attempt check because the probe's socket is to be dropped even when a newer
    // attempt or close has taken over the status.
    discardTerminalSocket(socket, nullptr);
    if (attempt != m_connectAttempt)
        co_return;
    m_status = reached ? HardwareConnectionStatus::connected : HardwareConnectionStatus::disconnected;
}

// The reference is unnamed because nothing is sent to the device.
QCoro::Task<PaymentResult> ProbeAdapterDriver::sale(QString, double amount)
{
    const auto keepAlive = shared_from_this();
    if (m_status != HardwareConnectionStatus::connected) {
        auto probing = connect();
        co_await probing;
    }
    // The message carries a %1 that is filled with host and port here, so a subclass has to supply
    // that placeholder.
    if (m_status != HardwareConnectionStatus::connected)
        throw POSConnectionException(m_unreachableMessage.arg(m_address.hostAndPort()));
    co_return adapterNotImplemented(m_brand, amount);
}

QCoro::Task<> ProbeAdapterDriver::cancel()
{
    co_return;
}

QCoro::Task<> ProbeAdapterDriver::close()
{
    // Overrules a probe still under way, and the disconnected status makes the next sale probe
    // again.
    ++m_connectAttempt;
    m_status = HardwareConnectionStatus::disconnected;
    co_return;
}

InposTerminalDriver::InposTerminalDriver(TerminalAddress address, TerminalEnvironment environment)
    : ProbeAdapterDriver(QStringLiteral("inPOS"), QStringLiteral("inPOS cihazına ulaşılamadı (%1)."), std::move(address),
        std::move(environment))
{
}

OdealTerminalDriver::OdealTerminalDriver(TerminalAddress address, TerminalEnvironment environment)
    : ProbeAdapterDriver(QStringLiteral("Ödeal"), QStringLiteral("Ödeal Cloud/TSM'ye ulaşılamadı (%1)."),
        std::move(address), std::move(environment))
{
}

} // namespace tarvo::devices::terminal
