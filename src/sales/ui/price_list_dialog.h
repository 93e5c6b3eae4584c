#pragma once

#include "sales/ui/product_info_dialog.h"

#include <QCoroTask>
#include <QDialog>
#include <QList>

class QListWidget;

namespace tarvo::sales::ui {

// "Fiyat Gör": name, barcode (or "Barkodsuz") and price of at most 8 products; rows do nothing.
class PriceListDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxRows = 8;

    explicit PriceListDialog(QList<ProductInfo> products, QWidget* parent = nullptr);

    QListWidget* list() const { return m_list; }

private:
    QListWidget* m_list;
};

QCoro::Task<> showPriceList(QWidget* parent, QList<ProductInfo> products);

} // namespace tarvo::sales::ui
