#pragma once

#include "sales/sale_record_service.h"

#include <QCoroTask>
#include <QDialog>
#include <QHash>
#include <QList>
#include <QSet>
#include <QVariantMap>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace tarvo::core {
class KitButton;
}

namespace tarvo::sales {
class OrderRefundAction;
}

namespace tarvo::sales::ui {

// Asks how many units of a line to refund: "Ürün İadesi" with the line, the receipt and unit price,
// a digits-only field prefilled with the sold quantity. Gives the typed text, or nothing when
// cancelled or closed.
class RefundQuantityDialog : public QDialog {
    Q_OBJECT
public:
    RefundQuantityDialog(const QString& label, qint64 saleId, double unitPrice, qint64 sold, QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }
    core::KitButton* confirmButton() const { return m_confirm; }
    core::KitButton* cancelButton() const { return m_cancel; }

    static QCoro::Task<std::optional<QString>> ask(
        QWidget* parent, QString label, qint64 saleId, double unitPrice, qint64 sold);

private:
    QLineEdit* m_field;
    core::KitButton* m_confirm;
    core::KitButton* m_cancel;
};

// The recorded sales, newest first, a page at a time (the next page loads when the list is scrolled
// to its end). A sale opens to its lines; each line of a sale that is not fully refunded can be
// refunded in part or whole.
class OrderHistoryDialog : public QDialog {
    Q_OBJECT
public:
    using QuantityAsker = std::function<QCoro::Task<std::optional<QString>>(
        QWidget* parent, QString label, qint64 saleId, double unitPrice, qint64 sold)>;

    // afterRefund runs after each recorded refund while the dialog is open (the sales screen reloads
    // its catalogue with it). The references must outlive the dialog.
    OrderHistoryDialog(SaleRecordService& service, OrderRefundAction& refunds, std::function<void()> afterRefund,
        QWidget* parent = nullptr);

    // Opens the dialog over parent, loads the first page and waits until it is closed.
    static QCoro::Task<> showOrderHistoryDialog(
        QWidget* parent, SaleRecordService& service, OrderRefundAction& refunds, std::function<void()> afterRefund);

    QCoro::Task<> reloadOrderHistory();
    QCoro::Task<> loadMoreHistory();
    QCoro::Task<> toggleOrderLines(qint64 saleId);
    QCoro::Task<> loadOrderLines(qint64 saleId);
    QCoro::Task<> refundOrderLineFlow(QVariantMap line, qint64 saleId);

    bool isLoading() const { return m_loading; }
    const QList<OrderHistoryRow>& sales() const { return m_sales; }
    bool hasMoreSales() const { return m_next.has_value(); }
    std::optional<qint64> expandedSale() const { return m_expanded; }
    QList<QVariantMap> cachedLines(qint64 saleId) const { return m_lines.value(saleId); }
    QScrollArea* scrollArea() const { return m_scroll; }
    core::KitButton* reloadButton() const { return m_reload; }
    core::KitButton* closeButton() const { return m_close; }
    // The texts of the visible tiles: title and subtitle of each sale, in order.
    QStringList tileTitles() const;
    QStringList tileSubtitles() const;
    // The amount lines of the expanded sale's order lines ("2 adet × 9.75 ₺ = 19.50 ₺"), in order.
    QStringList lineTexts() const;
    QString emptyText() const;
    // The "İade Et" buttons of the expanded sale's lines.
    QList<core::KitButton*> refundButtons() const;

    void setQuantityAsker(QuantityAsker asker) { m_askQuantity = std::move(asker); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildList();
    QWidget* buildSaleTile(const OrderHistoryRow& sale);
    QWidget* buildLines(const OrderHistoryRow& sale);
    // What a refund of `quantity` units of the shown line pays back: its share of what the sale has left.
    double refundAmountOf(const QVariantMap& line, qint64 saleId, qint64 quantity) const;
    void showMessage(const QString& text, const QColor& color);
    void maybeLoadMore();

    SaleRecordService& m_service;
    OrderRefundAction& m_refunds;
    std::function<void()> m_afterRefund;
    QuantityAsker m_askQuantity;

    bool m_loading = true;
    bool m_loadingMore = false;
    quint64 m_generation = 0; // advanced by each reload, so a late page of an older list is dropped
    QList<OrderHistoryRow> m_sales;
    std::optional<HistoryCursor> m_next;
    std::optional<qint64> m_expanded;
    QHash<qint64, QList<QVariantMap>> m_lines;
    QSet<qint64> m_linesLoading;

    QStackedWidget* m_stack;
    QLabel* m_empty;
    QScrollArea* m_scroll;
    QWidget* m_listHost = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    core::KitButton* m_reload;
    core::KitButton* m_close;
    QList<QLabel*> m_titleLabels;
    QList<QLabel*> m_subtitleLabels;
    QList<QLabel*> m_lineLabels;
    QList<core::KitButton*> m_refundButtons;
};

} // namespace tarvo::sales::ui
