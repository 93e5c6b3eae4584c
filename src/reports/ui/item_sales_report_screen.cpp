/*
 * Shows the sales of a period as a list with a totals grid under it, for groups or products by
 * m_kind. A load takes its ticket and the access answer from the base page, then asks for the
 * branch and runs the query; its rows reach m_rows only if the page is still open and no newer
 * load has begun. redraw() turns m_range, m_loading and m_rows into what is seen, so those are set
 * first and redraw() is called after them.
 */
#include "reports/ui/item_sales_report_screen.h"

#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/mobile_page_scaffold.h"
#include "core/ui/mobile_page_stack.h"
#include "core/ui/report_blocks.h"
#include "core/ui/summary_blocks.h"
#include "platform/log.h"
#include "reports/report_period.h"

#include <QCoroFuture>
#include <QFrame>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>

namespace tarvo::reports::ui {

ItemSalesReportScreen::ItemSalesReportScreen(Kind kind, PhoneReportServices services, QVariantMap user, QWidget* parent)
    : PhoneReportPage(std::move(services), parent)
    , m_kind(kind)
    , m_user(std::move(user))
{
    const bool groups = kind == Kind::groups;
    setObjectName(groups ? QStringLiteral("mobileGroupReportScreen") : QStringLiteral("mobileProductReportScreen"));

    auto* header = new QWidget;
    auto* headerColumn = core::makeColumn(header);
    headerColumn->setContentsMargins(0, 4, 0, 12); // the bar keeps its own side margins
    // A picked date changes only the bar: the list stays that of its period until "Listele".
    headerColumn->addWidget(makeDateBar(header, false));

    auto* body = new QWidget;
    auto* column = core::makeColumn(body, 8);
    column->setContentsMargins(0, 8, 0, 12);
    m_content = new QStackedWidget(body);
    m_spinner = core::centredSpinner(m_content);
    m_content->addWidget(m_spinner);
    // The page's own background shows through the list.
    QScrollArea* scroll = core::clearScrollArea(m_content);
    scroll->setObjectName(groups ? QStringLiteral("groupReportList") : QStringLiteral("productReportList"));
    auto* list = new QWidget(scroll);
    m_listColumn = core::makeColumn(list, 6);
    m_listColumn->setContentsMargins(16, 0, 16, 8);
    core::setClearScrollContent(scroll, list);
    m_listPage = scroll;
    m_content->addWidget(scroll);
    m_empty = new core::EmptyStateView(
        groups ? QStringLiteral("Seçili aralıkta grup satışı yok.") : QStringLiteral("Seçili aralıkta ürün satışı yok."),
        core::KitIcon::named(groups ? QStringLiteral("insights") : QStringLiteral("inventory")), std::nullopt, {}, m_content);
    m_content->addWidget(m_empty);
    // The stack takes all the spare height, which keeps the totals at the foot of the page and
    // outside the scrolled list.
    column->addWidget(m_content, 1);
    m_totalsSlot = core::makeColumn();
    // The grid keeps its own margins.
    m_totalsSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_totalsSlot);

    core::MobilePageScaffold::Fields fields;
    fields.title = groups ? QStringLiteral("Grupsal Rapor") : QStringLiteral("Ürünsel Rapor");
    fields.headerView = header;
    // The period bar needs a little more than the header's usual height, or its date tiles are cut.
    fields.extraHeaderHeight = 20;
    fields.body = body;
    setScaffold(new core::MobilePageScaffold(std::move(fields)));
    // redraw() uses the date bar, the three pages of the stack and the totals slot, so it can run
    // only once all of them are made. With no rows yet it puts in totals of zero.
    redraw();
    reload();
}

ItemSalesReportScreen::~ItemSalesReportScreen() = default;

// QString::number() does not follow the system locale, so 1234.5 gives "1234.50" on a Turkish
// device too.
QString ItemSalesReportScreen::totalQuantityText(double quantity) { return QString::number(quantity, 'f', 2); }

void ItemSalesReportScreen::reload()
{
    if (!isClosed())
        loadItemSalesReport();
}

QCoro::Task<> ItemSalesReportScreen::loadItemSalesReport()
{
    QPointer<ItemSalesReportScreen> self(this);
    QCoro::Task<std::optional<quint64>> starting = startLoad([this](bool busy) {
        m_loading = busy;
        redraw();
    });
    const std::optional<quint64> ticket = co_await starting;
    if (!self || !ticket)
        co_return;
    // Copied while the page is known to exist, because the waits below can outlast it. The copied
    // range also keeps the whole load on one period when another date is picked meanwhile.
    const ItemSalesQuery query = m_kind == Kind::groups ? m_services.groupSales : m_services.productSales;
    const auto branchFilter = m_services.branchFilter;
    const QVariantMap user = m_user;
    const core::ReportDateRange range = m_range;
    QList<ItemSalesRow> rows;
    try {
        std::optional<qint64> branch;
        if (branchFilter) {
            QFuture<std::optional<qint64>> filtering = branchFilter(user);
            branch = co_await filtering;
        }
        if (query) {
            // Without a query the rows stay empty and the load still ends in the usual way, with
            // the empty view.
            QFuture<QList<ItemSalesRow>> querying = query(range.start, range.end, branch);
            rows = co_await querying;
        }
    } catch (...) {
        // Not knowing the user's branch shows nothing rather than every branch.
        platform::logCurrentException(m_kind == Kind::groups ? QStringLiteral("Grupsal rapor oluşturulurken hata oluştu: ")
                                                             : QStringLiteral("Ürünsel rapor oluşturulurken hata oluştu: "));
        // A failed load goes on like an empty one: it replaces the rows held, so figures of an
        // earlier period do not stay under the new dates, and loadFinished() is still emitted.
        rows.clear();
    }
    // An overtaken load leaves m_loading alone, because the newer load has set it and clears it at
    // its own end.
    if (!self || isClosed() || !isLatest(*ticket))
        co_return;
    m_rows = std::move(rows);
    // Must be false before redraw(), which otherwise stops at the spinner and never builds the new
    // rows.
    m_loading = false;
    redraw();
    emit loadFinished();
}

void ItemSalesReportScreen::redraw()
{
    m_dateBar->setBusy(m_loading);
    m_dateBar->setTexts(formatRangeStart(m_range), formatRangeEnd(m_range));

    // The totals follow the rows held, also while a load runs.
    double quantity = 0;
    double revenue = 0;
    double profit = 0;
    for (const ItemSalesRow& row : std::as_const(m_rows)) {
        quantity += row.quantity;
        revenue += row.revenue;
        profit += row.profit;
    }
    // Deleting the old grid also takes it out of the slot's layout, so the slot holds one grid at
    // a time. On the first call the pointer is null and the delete does nothing.
    delete m_totals;
    m_totals = new core::MetricGrid({ { QStringLiteral("Toplam Miktar"), totalQuantityText(quantity) },
                                        { QStringLiteral("Toplam Tutar"), core::formatLira(revenue) },
                                        { QStringLiteral("Toplam Kâr"), core::formatLira(profit) } },
        3);
    m_totals->setObjectName(QStringLiteral("itemReportTotals"));
    m_totalsSlot->addWidget(m_totals);

    if (m_loading) {
        m_content->setCurrentWidget(m_spinner);
        return;
    }
    // Comes before the empty test, so an empty result drops the lines of the earlier one too.
    core::clearLayout(m_listColumn);
    if (m_rows.isEmpty()) {
        m_content->setCurrentWidget(m_empty);
        return;
    }
    QWidget* list = m_listColumn->parentWidget();
    m_listColumn->addWidget(new core::ReportTableHeader(m_kind == Kind::groups
            ? QStringList { QStringLiteral("Grup adı"), QStringLiteral("Miktar"), QStringLiteral("Tutar"), QStringLiteral("Kâr") }
            : QStringList { QStringLiteral("Ürün"), QStringLiteral("Miktar"), QStringLiteral("Tutar"), QStringLiteral("Kâr") },
        list));
    for (const ItemSalesRow& row : std::as_const(m_rows)) {
        // A name made only of spaces would leave a blank cell. The trimmed text serves the test
        // alone; a name with content is shown with its own spaces.
        const QString name = row.name.trimmed().isEmpty() ? QStringLiteral("—") : row.name;
        m_listColumn->addWidget(new core::GroupReportRow(name, row.quantity, row.revenue, row.profit, list));
    }
    m_listColumn->addStretch(1);
    m_content->setCurrentWidget(m_listPage);
}

} // namespace tarvo::reports::ui
