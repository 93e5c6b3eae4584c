/*
 * Carries stock transfers between the local database and the cloud. sendPending works through the
 * queue in batches and records the outcome of each call; receivePending fetches what is meant for
 * this register, books each transfer in its own job and then acknowledges the booked ones.
 * relayNow runs the two in that order and joins their results, and start repeats it on a timer.
 * m_sending and m_receiving keep a second run of the same kind from overlapping. The relay can be
 * destroyed while a coroutine waits, so self is checked before members are used again.
 */
#include "branches/transfer_relay.h"

#include "branches/branch_network.h"
#include "branches/transfer_relay_store.h"
#include "cloud/data_flow_status.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "platform/log.h"

#include <QCoroFuture>
#include <QPointer>
#include <QTimer>

namespace tarvo::branches {

namespace {

// The most transfers read from the queue at once; a batch of exactly this size is the sign that
// more may be waiting.
constexpr int kSendBatch = 50;

} // namespace

// The network and dataFlow parts are checked for null before use. The database and the clock are
// not, so they must be set whenever a configured network is.
TransferRelay::TransferRelay(TransferRelayParts parts, QObject* parent)
    : QObject(parent)
    , m_parts(parts)
{
}

QCoro::Task<TransferRelayRun> TransferRelay::sendPending()
{
    TransferRelayRun run;
    if (!m_parts.network || !m_parts.network->isConfigured())
        co_return run;
    if (m_sending) {
        // The running send takes what was queued meanwhile before it ends.
        m_sendAgain = true;
        co_return run;
    }
    QPointer<TransferRelay> self(this);
    const TransferRelayParts parts = m_parts;
    m_sending = true;
    bool failed = false;
    // The flag is cleared before the queue is read, so a request that comes in during the read or
    // the sending leads to another pass.
    do {
        m_sendAgain = false;
        const int sentBefore = run.sent;
        QList<OutgoingTransfer> waiting;
        try {
            QFuture<QList<OutgoingTransfer>> reading
                = parts.database->read([](data::Sql& sql) { return unsentTransfers(sql, kSendBatch); });
            waiting = co_await reading;
        } catch (const std::exception& error) {
            // Does not return here: the empty list skips the sending, failed ends the loop, and
            // m_sending is cleared on the way out.
            run.message = QString::fromUtf8(error.what());
            failed = true;
        }
        if (!self)
            co_return run;
        for (const OutgoingTransfer& transfer : std::as_const(waiting)) {
            auto sending = parts.network->sendTransfer(transfer.targetDeviceId, transfer.key, transfer.transfer);
            const TransferCallResult sent = co_await sending;
            if (!self)
                co_return run;
            const QDateTime now = parts.clock->now();
            const QString key = transfer.key;
            const QString error = sent.message.value_or(QString());
            // Each outcome is stored as soon as its call returns, so a connection lost later in
            // the batch does not undo the marks of the transfers already sent.
            QFuture<bool> marking = parts.database->runOr(QStringLiteral("Stok transferi durumu yazılamadı: "), false, [=](data::Sql& sql) {
                if (sent.ok)
                    markTransferSent(sql, key, now);
                else
                    noteTransferSendFailure(sql, key, error);
                return true;
            });
            co_await marking;
            if (!self)
                co_return run;
            if (!sent.ok) {
                if (!run.message)
                    run.message = error;
                // A refused one stays queued with its reason and the others go on; without a connection
                // the next would fail the same way, and the next run tries again.
                if (sent.refused)
                    continue;
                failed = true;
                break;
            }
            ++run.sent;
        }
        // With 120 waiting and all accepted, the passes take 50, 50 and 20. Something must have
        // been sent in this pass, because a full batch of refused transfers stays queued and would
        // be read again without end.
        if (waiting.size() == kSendBatch && run.sent > sentBefore)
            m_sendAgain = true;
    } while (m_sendAgain && !failed);
    // The returns inside the loop leave the flag set, which is harmless as they are taken when the
    // relay itself is gone.
    m_sending = false;
    co_return run;
}

QCoro::Task<TransferRelayRun> TransferRelay::receivePending()
{
    TransferRelayRun run;
    // An overlapping call is answered with an empty run and is not remembered, unlike in
    // sendPending; a later run fetches again.
    if (m_receiving || !m_parts.network || !m_parts.network->isConfigured())
        co_return run;
    QPointer<TransferRelay> self(this);
    const TransferRelayParts parts = m_parts;
    m_receiving = true;
    auto fetching = parts.network->fetchTransfers();
    const TransferCallResult fetched = co_await fetching;
    if (!self)
        co_return run;
    QStringList booked;
    // A failed fetch goes on to the end as well, so that m_receiving is cleared there.
    if (!fetched.ok)
        run.message = fetched.message;
    for (const RelayedTransfer& transfer : std::as_const(fetched.transfers)) {
        const QDateTime now = parts.clock->now();
        QFuture<std::optional<ReceivedTransferOutcome>> applying = parts.database->runOr(
            QStringLiteral("Stok transferi işlenemedi: "), std::optional<ReceivedTransferOutcome>(), [transfer, now](data::Sql& sql) {
                return std::optional(applyReceivedTransfer(sql, transfer.key, transfer.senderDeviceId, transfer.transfer, now));
            });
        const std::optional<ReceivedTransferOutcome> outcome = co_await applying;
        if (!self)
            co_return run;
        // A database error has been turned into none. The transfer is neither counted nor
        // acknowledged, and the others are still tried.
        if (!outcome)
            continue;
        // Example: three applied, one already applied and one without its product give applied 3,
        // waiting 1 and four keys to acknowledge.
        switch (*outcome) {
        case ReceivedTransferOutcome::applied:
            ++run.applied;
            booked.append(transfer.key);
            break;
        // Acknowledged again so that the cloud can stop delivering it, but not counted, since the
        // stock did not change this time.
        case ReceivedTransferOutcome::alreadyApplied:
            booked.append(transfer.key);
            break;
        // Left out of the acknowledgement, so it can be booked in a later run once the product
        // exists here.
        case ReceivedTransferOutcome::noProduct:
            ++run.waiting;
            platform::logInfo(QStringLiteral("Stok transferi bekliyor, ürün bu kasada bulunamadı: ")
                + transfer.transfer.value(QStringLiteral("product")).toObject().value(QStringLiteral("name")).toString());
            break;
        case ReceivedTransferOutcome::unreadable:
            ++run.waiting;
            platform::logInfo(QStringLiteral("Stok transferi okunamadı: ") + transfer.key);
            break;
        }
    }
    if (!booked.isEmpty()) {
        // An acknowledgement that is lost only brings the transfers again, and they are booked once.
        auto acknowledging = parts.network->acknowledgeTransfers(booked);
        const TransferCallResult acknowledged = co_await acknowledging;
        if (!acknowledged.ok && !run.message)
            run.message = acknowledged.message;
    }
    if (!self)
        co_return run;
    // Cleared before the signal, so a slot that asks for another receive is not turned away.
    m_receiving = false;
    if (run.applied > 0) {
        platform::logInfo(QStringLiteral("Merkezden %1 stok transferi işlendi.").arg(run.applied));
        if (m_parts.dataFlow)
            m_parts.dataFlow->markTablesChanged(
                { QStringLiteral("products"), QStringLiteral("stock_movements"), QStringLiteral("branch_product_stock") });
        emit transfersBooked(run.applied);
    }
    co_return run;
}

QCoro::Task<TransferRelayRun> TransferRelay::relayNow()
{
    QPointer<TransferRelay> self(this);
    auto sending = sendPending();
    TransferRelayRun run = co_await sending;
    if (!self)
        co_return run;
    auto receiving = receivePending();
    const TransferRelayRun received = co_await receiving;
    if (!self)
        co_return run;
    run.applied = received.applied;
    run.waiting = received.waiting;
    // A problem with sending takes precedence; the receiving one is reported when sending had
    // none.
    if (!run.message)
        run.message = received.message;
    // Logged on a change alone, so a long outage does not fill the log with each timer run. A run
    // without a problem resets it: offline, offline, fine, offline is logged twice.
    if (run.message != m_lastProblem) {
        m_lastProblem = run.message;
        if (run.message)
            platform::logInfo(QStringLiteral("Stok transferleri aktarılamadı: ") + *run.message);
    }
    co_return run;
}

// Does nothing while the network is not configured, so it has to be called again after that
// changes. A repeated call keeps the one timer and its single connection, restarts it with the new
// interval and runs a relay at once.
void TransferRelay::start(std::chrono::milliseconds interval)
{
    if (!m_parts.network || !m_parts.network->isConfigured())
        return;
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setObjectName(QStringLiteral("transferRelayTimer"));
        connect(m_timer, &QTimer::timeout, this, [this] { relayNow(); });
    }
    m_timer->start(interval);
    relayNow();
}

} // namespace tarvo::branches
