#include "branches/franchise_operations.h"

#include "branches/branch_network.h"
#include "branches/branch_service.h"
#include "branches/branch_store.h"
#include "branches/transfer_relay.h"
#include "core/money_text.h"
#include "data/app_settings.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "reports/dashboard_queries.h"
#include "reports/report_period.h"

#include <QCoroFuture>

namespace tarvo::branches {

FranchiseOperations::FranchiseOperations(data::DatabaseService& database, const platform::Clock& clock, BranchService& branches,
    BranchNetwork& network, TransferRelay* relay)
    : m_database(database)
    , m_clock(clock)
    , m_branches(branches)
    , m_network(network)
    , m_relay(relay)
{
}

std::pair<QDateTime, QDateTime> FranchiseOperations::today() const
{
    const QDate day = m_clock.now().date();
    return { QDateTime(day, QTime(0, 0)), QDateTime(day, QTime(23, 59, 59, 999)) };
}

QCoro::Task<QString> FranchiseOperations::readFranchiseCatalogMode()
{
    QFuture<std::optional<QString>> reading = data::readAppSetting(m_database, QString::fromLatin1(kCatalogModeSetting));
    co_return normalizeCatalogMode(co_await reading);
}

QCoro::Task<QString> FranchiseOperations::readFranchiseStockMode()
{
    QFuture<std::optional<QString>> reading = data::readAppSetting(m_database, QString::fromLatin1(kStockModeSetting));
    co_return normalizeStockMode(co_await reading);
}

QCoro::Task<qint64> FranchiseOperations::readProductSyncVersion()
{
    QFuture<std::optional<QString>> reading = data::readAppSetting(m_database, QString::fromLatin1(kProductSyncVersionSetting));
    co_return parseProductSyncVersion(co_await reading);
}

QCoro::Task<bool> FranchiseOperations::saveFranchiseCatalogMode(QString mode)
{
    auto permitting = m_branches.mayRunFranchiseActions();
    if (!co_await permitting)
        co_return false;
    QFuture<bool> saving = data::saveAppSetting(m_database, QString::fromLatin1(kCatalogModeSetting), normalizeCatalogMode(mode));
    co_return co_await saving;
}

QCoro::Task<bool> FranchiseOperations::saveFranchiseStockMode(QString mode)
{
    auto permitting = m_branches.mayRunFranchiseActions();
    if (!co_await permitting)
        co_return false;
    const QString stored = normalizeStockMode(mode);
    QFuture<bool> saving = data::saveAppSetting(m_database, QString::fromLatin1(kStockModeSetting), stored);
    if (!co_await saving)
        co_return false;
    if (stored == QLatin1String("branch")) {
        auto seeding = seedBranchStock();
        co_return co_await seeding;
    }
    co_return true;
}

QCoro::Task<bool> FranchiseOperations::seedBranchStock()
{
    const QDateTime now = m_clock.now();
    QFuture<bool> seeding = m_database.runOr(QStringLiteral("Şube stokları oluşturulamadı: "), false, [now](data::Sql& sql) {
        branches::seedBranchStock(sql, now);
        return true;
    });
    co_return co_await seeding;
}

QCoro::Task<qint64> FranchiseOperations::createStockTransfer(
    qint64 fromBranchId, qint64 productId, qint64 quantity, qint64 toBranchId)
{
    if (fromBranchId < 1 || productId < 1 || quantity < 1 || toBranchId < 1)
        co_return -1;
    if (fromBranchId == toBranchId)
        co_return -2;
    auto permitting = m_branches.mayRunFranchiseActions();
    if (!co_await permitting)
        co_return kTransferRefused;
    const QDateTime now = m_clock.now();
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
    if (completed && m_relay)
        m_relay->sendPending();
    co_return completed;
}

QCoro::Task<QList<QVariantMap>> FranchiseOperations::getStockTransfers(QString status)
{
    QFuture<QList<QVariantMap>> reading = m_database.read([status](data::Sql& sql) { return branches::getStockTransfers(sql, status); });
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

void takeBranchRevenueRows(BranchPanelFigures& figures, const QList<QVariantMap>& rows, std::optional<qint64> fixedBranch)
{
    figures.revenueRows = rows;
    for (const QVariantMap& row : rows) {
        const qint64 id = core::tryParseIntLoose(row.value(QStringLiteral("branch_id"))).value_or(0);
        const double revenue = core::tryParseDoubleLoose(row.value(QStringLiteral("revenue"))).value_or(0);
        figures.revenueByBranch.insert(id, revenue);
        if (!fixedBranch || *fixedBranch == id)
            figures.localTotal += revenue;
    }
}

} // namespace

QCoro::Task<BranchPanelFigures> FranchiseOperations::loadCentralPanel()
{
    BranchPanelFigures figures;
    const auto [start, end] = today();
    auto revenue = getBranchRevenue(start, end);
    takeBranchRevenueRows(figures, co_await revenue, std::nullopt);
    if (m_network.isConfigured()) {
        auto fetching = m_network.fetchBranchNetwork();
        const BranchNetworkResult network = co_await fetching;
        if (network.ok) {
            figures.networkRows = network.rows;
            for (const BranchNetworkRow& row : network.rows)
                figures.networkTotal += row.todayRevenue;
        }
        figures.networkMessage = network.message;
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
    takeBranchRevenueRows(figures, co_await revenue, fixedBranch);
    // These two reads report no error of their own; the panel shows them empty rather than hanging.
    try {
        figures.topProducts = co_await top;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("En çok satan ürünler okunamadı: "));
    }
    try {
        for (const QVariantMap& row : co_await pending) {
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
    if (!fixedBranch && m_network.isConfigured()) {
        auto fetching = m_network.fetchBranchNetwork();
        const BranchNetworkResult network = co_await fetching;
        if (network.ok) {
            figures.networkRows = network.rows;
            for (const BranchNetworkRow& row : network.rows)
                figures.networkTotal += row.todayRevenue;
        }
        figures.networkMessage = network.message;
    }
    co_return figures;
}

QCoro::Task<BranchPanelFigures> FranchiseOperations::loadDesktopFranchisePanel()
{
    BranchPanelFigures figures;
    const auto [start, end] = today();
    auto revenue = getBranchRevenue(start, end);
    takeBranchRevenueRows(figures, co_await revenue, std::nullopt);
    try {
        auto top = getTopSellingProducts(start, end, std::nullopt);
        figures.topProducts = co_await top;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("En çok satan ürünler okunamadı: "));
    }
    try {
        auto all = getStockTransfers();
        figures.transfers = co_await all;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Stok transferleri okunamadı: "));
    }
    co_return figures;
}

} // namespace tarvo::branches
