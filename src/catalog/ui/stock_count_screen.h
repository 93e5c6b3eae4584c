#pragma once

#include "catalog/product_images.h"
#include "catalog/stock_count_sheet.h"
#include "catalog/ui/product_selection.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class QTableView;

namespace tarvo::core {
class KitButton;
class KitLabel;
} // namespace tarvo::core

namespace tarvo::core {
class ProductThumbnailCache;
}

namespace tarvo::catalog::ui {

using core::ProductThumbnailCache;
class StockCountDelegate;
class StockCountModel;

struct StockCountActions {
    std::function<QCoro::Task<>(qint64 productId)> applyOne;
    std::function<QCoro::Task<>(QList<qint64> productIds)> applySelected;
};

// The stock count tab: system stock beside the counted quantity the user types, the difference, and
// equalising one row or the selected rows through the host. It holds only its selection.
class StockCountScreen : public QWidget {
    Q_OBJECT
public:
    StockCountScreen(StockCountSheet& sheet, ProductImageFiles images, StockCountActions actions, QWidget* parent = nullptr);
    ~StockCountScreen() override;

    // After the host reloaded the sheet, or when the right changes.
    void reload(bool mayCount);

    void toggleSelected(qint64 productId);
    void toggleSelectAll();
    void clearSelection();
    QCoro::Task<> equalizeSelected();

    const QList<qint64>& selection() const { return m_selection.ids(); }
    QTableView* table() const { return m_table; }
    StockCountModel* model() const { return m_model; }
    QWidget* selectionBar() const { return m_bar; }
    core::KitLabel* selectionLabel() const { return m_barText; }
    core::KitButton* equalizeSelectedButton() const { return m_equalizeSelected; }
    core::KitButton* cancelSelectionButton() const { return m_cancel; }

private:
    void refresh();

    StockCountSheet& m_sheet;
    StockCountActions m_actions;
    std::unique_ptr<ProductThumbnailCache> m_thumbnails;
    bool m_mayCount = false;
    bool m_busy = false;
    ProductSelection m_selection;

    QWidget* m_bar = nullptr;
    core::KitLabel* m_barText = nullptr;
    core::KitButton* m_equalizeSelected = nullptr;
    core::KitButton* m_cancel = nullptr;
    QTableView* m_table = nullptr;
    StockCountModel* m_model = nullptr;
    StockCountDelegate* m_delegate = nullptr;
};

} // namespace tarvo::catalog::ui
