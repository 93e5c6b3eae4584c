#pragma once

#include "restaurant/qr_menu_analytics.h"

#include <QCoroTask>
#include <QFrame>
#include <QJsonObject>

#include <optional>

class QChartView;
class QToolButton;
class QVBoxLayout;

namespace tarvo::restaurant::ui {

// How guests used the hosted menu over 7, 14 or 30 days; loads when it is made, open or not.
class QrAnalyticsCard : public QFrame {
    Q_OBJECT
public:
    explicit QrAnalyticsCard(QrMenuAnalyticsServices services, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isRefreshing() const { return m_refreshing; }
    bool isExpanded() const { return m_expanded; }
    int days() const { return m_days; }
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<QJsonObject>& report() const { return m_report; }
    // The y axis of the daily chart ends here: the largest day plus 2.
    double chartTop() const { return m_chartTop; }
    // Loads whose answer came back, shown or not.
    int answeredLoads() const { return m_answeredLoads; }

    void setExpanded(bool expanded);
    QCoro::Task<> fetchQrMenuAnalytics(bool refresh = false);
    QCoro::Task<> changeAnalyticsDays(int days);

private:
    void redraw();
    QWidget* reportBody(const QJsonObject& report, QWidget* parent);

    QrMenuAnalyticsServices m_services;
    bool m_loading = true;
    bool m_refreshing = false;
    bool m_expanded = false;
    int m_days = 7;
    std::optional<QString> m_error;
    std::optional<QJsonObject> m_report;
    double m_chartTop = 0;
    // Loads overlap (a refresh pressed during a load); only the newest one's answer is shown.
    quint64 m_latestRequest = 0;
    int m_answeredLoads = 0;

    QToolButton* m_header = nullptr;
    QToolButton* m_refresh = nullptr;
    QWidget* m_refreshSpinner = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
};

} // namespace tarvo::restaurant::ui
