/*
 * Builds the notices page's list from critical stock and the device's pairing state. The page
 * hands out a load number first, the stock is awaited, and the result is written only if that load
 * is still the newest.
 */
#include "reports/ui/dashboard_notices.h"

#include "cloud/business_sync_settings.h"
#include "core/kit_colors.h"

#include <QCoroFuture>

#include <algorithm>

namespace tarvo::reports::ui {

namespace {

const QColor kSyncNoticeColor { 0x60, 0x7D, 0x8B }; // blue-grey

// Expects at least one product, which the caller checks. One product is named with its remaining
// stock; 3 products give only the count.
core::DashboardNotice criticalStockNotice(const QList<QVariantMap>& products)
{
    QString message;
    if (products.size() == 1) {
        const QVariantMap& product = products.first();
        const QVariant name = product.value(QStringLiteral("name"));
        message = (name.isNull() || !name.isValid() ? QStringLiteral("Ürün") : name.toString())
            + QStringLiteral(" — kalan stok: ") + product.value(QStringLiteral("stock")).toString();
    } else {
        message = QStringLiteral("%1 ürün kritik stok seviyesinde. Stok raporundan inceleyebilirsiniz.").arg(products.size());
    }
    return { QStringLiteral("Kritik stok"), message, core::KitIcon::named(QStringLiteral("warning")), core::colors::warning, {}, 2 };
}

} // namespace

QCoro::Task<> loadDashboardNotices(core::DashboardNoticesPage* page, DashboardNoticeSources sources)
{
    if (!page)
        co_return;
    // The page pointer cannot tell when the page is gone, so the QObject behind it is watched
    // across the wait.
    QPointer<QObject> alive(page->noticesPageObject());
    const quint64 load = page->startNoticesLoad();
    page->setNoticesLoading();
    QList<QVariantMap> critical;
    if (sources.criticalStockProducts) {
        QFuture<QList<QVariantMap>> reading = sources.criticalStockProducts();
        critical = co_await reading;
    }
    if (!alive || !page->isLatestNoticesLoad(load))
        co_return;

    QList<core::DashboardNotice> notices;
    // Pairing is read after the wait, so a device paired meanwhile gets no notice.
    if (!sources.syncSettings || !sources.syncSettings->paired())
        notices.append({ QStringLiteral("Senkron kapalı"),
            QStringLiteral("Mobil cihaz ana kasa ile eşleşmemiş. Profil > Senkron bölümünden eşleştirin."),
            core::KitIcon::named(QStringLiteral("cloud_off")), kSyncNoticeColor, {}, 1 });
    if (!critical.isEmpty())
        notices.append(criticalStockNotice(critical));
    // Higher priority goes first: stock has 2, sync has 1.
    std::stable_sort(notices.begin(), notices.end(),
        [](const core::DashboardNotice& a, const core::DashboardNotice& b) { return a.priority > b.priority; });
    page->setNotices(std::move(notices));
}

// The sources are copied into the loader, and again into each run, so neither depends on the
// caller's object.
core::DashboardNoticesLoader dashboardNoticesLoader(DashboardNoticeSources sources)
{
    return [sources](core::DashboardNoticesPage& page) { loadDashboardNotices(&page, sources); };
}

} // namespace tarvo::reports::ui
