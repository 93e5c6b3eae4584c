#pragma once

#include "devices/terminal/payment_terminal_driver.h"

#include <QByteArray>
#include <QObject>

class QTcpSocket;

namespace tarvo::devices::terminal {

// The drivers of the branded devices are adapters: they reach the device and then decline every sale
// with NOT_IMPLEMENTED, so a charge is never recorded through a protocol that is not finished.
PaymentResult adapterNotImplemented(const QString& brand, double amount);

// Beko, Ingenico and Pavo: keep a connection and write their message form; nothing is read back.
class SocketAdapterDriver : public PaymentTerminalDriver {
public:
    static constexpr std::chrono::milliseconds kConnectLimit { 3000 };

    ~SocketAdapterDriver() override;

    HardwareConnectionStatus status() const override { return m_status; }
    QCoro::Task<> connect() override;
    QCoro::Task<PaymentResult> sale(QString reference, double amount) override;
    QCoro::Task<> cancel() override;
    QCoro::Task<> close() override;

    const TerminalAddress& address() const { return m_address; }

protected:
    SocketAdapterDriver(QString brand, TerminalAddress address, TerminalEnvironment environment);
    virtual QByteArray saleMessage(const QString& reference, double amount) const = 0;
    virtual bool pausesAfterWrite() const { return false; }

private:
    void dropSocket();

    QString m_brand;
    TerminalAddress m_address;
    TerminalEnvironment m_environment;
    HardwareConnectionStatus m_status = HardwareConnectionStatus::disconnected;
    QTcpSocket* m_socket = nullptr;
    quint64 m_connectAttempt = 0;
    QObject m_life; // declared last so its connections go first
};

class BekoTerminalDriver final : public SocketAdapterDriver {
public:
    BekoTerminalDriver(TerminalAddress address, TerminalEnvironment environment);

protected:
    QByteArray saleMessage(const QString& reference, double amount) const override;
};

class IngenicoTerminalDriver final : public SocketAdapterDriver {
public:
    IngenicoTerminalDriver(TerminalAddress address, TerminalEnvironment environment);

protected:
    QByteArray saleMessage(const QString& reference, double amount) const override;
    bool pausesAfterWrite() const override { return true; }
};

class PavoTerminalDriver final : public SocketAdapterDriver {
public:
    PavoTerminalDriver(TerminalAddress address, TerminalEnvironment environment);

protected:
    QByteArray saleMessage(const QString& reference, double amount) const override;
};

// inPOS and Ödeal: only probe that the device answers a connection; nothing is sent.
class ProbeAdapterDriver : public PaymentTerminalDriver {
public:
    static constexpr std::chrono::milliseconds kProbeLimit { 2000 };

    HardwareConnectionStatus status() const override { return m_status; }
    QCoro::Task<> connect() override;
    // Probes only while not connected: one successful probe serves the later sales.
    QCoro::Task<PaymentResult> sale(QString reference, double amount) override;
    QCoro::Task<> cancel() override;
    QCoro::Task<> close() override;

    const TerminalAddress& address() const { return m_address; }

protected:
    ProbeAdapterDriver(QString brand, QString unreachableMessage, TerminalAddress address,
        TerminalEnvironment environment);

private:
    QString m_brand;
    QString m_unreachableMessage;
    TerminalAddress m_address;
    TerminalEnvironment m_environment;
    HardwareConnectionStatus m_status = HardwareConnectionStatus::disconnected;
    quint64 m_connectAttempt = 0;
    QObject m_life;
};

class InposTerminalDriver final : public ProbeAdapterDriver {
public:
    InposTerminalDriver(TerminalAddress address, TerminalEnvironment environment);
};

class OdealTerminalDriver final : public ProbeAdapterDriver {
public:
    OdealTerminalDriver(TerminalAddress address, TerminalEnvironment environment);
};

} // namespace tarvo::devices::terminal
