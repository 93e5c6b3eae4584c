#pragma once

#include "core/ui/dashboard_notices_page.h"

#include <QWidget>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace tarvo::cloud {
class BusinessSyncSettings;
}
namespace tarvo::core {
class KitLabel;
class MobilePageScaffold;
} // namespace tarvo::core

namespace tarvo::cloud::ui {

// The phone layout's notifications screen: "Bildirimler" with the number of active notices in its
// header, one card per notice, most urgent first, pulled down to reload. It loads when it opens and again on every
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
    core::MobilePageScaffold* scaffold() const { return m_scaffold; }
    void reload();

private:
    void rebuildList();

    core::DashboardNoticesLoader m_loader;
    bool m_loading = true;
    QList<core::DashboardNotice> m_notices;
    core::KitLabel* m_count;
    QStackedWidget* m_stack;
    QScrollArea* m_scroll;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QWidget* m_empty;
    core::MobilePageScaffold* m_scaffold = nullptr;
};

} // namespace tarvo::cloud::ui
