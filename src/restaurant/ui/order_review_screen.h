#pragma once

#include "restaurant/table_order_records.h"
#include "restaurant/ui/restaurant_page.h"

#include <QCoroTask>
#include <QList>
#include <QVariantMap>

class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QVBoxLayout;

namespace tarvo::core {
class KitButton;
}

namespace tarvo::restaurant {
class TableOrderReviewActions;
class TableOrderService;
} // namespace tarvo::restaurant

namespace tarvo::restaurant::ui {

struct OrderReviewServices {
    TableOrderService* tableOrders = nullptr; // the order's lines
    TableOrderReviewActions* actions = nullptr; // the decisions, which outlive the page
};

// One submitted table order: its lines with changeable quantities and its note, approved with
// "Onayla — Kasaya Gönder" or rejected with "Reddet". Ends with true after a decision; nothing is
// stored before one.
class TableOrderReviewScreen : public RestaurantPage {
    Q_OBJECT
public:
    TableOrderReviewScreen(OrderReviewServices services, QVariantMap user, QVariantMap order, QWidget* parent = nullptr);
    ~TableOrderReviewScreen() override;

    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    const QList<TableOrderLine>& lines() const { return m_lines; }
    double total() const { return tableOrderTotal(m_lines); }
    QString title() const;
    QPlainTextEdit* noteField() const { return m_note; }
    core::KitButton* approveButton() const { return m_approve; }
    core::KitButton* rejectButton() const { return m_reject; }

    void changeQuantity(int index, int delta);
    QCoro::Task<> approveFromReview();
    QCoro::Task<> rejectFromReview();

private:
    QCoro::Task<> loadLines();
    void redrawLines();
    void redrawPanel();
    void finishWith(const std::optional<QString>& message, const QColor& colour);

    OrderReviewServices m_services;
    QVariantMap m_user;
    QVariantMap m_order;
    bool m_loading = true;
    bool m_busy = false;
    bool m_approving = false;
    bool m_closed = false;
    QList<TableOrderLine> m_lines;

    QStackedWidget* m_content = nullptr;
    QWidget* m_linesHost = nullptr;
    QVBoxLayout* m_linesLayout = nullptr;
    QPlainTextEdit* m_note = nullptr;
    QLabel* m_total = nullptr;
    core::KitButton* m_reject = nullptr;
    core::KitButton* m_approve = nullptr;
};

} // namespace tarvo::restaurant::ui
