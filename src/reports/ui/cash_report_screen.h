/*
 * Declares the phone's cash report page, a report page that adds a summary loader to the base
 * class and offers its widgets through read-only accessors.
 */
#pragma once

#include "core/report_date_range.h"
#include "reports/ui/phone_report_page.h"

#include <QCoroTask>
#include <QVariantMap>

class QStackedWidget;
class QVBoxLayout;

namespace tarvo::cashregister {
class DailySummaryLoader;
}
namespace tarvo::core {
class DateRangeBar;
class KitLabel;
class MetricGrid;
} // namespace tarvo::core

namespace tarvo::reports::ui {

// "Kasa Raporu" of the phone layout: the cash figures of the sales report over a period beside the
// cash and bank balances since the last day-end.
class MobileCashReportScreen : public PhoneReportPage {
    Q_OBJECT
public:
    MobileCashReportScreen(PhoneReportServices services, QVariantMap user, QWidget* parent = nullptr);
    ~MobileCashReportScreen() override;

    bool isLoading() const;
    // Borrowed: the screen stays the owner and stops the loader when it closes.
    cashregister::DailySummaryLoader* loader() const { return m_loader; }
    core::KitLabel* balanceLabel() const { return m_balance; }
    core::KitLabel* errorLine() const { return m_errorLine; }
    // Null until a redraw finds the loader idle, and a different object after each such redraw, so
    // fetch it again rather than keep it.
    core::MetricGrid* tiles() const { return m_tiles; }
    core::KitLabel* cashBalanceLabel() const { return m_cashBalance; }
    core::KitLabel* bankBalanceLabel() const { return m_bankBalance; }

    // Does nothing once the screen is closed; otherwise it starts loadCashReport() without waiting
    // for it.
    void reload() override;
    QCoro::Task<> loadCashReport();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void redraw();

    cashregister::DailySummaryLoader* m_loader = nullptr;
    QStackedWidget* m_content = nullptr;
    // The stack's page while the loader is reading.
    QWidget* m_spinner = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_tilesSlot = nullptr;
    // Sits in the page header, outside the stack, and shows the same cash amount as m_cashBalance.
    core::KitLabel* m_balance = nullptr;
    core::KitLabel* m_errorLine = nullptr;
    core::MetricGrid* m_tiles = nullptr;
    core::KitLabel* m_cashBalance = nullptr;
    core::KitLabel* m_bankBalance = nullptr;
};

} // namespace tarvo::reports::ui
