/*
 * Holds what the report pages share: a stack with the page frame and the denied view, a period
 * that starts as today, and loads guarded by a ticket. startLoad() takes the ticket, shows the
 * busy state and waits for admit(); the page then fetches its data and asks isLatest() before
 * showing it. Closing or deleting the page can happen during a wait, so the coroutines here test a
 * QPointer and m_closed when they resume.
 */
#include "reports/ui/phone_report_page.h"

#include "cloud/data_flow_status.h"
#include "cloud/sync_notices.h"
#include "core/ui/access_denied_view.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/mobile_page_scaffold.h"
#include "core/ui/report_blocks.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "reports/report_date_pickers.h"
#include "reports/report_period.h"

#include <QCloseEvent>
#include <QPointer>
#include <QStackedWidget>

namespace tarvo::reports::ui {

PhoneReportPage::PhoneReportPage(PhoneReportServices services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    m_range = todayRange();
    m_stack = new QStackedWidget(this);
    core::makeColumn(this)->addWidget(m_stack);
    m_denied = new core::AccessDeniedView([this] { close(); }, m_stack);
    m_denied->setObjectName(QStringLiteral("phoneReportAccessDenied"));
    m_stack->addWidget(m_denied);
}

PhoneReportPage::~PhoneReportPage() { stopListening(); }

void PhoneReportPage::setScaffold(core::MobilePageScaffold* scaffold, bool listen)
{
    m_scaffold = scaffold;
    // The denied view is already in the stack, and inserting before it leaves it the shown page,
    // so the frame has to be made current explicitly.
    m_stack->insertWidget(0, scaffold);
    m_stack->setCurrentWidget(scaffold);
    if (!listen)
        return;
    if (m_services.syncNotices)
        connect(m_services.syncNotices, &cloud::SyncNotices::changed, this, [this] {
            if (!m_closed)
                reload();
        });
    if (m_services.dataFlowStatus)
        connect(m_services.dataFlowStatus, &cloud::DataFlowStatus::changed, this, [this] {
            if (!m_closed)
                reload();
        });
}

bool PhoneReportPage::isAccessDenied() const { return m_stack->currentWidget() == m_denied; }

QCoro::Task<bool> PhoneReportPage::admit()
{
    if (m_closed)
        co_return false;
    QPointer<PhoneReportPage> self(this);
    // Starts as no: services without a checkRight lead to the denied view.
    bool allowed = false;
    if (m_services.checkRight) {
        QCoro::Task<bool> checking = m_services.checkRight(kReportsModule, kSalesReportRight);
        allowed = co_await checking;
    }
    if (!self || m_closed)
        co_return false;
    if (!allowed)
        m_stack->setCurrentWidget(m_denied);
    co_return allowed;
}

QCoro::Task<std::optional<quint64>> PhoneReportPage::startLoad(std::function<void(bool busy)> showBusy)
{
    QPointer<PhoneReportPage> self(this);
    // Taken before the wait, so a second load overtakes this one even while both still wait for
    // the right: once ticket 2 is out, isLatest(1) is false.
    const quint64 ticket = nextTicket();
    showBusy(true);
    QCoro::Task<bool> admitting = admit();
    const bool admitted = co_await admitting;
    if (!self || m_closed)
        co_return std::nullopt;
    if (!admitted) {
        // With a newer load under way the busy state is that load's to end.
        if (isLatest(ticket))
            showBusy(false);
        co_return std::nullopt;
    }
    co_return ticket;
}

core::DateRangeBar* PhoneReportPage::makeDateBar(QWidget* parent, bool reloadAfterPick)
{
    // The lambdas drop the task of pickPeriodEdge(). A QCoro task starts at once and runs on
    // without its handle, so the pick still finishes.
    m_dateBar = new core::DateRangeBar({ [this] { reload(); }, formatRangeStart(m_range), formatRangeEnd(m_range),
                                           [this, reloadAfterPick] { pickPeriodEdge(true, reloadAfterPick); },
                                           [this, reloadAfterPick] { pickPeriodEdge(false, reloadAfterPick); }, false },
        parent);
    return m_dateBar;
}

QCoro::Task<> PhoneReportPage::pickPeriodEdge(bool start, bool reloadAfterPick)
{
    QPointer<PhoneReportPage> self(this);
    std::optional<core::ReportDateRange> picked;
    if (m_services.datePicker) {
        QCoro::Task<std::optional<core::ReportDateRange>> picking = start
            ? pickReportStartDate(m_range, m_services.datePicker, today())
            : pickReportEndDate(m_range, m_services.datePicker, today());
        picked = co_await picking;
    }
    if (!self || m_closed)
        co_return;
    // Without a result, be it a cancelled picker or no picker at all, the period and the bar stay
    // as they were.
    if (picked) {
        m_range = *picked;
        m_dateBar->setTexts(formatRangeStart(m_range), formatRangeEnd(m_range));
    }
    if (reloadAfterPick)
        reload();
}

QDate PhoneReportPage::today() const
{
    return m_services.clock ? m_services.clock->now().date() : QDate::currentDate();
}

core::ReportDateRange PhoneReportPage::todayRange() const
{
    const QDate day = today();
    return { QDateTime(day, QTime(0, 0)), QDateTime(day, QTime(23, 59, 59, 999)) };
}

void PhoneReportPage::closeEvent(QCloseEvent* event)
{
    // A closed page takes no further results and no further notices.
    m_closed = true;
    stopListening();
    QWidget::closeEvent(event);
}

// Runs on close and again from the destructor, where a second call finds nothing left to cut. Both
// objects must therefore still exist when the page is deleted. Only this page's connections go;
// other listeners keep theirs.
void PhoneReportPage::stopListening()
{
    if (m_services.syncNotices)
        disconnect(m_services.syncNotices, nullptr, this, nullptr);
    if (m_services.dataFlowStatus)
        disconnect(m_services.dataFlowStatus, nullptr, this, nullptr);
}

} // namespace tarvo::reports::ui
