#pragma once

#include <functional>

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

class QBoxLayout;
class QChartView;
class QVBoxLayout;

namespace tarvo::core {
class KitLabel;
class SectionCard;
} // namespace tarvo::core

namespace tarvo::reports::ui {

// A label of a category axis: the axis refuses two equal labels, so equal names (and the blank
// labels between the hourly bars) are told apart by trailing zero-width spaces.
QString uniqueAxisLabel(const QString& text, int occurrence);
// The label as the user reads it.
QString shownAxisLabel(const QString& label);

// A bar chart of one series: a bar per row from 0 to its value, the value axis from 0 to the top
// labelled "850", "2K", …, the names under the bars.
QChartView* makeBarChart(const QStringList& names, const QList<double>& values, QWidget* parent);

// "En Kârlı Ürünler": the ring of the most profitable products with its legend.
class ProfitPieCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLegendBesideFrom = 420;
    ProfitPieCard(const QVariantList& rows, QWidget* parent = nullptr);
    QChartView* chart() const { return m_chart; } // null without rows
    QStringList legendTexts() const;
    bool legendBeside() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QChartView* m_chart = nullptr;
    QBoxLayout* m_body = nullptr;
    QList<core::KitLabel*> m_legend;
};

// An expandable card of one category's best sellers, collapsed at first.
class CategorySellersCard : public QWidget {
    Q_OBJECT
public:
    CategorySellersCard(const QString& category, const QVariantList& products, QWidget* parent = nullptr);
    QString title() const;
    QString subtitle() const;
    bool isExpanded() const;
    void setExpanded(bool expanded);
    // Per product line: marker, name and "n adet".
    QList<QStringList> lineTexts() const;

private:
    core::KitLabel* m_title;
    core::KitLabel* m_subtitle;
    QWidget* m_body;
    bool m_bodyBuilt = false;
    QList<QStringList> m_lines;
};

// "Grafikler": the profit ring and the staff revenue side by side from 900 pixels (else stacked),
// the hourly revenue, then the best sellers of every category.
class ReportChartsTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSideBySideFrom = 900;
    explicit ReportChartsTab(QWidget* parent = nullptr);

    void display(const QVariantMap& chartData, const QVariantMap& categoryBestSellers, const QDateTime& start,
        const QDateTime& end);
    // display() as steps, each a part of the tab, for a caller that runs one per turn of the event loop.
    QList<std::function<void()>> displaySteps(
        QVariantMap chartData, QVariantMap categoryBestSellers, QDateTime start, QDateTime end);

    ProfitPieCard* pieCard() const { return m_pie; }
    core::SectionCard* staffCard() const { return m_staffCard; }
    QChartView* staffChart() const { return m_staffChart; } // null without rows
    QChartView* hourlyChart() const { return m_hourlyChart; }
    bool chartsSideBySide() const;
    core::KitLabel* rangeLabel() const { return m_range; }
    QList<CategorySellersCard*> categoryCards() const { return m_categories; }
    QWidget* categoriesEmpty() const { return m_categoriesEmpty; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeCharts();

    QWidget* m_content;
    QWidget* m_topRow = nullptr;
    QBoxLayout* m_topLayout = nullptr;
    QVBoxLayout* m_column;
    ProfitPieCard* m_pie = nullptr;
    core::SectionCard* m_pieCard = nullptr;
    core::SectionCard* m_staffCard = nullptr;
    QChartView* m_staffChart = nullptr;
    QChartView* m_hourlyChart = nullptr;
    core::KitLabel* m_range = nullptr;
    QList<CategorySellersCard*> m_categories;
    QWidget* m_categoriesEmpty = nullptr;
    QList<QWidget*> m_built;
    QList<QPointer<QWidget>> m_retired; // shown no more, deleted by the next steps
};

} // namespace tarvo::reports::ui
