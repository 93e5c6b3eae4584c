/*
 * Records a phone sale locally and announces it as an event, with a stored list of payloads as the
 * safety net between the two. A payload enters the list before its first send and leaves it only
 * after a send succeeds, so a failed announcement does not undo the sale. A timer, started once
 * through startOutbox, sends what is left, oldest first. The preferences entry is the only copy of
 * the list, and each change reads it anew before writing.
 */
#include "mobile/mobile_sale_service.h"

#include "cloud/business_sync_settings.h"
#include "core/date_time_text.h"
#include "core/money_text.h"
#include "mobile/mobile_sale.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/preferences_store.h"
#include "sales/sale_record_service.h"

#include <QCoroFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace tarvo::mobile {

namespace {
const QString kOrderCreated = QStringLiteral("order_created");
}

MobileSaleService::MobileSaleService(Sources sources, QObject* parent)
    : QObject(parent)
    , m_sources(std::move(sources))
{
}

MobileSaleService::~MobileSaleService() = default;

void MobileSaleService::startOutbox()
{
    // A second call changes nothing, so there is one timer. The first retry comes one full
    // interval after the start.
    if (m_timer)
        return;
    m_timer = new QTimer(this);
    m_timer->setInterval(int(m_sources.retryInterval.count()));
    // Ticks pass without a send while the device is unpaired or no pairing was supplied. The task
    // is not awaited here; m_resending stops a slow round from overlapping the next tick.
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (m_sources.pairing && m_sources.pairing->paired())
            resendOutbox();
    });
    m_timer->start();
}

QCoro::Task<QStringList> MobileSaleService::outbox()
{
    auto loading = m_sources.preferences->loadPreferences();
    const std::shared_ptr<platform::PreferencesStore> store = co_await loading;
    // A list that was never stored reads as empty. Exceptions are not caught here and reach the
    // caller.
    co_return store->readStringList(QString::fromLatin1(kMobileSaleOutboxKey)).value_or(QStringList());
}

QCoro::Task<bool> MobileSaleService::enqueue(QString payload)
{
    try {
        auto loading = m_sources.preferences->loadPreferences();
        const std::shared_ptr<platform::PreferencesStore> store = co_await loading;
        // Read after the wait, with no suspension before the write, so another coroutine on the
        // same thread cannot slip in between and have its entry overwritten.
        QStringList waiting = store->readStringList(QString::fromLatin1(kMobileSaleOutboxKey)).value_or(QStringList());
        waiting.append(payload);
        co_return store->writeStringList(QString::fromLatin1(kMobileSaleOutboxKey), waiting);
    } catch (const std::exception& error) {
        platform::logFailure(QStringLiteral("Satış olayı kuyruğa alınamadı: "), QString::fromUtf8(error.what()));
        co_return false;
    }
}

QCoro::Task<> MobileSaleService::dequeue(QString payload)
{
    try {
        auto loading = m_sources.preferences->loadPreferences();
        const std::shared_ptr<platform::PreferencesStore> store = co_await loading;
        QStringList waiting = store->readStringList(QString::fromLatin1(kMobileSaleOutboxKey)).value_or(QStringList());
        // Matches the exact text and removes one occurrence. If the entry is already gone, nothing
        // is written.
        if (waiting.removeOne(payload))
            store->writeStringList(QString::fromLatin1(kMobileSaleOutboxKey), waiting);
    } catch (const std::exception& error) {
        platform::logFailure(QStringLiteral("Satış olayı kuyruktan çıkarılamadı: "), QString::fromUtf8(error.what()));
    }
}

QCoro::Task<cloud::BusinessEventPushResult> MobileSaleService::send(QString payload)
{
    const QJsonObject object = QJsonDocument::fromJson(payload.toUtf8()).object();
    // Every send of one sale carries the same key, so the feed keeps it once however often its answer
    // is lost. An outbox entry that names no order gets a key of its own.
    const QJsonValue localId = object.value(QStringLiteral("local_order_id"));
    const QString createdAt = object.value(QStringLiteral("created_at")).toString();
    QString eventKey;
    // Order 42 gives "order:42:" followed by its created_at text. The time is part of the key, so
    // the same local number with another creation time counts as another sale. With either part
    // missing the key stays empty.
    if (localId.isDouble() && !createdAt.isEmpty())
        eventKey = QStringLiteral("order:") + QString::number(localId.toInteger()) + QLatin1Char(':') + createdAt;
    auto publishing = m_sources.events->publishBusinessEvent(kOrderCreated, core::OrderedJson::fromJsonValue(object), eventKey);
    co_return co_await publishing;
}

QCoro::Task<MobileSaleOutcome> MobileSaleService::completeMobileSale(
    QList<sales::CartLine> lines, QString paymentType, double cardAmount, double cashAmount)
{
    MobileSaleOutcome outcome;
    bool allowed = false;
    // Without a maySell callback the sale is refused. The right is asked before the cart is looked
    // at, so a user without it gets refused even for an empty cart.
    if (m_sources.maySell) {
        auto asking = m_sources.maySell();
        allowed = co_await asking;
    }
    if (!allowed) {
        outcome.kind = MobileSaleOutcome::Kind::refused;
        co_return outcome;
    }
    // Nothing is stored or sent, and the outcome keeps its default kind.
    if (lines.isEmpty())
        co_return outcome;
    double total = 0;
    for (const sales::CartLine& line : lines)
        total += sales::cartLineTotal(line);
    total = core::roundToKurus(total);
    const QList<sales::SaleItem> items = mobileSaleItems(lines);

    sales::SaleRequest request;
    request.items = items;
    request.paymentType = paymentType;
    request.totalAmount = total;
    request.cashAmount = core::roundToKurus(cashAmount);
    request.cardAmount = core::roundToKurus(cardAmount);
    auto committing = m_sources.sales->commitSale(request);
    const qint64 orderId = co_await committing;
    // An id of 0 or below means the sale was not stored, so no event may be queued for it.
    if (orderId <= 0) {
        outcome.kind = MobileSaleOutcome::Kind::failed;
        co_return outcome;
    }
    outcome.kind = MobileSaleOutcome::Kind::recorded;
    outcome.orderId = orderId;

    // Into the outbox before the first attempt: a sale whose announcement is cut short by the end of
    // the program still reaches the register.
    const QString createdAt = core::isoLocalText(m_sources.clock ? m_sources.clock->now() : QDateTime::currentDateTime());
    // The rounded amounts are taken from the request, so the event carries the same figures as the
    // stored sale. This one string is queued, sent and removed; dequeue finds it only by identical
    // text.
    const QString payload = QString::fromUtf8(mobileSaleEventPayload(orderId, total, paymentType, request.cashAmount.value_or(0),
        request.cardAmount.value_or(0), items, createdAt)
                                                  .toCompactJson());
    auto queuing = enqueue(payload);
    co_await queuing;
    auto sending = send(payload);
    outcome.publish = co_await sending;
    // After a failed send the payload stays for resendOutbox. The outcome is recorded either way,
    // and publish tells how the announcement went.
    if (outcome.publish.ok) {
        auto removing = dequeue(payload);
        co_await removing;
    }
    co_return outcome;
}

QCoro::Task<int> MobileSaleService::resendOutbox()
{
    // The result -1 means that no round took place, because one is running or the list could not
    // be read; 0 means that nothing is left.
    if (m_resending)
        co_return -1;
    m_resending = true;
    auto reading = outbox();
    QStringList waiting;
    try {
        waiting = co_await reading;
    } catch (const std::exception& error) {
        platform::logFailure(QStringLiteral("Satış olayı kuyruğu okunamadı: "), QString::fromUtf8(error.what()));
        // Cleared on this early exit too, otherwise later rounds would all be turned away.
        m_resending = false;
        co_return -1;
    }
    // Counts within the list as read at the start: with three waiting and the second send failing,
    // one is removed and 2 is returned. Sales queued during the round are neither sent nor counted
    // by it.
    int left = int(waiting.size());
    for (const QString& payload : std::as_const(waiting)) {
        auto sending = send(payload);
        const cloud::BusinessEventPushResult result = co_await sending;
        if (!result.ok)
            break; // the rest waits for the next round, in order
        // Removed one by one after each success, so a round cut short does not repeat the entries
        // already removed.
        auto removing = dequeue(payload);
        co_await removing;
        --left;
    }
    m_resending = false;
    co_return left;
}

} // namespace tarvo::mobile
