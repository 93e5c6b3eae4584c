#pragma once

#include "core/report_date_range.h"
#include "reports/item_sales_report.h"
#include "reports/ui/phone_report_page.h"

#include <QCoroTask>
#include <QList>
#include <QVariantMap>

class QStackedWidget;
class QVBoxLayout;

namespace tarvo::core {
class DateRangeBar;
class EmptyStateView;
class MetricGrid;
} // namespace tarvo::core

namespace tarvo::reports::ui {

// What was sold over a period, one line per product group or per product, with the totals under the
// list. A new period takes effect with "Listele" or the next change notice.
class ItemSalesReportScreen : public PhoneReportPage {
    Q_OBJECT
public:
    enum class Kind { groups, products };

    ~ItemSalesReportScreen() override;

    Kind kind() const { return m_kind; }
    bool isLoading() const { return m_loading; }
    const QList<ItemSalesRow>& rows() const { return m_rows; }
    core::MetricGrid* totals() const { return m_totals; }
    core::EmptyStateView* emptyView() const { return m_empty; }
    QWidget* listArea() const { return m_listPage; }
    // "Toplam Miktar": two decimals and a point, no grouping.
    static QString totalQuantityText(double quantity);

    void reload() override;
    QCoro::Task<> loadItemSalesReport();

protected:
    ItemSalesReportScreen(Kind kind, PhoneReportServices services, QVariantMap user, QWidget* parent);

private:
    void redraw();

    Kind m_kind;
    QVariantMap m_user;
    bool m_loading = false;
    QList<ItemSalesRow> m_rows;
    QStackedWidget* m_content = nullptr;
    QWidget* m_spinner = nullptr;
    QWidget* m_listPage = nullptr;
    QVBoxLayout* m_listColumn = nullptr;
    core::EmptyStateView* m_empty = nullptr;
    QVBoxLayout* m_totalsSlot = nullptr;
    core::MetricGrid* m_totals = nullptr;
};

// "Grupsal Rapor": sales per product group.
class MobileGroupReportScreen : public ItemSalesReportScreen {
    Q_OBJECT
public:
    MobileGroupReportScreen(PhoneReportServices services, QVariantMap user, QWidget* parent = nullptr)
        : ItemSalesReportScreen(Kind::groups, std::move(services), std::move(user), parent)
    {
    }
};

// "Ürünsel Rapor": sales per product.
class MobileProductReportScreen : public ItemSalesReportScreen {
    Q_OBJECT
public:
    MobileProductReportScreen(PhoneReportServices services, QVariantMap user, QWidget* parent = nullptr)
        : ItemSalesReportScreen(Kind::products, std::move(services), std::move(user), parent)
    {
    }
};

} // namespace tarvo::reports::ui
