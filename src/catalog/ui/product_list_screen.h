#pragma once

#include "catalog/product_images.h"
#include "catalog/product_list_paging.h"
#include "catalog/product_record.h"
#include "catalog/ui/product_selection.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QStackedWidget;
class QTableView;

namespace tarvo::core {
class DecoratedBox;
class KitButton;
class KitLabel;
class KpiCard;
class PeriodChip;
} // namespace tarvo::core

namespace tarvo::core {
class ProductThumbnailCache;
}

namespace tarvo::catalog::ui {

class ProductListDelegate;
class ProductListModel;
using core::ProductThumbnailCache;

// What the host lends the list; an empty action is not offered.
struct ProductListActions {
    std::function<void(const ProductRecord&)> edit;
    std::function<void(const ProductRecord&)> remove;
    std::function<void(const ProductRecord&)> recipe;
    std::function<void(const ProductRecord&)> modifiers;
    std::function<QCoro::Task<>(QList<qint64>)> bulkDelete;
    std::function<QCoro::Task<>(QList<qint64>, qint64)> bulkStock;
};

// The products tab: quick filters, category, totals, a page of 100 rows and the bulk actions on the
// selected rows. It changes no data itself; the host's actions do, and the host then hands it the
// reloaded products.
class ProductListScreen : public QWidget {
    Q_OBJECT
public:
    ProductListScreen(ProductImageFiles images, ProductListActions actions, QWidget* parent = nullptr);
    ~ProductListScreen() override;

    // products: all the host holds; shown: the positions its search kept; totalCount: all products.
    void setProducts(std::shared_ptr<const QList<ProductRecord>> products, QList<int> shown, qsizetype totalCount);
    void setRights(bool canEdit, bool canDelete);
    // Room the host keeps at the right end of the pager row for buttons of its own standing there;
    // the row is at least as high. Empty: none.
    void setFooterRoom(QSize room);
    // The space between the list's rows of filters, figures, list and pager.
    void setRowGap(int gap);

    void chooseQuickFilter(QuickFilter filter);
    void chooseCategory(std::optional<QString> category);
    void goToPage(int pageIndex);
    void toggleSelected(qint64 productId);
    void toggleSelectAll();
    void clearSelection();

    QCoro::Task<> confirmBulkDelete();
    QCoro::Task<> askBulkStockUpdate();

    QuickFilter quickFilter() const { return m_state.quickFilter(); }
    const std::optional<QString>& category() const { return m_state.category(); }
    const ProductListPage& page() const { return m_state.page(); }
    int storedPageIndex() const { return m_state.storedPageIndex(); }
    const QList<qint64>& selection() const { return m_selection.ids(); }

    core::PeriodChip* chip(QuickFilter filter) const { return m_chips.value(filter); }
    QComboBox* categoryBox() const { return m_categoryBox; }
    core::DecoratedBox* criticalBadge() const { return m_badge; }
    core::KitLabel* criticalLabel() const { return m_badgeText; }
    core::KpiCard* totalsCard(int position) const { return m_cards.value(position); }
    QWidget* selectionBar() const { return m_selectionBar; }
    core::KitLabel* selectionLabel() const { return m_selectionText; }
    core::KitButton* bulkStockButton() const { return m_bulkStock; }
    core::KitButton* bulkDeleteButton() const { return m_bulkDelete; }
    core::KitButton* cancelSelectionButton() const { return m_cancelSelection; }
    QTableView* table() const { return m_table; }
    ProductListModel* model() const { return m_model; }
    QWidget* emptyView() const { return m_empty; }
    QWidget* pagerBar() const { return m_pager; }
    QLabel* pagerLabel() const { return m_pagerText; }
    core::KitButton* firstPageButton() const { return m_first; }
    core::KitButton* previousPageButton() const { return m_previous; }
    core::KitButton* nextPageButton() const { return m_next; }
    core::KitButton* lastPageButton() const { return m_last; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildLayout();
    void refresh();
    void fitBarcodeColumn();
    void fillCategories();
    void onCellClicked(const QModelIndex& index);
    void onAction(int row, const QString& action);

    ProductListActions m_actions;
    std::unique_ptr<ProductThumbnailCache> m_thumbnails;
    std::shared_ptr<const QList<ProductRecord>> m_products;
    ProductListState m_state;
    qsizetype m_totalCount = 0;
    bool m_canEdit = false;
    bool m_canDelete = false;

    ProductSelection m_selection;
    QStringList m_shownCategories;

    QMap<QuickFilter, core::PeriodChip*> m_chips;
    QComboBox* m_categoryBox = nullptr;
    core::DecoratedBox* m_badge = nullptr;
    core::KitLabel* m_badgeText = nullptr;
    QList<core::KpiCard*> m_cards;
    QWidget* m_selectionBar = nullptr;
    core::KitLabel* m_selectionText = nullptr;
    core::KitButton* m_bulkStock = nullptr;
    core::KitButton* m_bulkDelete = nullptr;
    core::KitButton* m_cancelSelection = nullptr;
    QStackedWidget* m_body = nullptr;
    QTableView* m_table = nullptr;
    ProductListModel* m_model = nullptr;
    ProductListDelegate* m_delegate = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_pager = nullptr;
    QSize m_footerRoom;
    QLabel* m_pagerText = nullptr;
    core::KitButton* m_first = nullptr;
    core::KitButton* m_previous = nullptr;
    core::KitButton* m_next = nullptr;
    core::KitButton* m_last = nullptr;
    bool m_busy = false; // a bulk action is running
};

} // namespace tarvo::catalog::ui
