#include "reports/ui/phone_report_page.h"

#include "cloud/data_flow_status.h"
#include "cloud/sync_notices.h"
#include "core/ui/access_denied_view.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/mobile_page_scaffold.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "reports/report_date_pickers.h"

#include <QCloseEvent>
#include <QPointer>
#include <QStackedWidget>

namespace tarvo::reports::ui {

PhoneReportPage::PhoneReportPage(PhoneReportServices services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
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

QDate PhoneReportPage::today() const
{
    return m_services.clock ? m_services.clock->now().date() : QDate::currentDate();
}

core::ReportDateRange PhoneReportPage::todayRange() const
{
    const QDate day = today();
    return { QDateTime(day, QTime(0, 0)), QDateTime(day, QTime(23, 59, 59, 999)) };
}

QCoro::Task<std::optional<core::ReportDateRange>> PhoneReportPage::pickStart(core::ReportDateRange range)
{
    if (!m_services.datePicker)
        co_return std::nullopt;
    QCoro::Task<std::optional<core::ReportDateRange>> picking = pickReportStartDate(range, m_services.datePicker, today());
    co_return co_await picking;
}

QCoro::Task<std::optional<core::ReportDateRange>> PhoneReportPage::pickEnd(core::ReportDateRange range)
{
    if (!m_services.datePicker)
        co_return std::nullopt;
    QCoro::Task<std::optional<core::ReportDateRange>> picking = pickReportEndDate(range, m_services.datePicker, today());
    co_return co_await picking;
}

void PhoneReportPage::closeEvent(QCloseEvent* event)
{
    // A closed page takes no further results and no further notices.
    m_closed = true;
    stopListening();
    QWidget::closeEvent(event);
}

void PhoneReportPage::stopListening()
{
    if (m_services.syncNotices)
        disconnect(m_services.syncNotices, nullptr, this, nullptr);
    if (m_services.dataFlowStatus)
        disconnect(m_services.dataFlowStatus, nullptr, this, nullptr);
}

} // namespace tarvo::reports::ui
