/*
 * Runs the franchise settings, the stock transfers and the loading of the branch panels as
 * coroutines over database jobs. Changing a mode and creating or completing a transfer first ask
 * the branch service for permission. A panel load puts the local revenue rows into
 * BranchPanelFigures first; when the network is configured, the cloud's rows are then merged over
 * them. The revenue rows are the source of the branch figures: revenueByBranch and localTotal are
 * rebuilt from them after each change. A completed transfer is handed on to the relay, if there is
 * one.
 */
#include "branches/franchise_operations.h"

#include "branches/branch_network.h"
#include "branches/branch_service.h"
#include "branches/branch_store.h"
#include "branches/transfer_relay.h"
#include "branches/transfer_relay_store.h"
#include "catalog/stock_quantity.h"
#include "core/money_text.h"
#include "data/app_settings.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "reports/dashboard_queries.h"
#include "reports/report_period.h"

#include <QCoroFuture>
#include <QHash>

namespace tarvo::branches {

// The services are kept as references and must outlive this object. The relay may be null; a
// completed transfer is then stored without a send being started from here.
FranchiseOperations::FranchiseOperations(data::DatabaseService& database, const platform::Clock& clock, BranchService& branches,
    BranchNetwork& network, TransferRelay* relay)
    : m_database(database)
    , m_clock(clock)
    , m_branches(branches)
    , m_network(network)
    , m_relay(relay)
{
}

// Both ends belong to the day, so the end stops one millisecond before midnight: at 14:20 on 3 May
// the range is 3 May 00:00:00.000 to 3 May 23:59:59.999.
std::pair<QDateTime, QDateTime> FranchiseOperations::today() const
{
    const QDate day = m_clock.now().date();
    return { QDateTime(day, QTime(0, 0)), QDateTime(day, QTime(23, 59, 59, 999)) };
}

// The optional goes to the normalizer as it was read, so a setting that was never stored gets its
// mode there and callers need no case for it.
QCoro::Task<QString> FranchiseOperations::readFranchiseCatalogMode()
{
    QFuture<std::optional<QString>> reading = data::readAppSetting(m_database, QString::fromLatin1(kCatalogModeSetting));
    const std::optional<QString> mode = co_await reading;
    co_return normalizeCatalogMode(mode);
}

QCoro::Task<QString> FranchiseOperations::readFranchiseStockMode()
{
    QFuture<std::optional<QString>> reading = data::readAppSetting(m_database, QString::fromLatin1(kStockModeSetting));
    const std::optional<QString> mode = co_await reading;
    co_return normalizeStockMode(mode);
}

QCoro::Task<qint64> FranchiseOperations::readProductSyncVersion()
{
    QFuture<std::optional<QString>> reading = data::readAppSetting(m_database, QString::fromLatin1(kProductSyncVersionSetting));
    const std::optional<QString> version = co_await reading;
    co_return parseProductSyncVersion(version);
}

QCoro::Task<bool> FranchiseOperations::saveFranchiseCatalogMode(QString mode)
{
    auto permitting = m_branches.mayRunFranchiseActions();
    if (!co_await permitting)
        co_return false;
    // Normalized before it is stored as well as after it is read, so the settings table does not
    // take the caller's raw text.
    QFuture<bool> saving = data::saveAppSetting(m_database, QString::fromLatin1(kCatalogModeSetting), normalizeCatalogMode(mode));
    co_return co_await saving;
}

QCoro::Task<bool> FranchiseOperations::saveFranchiseStockMode(QString mode)
{
    auto permitting = m_branches.mayRunFranchiseActions();
    if (!co_await permitting)
        co_return false;
    // The normalized mode is kept in a variable because the check for "branch" below must look at
    // what was stored, not at the argument.
    const QString stored = normalizeStockMode(mode);
    QFuture<bool> saving = data::saveAppSetting(m_database, QString::fromLatin1(kStockModeSetting), stored);
    if (!co_await saving)
        co_return false;
    // Per-branch stock needs a row for each tracked product and branch, so the switch to it is
    // followed by seeding. False from here means that seeding failed; the new mode has been stored
    // by then.
    if (stored == QLatin1String("branch")) {
        auto seeding = seedBranchStock();
        co_return co_await seeding;
    }
    co_return true;
}

QCoro::Task<bool> FranchiseOperations::seedBranchStock()
{
    // The time is taken here and captured by value, so the job needs nothing from this object when
    // it runs.
    const QDateTime now = m_clock.now();
    QFuture<bool> seeding = m_database.runOr(QStringLiteral("Şube stokları oluşturulamadı: "), false, [now](data::Sql& sql) {
        branches::seedBranchStock(sql, now);
        return true;
    });
    co_return co_await seeding;
}

QCoro::Task<qint64> FranchiseOperations::createStockTransfer(
    qint64 fromBranchId, qint64 productId, double quantity, qint64 toBranchId)
{
    // The ids and the quantity are checked before the permission and before a database job is
    // started, so bad input gives -1 even in a session without the right. Whether a piece
    // product's quantity has decimals depends on the product, and the store answers that with -1
    // too.
    if (fromBranchId < 1 || productId < 1 || !catalog::hasStockLeft(quantity) || toBranchId < 1)
        co_return -1;
    if (fromBranchId == toBranchId)
        co_return -2;
    auto permitting = m_branches.mayRunFranchiseActions();
    if (!co_await permitting)
        co_return kTransferRefused;
    const QDateTime now = m_clock.now();
    // The fallback 0 marks a database error. It cannot be mistaken for the refusals, which are
    // negative, or for the id of a new transfer.
    QFuture<qint64> creating = m_database.runOr<qint64>(QStringLiteral("Stok transferi oluşturulamadı: "), qint64(0),
        [=](data::Sql& sql) { return branches::createStockTransfer(sql, fromBranchId, productId, quantity, toBranchId, now); });
    co_return co_await creating;
}

QCoro::Task<bool> FranchiseOperations::completeStockTransfer(qint64 transferId)
{
    auto permitting = m_branches.mayRunFranchiseActions();
    if (!co_await permitting)
        co_return false;
    // Which branches this register serves itself; without its code no side could be told apart.
    QString ownCode;
    // A failed read ends the call before the transfer is touched. Going on with an empty code
    // would make the branches this register serves itself look like another register's, and their
    // sides would be queued for sending.
    try {
        auto coding = m_branches.deviceCode();
        ownCode = co_await coding;
    } catch (const std::exception& error) {
        platform::logFailure(QStringLiteral("Stok transferi tamamlanamadı, cihaz kodu okunamadı: "), error);
        co_return false;
    }
    const QDateTime now = m_clock.now();
    QFuture<bool> completing = m_database.runOr(QStringLiteral("Stok transferi tamamlanamadı: "), false,
        [transferId, now, ownCode](data::Sql& sql) { return branches::completeStockTransfer(sql, transferId, now, ownCode); });
    const bool completed = co_await completing;
    // The send is started but not awaited: the transfer is already completed locally, so a slow or
    // absent connection neither delays the result nor changes it. What could not be sent stays
    // queued for a later run.
    if (completed && m_relay)
        m_relay->sendPending();
    co_return completed;
}

QCoro::Task<QList<QVariantMap>> FranchiseOperations::getStockTransfers(QString status)
{
    // The rows and the set of waiting transfers are read in one job. There is no fallback value,
    // so a database error reaches the caller as an exception, which the panel loads catch.
    QFuture<QList<QVariantMap>> reading = m_database.read([status](data::Sql& sql) {
        QList<QVariantMap> rows = branches::getStockTransfers(sql, status);
        const QSet<qint64> waiting = transfersWaitingToBeSent(sql);
        // The key is added just to rows that still wait; its absence means that nothing is left to
        // send.
        for (QVariantMap& row : rows)
            if (waiting.contains(core::parseIntLoose(row.value(QStringLiteral("id")))))
                row.insert(QString::fromLatin1(kRelayWaitingKey), true);
        return rows;
    });
    co_return co_await reading;
}

QCoro::Task<QList<QVariantMap>> FranchiseOperations::getTopSellingProducts(
    QDateTime start, QDateTime end, std::optional<qint64> branchId)
{
    QFuture<QList<QVariantMap>> reading = m_database.read(
        [start, end, branchId](data::Sql& sql) { return branches::getTopSellingProducts(sql, start, end, branchId); });
    co_return co_await reading;
}

QCoro::Task<QList<QVariantMap>> FranchiseOperations::getBranchRevenue(QDateTime start, QDateTime end)
{
    const reports::ReportBounds bounds = reports::reportBounds(start, end);
    QFuture<QList<QVariantMap>> reading = m_database.readOr(QStringLiteral("Şube cirosu hesaplanırken hata oluştu: "),
        QList<QVariantMap>(), [bounds](data::Sql& sql) { return reports::readBranchRevenue(sql, bounds); });
    co_return co_await reading;
}

namespace {

// A missing or unreadable branch_id becomes 0, which is no branch's id, so such revenue stays in
// the list and in the overall total without being credited to a branch.
qint64 revenueRowBranch(const QVariantMap& row) { return core::tryParseIntLoose(row.value(QStringLiteral("branch_id"))).value_or(0); }

// Codes are compared in this form on both sides, so " tarvo-ab12 " and "TARVO-AB12" name the same
// register. An empty result means no code.
QString registerKey(const QString& code) { return code.trimmed().toUpper(); }

// Starts from zero each time, so it can be run again after rows were changed without counting
// anything twice. With rows of 300 for branch 1 and 120 for branch 3, the total is 420, or 120
// when branch 3 is fixed; the map holds both branches either way.
void sumBranchRevenueRows(BranchPanelFigures& figures, std::optional<qint64> fixedBranch)
{
    figures.revenueByBranch.clear();
    figures.localTotal = 0;
    for (const QVariantMap& row : std::as_const(figures.revenueRows)) {
        const qint64 id = revenueRowBranch(row);
        const double revenue = core::tryParseDoubleLoose(row.value(QStringLiteral("revenue"))).value_or(0);
        figures.revenueByBranch.insert(id, revenue);
        if (!fixedBranch || *fixedBranch == id)
            figures.localTotal += revenue;
    }
}

// Takes rows fresh from the database. They must be in place before a network reply is merged,
// since the merge changes existing rows and adds none.
void takeBranchRevenueRows(BranchPanelFigures& figures, const QList<QVariantMap>& rows, std::optional<qint64> fixedBranch)
{
    figures.revenueRows = rows;
    sumBranchRevenueRows(figures, fixedBranch);
}

} // namespace

// Example: branch 1 is served here with 300, branch 3 has 120 locally and is linked to K7, and the
// network row of K7 has a backup and reports 500. Row 3 becomes 500 and localTotal goes from 420
// to 800. The network rows must already be in the figures.
void mergeRegisterFigures(
    BranchPanelFigures& figures, const QList<BranchRecord>& branches, const QString& ownDeviceCode, std::optional<qint64> fixedBranch)
{
    const QString own = registerKey(ownDeviceCode);
    QHash<qint64, QString> codeOfBranch;
    QSet<QString> branchCodes;
    for (const BranchRecord& branch : branches) {
        // Unlinked branches are left out before primaryDeviceId is dereferenced below. Having no
        // entry in codeOfBranch, they keep their local revenue.
        if (!branch.isLinked())
            continue;
        codeOfBranch.insert(branch.id, registerKey(*branch.primaryDeviceId));
        branchCodes.insert(registerKey(*branch.primaryDeviceId));
    }
    // Maps a code to its index in networkRows. When a code occurs twice, the first row wins; rows
    // without a code cannot be matched and are left out.
    QHash<QString, qsizetype> rowOfCode;
    for (qsizetype i = 0; i < figures.networkRows.size(); ++i) {
        const QString code = registerKey(figures.networkRows[i].primaryDeviceId);
        if (!code.isEmpty() && !rowOfCode.contains(code))
            rowOfCode.insert(code, i);
    }

    // Rebuilt on each merge: first this register's own code and the codes of linked branches, as
    // far as the network lists them, then the codes matched below.
    figures.localRegisterCodes.clear();
    for (const QString& code : rowOfCode.keys())
        if (code == own || branchCodes.contains(code))
            figures.localRegisterCodes.insert(code);
    for (QVariantMap& revenueRow : figures.revenueRows) {
        const qint64 id = revenueRowBranch(revenueRow);
        const QString code = codeOfBranch.value(id);
        // The local database is the better source for a branch that has no register or is served
        // by this one, so its row is not replaced.
        if (code.isEmpty() || code == own)
            continue;
        const BranchNetworkRow* match = nullptr;
        if (const auto found = rowOfCode.constFind(code); found != rowOfCode.cend()) {
            match = &figures.networkRows[*found];
        } else {
            // The branch's register may have been given another code since the list was synced; the
            // row synced from this branch still names it, unless its code is taken here.
            for (const BranchNetworkRow& row : std::as_const(figures.networkRows)) {
                const QString rowCode = registerKey(row.primaryDeviceId);
                // Example: branch 3 is now linked to K9, but the cloud still lists its register as
                // K7 with localId 3. The K7 row is used as long as K7 is neither this register nor
                // linked to another branch; otherwise one register's revenue would be counted for
                // two branches.
                if (row.localId == id && !rowCode.isEmpty() && rowCode != own && !branchCodes.contains(rowCode)) {
                    match = &row;
                    break;
                }
            }
        }
        if (!match)
            continue;
        // Noted before the backup check, because a register that has not backed up yet still
        // stands for this branch and must not be listed a second time. Its revenue row keeps the
        // local figure.
        figures.localRegisterCodes.insert(registerKey(match->primaryDeviceId));
        if (!match->lastBackupAt || !match->lastBackupAt->isValid())
            continue;
        revenueRow.insert(QStringLiteral("revenue"), match->todayRevenue);
        figures.registerFigures.insert(id, { registerKey(match->primaryDeviceId), *match->lastBackupAt, match->online });
    }
    // registerFigures is not emptied by a merge, so the codes of figures taken in earlier are put
    // back after the clearing above.
    for (const BranchRegisterFigure& figure : std::as_const(figures.registerFigures))
        figures.localRegisterCodes.insert(figure.deviceCode);
    // The rows were changed in place, so the map and the total have to be worked out again from
    // them.
    sumBranchRevenueRows(figures, fixedBranch);
}

// The backup time is turned into local time before its date is compared, so "dün" follows the
// local calendar. With today 5 March, an offline K7 last backed up on 4 March at 23:40 gives "Kasa
// K7 · dün 23:40 verisi · Çevrimdışı".
QString registerFigureNote(const BranchRegisterFigure& figure, const QDate& today)
{
    const QDateTime asOf = figure.asOf.toLocalTime();
    const QString clock = asOf.toString(QStringLiteral("HH:mm"));
    QString when;
    if (asOf.date() == today)
        when = clock;
    else if (asOf.date() == today.addDays(-1))
        when = QStringLiteral("dün ") + clock;
    else
        when = asOf.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    QString note = QStringLiteral("Kasa ") + figure.deviceCode + QStringLiteral(" · ") + when + QStringLiteral(" verisi");
    if (!figure.online)
        note += QStringLiteral(" · Çevrimdışı");
    return note;
}

// Turns a failed read into none, so a panel can still show its local and network figures. An empty
// string would not do, as the merge would take it for a code that differs from each linked
// branch's.
QCoro::Task<std::optional<QString>> FranchiseOperations::ownDeviceCode()
{
    try {
        auto reading = m_branches.deviceCode();
        co_return co_await reading;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Cihaz kodu okunamadı: "));
    }
    co_return std::nullopt;
}

QCoro::Task<BranchPanelFigures> FranchiseOperations::withBranchNetwork(
    BranchPanelFigures figures, BranchNetworkResult network, std::optional<qint64> fixedBranch)
{
    // Set before the outcome is looked at, so a failed reply still brings its message to the panel
    // while the local figures stay as they are.
    figures.networkMessage = network.message;
    if (!network.ok)
        co_return figures;
    figures.networkRows = network.rows;
    // Sums the rows as the cloud reported them, including registers that also stand for local
    // branches. It can overlap with localTotal, so the two are not parts of one sum.
    figures.networkTotal = 0;
    for (const BranchNetworkRow& row : std::as_const(network.rows))
        figures.networkTotal += row.todayRevenue;
    auto coding = ownDeviceCode();
    const std::optional<QString> own = co_await coding;
    // Without this register's code no branch can be told to be served elsewhere.
    if (own)
        mergeRegisterFigures(figures, m_branches.listBranches(), *own, fixedBranch);
    co_return figures;
}

// The network is asked after the revenue read has finished, because its rows are merged into the
// local ones.
QCoro::Task<BranchPanelFigures> FranchiseOperations::loadCentralPanel()
{
    BranchPanelFigures figures;
    const auto [start, end] = today();
    auto revenue = getBranchRevenue(start, end);
    auto revenueRows = co_await revenue;
    takeBranchRevenueRows(figures, std::move(revenueRows), std::nullopt);
    if (m_network.isConfigured()) {
        auto fetching = m_network.fetchBranchNetwork();
        BranchNetworkResult network = co_await fetching;
        auto taking = withBranchNetwork(std::move(figures), std::move(network));
        co_return co_await taking;
    }
    co_return figures;
}

QCoro::Task<BranchPanelFigures> FranchiseOperations::loadFranchisePanel(std::optional<qint64> fixedBranch)
{
    BranchPanelFigures figures;
    const auto [start, end] = today();
    // The database reads are all issued before the first wait, so the load lasts as long as its
    // slowest read rather than their sum.
    auto revenue = getBranchRevenue(start, end);
    auto top = getTopSellingProducts(start, end, fixedBranch);
    auto pending = getStockTransfers(QStringLiteral("pending"));
    auto mode = readFranchiseCatalogMode();
    auto version = readProductSyncVersion();
    // Needs no try block: getBranchRevenue falls back to an empty list on a database error, which
    // gives a total of 0.
    auto revenueRows = co_await revenue;
    takeBranchRevenueRows(figures, std::move(revenueRows), fixedBranch);
    // These two reads report no error of their own; the panel shows them empty rather than hanging.
    try {
        figures.topProducts = co_await top;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("En çok satan ürünler okunamadı: "));
    }
    try {
        for (const QVariantMap& row : co_await pending) {
            // A transfer concerns the fixed branch from either side. For branch 4, transfers 4 to
            // 2 and 2 to 4 are kept, and 1 to 2 is dropped.
            if (fixedBranch && core::parseIntLoose(row.value(QStringLiteral("from_branch_id"))) != *fixedBranch
                && core::parseIntLoose(row.value(QStringLiteral("to_branch_id"))) != *fixedBranch)
                continue;
            figures.transfers.append(row);
        }
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Bekleyen transferler okunamadı: "));
    }
    figures.catalogMode = co_await mode;
    figures.catalogVersion = co_await version;
    // A branch manager's panel stops at the local figures; the cloud's list of registers is not
    // even requested for it.
    if (!fixedBranch && m_network.isConfigured()) {
        auto fetching = m_network.fetchBranchNetwork();
        BranchNetworkResult network = co_await fetching;
        auto taking = withBranchNetwork(std::move(figures), std::move(network), fixedBranch);
        co_return co_await taking;
    }
    co_return figures;
}

QCoro::Task<BranchPanelFigures> FranchiseOperations::loadDesktopFranchisePanel()
{
    BranchPanelFigures figures;
    const auto [start, end] = today();
    // The cloud is asked while the database is read, so the load lasts as long as the slower of them.
    std::optional<QCoro::Task<BranchNetworkResult>> fetching;
    // A QCoro task starts running when it is created, so the request is already on its way while
    // the reads below are issued. The optional stays empty when the cloud is not configured.
    if (m_network.isConfigured())
        fetching.emplace(m_network.fetchBranchNetwork());
    auto revenue = getBranchRevenue(start, end);
    auto top = getTopSellingProducts(start, end, std::nullopt);
    auto all = getStockTransfers();
    auto revenueRows = co_await revenue;
    takeBranchRevenueRows(figures, std::move(revenueRows), std::nullopt);
    try {
        figures.topProducts = co_await top;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("En çok satan ürünler okunamadı: "));
    }
    try {
        figures.transfers = co_await all;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Stok transferleri okunamadı: "));
    }
    if (fetching) {
        // Awaited last, although it was started first: the merge needs the revenue rows in place,
        // and the figures are moved into it with the top sellers and transfers already filled in.
        BranchNetworkResult network = co_await *fetching;
        auto taking = withBranchNetwork(std::move(figures), std::move(network));
        co_return co_await taking;
    }
    co_return figures;
}

} // namespace tarvo::branches
