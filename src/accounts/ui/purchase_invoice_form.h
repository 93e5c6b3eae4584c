#pragma once

#include "accounts/purchase_entry.h"
#include "accounts/ui/supplier_screen_services.h"
#include "auth/permissions.h"
#include "catalog/product_record.h"

#include <QCoroTask>
#include <QDate>
#include <QDialog>
#include <QList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QVBoxLayout;
class QLineEdit;
class QStackedWidget;
class QToolButton;

namespace tarvo::core {
class FlowLayout;
class KitButton;
class KitLabel;
} // namespace tarvo::core

namespace tarvo::accounts::ui {

// One line of the form: one product, its four fields and its shown total.
struct PurchaseLineRow {
    qint64 productId = 0;
    QString name;
    QString barcode;
    bool wholeUnits = true; // the product is counted in pieces; else its quantity takes three decimals
    QWidget* row = nullptr;
    QLineEdit* quantity = nullptr;
    QLineEdit* buyPrice = nullptr;
    QLineEdit* discount = nullptr;
    QLineEdit* vat = nullptr;
    core::KitLabel* total = nullptr;
    PurchaseLineFigures figures; // as the fields read now
};

// "Alış Faturası Oluştur": the goods receipt. The header (type, number, waybill, date, supplier,
// payment type), the lines picked from the products with their quantity, buy price, discount and
// VAT, the line totals and the invoice summary following every keystroke. "Mal Kabulü Tamamla"
// stores the invoice (stock in, buy prices, on account the supplier's debt) and closes the form
// accepted; every refusal keeps what was typed.
class PurchaseInvoiceForm : public QDialog {
    Q_OBJECT
public:
    PurchaseInvoiceForm(SupplierScreenServices services, QVariantMap user, std::optional<qint64> supplierId,
        QWidget* parent = nullptr);
    ~PurchaseInvoiceForm() override;

    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    QDate invoiceDate() const { return m_invoiceDate; }
    std::optional<qint64> selectedSupplierId() const;
    const QList<catalog::ProductRecord>& products() const { return m_products; }
    const std::vector<std::unique_ptr<PurchaseLineRow>>& lines() const { return m_lines; }
    PurchaseSummary summary() const { return m_summary; }
    // The first products the search finds now (at most as many as there are chips), in list order.
    QList<int> filteredProducts() const { return m_filtered; }

    QComboBox* typeBox() const { return m_type; }
    QLineEdit* invoiceNumberEdit() const { return m_number; }
    QLineEdit* waybillEdit() const { return m_waybill; }
    QLineEdit* dateEdit() const { return m_date; }
    QComboBox* supplierBox() const { return m_supplier; }
    core::KitLabel* noSupplierLabel() const { return m_noSupplier; }
    QComboBox* paymentBox() const { return m_payment; }
    QLineEdit* searchEdit() const { return m_search; }
    core::KitButton* addFromListButton() const { return m_addFromList; }
    core::KitButton* newProductButton() const { return m_newProduct; } // null without the product right
    QList<core::KitButton*> productChips() const;
    core::KitLabel* notFoundLine() const { return m_notFound; }
    core::KitLabel* emptyLinesLabel() const { return m_emptyLines; }
    core::KitButton* saveButton() const { return m_save; }
    // "Brüt Toplam", "İskonto Tutarı", "Ara Toplam", "KDV Tutarı", "Genel Toplam".
    core::KitLabel* summaryFigure(int index) const { return m_summaryFigures.value(index); }

    QCoro::Task<> loadPurchaseFormData();
    QCoro::Task<> pickInvoiceDate();
    QCoro::Task<> completeGoodsReceipt();
    QCoro::Task<> definePurchaseProduct();
    // The product at this index of the product list onto the invoice: one more unit on its line, or a
    // new line of 1 in the product's unit.
    void addProductToInvoice(int productIndex);
    void addFirstFilteredProduct(bool fromEnter);
    void removeLine(int index);

signals:
    void loaded();
    void saveFinished(); // a save ended without closing the form
    void productDefined();

private:
    void buildHeader(QWidget* card);
    void buildLinesArea(QWidget* area);
    void refreshSearch();
    void refreshLines();
    void refreshLine(PurchaseLineRow& line);
    void refreshSummary();
    void setSaving(bool saving);
    QLineEdit* lineField(const QString& text, const QString& suffix, bool quantity, QWidget* parent);

    SupplierScreenServices m_services;
    QVariantMap m_user;
    auth::PermissionSet m_rights;
    std::optional<qint64> m_openingSupplier;
    bool m_loading = true;
    bool m_saving = false;
    QDate m_invoiceDate;
    QList<QVariantMap> m_suppliers;
    QList<catalog::ProductRecord> m_products;
    QList<QString> m_productKeys;
    QList<int> m_filtered;
    std::vector<std::unique_ptr<PurchaseLineRow>> m_lines;
    PurchaseSummary m_summary;

    QStackedWidget* m_states = nullptr;
    QComboBox* m_type = nullptr;
    QLineEdit* m_number = nullptr;
    QLineEdit* m_waybill = nullptr;
    QLineEdit* m_date = nullptr;
    QComboBox* m_supplier = nullptr;
    core::KitLabel* m_noSupplier = nullptr;
    QComboBox* m_payment = nullptr;
    QLineEdit* m_search = nullptr;
    core::KitButton* m_addFromList = nullptr;
    core::KitButton* m_newProduct = nullptr;
    QWidget* m_chipBox = nullptr;
    core::FlowLayout* m_chips = nullptr;
    core::KitLabel* m_notFound = nullptr;
    QStackedWidget* m_lineStates = nullptr;
    core::KitLabel* m_emptyLines = nullptr;
    QWidget* m_lineList = nullptr;
    QVBoxLayout* m_lineColumn = nullptr;
    core::KitButton* m_save = nullptr;
    QWidget* m_saveSpinner = nullptr;
    QList<core::KitLabel*> m_summaryFigures;
};

} // namespace tarvo::accounts::ui
