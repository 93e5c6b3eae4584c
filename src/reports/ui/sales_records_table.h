#pragma once

#include "reports/report_screen_texts.h"
#include "reports/sales_report.h"

#include <QAbstractTableModel>
#include <QList>
#include <QWidget>

#include <functional>

class QComboBox;
class QStackedWidget;
class QTableView;

namespace tarvo::core {
class KitButton;
class KitLabel;
} // namespace tarvo::core

namespace tarvo::reports::ui {

// One page of the sales rows as table cells; the rows are shared with the screen, never copied.
class SalesRecordsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { branch, code, customer, quantity, amount, discount, payment, date, columnTotal };
    static constexpr int badgeToneRole = Qt::UserRole + 1; // PaymentBadgeTone of the payment cell

    using QAbstractTableModel::QAbstractTableModel;

    void display(const QList<SalesReportRow>& rows, SalesPage page);
    const SalesPage& page() const { return m_page; }
    // The sale shown in this table row; null past the page.
    const SalesReportRow* saleAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<SalesReportRow> m_rows;
    SalesPage m_page;
};

// "Satış Kayıtları (n)": the current page of the sales in a card, or the placeholder when there are
// none, and the pager under it. The rows, the page and its size belong to the screen: the table
// asks for changes through the callbacks and is shown again.
class SalesRecordsTable : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(int pageIndex)> goToPage;
        std::function<void(int pageSize)> setPageSize;
        std::function<void(qint64 saleCode)> openSale;
    };
    SalesRecordsTable(Callbacks callbacks, QWidget* parent = nullptr);

    void display(const QList<SalesReportRow>& rows, SalesPage page);
    // "Hesaplanıyor…" in place of the rows, until the next display.
    void showPending();

    core::KitLabel* titleLabel() const { return m_title; }
    QTableView* table() const { return m_table; }
    SalesRecordsModel* model() const { return m_model; }
    bool showsPlaceholder() const;
    bool showsPending() const;
    QComboBox* pageSizeBox() const { return m_sizes; }
    core::KitLabel* rangeLabel() const { return m_range; }
    core::KitLabel* pageLabel() const { return m_pageText; }
    core::KitButton* firstButton() const { return m_first; }
    core::KitButton* previousButton() const { return m_previous; }
    core::KitButton* nextButton() const { return m_next; }
    core::KitButton* lastButton() const { return m_last; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Every column in the table's width when they fit: the branch, the customer and the date take
    // the room that is left, and wrap their texts to two lines when there is too little of it.
    void fitColumns();

    Callbacks m_callbacks;
    SalesRecordsModel* m_model = nullptr;
    core::KitLabel* m_title = nullptr;
    QStackedWidget* m_body = nullptr;
    QTableView* m_table = nullptr;
    QComboBox* m_sizes = nullptr;
    core::KitLabel* m_range = nullptr;
    core::KitLabel* m_pageText = nullptr;
    core::KitButton* m_first = nullptr;
    core::KitButton* m_previous = nullptr;
    core::KitButton* m_next = nullptr;
    core::KitButton* m_last = nullptr;
};

} // namespace tarvo::reports::ui
