/*
 * Gathers whole tables from the local database and sends them to the linked main register in one
 * of two forms. A push reads the linked device, then the rows, and hands a payload and a fallback
 * to pushToMainRegister(), which posts the first when there is an account token and otherwise
 * publishes the second as an event. The screens' requests go through a queue of action names that
 * drain() empties one push at a time. The table pushes, pushToMainRegister() and drain() hold a
 * guarded pointer to the object and test it after a wait before they use members again.
 */
#include "cloud/main_register_push.h"

#include "cloud/account_token_source.h"
#include "cloud/business_sync_settings.h"
#include "cloud/cloud_client.h"
#include "cloud/cloud_edge.h"
#include "core/date_time_text.h"
#include "core/release_off_thread.h"
#include "data/database_service.h"
#include "data/secure_store.h"
#include "platform/clock.h"
#include "platform/secure_storage.h"
#include "platform/log.h"
#include "sales/pos_customers.h"

#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent>

#include <memory>

namespace tarvo::cloud {

namespace {

const QString kMobileDataChangedEvent = QStringLiteral("mobile_data_changed");

// A push's two forms, built on the database's reader thread: a whole catalogue is large, and
// copying or writing it on the UI thread would stall the screens.
struct TablesSnapshot {
    // The form for the direct post: device_id and the tables. The action is added when the body is
    // written.
    core::OrderedJson payload;
    // The form for the event: backup_date and the same tables, sent as the event's slice.
    core::OrderedJson fallback;
};

} // namespace

MainRegisterPush::MainRegisterPush(MainRegisterPushSources sources, std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent)
    , m_sources(sources)
    , m_timeout(timeout)
{
}

QCoro::Task<std::optional<QString>> MainRegisterPush::readLinkedRegisterDeviceId()
{
    // A copy of the pointers in the coroutine's own frame, so that nothing after the wait reads a
    // member of this object, which may be gone by then.
    MainRegisterPushSources sources = m_sources;
    try {
        auto loading = loadBusinessSyncSettings(*sources.preferences, *sources.settings);
        co_await loading;
    } catch (const std::exception&) {
        platform::logCurrentException(QStringLiteral("Ana kasa bağlantısı okunamadı: "));
        co_return std::nullopt;
    }
    // A blank id counts as no link, and the callers then send nothing. A failed load gives the
    // same answer, after it is logged.
    const std::optional<QString>& device = sources.settings->primaryDeviceId();
    if (!device || device->trimmed().isEmpty())
        co_return std::nullopt;
    co_return device->trimmed();
}

// With "cari_transactions" and "date DESC" the statement is "SELECT * FROM cari_transactions ORDER
// BY date DESC"; an empty order leaves the clause off. The reading function captures the statement
// by value, so it needs nothing from this object while it runs.
QCoro::Task<core::OrderedJson> MainRegisterPush::tableRows(QString table, QString order)
{
    // The table and its order come from this file only, never from outside.
    const QString statement = QStringLiteral("SELECT * FROM %1%2").arg(table, order.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + order);
    auto reading = m_sources.database->read([statement](data::Sql& sql) {
        core::OrderedJson rows = core::OrderedJson::array();
        for (const QVariantMap& row : sql.query(statement))
            rows.append(core::OrderedJson::fromVariant(row));
        return rows;
    });
    co_return co_await reading;
}

// Puts the same rows under the same names in both forms, because the choice between them is made
// later, when the token is known. The names are kept as a list too, since the event has to say
// which tables it carries.
QCoro::Task<MainRegisterPushResult> MainRegisterPush::pushTables(
    QString action, QString deviceId, QList<std::pair<QString, core::OrderedJson>> tables)
{
    core::OrderedJson payload = core::OrderedJson::object({ { QStringLiteral("device_id"), deviceId } });
    core::OrderedJson fallback = core::OrderedJson::object(
        { { QStringLiteral("backup_date"), m_sources.clock->now().toUTC().toString(Qt::ISODateWithMs) } });
    QStringList names;
    for (const auto& [name, rows] : tables) {
        payload.insert(name, rows);
        fallback.insert(name, rows);
        names.append(name);
    }
    auto pushing = pushToMainRegister(action, std::move(payload), std::move(fallback), names);
    co_return co_await pushing;
}

QCoro::Task<MainRegisterPushResult> MainRegisterPush::pushCariLedgerToMainRegister()
{
    QPointer<MainRegisterPush> self(this);
    auto linking = readLinkedRegisterDeviceId();
    const std::optional<QString> device = co_await linking;
    // The object is tested here because tableRows() and pushTables() read its members. Without a
    // link the push ends before any table is read.
    if (!device || !self)
        co_return MainRegisterPushResult { QString::fromUtf8(kNoMainRegisterMessage) };
    try {
        auto movements = tableRows(QStringLiteral("cari_transactions"), QStringLiteral("date DESC"));
        core::OrderedJson transactions = co_await movements;
        if (!self)
            co_return MainRegisterPushResult {};
        auto reading = tableRows(QStringLiteral("cari_accounts"), QString());
        core::OrderedJson accounts = co_await reading;
        if (!self)
            co_return MainRegisterPushResult {};
        auto pushing = pushTables(kPushLedgerAction, *device,
            { { QStringLiteral("cari_transactions"), std::move(transactions) }, { QStringLiteral("cari_accounts"), std::move(accounts) } });
        // Waited for inside the try: pushToMainRegister() does not catch what its event route
        // throws, and returning the task unawaited would let that failure pass this handler
        // instead of becoming a message.
        co_return co_await pushing;
    } catch (const std::exception& error) {
        platform::logCurrentException(QStringLiteral("Cari hareketler ana kasaya gönderilemedi: "));
        co_return MainRegisterPushResult { QString::fromUtf8(kConnectionErrorPrefix) + QString::fromUtf8(error.what()) };
    }
}

QCoro::Task<MainRegisterPushResult> MainRegisterPush::pushCustomersToMainRegister()
{
    QPointer<MainRegisterPush> self(this);
    auto linking = readLinkedRegisterDeviceId();
    const std::optional<QString> device = co_await linking;
    if (!device || !self)
        co_return MainRegisterPushResult { QString::fromUtf8(kNoMainRegisterMessage) };
    try {
        // The customers sent are what the sales listing returns, while the accounts below are
        // plain table rows.
        auto listing = sales::listCustomers(*m_sources.database);
        const QList<QVariantMap> customerMaps = co_await listing;
        if (!self)
            co_return MainRegisterPushResult {};
        core::OrderedJson customers = core::OrderedJson::array();
        for (const QVariantMap& customer : customerMaps)
            customers.append(core::OrderedJson::fromVariant(customer));
        auto reading = tableRows(QStringLiteral("cari_accounts"), QString());
        core::OrderedJson accounts = co_await reading;
        if (!self)
            co_return MainRegisterPushResult {};
        auto pushing = pushTables(kPushCustomersAction, *device,
            { { QStringLiteral("customers"), std::move(customers) }, { QStringLiteral("cari_accounts"), std::move(accounts) } });
        co_return co_await pushing;
    } catch (const std::exception& error) {
        platform::logCurrentException(QStringLiteral("Müşteriler ana kasaya gönderilemedi: "));
        co_return MainRegisterPushResult { QString::fromUtf8(kConnectionErrorPrefix) + QString::fromUtf8(error.what()) };
    }
}

QCoro::Task<MainRegisterPushResult> MainRegisterPush::pushProductsToMainRegister()
{
    QPointer<MainRegisterPush> self(this);
    auto linking = readLinkedRegisterDeviceId();
    const std::optional<QString> device = co_await linking;
    if (!device || !self)
        co_return MainRegisterPushResult { QString::fromUtf8(kNoMainRegisterMessage) };
    try {
        // Taken before the read, so that the function run by the database captures only values and
        // never reaches for the clock through this object.
        const QString backupDate = m_sources.clock->now().toUTC().toString(Qt::ISODateWithMs);
        // One read call fetches both tables and builds both forms. The result comes back through a
        // shared pointer, so handing it over copies no rows.
        auto reading = m_sources.database->read([deviceId = *device, backupDate](data::Sql& sql) {
            auto rows = [&sql](const QString& statement) {
                core::OrderedJson all = core::OrderedJson::array();
                for (const QVariantMap& row : sql.query(statement))
                    all.append(core::OrderedJson::fromVariant(row));
                return all;
            };
            core::OrderedJson products = rows(QStringLiteral("SELECT * FROM products ORDER BY id ASC"));
            // The name decides between equal sort orders: (1, "B"), (1, "A") and (0, "C") come out
            // as C, A, B.
            core::OrderedJson categories = rows(QStringLiteral("SELECT * FROM product_categories ORDER BY sort_order ASC, name ASC"));
            auto snapshot = std::make_shared<TablesSnapshot>();
            snapshot->payload = core::OrderedJson::object({ { QStringLiteral("device_id"), deviceId } });
            snapshot->fallback = core::OrderedJson::object({ { QStringLiteral("backup_date"), backupDate } });
            // The payload takes copies and the fallback then takes the originals by move. With the
            // two pairs swapped, the payload would be filled from values already moved away.
            snapshot->payload.insert(QStringLiteral("products"), products);
            snapshot->payload.insert(QStringLiteral("product_categories"), categories);
            snapshot->fallback.insert(QStringLiteral("products"), std::move(products));
            snapshot->fallback.insert(QStringLiteral("product_categories"), std::move(categories));
            return snapshot;
        });
        const std::shared_ptr<TablesSnapshot> snapshot = co_await reading;
        if (!self)
            co_return MainRegisterPushResult {};
        // The names serve the event route only; a direct post carries the tables as members of its
        // body.
        auto pushing = pushToMainRegister(kPushProductsAction, std::move(snapshot->payload), std::move(snapshot->fallback),
            { QStringLiteral("products"), QStringLiteral("product_categories") });
        co_return co_await pushing;
    } catch (const std::exception& error) {
        platform::logCurrentException(QStringLiteral("Ürünler ana kasaya gönderilemedi: "));
        co_return MainRegisterPushResult { QString::fromUtf8(kConnectionErrorPrefix) + QString::fromUtf8(error.what()) };
    }
}

// Chooses the route. The direct post needs a configured cloud and a token that is not blank; in
// the other cases, a token read that failed included, the edit goes out as an event. Failures of
// the direct post come back as messages, those of the event route can throw to the caller.
QCoro::Task<MainRegisterPushResult> MainRegisterPush::pushToMainRegister(
    QString action, core::OrderedJson payload, core::OrderedJson fallback, QStringList tables)
{
    QPointer<MainRegisterPush> self(this);
    CloudClient* client = m_sources.client;
    std::optional<QString> token;
    if (client->isCloudConfigured()) {
        try {
            auto reading = m_sources.tokens->readAccountAccessToken();
            token = co_await reading;
        } catch (const std::exception&) {
            // Logged and not returned: the token stays empty, which sends the push on by the event
            // route.
            platform::logCurrentException(QStringLiteral("Hesap oturumu okunamadı: "));
        }
        if (!self)
            co_return MainRegisterPushResult {};
    }
    // Only one of the two forms is sent; the other is freed on the pool, as a whole catalogue takes
    // long enough to take apart to stall a screen.
    if (!token || token->trimmed().isEmpty()) {
        core::releaseOffThread(std::move(payload));
        auto publishing = pushByDataChangedEvent(tables, std::move(fallback));
        co_return co_await publishing;
    }
    core::releaseOffThread(std::move(fallback));
    const std::optional<QUrl> url = client->edgeFunctionUrl(kAccountPortalSync);
    try {
        // Written, and then freed, off the UI thread.
        QFuture<QByteArray> writing = QtConcurrent::run([action, payload = std::move(payload)]() mutable {
            // Moved out of the closure into a local, so the rows are freed when this function
            // returns, on the pool thread. Left in the capture, they would live as long as the
            // closure does.
            const core::OrderedJson held = std::move(payload);
            // The action joins the payload's members at the top level, so a catalogue's body holds
            // action, device_id, products and product_categories side by side.
            core::OrderedJson body = core::OrderedJson::object({ { QStringLiteral("action"), action } });
            for (const core::OrderedJson::Member& member : held.members())
                body.insert(member.key, member.value);
            return body.toCompactJson();
        });
        const QByteArray bodyBytes = co_await writing;
        // The timeout below is a member, so the object has to be there still. The client is used
        // through the local pointer taken at the start.
        if (!self)
            co_return MainRegisterPushResult {};
        auto posting = client->cloudPost(*url, bodyBytes, client->accountBearerHeaders(*token), m_timeout);
        const CloudReply reply = co_await posting;
        const EdgeCallResult read = readEdgeReply(reply, QString::fromUtf8(kPushFailedMessage));
        if (!read.ok)
            co_return MainRegisterPushResult { read.message };
        // A success without a message, or with a null one, gives an empty result, which drain()
        // reports as an empty string. A caller therefore can't take a missing message for a
        // failure.
        const QJsonValue message = read.reply.value(QStringLiteral("message"));
        if (message.isUndefined() || message.isNull())
            co_return MainRegisterPushResult {};
        co_return MainRegisterPushResult { jsonValueText(message) };
    } catch (const std::exception& error) {
        co_return MainRegisterPushResult { QString::fromUtf8(kConnectionErrorPrefix) + QString::fromUtf8(error.what()) };
    }
}

QCoro::Task<MainRegisterPushResult> MainRegisterPush::pushByDataChangedEvent(QStringList tables, core::OrderedJson fallback)
{
    auto publishing = publishMobileDataChanged(std::move(fallback), tables);
    const BusinessEventPushResult result = co_await publishing;
    // The publisher's own message is passed on whether or not the event went out; ok picks between
    // the two fixed texts only when there is none.
    if (result.message)
        co_return MainRegisterPushResult { result.message };
    co_return MainRegisterPushResult { result.ok ? QStringLiteral("Düzenleme ana kasaya gönderildi.")
                                                 : QStringLiteral("Senkron gönderimi başarısız.") };
}

QCoro::Task<BusinessEventPushResult> MainRegisterPush::publishMobileDataChanged(core::OrderedJson slice, QStringList tables)
{
    // Names are trimmed and blank ones dropped, so " products " and "" leave just "products". If
    // none is left, the answer is a message and no event is published.
    core::OrderedJson names = core::OrderedJson::array();
    for (const QString& table : tables) {
        const QString name = table.trimmed();
        if (!name.isEmpty())
            names.append(name);
    }
    if (names.size() == 0) {
        BusinessEventPushResult none;
        none.message = QStringLiteral("Gönderilecek tablo yok.");
        co_return none;
    }
    core::OrderedJson payload = core::OrderedJson::object({
        { QStringLiteral("tables"), names },
        { QStringLiteral("slice"), std::move(slice) },
        { QStringLiteral("source"), QStringLiteral("mobile_patron") },
        { QStringLiteral("updated_at"), core::isoLocalText(m_sources.clock->now()) },
    });
    BusinessEventPublisher* events = m_sources.events;
    auto publishing = events->publishBusinessEvent(kMobileDataChangedEvent, std::move(payload));
    co_return co_await publishing;
}

void MainRegisterPush::request(const QString& action)
{
    // Only waiting actions are compared, as drain() takes an action off the list before it runs.
    // Three product requests during a product push therefore add one further push, which reads the
    // tables after those edits.
    if (!m_pending.contains(action))
        m_pending.append(action);
    // The task is not kept: a QCoro coroutine that has started runs on without its Task, so this
    // returns at the first wait. While a drain is under way, its loop picks up the new entry.
    if (!m_running)
        drain();
}

QCoro::Task<> MainRegisterPush::drain()
{
    QPointer<MainRegisterPush> self(this);
    // Set before the first wait, so that a request arriving meanwhile only queues and no second
    // drain starts beside this one.
    m_running = true;
    while (!m_pending.isEmpty()) {
        const QString action = m_pending.takeFirst();
        // An action that is neither customers nor products runs the ledger push, so a new action
        // needs a branch of its own here.
        auto pushing = action == kPushCustomersAction ? pushCustomersToMainRegister()
            : action == kPushProductsAction           ? pushProductsToMainRegister()
                                                      : pushCariLedgerToMainRegister();
        const MainRegisterPushResult result = co_await pushing;
        // If the object went away during the push, its queue and its flag went with it, and
        // nothing more may be touched.
        if (!self)
            co_return;
        // The flag is still set here, so a slot that asks for another push only queues it, and the
        // loop test finds it.
        emit pushFinished(action, result.message.value_or(QString()));
    }
    // Cleared before the signal: a slot of idle() then sees isBusy() as false, and a push it
    // requests starts a new drain.
    m_running = false;
    emit idle();
}

} // namespace tarvo::cloud
