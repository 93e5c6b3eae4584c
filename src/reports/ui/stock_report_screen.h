/*
 * Declares the phone page of the stock report and the list model behind its cards. The screen
 * holds the products, the index, the filter and the search text, while the model holds the same
 * kind of read-only index by shared pointer plus a list of positions in it. Narrowing the shown
 * cards therefore needs only a new position list, not copies of products.
 */
#pragma once

#include "catalog/product_record.h"
#include "reports/stock_report.h"
#include "reports/ui/phone_report_page.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QList>
#include <QPointer>

#include <memory>
#include <optional>

class QLineEdit;
class QListView;
class QStackedWidget;
class QVBoxLayout;

namespace tarvo::core {
class BottomSheetDialog;
class EmptyStateView;
class ErrorBanner;
class HeaderActionButton;
class KitLabel;
class MetricGrid;
class PeriodChip;
class ProductThumbnailCache;
} // namespace tarvo::core

namespace tarvo::reports::ui {

// The shown products of the stock report, one card each; the rows are positions in the index.
class StockReportListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // Starts one past Qt::UserRole so these values cannot collide with the roles Qt reserves for
    // itself.
    enum Role { nameRole = Qt::UserRole + 1, categoryRole, stockTextRole, criticalTextRole, statusColorRole, imagePathRole };

    using QAbstractListModel::QAbstractListModel;
    // Both parts arrive in one call because a position means something only in the index it was
    // computed from; with a different index it could name another product or lie past the end.
    void setShown(std::shared_ptr<const StockReportIndex> index, QList<int> shown);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    // Shared ownership keeps the index alive for the rows still shown, even after the screen has
    // switched to another one.
    std::shared_ptr<const StockReportIndex> m_index;
    QList<int> m_shown;
};

// "Stok Raporu" of the phone layout: the stock of every product, the value of the tracked stock at
// buy prices, counts, filter chips and a search by name or barcode.
class MobileStockReportScreen : public PhoneReportPage {
    Q_OBJECT
public:
    explicit MobileStockReportScreen(PhoneReportServices services, QWidget* parent = nullptr);
    // Declared here and defined out of line because m_thumbnails is a unique_ptr to a type that is
    // only forward-declared in this header, and deleting it needs the full type.
    ~MobileStockReportScreen() override;

    bool isLoading() const { return m_loading; }
    const std::optional<QString>& errorText() const { return m_errorText; }
    const QList<catalog::ProductLite>& products() const { return m_products; }
    StockFilter filter() const { return m_filter; }
    const QString& searchText() const { return m_searchText; }
    const StockFigures& figures() const { return m_figures; }
    core::KitLabel* valueLabel() const { return m_value; }
    core::HeaderActionButton* searchAction() const { return m_searchAction; }
    core::ErrorBanner* errorBanner() const { return m_banner; }
    core::MetricGrid* counts() const { return m_counts; }
    core::PeriodChip* chip(StockFilter filter) const;
    QListView* listView() const { return m_list; }
    StockReportListModel* model() const { return m_model; }
    core::EmptyStateView* emptyView() const { return m_empty; }
    core::BottomSheetDialog* searchSheet() const; // while it is open
    QLineEdit* searchField() const;

    void reload() override;
    // A member coroutine does not keep its object alive, so what runs after a wait must not assume
    // that the screen still exists.
    QCoro::Task<> loadStockReportProducts();
    void applyStockReportFilter();
    void setStockFilter(StockFilter filter);
    void setSearchText(const QString& text);
    void openStockSearchSheet();

private:
    void redraw();

    bool m_loading = false;
    std::optional<QString> m_errorText;
    QList<catalog::ProductLite> m_products;
    std::shared_ptr<const StockReportIndex> m_index;
    StockFigures m_figures;
    StockFilter m_filter = StockFilter::all;
    QString m_searchText;

    std::unique_ptr<core::ProductThumbnailCache> m_thumbnails;
    core::KitLabel* m_value = nullptr;
    core::HeaderActionButton* m_searchAction = nullptr;
    QVBoxLayout* m_bannerSlot = nullptr;
    core::ErrorBanner* m_banner = nullptr;
    QVBoxLayout* m_countsSlot = nullptr;
    core::MetricGrid* m_counts = nullptr;
    QList<core::PeriodChip*> m_chips;
    QStackedWidget* m_content = nullptr;
    QWidget* m_spinner = nullptr;
    QWidget* m_column = nullptr;
    QStackedWidget* m_listArea = nullptr;
    QListView* m_list = nullptr;
    StockReportListModel* m_model = nullptr;
    core::EmptyStateView* m_empty = nullptr;
    // QPointer turns null when the sheet is destroyed, so a closed and deleted sheet leaves no
    // dangling pointer here; m_searchField works the same way.
    QPointer<core::BottomSheetDialog> m_sheet;
    QPointer<QLineEdit> m_searchField;
};

} // namespace tarvo::reports::ui
