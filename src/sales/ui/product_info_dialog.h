#pragma once

#include "sales/pos_product.h"

#include <QCoroTask>
#include <QDialog>
#include <QString>

class QAbstractButton;

namespace tarvo::sales::ui {

// What the product info dialog shows of a product.
struct ProductInfo {
    QString name;
    QString barcode; // empty: none
    double price = 0;
    double stock = 0; // in the product's unit
    bool stockTracked = true;

    static ProductInfo of(const PosProduct& product)
    {
        return { product.name, product.barcode, product.price, product.stock, product.stockTracked };
    }
};

// Price, barcode and stock of one product, with "Kapat" and "Sepete Ekle".
class ProductInfoDialog : public QDialog {
    Q_OBJECT
public:
    explicit ProductInfoDialog(const ProductInfo& product, QWidget* parent = nullptr);

    bool addRequested() const { return m_addRequested; }
    QAbstractButton* closeButton() const { return m_closeButton; }
    QAbstractButton* addButton() const { return m_addButton; }

private:
    bool m_addRequested = false;
    QAbstractButton* m_closeButton;
    QAbstractButton* m_addButton;
};

// True when the dialog was closed with "Sepete Ekle": the caller then starts the add of the product.
QCoro::Task<bool> showProductInfo(QWidget* parent, ProductInfo product);

} // namespace tarvo::sales::ui
