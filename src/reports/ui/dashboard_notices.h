#pragma once

#include "core/ui/dashboard_notices_page.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QPointer>
#include <QVariantMap>

#include <functional>

namespace tarvo::cloud {
class BusinessSyncSettings;
}

namespace tarvo::reports::ui {

// What the notices are made of: the critical-stock products (a failure arrives as an empty list) and
// this device's pairing state, read when the products have arrived.
struct DashboardNoticeSources {
    std::function<QFuture<QList<QVariantMap>>()> criticalStockProducts;
    QPointer<cloud::BusinessSyncSettings> syncSettings; // null counts as not paired
};

// "Kritik stok" (the one product by name, or how many) before "Senkron kapalı" on an unpaired
// device, written to the page in one update unless the page is gone or a later load has started.
QCoro::Task<> loadDashboardNotices(core::DashboardNoticesPage* page, DashboardNoticeSources sources);

// The loader a notifications page is given.
core::DashboardNoticesLoader dashboardNoticesLoader(DashboardNoticeSources sources);

} // namespace tarvo::reports::ui
