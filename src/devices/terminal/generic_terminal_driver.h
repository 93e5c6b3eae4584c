#pragma once

#include "devices/terminal/one_shot.h"
#include "devices/terminal/payment_terminal_driver.h"
#include "devices/terminal/terminal_protocol.h"

#include <QObject>

#include <optional>

class QTcpSocket;

namespace tarvo::devices::terminal {

// The driver of the TARVO text protocol, the only one that completes real sales. One connection, kept
// open between sales; at most one sale underway at a time, ended exactly once by its reply, the reply
// time limit, the end of the connection, cancel or close.
class GenericTerminalDriver final : public PaymentTerminalDriver {
public:
    static constexpr std::chrono::milliseconds kConnectLimit { 3000 };

    GenericTerminalDriver(TerminalAddress address, int timeoutSeconds, TerminalEnvironment environment);
    ~GenericTerminalDriver() override;

    HardwareConnectionStatus status() const override { return m_status; }
    // Closes first (a pending sale ends with "Bağlantı kapatıldı"), then opens a fresh connection.
    QCoro::Task<> connect() override;
    QCoro::Task<PaymentResult> sale(QString reference, double amount) override;
    QCoro::Task<> cancel() override;
    QCoro::Task<> close() override;

    const TerminalAddress& address() const { return m_address; }
    int timeoutSeconds() const { return m_timeoutSeconds; }

private:
    QCoro::Task<> openConnection();
    void closeNow();
    void dropConnection();
    void adopt(QTcpSocket* socket);
    void onTerminalSocketData();
    void onTerminalSocketClosed();
    void loseConnection();
    void completePendingTerminalSale(const QString& line);
    void onTerminalSaleTimeout(quint64 saleId);
    bool finishPending(const PaymentResult& result);

    TerminalAddress m_address;
    int m_timeoutSeconds;
    TerminalEnvironment m_environment;
    HardwareConnectionStatus m_status = HardwareConnectionStatus::disconnected;

    QTcpSocket* m_socket = nullptr;
    TerminalLineBuffer m_buffer;
    quint64 m_connectAttempt = 0; // a close or a newer connect makes an unfinished attempt stale
    std::optional<OneShot<bool>> m_connectWait;

    bool m_saleUnderway = false; // from the call of sale() until it gives its result
    // cancel() or close() came while the sale was still connecting: how it ends, without writing.
    std::optional<PaymentResult> m_abortUnderway;
    std::optional<OneShot<PaymentResult>> m_pending;
    quint64 m_pendingId = 0;
    quint64 m_saleSerial = 0;
    double m_pendingAmount = 0;
    // Replies carry no reference: after a sale was given up (time limit, cancel) its late reply could be
    // taken for the next sale's, so the next sale starts on a fresh connection.
    bool m_replyAbandoned = false;

    // Context of every socket and timer connection; declared last so it goes first.
    QObject m_life;
};

} // namespace tarvo::devices::terminal
