/*
 * Turns groups of portal tables into pulls made through a supplied hook, and starts the portal
 * sync on timers. Each group has a date key and a table list, and pull() hands both to the hook or
 * answers with a message when there is none. A free set of tables gets its key from a fixed
 * priority, with orders handled apart. The scheduler knows nothing of these pulls: it starts the
 * function it was given, from one single-shot and one repeating timer. The text helpers pick the
 * newest date and filter table names.
 */
#include "cloud/portal_pulls.h"

#include "platform/log.h"

#include <QTimer>

namespace tarvo::cloud {

namespace {

QString portalKey(const char* key) { return QString::fromLatin1(key); }

// Takes the function by value, so the coroutine's frame keeps it, and whatever it captured, alive
// until the run ends, even if the scheduler is deleted first. Nobody waits for this task, so a
// failure is logged here or it would go unnoticed.
QCoro::Task<> runPortalSyncDetached(std::function<QCoro::Task<>()> run)
{
    try {
        auto running = run();
        co_await running;
    } catch (const std::exception& error) {
        platform::logFailure(QStringLiteral("Portal senkronu hatası: "), error);
    }
}

} // namespace

// Both the filter in knownPortalTables() and the order in pullPortalTableGroup() come from this
// list, so a new table has to be added here or those two drop it without a message.
const QStringList& portalTableNames()
{
    static const QStringList names { QStringLiteral("products"), QStringLiteral("product_categories"),
        QStringLiteral("customers"), QStringLiteral("cari_accounts"), QStringLiteral("cari_transactions"),
        QStringLiteral("suppliers"), QStringLiteral("supplier_transactions"), QStringLiteral("accounting_transactions"),
        QStringLiteral("company_info"), QStringLiteral("orders"), QStringLiteral("order_items") };
    return names;
}

// A blank text and one that neither form can read both give none, so callers never get an invalid
// date.
std::optional<QDateTime> parseDateText(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    QDateTime parsed = QDateTime::fromString(text->trimmed(), Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text->trimmed(), Qt::ISODate);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

std::optional<QString> newestDateText(const QList<std::optional<QString>>& texts)
{
    std::optional<QString> kept;
    std::optional<QDateTime> keptTime;
    for (const std::optional<QString>& text : texts) {
        const std::optional<QDateTime> time = parseDateText(text);
        if (!time)
            continue;
        // Moments are compared, not texts: of 12:00+03:00 and 10:00Z on the same day the second
        // wins, since the first is 09:00 in UTC. Of equal moments the earlier entry stays. The
        // winner is returned as it was written, only trimmed.
        if (!keptTime || *time > *keptTime) {
            kept = text->trimmed();
            keptTime = time;
        }
    }
    return kept;
}

// " orders ", "orders" and an unknown name together give a set of just "orders".
QSet<QString> knownPortalTables(const QStringList& names)
{
    QSet<QString> known;
    for (const QString& name : names) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty() && portalTableNames().contains(trimmed))
            known.insert(trimmed);
    }
    return known;
}

// The first match wins, so the order of the tests is the rule: customers with cari_transactions
// gives the kCari key, not kCustomers.
QString pullDateKeyFor(const QSet<QString>& tables)
{
    const auto has = [&tables](const char* name) { return tables.contains(QString::fromLatin1(name)); };
    if (has("products") || has("product_categories"))
        return portalKey(PortalPullKeys::kCatalog);
    if (has("accounting_transactions"))
        return portalKey(PortalPullKeys::kAccounting);
    if (has("company_info"))
        return portalKey(PortalPullKeys::kCompanyInfo);
    if (has("suppliers") || has("supplier_transactions"))
        return portalKey(PortalPullKeys::kSupplier);
    if (has("cari_transactions"))
        return portalKey(PortalPullKeys::kCari);
    if (has("customers"))
        return portalKey(PortalPullKeys::kCustomers);
    if (has("cari_accounts"))
        return portalKey(PortalPullKeys::kCariAccounts);
    // No earlier test matched. A set without order tables, an empty one included, falls back to
    // the catalogue's key.
    if (!has("orders") && !has("order_items"))
        return portalKey(PortalPullKeys::kCatalog);
    return portalKey(PortalPullKeys::kIncrementalOrders);
}

QCoro::Task<SyncOutcome> PortalPulls::pull(QString key, QStringList tables)
{
    if (!m_hooks.pullPortalTables) {
        SyncOutcome missing;
        missing.message = QString::fromUtf8(kPortalPullUnavailableMessage);
        co_return missing;
    }
    // The pass that runs the group pulls has just asked for the backup's status.
    auto pulling = m_hooks.pullPortalTables(std::move(key), false, std::move(tables), true);
    co_return co_await pulling;
}

QCoro::Task<SyncOutcome> PortalPulls::pullPortalCatalog()
{
    // This and the group pulls below return the task of pull() as it is. That works because pull()
    // takes its arguments by value and keeps them in its own frame after the temporaries here are
    // gone.
    return pull(portalKey(PortalPullKeys::kCatalog), { QStringLiteral("products"), QStringLiteral("product_categories") });
}

QCoro::Task<SyncOutcome> PortalPulls::pullPortalCustomers()
{
    return pull(portalKey(PortalPullKeys::kCustomers),
        { QStringLiteral("customers"), QStringLiteral("cari_accounts"), QStringLiteral("cari_transactions"),
            QStringLiteral("suppliers") });
}

QCoro::Task<SyncOutcome> PortalPulls::pullPortalCariAccounts()
{
    return pull(portalKey(PortalPullKeys::kCariAccounts),
        { QStringLiteral("cari_accounts"), QStringLiteral("customers"), QStringLiteral("suppliers") });
}

// The same four tables as pullPortalCustomers(), in another order and under another date key.
QCoro::Task<SyncOutcome> PortalPulls::pullPortalCari()
{
    return pull(portalKey(PortalPullKeys::kCari),
        { QStringLiteral("cari_accounts"), QStringLiteral("cari_transactions"), QStringLiteral("customers"),
            QStringLiteral("suppliers") });
}

QCoro::Task<SyncOutcome> PortalPulls::pullPortalSuppliers()
{
    return pull(portalKey(PortalPullKeys::kSupplier),
        { QStringLiteral("suppliers"), QStringLiteral("supplier_transactions"), QStringLiteral("cari_accounts"),
            QStringLiteral("cari_transactions") });
}

QCoro::Task<SyncOutcome> PortalPulls::pullPortalAccounting()
{
    return pull(portalKey(PortalPullKeys::kAccounting), { QStringLiteral("accounting_transactions") });
}

QCoro::Task<SyncOutcome> PortalPulls::pullPortalCompanyInfo()
{
    return pull(portalKey(PortalPullKeys::kCompanyInfo), { QStringLiteral("company_info") });
}

QCoro::Task<SyncOutcome> PortalPulls::pullPortalTableGroup(QSet<QString> tables)
{
    if (tables.isEmpty()) {
        SyncOutcome none;
        none.message = QString::fromUtf8(kNoPortalTableMessage);
        co_return none;
    }
    // Either order table settles the whole pull: a set of orders and products fetches the three
    // tables named here, under the orders key, and products is not among them.
    if (tables.contains(QStringLiteral("orders")) || tables.contains(QStringLiteral("order_items"))) {
        auto pulling = pull(portalKey(PortalPullKeys::kIncrementalOrders),
            { QStringLiteral("orders"), QStringLiteral("order_items"), QStringLiteral("accounting_transactions") });
        co_return co_await pulling;
    }
    // In the portal's table order, so that a pull restores parents before their rows.
    QStringList ordered;
    // A set of cari_transactions and customers becomes the list customers, cari_transactions,
    // pulled under the kCari key.
    for (const QString& name : portalTableNames())
        if (tables.contains(name))
            ordered.append(name);
    auto pulling = pull(pullDateKeyFor(tables), ordered);
    co_return co_await pulling;
}

PortalSyncScheduler::PortalSyncScheduler(std::function<QCoro::Task<>()> runPortalSync, QObject* parent)
    : QObject(parent)
    , m_run(std::move(runPortalSync))
{
}

// The repeating timer's pointer is the running state, so stopTimer() has to clear it.
bool PortalSyncScheduler::isRunning() const { return m_periodic != nullptr; }

void PortalSyncScheduler::runOnce()
{
    if (m_run)
        runPortalSyncDetached(m_run);
}

void PortalSyncScheduler::startPortalSyncTimer(bool cloudConfigured)
{
    // A second start while the timers exist changes nothing.
    if (m_periodic || !cloudConfigured)
        return;
    m_periodic = new QTimer(this);
    m_periodic->setObjectName(kPortalSyncTimerName);
    m_periodic->setInterval(kPortalSyncPeriodMs);
    connect(m_periodic, &QTimer::timeout, this, &PortalSyncScheduler::runOnce);
    m_periodic->start();
    // A repeating QTimer first fires after a full interval; this one gives the first sync a delay
    // of its own.
    m_first = new QTimer(this);
    m_first->setObjectName(kPortalSyncFirstRunName);
    m_first->setSingleShot(true);
    m_first->setInterval(kPortalSyncFirstRunMs);
    connect(m_first, &QTimer::timeout, this, &PortalSyncScheduler::runOnce);
    m_first->start();
}

void PortalSyncScheduler::stopTimer()
{
    // Deleting a QTimer stops it, and deleting null does nothing, so a stop without a start is
    // harmless. A run already begun goes on to its end.
    delete m_periodic;
    m_periodic = nullptr;
    delete m_first;
    m_first = nullptr;
}

} // namespace tarvo::cloud
