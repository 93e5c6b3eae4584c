/*
 * Draws the charts of a report: a profit pie with its legend, bar charts of staff and hourly
 * sales, and folding cards of the best sellers by category. displaySteps() resets the pointers to
 * the old parts at once and returns closures that delete those parts and build the new ones;
 * display() runs them in one go. The steps have to run in their order, because the building ones
 * append to the same column and the stretch comes last. m_built lists the widgets the next display
 * has to remove.
 */
#include "reports/ui/report_charts_tab.h"

#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/decorated_box.h"
#include "core/ui/desktop_cards.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "reports/report_screen_texts.h"
#include "reports/ui/restaurant_reports_tab.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QFrame>
#include <QPieSeries>
#include <QPieSlice>
#include <QPointer>
#include <QScrollArea>

namespace tarvo::reports::ui {

namespace {

const QColor kChartBlue { 0x15, 0x65, 0xC0 };
const QList<QColor> kPiePalette { QColor(0x1E, 0x88, 0xE5), QColor(0x43, 0xA0, 0x47), QColor(0xFB, 0x8C, 0x00),
    QColor(0x8E, 0x24, 0xAA), QColor(0x00, 0x89, 0x7B) };
constexpr int kChartHeight = 260;
constexpr QChar kZeroWidthSpace(0x200B);

// A missing key gives an empty list, which the pie and staff cards turn into the "Veri bulunamadı"
// box.
QVariantList seriesOf(const QVariantMap& chartData, const char* key)
{
    return chartData.value(QString::fromLatin1(key)).toList();
}

// Only an absent or null name is replaced; an empty text counts as a name and comes back
// unchanged.
QString nameOf(const QVariantMap& row, const QString& missing)
{
    const QVariant name = row.value(QStringLiteral("name"));
    return name.isNull() || !name.isValid() ? missing : name.toString();
}

QChart* plainChart()
{
    auto* chart = new QChart();
    chart->legend()->hide();
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(4, 4, 4, 4));
    // Every display makes new charts, so an animation would play again on each refresh.
    chart->setAnimationOptions(QChart::NoAnimation);
    return chart;
}

// The view takes ownership of the chart, and the chart owns its series and axes, so deleting the
// view frees them all.
QChartView* viewOf(QChart* chart, QWidget* parent)
{
    auto* view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(kChartHeight);
    view->setFrameShape(QFrame::NoFrame);
    return view;
}

QWidget* noData(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = core::makeColumn(box);
    column->setContentsMargins(0, 40, 0, 40);
    core::KitLabel* label = core::makeLabel(QStringLiteral("Veri bulunamadı"), 14, 600, core::colors::slateText, 1, box);
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
    return box;
}

// A value axis that can print "2K": five steps from 0 to the top, a label per step, skipping a
// step whose label repeats the one before.
QCategoryAxis* valueAxis(double top)
{
    auto* axis = new QCategoryAxis();
    // By default a category label stands midway between its limits; here it has to stand at the
    // value it names, beside the grid line.
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setRange(0, top);
    axis->setStartValue(0);
    QString previous;
    for (int step = 0; step <= 4; ++step) {
        // A top of 2000 puts the marks at 0, 500, 1000, 1500 and 2000.
        const double value = top * step / 4;
        const QString label = formatAxisValue(value);
        // The axis needs unique labels, and close values can be printed alike when the top is
        // small.
        if (label == previous)
            continue;
        axis->append(label, value);
        previous = label;
    }
    axis->setGridLineVisible(true);
    axis->setLineVisible(false);
    return axis;
}

core::SectionCard* chartCard(const QString& title, const QString& subtitle, QWidget* body, QWidget* parent)
{
    return new core::SectionCard(
        { title, subtitle, core::KitIcon::named(QStringLiteral("insights")), kChartBlue, nullptr, body, { 16, 12, 16, 16 } },
        parent);
}

QString dottedDate(const QDateTime& day) { return day.date().toString(QStringLiteral("dd.MM.yyyy")); }

} // namespace

// Makes equal names differ without a visible change: occurrence 0 gives the bare text, 1 adds one
// zero-width space, 2 adds two. A QBarCategoryAxis skips a category it already has, so with plain
// duplicates the later labels would move under the wrong bars.
QString uniqueAxisLabel(const QString& text, int occurrence) { return text + QString(occurrence, kZeroWidthSpace); }

// Gives back the text as read on the axis. It removes all zero-width spaces, also those the name
// itself contained.
QString shownAxisLabel(const QString& label)
{
    QString shown = label;
    shown.remove(kZeroWidthSpace);
    return shown;
}

// Names and values belong together by position: the third name stands under the third bar.
QChartView* makeBarChart(const QStringList& names, const QList<double>& values, QWidget* parent)
{
    QChart* chart = plainChart();
    auto* set = new QBarSet(QString());
    set->setColor(kChartBlue);
    set->setBorderColor(kChartBlue);
    for (double v : values)
        set->append(v);
    auto* series = new QBarSeries();
    series->append(set);
    series->setBarWidth(0.6);
    chart->addSeries(series);

    auto* bottom = new QBarCategoryAxis();
    QHash<QString, int> seen;
    QStringList labels;
    // The post-increment hands out 0 for the first use of a name and 1 for the second, so two bars
    // called "Kasa" get "Kasa" and "Kasa" with one zero-width space.
    for (const QString& name : names)
        labels.append(uniqueAxisLabel(name, seen[name]++));
    bottom->append(labels);
    bottom->setGridLineVisible(false);
    // attachAxis() joins only a series and an axis that are both in the chart already, so adding
    // comes first for both axes.
    chart->addAxis(bottom, Qt::AlignBottom);
    series->attachAxis(bottom);

    QCategoryAxis* left = valueAxis(axisTop(values));
    chart->addAxis(left, Qt::AlignLeft);
    series->attachAxis(left);
    return viewOf(chart, parent);
}

ProfitPieCard::ProfitPieCard(const QVariantList& rows, QWidget* parent)
    : QWidget(parent)
{
    m_body = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(12);
    // The whole is needed before the first slice, because each slice's text is made from its value
    // and this sum: with rows of 30 and 10, the first text is worked out for 30 out of 40.
    double sum = 0;
    for (const QVariant& row : rows)
        sum += chartValue(row.toMap().value(QStringLiteral("value")));
    QChart* chart = plainChart();
    auto* series = new QPieSeries();
    series->setHoleSize(0.5);
    series->setPieSize(0.9);
    auto* legend = new QWidget(this);
    auto* legendColumn = core::makeColumn(legend, 6);
    for (int i = 0; i < rows.size(); ++i) {
        const QVariantMap row = rows.at(i).toMap();
        const double value = chartValue(row.value(QStringLiteral("value")));
        // The colours start over when they run out: the sixth row has index 5, and 5 % 5 is 0, the
        // first colour again.
        const QColor colour = kPiePalette.at(i % kPiePalette.size());
        // The text comes from the value itself, while the angle is drawn from pieSliceSize(value),
        // so the slice's own percentage is not used for the label.
        QPieSlice* slice = series->append(pieShareText(value, sum), pieSliceSize(value));
        slice->setColor(colour);
        slice->setBorderColor(Qt::white);
        slice->setLabelVisible(true);
        slice->setLabelPosition(QPieSlice::LabelInsideNormal);
        slice->setLabelColor(Qt::white);

        auto* line = new QWidget(legend);
        auto* lineRow = core::makeRow(line, 8);
        auto* dot = new QWidget(line);
        dot->setFixedSize(10, 10);
        dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;").arg(colour.name()));
        lineRow->addWidget(dot, 0, Qt::AlignTop);
        core::KitLabel* text = core::makeLabel(
            nameOf(row, QStringLiteral("—")) + QStringLiteral(" · ") + core::formatLiraPlain(value), 13, 600,
            core::colors::darkInk, 2, line);
        lineRow->addWidget(text, 1);
        legendColumn->addWidget(line);
        m_legend.append(text);
    }
    legendColumn->addStretch(1);
    chart->addSeries(series);
    m_chart = viewOf(chart, this);
    // Side by side, chart and legend share the width 3 to 2: at 1012 pixels the gap of 12 leaves
    // 1000, or 600 and 400 if their minimum sizes allow it. When stacked, the same factors share
    // the height.
    m_body->addWidget(m_chart, 3);
    m_body->addWidget(legend, 2);
}

QStringList ProfitPieCard::legendTexts() const
{
    QStringList texts;
    for (const core::KitLabel* label : m_legend)
        texts.append(label->text());
    return texts;
}

bool ProfitPieCard::legendBeside() const { return m_body->direction() == QBoxLayout::LeftToRight; }

// A width of exactly kLegendBesideFrom still keeps the legend beside the chart. The direction is
// set only when it differs, as setting it makes the layout work again and resizes come in long
// runs while a window is dragged.
void ProfitPieCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const auto direction = width() < kLegendBesideFrom ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (m_body->direction() != direction)
        m_body->setDirection(direction);
}

// Makes the header and an empty, hidden body. The products are kept in m_lines as texts only,
// which setExpanded() later turns into labels.
CategorySellersCard::CategorySellersCard(const QString& category, const QVariantList& products, QWidget* parent)
    : QWidget(parent)
{
    auto* column = core::makeColumn(this);
    auto* card = new core::DecoratedBox(core::softCardDecoration(), this);
    auto* cardColumn = core::makeColumn(card, 0);
    auto* header = new core::DecoratedBox(core::BoxDecoration { Qt::transparent, 16, std::nullopt, 0, {} }, card);
    auto* headerRow = core::makeRow(header, 12);
    headerRow->setContentsMargins(16, 12, 16, 12);
    headerRow->addWidget(core::makeIconBox(core::KitIcon::named(QStringLiteral("category")), 20, kChartBlue,
        core::colors::withOpacity(kChartBlue, 0.1), 10, 8, header));
    auto* texts = core::makeColumn(2);
    m_title = core::makeLabel(category, 15, 700, core::colors::headingInk, 1, header);
    m_subtitle = core::makeLabel(categorySubtitle(products), 12, 500, core::colors::slateText, 1, header);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    headerRow->addLayout(texts, 1);
    auto* chevron = new core::KitIconView(core::KitIcon::named(QStringLiteral("chevron_down")), 20, core::colors::mutedIcon, header);
    headerRow->addWidget(chevron);
    cardColumn->addWidget(header);

    for (int i = 0; i < products.size(); ++i) {
        const QVariantMap product = products.at(i).toMap();
        // The fraction is cut off, not rounded: a quantity of 2.9 reads "2 adet".
        const QString amount
            = QStringLiteral("%1 adet").arg(qint64(std::trunc(chartValue(product.value(QStringLiteral("quantity"))))));
        // The order marker, name, amount is what setExpanded() relies on when it reads places 0, 1
        // and 2.
        m_lines.append({ rankMarker(i), nameOf(product, QStringLiteral("—")), amount });
    }
    // The lines are made when the card is first opened: a year lists thousands of products, and most
    // cards are never opened.
    m_body = new QWidget(card);
    m_body->hide();
    cardColumn->addWidget(m_body);
    column->addWidget(card);
    // The icon is chosen after the switch, so isExpanded() already gives the new state.
    header->setOnTap([this, chevron] {
        setExpanded(!isExpanded());
        chevron->setIcon(core::KitIcon::named(isExpanded() ? QStringLiteral("chevron_up") : QStringLiteral("chevron_down")));
    });
}

QString CategorySellersCard::title() const { return m_title->text(); }
QString CategorySellersCard::subtitle() const { return m_subtitle->text(); }
// Asks for the body's own hidden flag, not whether it is on the screen, so the answer also holds
// while the tab or the window around the card is not shown.
bool CategorySellersCard::isExpanded() const { return !m_body->isHidden(); }
void CategorySellersCard::setExpanded(bool expanded)
{
    // The flag stays set when the card closes, so opening it again shows the same labels and does
    // not add a second set or a second layout to the body.
    if (expanded && !m_bodyBuilt) {
        m_bodyBuilt = true;
        auto* bodyColumn = core::makeColumn(m_body, 4);
        bodyColumn->setContentsMargins(20, 0, 20, 12);
        for (const QStringList& texts : std::as_const(m_lines)) {
            auto* line = core::makeRow(12);
            core::KitLabel* marker = core::makeLabel(texts.at(0), 14, 700, core::colors::slateText, 1, m_body);
            marker->setFixedWidth(32);
            line->addWidget(marker);
            line->addWidget(core::makeLabel(texts.at(1), 14, 500, core::colors::darkInk, 1, m_body), 1);
            line->addWidget(core::makeLabel(texts.at(2), 14, 700, core::colors::darkInk, 1, m_body));
            bodyColumn->addLayout(line);
        }
    }
    m_body->setVisible(expanded);
}
// Comes from the kept texts, so it also answers for a card that was never opened.
QList<QStringList> CategorySellersCard::lineTexts() const { return m_lines; }

ReportChartsTab::ReportChartsTab(QWidget* parent)
    : QWidget(parent)
{
    auto* outer = core::makeColumn(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget(scroll);
    m_column = core::makeColumn(m_content, 16);
    m_column->setContentsMargins(0, 0, 4, 16);
    scroll->setWidget(m_content);
    outer->addWidget(scroll);
    // Fills the tab with its headings and no-data boxes, so it is not blank before the first
    // figures come.
    display({}, {}, {}, {});
}

void ReportChartsTab::display(
    const QVariantMap& chartData, const QVariantMap& categoryBestSellers, const QDateTime& start, const QDateTime& end)
{
    for (const std::function<void()>& step : displaySteps(chartData, categoryBestSellers, start, end))
        step();
}

// Prepares a display as a list of small pieces of work. The maps come by value and the closures
// keep their own copies, so the caller's data may go before the steps run. The closures that build
// hold a bare pointer to the tab and must not run once it is deleted. The chart pointers are null
// and the card list is empty from this call until the step that fills them.
QList<std::function<void()>> ReportChartsTab::displaySteps(
    QVariantMap chartData, QVariantMap categoryBestSellers, QDateTime start, QDateTime end)
{
    QList<std::function<void()>> steps;
    // The previous parts go first, one a step: a chart or a card of many lines is itself work to delete.
    QList<QPointer<QWidget>> old;
    for (QWidget* widget : std::as_const(m_built))
        old.append(widget);
    retireWidgets(m_retired, old);
    // Each delete goes through a QPointer: a part that has gone meanwhile reads as null, and
    // deleting null does nothing.
    for (const QPointer<QWidget>& widget : std::as_const(m_retired))
        steps.append([widget] { delete widget.data(); });
    m_built.clear();
    m_categories.clear();
    m_staffChart = nullptr;
    m_hourlyChart = nullptr;
    m_pie = nullptr;
    m_pieCard = nullptr;
    m_staffCard = nullptr;
    m_range = nullptr;
    m_categoriesEmpty = nullptr;
    m_topLayout = nullptr;
    m_topRow = nullptr;
    // takeAt() hands the layout item to the caller. Deleting it frees the entry and not the widget
    // in it, which waits for its own step; the stretch of the last display goes here too.
    while (QLayoutItem* item = m_column->takeAt(0))
        delete item;

    steps.append([this, chartData] {
        m_topRow = new QWidget(m_content);
        auto* topLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_topRow);
        topLayout->setContentsMargins(0, 0, 0, 0);
        topLayout->setSpacing(16);

        const QVariantList profit = seriesOf(chartData, "top_products_profit");
        QWidget* pieBody = nullptr;
        if (profit.isEmpty()) {
            pieBody = noData(m_topRow);
        } else {
            m_pie = new ProfitPieCard(profit, m_topRow);
            pieBody = m_pie;
        }
        m_pieCard = chartCard(QStringLiteral("En Kârlı Ürünler"),
            profit.isEmpty() ? QStringLiteral("İlk 5 ürün — kâr bazlı") : QStringLiteral("İlk 5 ürün — kâr bazlı pasta grafiği"),
            pieBody, m_topRow);
        m_pieCard->setObjectName(QStringLiteral("profitPieCard"));

        const QVariantList staff = seriesOf(chartData, "staff_sales");
        QWidget* staffBody = nullptr;
        if (staff.isEmpty()) {
            staffBody = noData(m_topRow);
        } else {
            QStringList names;
            QList<double> values;
            for (const QVariant& v : staff) {
                const QVariantMap row = v.toMap();
                names.append(barLabel(nameOf(row, QString())));
                values.append(chartValue(row.value(QStringLiteral("value"))));
            }
            m_staffChart = makeBarChart(names, values, m_topRow);
            staffBody = m_staffChart;
        }
        m_staffCard = chartCard(QStringLiteral("Personel Bazlı Ciro"),
            staff.isEmpty() ? QStringLiteral("Personel satış performansı") : QStringLiteral("Hangi personel ne kadar ciro yapmış"),
            staffBody, m_topRow);
        m_staffCard->setObjectName(QStringLiteral("staffSalesCard"));
        topLayout->addWidget(m_pieCard, 1);
        topLayout->addWidget(m_staffCard, 1);
        m_column->addWidget(m_topRow);
        // The row alone is listed, because deleting it takes both cards and their charts along.
        m_built.append(m_topRow);
        m_topLayout = topLayout;
        // The new row starts left to right, and no resize has to follow a display, so the present
        // width is applied here.
        placeCharts();
    });

    // Keeps only whether there are categories, as the cards themselves are made in later steps.
    steps.append([this, chartData, start, end, noCategories = categoryBestSellers.isEmpty()] {
        QStringList hours;
        QList<double> hourValues;
        const QVariantList hourly = seriesOf(chartData, "hourly_sales");
        for (int i = 0; i < hourly.size(); ++i) {
            const QVariantMap row = hourly.at(i).toMap();
            // Only every second bar is labelled: rows 0, 2 and 4 keep their text, 1 and 3 get a
            // blank. makeBarChart() tells the blanks apart by zero-width spaces, so each bar still
            // has its own category.
            hours.append(i % 2 == 0 ? row.value(QStringLiteral("label")).toString() : QString());
            hourValues.append(chartValue(row.value(QStringLiteral("value"))));
        }
        m_hourlyChart = makeBarChart(hours, hourValues, m_content);
        auto* hourlyCard = chartCard(
            QStringLiteral("Saat Bazlı Satış Yoğunluğu"), QStringLiteral("08:00 — 22:00 arası ciro analizi"), m_hourlyChart, m_content);
        hourlyCard->setObjectName(QStringLiteral("hourlySalesCard"));
        m_column->addWidget(hourlyCard);
        m_built.append(hourlyCard);

        auto* divider = new QFrame(m_content);
        divider->setFrameShape(QFrame::HLine);
        divider->setStyleSheet(QStringLiteral("color: %1;").arg(core::colors::hairline.name()));
        m_column->addWidget(divider);
        m_built.append(divider);

        auto* heading = core::makeLabel(QStringLiteral("Kategori Bazlı Çok Satanlar"), 17, 800, core::colors::headingInk, 1, m_content);
        m_column->addWidget(heading);
        m_built.append(heading);
        m_range = core::makeLabel(dottedDate(start) + QStringLiteral(" — ") + dottedDate(end), 13, 500, core::colors::slateText, 1, m_content);
        m_range->setObjectName(QStringLiteral("categoryRange"));
        m_column->addWidget(m_range);
        m_built.append(m_range);

        if (noCategories) {
            auto* card = new core::DecoratedBox(core::softCardDecoration(), m_content);
            auto* cardColumn = core::makeColumn(card);
            cardColumn->setContentsMargins(20, 20, 20, 20);
            cardColumn->addWidget(core::makeLabel(QStringLiteral("Seçilen tarih aralığında kategori bazlı satış verisi bulunamadı."),
                14, 500, core::colors::slateText, 0, card));
            m_categoriesEmpty = card;
            m_column->addWidget(card);
            m_built.append(card);
        }
    });

    // The category cards a few a step.
    constexpr int kCardsPerStep = 8;
    QList<std::pair<QString, QVariantList>> batch;
    const auto addBatch = [&] {
        // The step copies the batch as it is now, so clearing it below does not empty the step.
        steps.append([this, batch] {
            for (const auto& [category, products] : batch) {
                auto* card = new CategorySellersCard(category, products, m_content);
                m_categories.append(card);
                m_column->addWidget(card);
                m_built.append(card);
            }
        });
        batch.clear();
    };
    // A QVariantMap is sorted by key, so the cards stand in the order of the category names.
    // Twenty categories make steps of 8, 8 and 4 cards, the last one added after the loop.
    for (auto it = categoryBestSellers.cbegin(); it != categoryBestSellers.cend(); ++it) {
        batch.append({ it.key(), it.value().toList() });
        if (batch.size() == kCardsPerStep)
            addBatch();
    }
    if (!batch.isEmpty())
        addBatch();
    // Takes the spare height under the last card. Added any earlier, it would push the cards that
    // follow to the bottom.
    steps.append([this] { m_column->addStretch(1); });
    return steps;
}

// False as well while no top row exists, that is between displaySteps() and its first building
// step.
bool ReportChartsTab::chartsSideBySide() const { return m_topLayout && m_topLayout->direction() == QBoxLayout::LeftToRight; }

void ReportChartsTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeCharts();
}

// Runs on every resize and once when the row is made; a resize that comes before the row exists
// has nothing to place. A width of exactly kSideBySideFrom already puts the two cards side by
// side.
void ReportChartsTab::placeCharts()
{
    if (!m_topLayout)
        return;
    const auto direction = width() >= kSideBySideFrom ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_topLayout->direction() != direction)
        m_topLayout->setDirection(direction);
}

} // namespace tarvo::reports::ui
