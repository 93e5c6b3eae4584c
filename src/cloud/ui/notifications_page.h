#pragma once

#include "core/ui/dashboard_notices_page.h"

#include <QWidget>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace tarvo::cloud {
class BusinessSyncSettings;
}

namespace tarvo::cloud::ui {

// The phone layout's notifications screen: "Bildirimler" with the number of active notices, one tile
// per notice, most urgent first, pulled down to reload. It loads when it opens and again on every
// pairing change while it is open.
class NotificationsPage : public QWidget, public core::DashboardNoticesPage {
    Q_OBJECT
public:
    NotificationsPage(core::DashboardNoticesLoader loader, BusinessSyncSettings* settings, QWidget* parent = nullptr);

    QObject* noticesPageObject() override { return this; }
    void setNoticesLoading() override;
    void setNotices(QList<core::DashboardNotice> notices) override;

    bool isLoading() const { return m_loading; }
    int noticeCount() const { return m_notices.size(); }
    QString countText() const;
    QStringList tileTitles() const;
    bool emptyShown() const;
    void reload();

private:
    void rebuildList();

    core::DashboardNoticesLoader m_loader;
    bool m_loading = true;
    QList<core::DashboardNotice> m_notices;
    QLabel* m_count;
    QStackedWidget* m_stack;
    QScrollArea* m_scroll;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QWidget* m_empty;
};

} // namespace tarvo::cloud::ui
