/*
 * Builds a collapsible card that fetches a usage report and draws it as number tiles, a daily bar
 * chart and two product lists. The constructor makes the fixed header row and starts the first
 * load; a load sets its flag, redraws, waits for the answer, stores it and redraws again. What
 * lies below the header is thrown away and rebuilt by redraw() from the stored members, so a
 * change to them has to be followed by a redraw. Loads may overlap, and a running request number
 * decides whose answer is kept.
 */
#include "restaurant/ui/qr_analytics_card.h"

#include "core/kit_colors.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/desktop_cards.h"
#include "core/ui/flow_layout.h"
#include "core/ui/kit_icon.h"
#include "core/ui/kit_widgets.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo::restaurant::ui {

namespace {

const QColor kPurple { 0x6A, 0x1B, 0x9A };

// The key becomes part of the object name and of the style rule, so it has to be usable as a style
// sheet id.
QWidget* metricTile(const QrAnalyticsMetric& metric, qint64 total, QWidget* parent)
{
    auto* tile = new QFrame(parent);
    tile->setObjectName(QStringLiteral("metric-") + metric.key);
    tile->setFixedWidth(160);
    // The id selector keeps the border on the tile itself; a bare rule would also reach the labels
    // inside, since a QLabel is a QFrame.
    tile->setStyleSheet(QStringLiteral("#metric-%1 { background: #F5F9FD; border: 1px solid #E2E8F0; border-radius: 10px; }").arg(metric.key));
    auto* column = core::makeColumn(tile, 4);
    column->setContentsMargins(12, 10, 12, 10);
    auto* icon = new QLabel(tile);
    icon->setPixmap(core::KitIcon::named(metric.icon).pixmap(22, core::colors::primaryBlue));
    column->addWidget(icon);
    QLabel* value = core::makePlainLabel(QString::number(total), 24, 800, core::colors::headingInk, tile);
    value->setObjectName(QStringLiteral("metricValue"));
    column->addWidget(value);
    column->addWidget(core::makePlainLabel(metric.label, 12, 500, core::colors::slateText, tile));
    return tile;
}

// Rows appear in the order given; nothing is sorted or cut here. An empty list keeps its title and
// gets a line saying so, which leaves both columns of the card in place.
QWidget* topList(const QString& title, const QList<QJsonObject>& rows, const QString& objectName, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(objectName);
    auto* column = core::makeColumn(box, 6);
    column->addWidget(core::makePlainLabel(title, 14, 700, core::colors::headingInk, box));
    if (rows.isEmpty()) {
        column->addWidget(core::makePlainLabel(QStringLiteral("Henüz veri yok."), 13, 400, core::colors::slateText, box));
        return box;
    }
    for (const QJsonObject& row : rows) {
        auto* line = core::makeRow(8);
        // A missing or null name gets a general word. Going through QVariant lets a name sent as a
        // number show as well, where QJsonValue::toString() would give an empty text.
        const QJsonValue name = row.value(QStringLiteral("product_name"));
        line->addWidget(core::makePlainLabel(name.isUndefined() || name.isNull() ? QStringLiteral("Ürün") : name.toVariant().toString(),
                            13, 500, core::colors::darkInk, box),
            1);
        const QJsonValue count = row.value(QStringLiteral("count"));
        line->addWidget(core::makePlainLabel(count.isUndefined() || count.isNull() ? QStringLiteral("0") : count.toVariant().toString(),
            13, 800, core::colors::headingInk, box));
        column->addLayout(line);
    }
    return box;
}

} // namespace

QrAnalyticsCard::QrAnalyticsCard(QrMenuAnalyticsServices services, QWidget* parent)
    : QFrame(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("qrAnalyticsCard"));
    setStyleSheet(QStringLiteral("#qrAnalyticsCard { background: white; border: 1px solid #E2E8F0; border-radius: 12px; }"));
    auto* column = core::makeColumn(this);
    auto* headerRow = core::makeRow(4);
    headerRow->setContentsMargins(0, 0, 12, 0);
    m_header = new QToolButton(this);
    m_header->setObjectName(QStringLiteral("analyticsHeader"));
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_header->setAutoRaise(true);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_header->setIcon(core::KitIcon::named(QStringLiteral("insights")).icon(22, kPurple));
    m_header->setIconSize(QSize(22, 22));
    m_header->setStyleSheet(QStringLiteral("QToolButton { text-align: left; padding: 12px 16px; font-size: 15px; font-weight: 600; border: none; }"));
    connect(m_header, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
    headerRow->addWidget(m_header, 1);
    m_refreshSpinner = new core::BusySpinner(18, 2, core::colors::primaryBlue, this);
    headerRow->addWidget(m_refreshSpinner);
    m_refresh = new QToolButton(this);
    m_refresh->setObjectName(QStringLiteral("analyticsRefresh"));
    m_refresh->setToolTip(QStringLiteral("Yenile"));
    m_refresh->setAutoRaise(true);
    m_refresh->setIcon(core::KitIcon::named(QStringLiteral("refresh")).icon(20, core::colors::primaryBlue));
    connect(m_refresh, &QToolButton::clicked, this, [this] { fetchQrMenuAnalytics(true); });
    headerRow->addWidget(m_refresh);
    column->addLayout(headerRow);
    m_body = new QWidget(this);
    m_bodyLayout = core::makeColumn(m_body, 10);
    m_bodyLayout->setContentsMargins(16, 0, 16, 16);
    column->addWidget(m_body);
    // redraw() uses the header, both refresh widgets and the body layout without null checks, so
    // it can run only after all of them exist.
    redraw();
    // The coroutine runs at once up to its first wait. The returned task is dropped, which does
    // not stop it: it goes on when the answer comes.
    fetchQrMenuAnalytics();
}

void QrAnalyticsCard::setExpanded(bool expanded)
{
    m_expanded = expanded;
    redraw();
}

// A plain load puts a spinner in place of the body and drops the old error. A refresh leaves the
// body in view and only swaps the refresh button for the small spinner.
QCoro::Task<> QrAnalyticsCard::fetchQrMenuAnalytics(bool refresh)
{
    // The card may be destroyed during the wait; the pointer is null then, and no member may be
    // touched before it is checked.
    QPointer self(this);
    // Example: the first load takes 1 and a refresh pressed meanwhile takes 2. Answer 1 finds the
    // latest number at 2 and stops; answer 2 is stored.
    const quint64 request = ++m_latestRequest;
    if (refresh) {
        m_refreshing = true;
    } else {
        m_loading = true;
        m_error.reset();
    }
    redraw();
    auto fetching = fetchQrMenuAnalyticsReport(m_services, m_days);
    const QrMenuAnalyticsResult result = co_await fetching;
    if (!self)
        co_return;
    ++m_answeredLoads;
    if (request != m_latestRequest)
        co_return;
    if (result.ok) {
        m_report = result.report;
        m_error.reset();
    } else {
        // The earlier report stays in m_report, but redraw() tests the error first, so the error
        // hides it until a load succeeds.
        m_error = result.error;
    }
    // Both flags are cleared, whichever kind of load this is, because an overtaken load stops
    // without clearing its own.
    m_loading = false;
    m_refreshing = false;
    redraw();
}

// The current period is ignored, so pressing its chip sends no request. The new one is stored
// before the load starts, as the header text and the request both read m_days.
QCoro::Task<> QrAnalyticsCard::changeAnalyticsDays(int days)
{
    if (days == m_days)
        co_return;
    m_days = days;
    auto fetching = fetchQrMenuAnalytics();
    co_await fetching;
}

QWidget* QrAnalyticsCard::reportBody(const QJsonObject& report, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = core::makeColumn(box, 12);
    auto* chips = core::makeRow(8);
    for (const int period : { 7, 14, 30 }) {
        auto* chip = new core::PeriodChip(QStringLiteral("%1 gün").arg(period), period == m_days, [this, period] { changeAnalyticsDays(period); }, box);
        chip->setObjectName(QStringLiteral("analyticsDays%1").arg(period));
        chips->addWidget(chip);
    }
    chips->addStretch();
    column->addLayout(chips);

    auto* tiles = new QWidget(box);
    auto* flow = new core::FlowLayout(tiles, 10, 10);
    for (const QrAnalyticsMetric& metric : qrAnalyticsMetrics())
        flow->addWidget(metricTile(metric, analyticsTotal(report, metric.key), tiles));
    column->addWidget(tiles);

    const QList<QJsonObject> daily = analyticsList(report, QStringLiteral("daily"));
    if (daily.isEmpty()) {
        column->addWidget(core::makePlainLabel(QStringLiteral("Günlük trend için henüz yeterli veri yok."), 13, 400, core::colors::slateText, box));
    } else {
        column->addWidget(core::makePlainLabel(QStringLiteral("Günlük toplam olay"), 14, 700, core::colors::headingInk, box));
        // Ownership runs in a chain: the set goes to the series, the series and axes to the chart,
        // the chart to the view, and the view to the box.
        auto* chart = new QChart();
        chart->legend()->hide();
        chart->setBackgroundRoundness(0);
        chart->setMargins(QMargins(2, 2, 2, 2));
        chart->setAnimationOptions(QChart::NoAnimation);
        auto* set = new QBarSet(QString());
        set->setColor(core::colors::primaryBlue);
        set->setBorderColor(core::colors::primaryBlue);
        QStringList labels;
        qint64 largest = 0;
        for (const QJsonObject& day : daily) {
            const qint64 total = analyticsCount(day.value(QStringLiteral("total")));
            largest = std::max(largest, total);
            set->append(double(total));
            // Repeated dates still need their own category.
            QString label = analyticsDayLabel(day.value(QStringLiteral("date")).toVariant().toString());
            // A zero-width space makes the label differ without being seen: a second equal date
            // gets one, a third gets two. The axis skips a category it already holds, which would
            // leave fewer categories than bars.
            while (labels.contains(label))
                label += QChar(0x200B);
            labels.append(label);
        }
        auto* series = new QBarSeries();
        series->append(set);
        // The width is a share of the category: 7 days give 0.26, 30 days give 0.8, and from 35
        // days on the cap of 0.9 keeps a gap between bars.
        series->setBarWidth(std::min(0.9, 14.0 * double(daily.size()) / 600.0 + 0.1));
        chart->addSeries(series);
        auto* bottom = new QBarCategoryAxis();
        bottom->append(labels);
        bottom->setGridLineVisible(false);
        // An axis must be in the chart before the series can attach to it.
        chart->addAxis(bottom, Qt::AlignBottom);
        series->attachAxis(bottom);
        // The extra 2 also gives the axis a height when all days are 0.
        m_chartTop = double(largest + 2);
        auto* left = new QValueAxis();
        left->setRange(0, m_chartTop);
        left->setLabelFormat(QStringLiteral("%d"));
        left->setTickType(QValueAxis::TicksDynamic);
        left->setTickAnchor(0);
        // Integer division rounds a fifth of the top upwards: a largest day of 23 gives a top of
        // 25 and a step of 29 / 5 = 5. With 0 the step is 1. Whole steps keep the "%d" labels from
        // repeating.
        left->setTickInterval(std::max<qint64>(1, (largest + 2 + 4) / 5));
        chart->addAxis(left, Qt::AlignLeft);
        series->attachAxis(left);
        auto* view = new QChartView(chart, box);
        view->setObjectName(QStringLiteral("analyticsChart"));
        view->setRenderHint(QPainter::Antialiasing);
        view->setFixedHeight(180);
        view->setFrameShape(QFrame::NoFrame);
        column->addWidget(view);
    }

    auto* lists = core::makeRow(24);
    lists->addWidget(topList(QStringLiteral("En çok görüntülenen ürünler"), analyticsList(report, QStringLiteral("top_viewed_products")),
                         QStringLiteral("topViewed"), box),
        1);
    lists->addWidget(topList(QStringLiteral("En çok sepete eklenen ürünler"), analyticsList(report, QStringLiteral("top_cart_products")),
                         QStringLiteral("topCart"), box),
        1);
    column->addLayout(lists);
    return box;
}

// The order of the tests decides what is seen: loading, then an error, then no report, then the
// report. The content is built even while the card is folded; only its visibility changes.
void QrAnalyticsCard::redraw()
{
    m_header->setText(QStringLiteral("QR Menü Analytics (%1 gün)").arg(m_days));
    m_header->setToolTip(m_expanded ? QStringLiteral("Kapat") : QStringLiteral("Aç"));
    m_refreshSpinner->setVisible(m_refreshing);
    m_refresh->setVisible(!m_refreshing);
    // Without this each redraw would add another copy below the last one.
    core::clearLayout(m_bodyLayout);
    m_body->setVisible(m_expanded);
    m_bodyLayout->addWidget(core::plainLabel(
        QStringLiteral("Menü görüntüleme, ürün tıklama, sepete ekleme ve sipariş olaylarının özeti. Veriler müşteri QR menüsünden toplanır."),
        m_body));
    if (m_loading) {
        m_bodyLayout->addWidget(new core::BusySpinner(28, 3, core::colors::primaryBlue, m_body), 0, Qt::AlignHCenter);
    } else if (m_error) {
        QLabel* error = core::makePlainLabel(*m_error, 13, 600, core::colors::error, m_body);
        error->setObjectName(QStringLiteral("analyticsError"));
        error->setWordWrap(true);
        m_bodyLayout->addWidget(error);
    } else if (!m_report) {
        m_bodyLayout->addWidget(core::makePlainLabel(QStringLiteral("Rapor yok."), 13, 400, core::colors::slateText, m_body));
    } else {
        m_bodyLayout->addWidget(reportBody(*m_report, m_body));
    }
}

} // namespace tarvo::restaurant::ui
