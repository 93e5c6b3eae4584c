#pragma once

#include "auth/right_keys.h"
#include "catalog/product_record.h"
#include "core/report_date_range.h"
#include "reports/item_sales_report.h"
#include "reports/sales_report.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedWidget;

namespace tarvo::cashregister {
class AccountingService;
}
namespace tarvo::cloud {
class DataFlowStatus;
class SyncNotices;
} // namespace tarvo::cloud
namespace tarvo::core {
class AccessDeniedView;
class DateRangeBar;
class DatePicker;
class MobilePageScaffold;
} // namespace tarvo::core
namespace tarvo::platform {
class Clock;
class PrintHandOff;
} // namespace tarvo::platform

namespace tarvo::reports::ui {

using auth::kReportsModule;
using auth::kSalesReportRight;

using PeriodQuery = std::function<QFuture<SalesReport>(QDateTime from, QDateTime to, std::optional<qint64> branchId)>;
using ItemSalesQuery
    = std::function<QFuture<QList<ItemSalesRow>>(QDateTime from, QDateTime to, std::optional<qint64> branchId)>;

// What the phone report pages work with; each page uses the part it needs. Pointers must outlive
// every page made with them.
struct PhoneReportServices {
    // The signed-in session's right, asked afresh before every load.
    std::function<QCoro::Task<bool>(QString module, QString key)> checkRight;
    // The branch the user's figures are limited to (nothing = all branches).
    std::function<QFuture<std::optional<qint64>>(QVariantMap user)> branchFilter;
    PeriodQuery salesReport;
    ItemSalesQuery groupSales;
    ItemSalesQuery productSales;
    std::function<QFuture<QList<catalog::ProductLite>>()> listProducts;
    std::function<QFuture<std::optional<QVariantMap>>()> companyInfo;
    cashregister::AccountingService* accounting = nullptr; // the cash and bank position
    core::DatePicker* datePicker = nullptr;
    const platform::Clock* clock = nullptr; // today, for the pickers' limits
    platform::PrintHandOff* printHandOff = nullptr;
    // Background data changes; either may be null.
    cloud::SyncNotices* syncNotices = nullptr;
    cloud::DataFlowStatus* dataFlowStatus = nullptr;
    // Shows the product pictures of the stock list; empty: category icons only.
    QString dataFolder;
};

// The frame the phone report pages share: the page or, once the session has lost the reports
// right, the access-denied view in its place; one listener on the background data changes while
// the page is shown; and the ticket that lets only the latest load change what is shown.
class PhoneReportPage : public QWidget {
    Q_OBJECT
public:
    ~PhoneReportPage() override;

    bool isAccessDenied() const;
    const core::ReportDateRange& range() const { return m_range; }
    core::DateRangeBar* dateBar() const { return m_dateBar; } // null on a page without a period
    core::MobilePageScaffold* scaffold() const { return m_scaffold; }
    core::AccessDeniedView* accessDeniedView() const { return m_denied; }
    // Loads again (the "Listele" button, a change notice, a retry).
    virtual void reload() = 0;

signals:
    void loadFinished(); // a load ended and its result is shown

protected:
    PhoneReportPage(PhoneReportServices services, QWidget* parent);

    // Puts the page frame in place and, unless the page has its own listener, starts listening to
    // the change notices; the first load is the caller's.
    void setScaffold(core::MobilePageScaffold* scaffold, bool listen = true);
    // A new load: its ticket. The load may go on once admit() has said yes.
    quint64 nextTicket() { return ++m_latestTicket; }
    // Starts a load that shows its busy state (showBusy(true)), then asks for the right afresh: the
    // load's ticket, or nothing when the page closed meanwhile or the right is gone (then, unless a
    // newer load began, showBusy(false)).
    QCoro::Task<std::optional<quint64>> startLoad(std::function<void(bool busy)> showBusy);
    bool isLatest(quint64 ticket) const { return ticket == m_latestTicket; }
    // Whether the signed-in session may still see reports; shows the denied view when not.
    QCoro::Task<bool> admit();
    bool isClosed() const { return m_closed; }

    QDate today() const;
    core::ReportDateRange todayRange() const; // today 00:00:00.000 to 23:59:59.999
    // The bar over the page's period (today at first): "Listele" reloads; a date picked changes the
    // period and the bar, and reloadAfterPick reloads after every picker, also a cancelled one.
    core::DateRangeBar* makeDateBar(QWidget* parent, bool reloadAfterPick);

    void closeEvent(QCloseEvent* event) override;

    PhoneReportServices m_services;
    core::ReportDateRange m_range;
    core::DateRangeBar* m_dateBar = nullptr;

private:
    void stopListening();
    QCoro::Task<> pickPeriodEdge(bool start, bool reloadAfterPick);

    QStackedWidget* m_stack;
    core::MobilePageScaffold* m_scaffold = nullptr;
    core::AccessDeniedView* m_denied;
    quint64 m_latestTicket = 0;
    bool m_closed = false;
};

} // namespace tarvo::reports::ui
