#pragma once

#include "restaurant/table_order_records.h"

#include <QCoroTask>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace tarvo::core {
class MobilePageScaffold;
}
namespace tarvo::cloud {
class DataFlowStatus;
class SyncNotices;
} // namespace tarvo::cloud

namespace tarvo::restaurant {
class KitchenService;
}

namespace tarvo::restaurant::ui {

struct KitchenQueueServices {
    KitchenService* kitchen = nullptr;
    // Whether the screen's user may mark orders ready (restaurant mode; an administrator or the
    // order-approval right), read at each redraw.
    std::function<bool()> canMarkKitchenReady;
    // The signed-in session still holds that right; asked again at each press.
    std::function<QCoro::Task<bool>()> checkMarkRight;
    // Background data pulls that may have changed the queue; either may be null.
    cloud::SyncNotices* syncNotices = nullptr;
    cloud::DataFlowStatus* dataFlowStatus = nullptr;
};

// The phone and tablet kitchen queue: every approved order with something left to prepare, all
// stations, each with all its lines, and a "Hazır" for users with the order-approval right.
class KitchenQueueScreen : public QWidget {
    Q_OBJECT
public:
    explicit KitchenQueueScreen(KitchenQueueServices services, QWidget* parent = nullptr);
    ~KitchenQueueScreen() override;

    bool isLoading() const { return m_loading; }
    core::MobilePageScaffold* scaffold() const { return m_scaffold; }

    QCoro::Task<> reloadKitchenQueueScreen(bool silent = false);
    QCoro::Task<> markQueueOrderReady(QVariantMap order);

private:
    QCoro::Task<> loadKitchenQueueItems();
    void onKitchenQueueChanged();
    void refreshKitchenQueueSilently();
    void disposeKitchenQueueScreen();
    void redraw();
    QWidget* buildTicket(const QVariantMap& order, bool mayMark);

    KitchenQueueServices m_services;
    bool m_loading = true;
    bool m_disposed = false;
    KitchenItemsByOrder m_items;

    core::MobilePageScaffold* m_scaffold = nullptr;
    QLabel* m_readOnly = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_loadingPage = nullptr;
    QWidget* m_listPage = nullptr;
    QVBoxLayout* m_list = nullptr;
    QWidget* m_emptyPage = nullptr;
};

} // namespace tarvo::restaurant::ui
