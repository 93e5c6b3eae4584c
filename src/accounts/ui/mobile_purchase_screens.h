#pragma once

#include "accounts/purchase_entry.h"
#include "core/ui/mobile_page_stack.h"
#include "accounts/ui/supplier_screen_services.h"
#include "catalog/product_record.h"

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace tarvo::core {
class AmountSummaryStrip;
class EmptyStateView;
class HeaderActionButton;
class KitButton;
class KitLabel;
class MobilePageScaffold;
} // namespace tarvo::core

namespace tarvo::accounts::ui {

// One line of the phone entry: a product, its quantity (in the product's unit) and buy price;
// discount 0, the product's VAT.
struct PurchaseEntryLineRow {
    qint64 productId = 0;
    QString name;
    bool wholeUnits = true; // counted in pieces; else the quantity takes three decimals
    double vatRate = 0;
    QWidget* card = nullptr;
    QLineEdit* quantity = nullptr;
    QLineEdit* buyPrice = nullptr;
    core::KitLabel* total = nullptr;

    PurchaseLineFigures figures() const;
};

// "Alış Faturası" on the phone: supplier, optional number, day, payment type and the lines picked
// from the product suggestions; the button shows the total and stores the invoice.
class PurchaseInvoiceEntryPage : public core::MobileStackPage {
    Q_OBJECT
public:
    static constexpr int kIdleSuggestions = 8;
    static constexpr int kSearchSuggestions = 12;

    PurchaseInvoiceEntryPage(SupplierScreenServices services, QVariantMap user, std::optional<qint64> supplierId,
        QWidget* parent = nullptr);
    ~PurchaseInvoiceEntryPage() override;

    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    QDate invoiceDate() const { return m_invoiceDate; }
    std::optional<qint64> selectedSupplierId() const;
    const std::vector<std::unique_ptr<PurchaseEntryLineRow>>& lines() const { return m_lines; }
    double total() const;

    QComboBox* supplierBox() const { return m_supplier; }
    QLineEdit* invoiceNumberEdit() const { return m_number; }
    core::KitButton* dateButton() const { return m_dateButton; }
    QComboBox* paymentBox() const { return m_payment; }
    QLineEdit* searchEdit() const { return m_search; }
    QAbstractButton* newProductButton() const { return m_newProduct; } // null without the product add right
    // The suggestion rows shown now, and the products they stand for.
    QList<QAbstractButton*> suggestions() const;
    QList<int> suggestedProducts() const { return m_suggested; }
    core::KitButton* saveButton() const { return m_save; }
    core::MobilePageScaffold* scaffold() const { return m_scaffold; }

    QCoro::Task<> loadMobilePurchaseFormData();
    QCoro::Task<> pickMobilePurchaseDate();
    QCoro::Task<> saveMobilePurchaseInvoice();
    // "Yeni ürün": the product form; a saved product joins the list and the invoice.
    QCoro::Task<> addNewProductToMobilePurchase();
    void addProduct(int productIndex);
    void removeLine(PurchaseEntryLineRow* line);

signals:
    void loaded();
    void saveFinished(); // a save ended without closing the page

private:
    void refreshSuggestions();
    void refreshTotals();

    SupplierScreenServices m_services;
    QVariantMap m_user;
    std::optional<qint64> m_openingSupplier;
    bool m_loading = true;
    bool m_saving = false;
    QDate m_invoiceDate;
    QList<QVariantMap> m_suppliers;
    QList<catalog::ProductRecord> m_products;
    QList<QString> m_productKeys;
    QAbstractButton* m_newProduct = nullptr;
    QList<int> m_suggested;
    std::vector<std::unique_ptr<PurchaseEntryLineRow>> m_lines;

    core::MobilePageScaffold* m_scaffold = nullptr;
    QStackedWidget* m_states = nullptr;
    QComboBox* m_supplier = nullptr;
    QLineEdit* m_number = nullptr;
    core::KitButton* m_dateButton = nullptr;
    QComboBox* m_payment = nullptr;
    QLineEdit* m_search = nullptr;
    QWidget* m_suggestionBox = nullptr;
    QVBoxLayout* m_suggestionColumn = nullptr;
    QVBoxLayout* m_lineColumn = nullptr;
    core::EmptyStateView* m_noLines = nullptr;
    core::KitButton* m_save = nullptr;
    QWidget* m_saveSpinner = nullptr;
};

// "Alış Faturaları" on the phone: the invoices as cards with a payment filter.
class MobilePurchasesScreen : public core::MobileStackPage {
    Q_OBJECT
public:
    MobilePurchasesScreen(SupplierScreenServices services, QVariantMap user, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    const QList<QVariantMap>& rows() const { return m_rows; }
    QList<QVariantMap> shownRows() const;
    core::MobilePageScaffold* scaffold() const { return m_scaffold; }
    QComboBox* filterBox() const { return m_filter; }
    core::HeaderActionButton* newAction() const { return m_newAction; } // null without the create right
    QList<QWidget*> cards() const;
    core::EmptyStateView* emptyView() const { return m_emptyView; }

    QCoro::Task<> reloadMobilePurchaseInvoices();
    QCoro::Task<> openMobilePurchaseForm();
    QCoro::Task<> openMobilePurchaseInvoiceDetail(QVariantMap invoice);

signals:
    void loaded();

private:
    bool mayCreate() const;
    void render();

    SupplierScreenServices m_services;
    QVariantMap m_user;
    bool m_loading = true;
    QList<QVariantMap> m_rows;
    core::MobilePageScaffold* m_scaffold = nullptr;
    core::HeaderActionButton* m_newAction = nullptr;
    QComboBox* m_filter = nullptr;
    QStackedWidget* m_states = nullptr;
    QScrollArea* m_list = nullptr;
    QWidget* m_emptyPage = nullptr;
    core::EmptyStateView* m_emptyView = nullptr;
};

// One invoice on the phone: its figures, its lines and its deletion.
class MobilePurchaseInvoiceDetailScreen : public core::MobileStackPage {
    Q_OBJECT
public:
    MobilePurchaseInvoiceDetailScreen(SupplierScreenServices services, QVariantMap user, QVariantMap invoice,
        QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isDeleting() const { return m_deleting; }
    const QList<QVariantMap>& lines() const { return m_lines; }
    core::MobilePageScaffold* scaffold() const { return m_scaffold; }
    core::HeaderActionButton* deleteAction() const { return m_deleteAction; } // null without the create right
    core::AmountSummaryStrip* figures() const { return m_figures; }
    QList<QWidget*> lineCards() const;

    QCoro::Task<> loadMobilePurchaseInvoiceItems();
    QCoro::Task<> deleteMobilePurchaseInvoice();

signals:
    void loaded();
    void actionFinished();

private:
    bool mayCreate() const;
    void render();

    SupplierScreenServices m_services;
    QVariantMap m_user;
    QVariantMap m_invoice;
    bool m_loading = true;
    bool m_deleting = false;
    QList<QVariantMap> m_lines;
    core::MobilePageScaffold* m_scaffold = nullptr;
    core::HeaderActionButton* m_deleteAction = nullptr;
    QStackedWidget* m_states = nullptr;
    QScrollArea* m_list = nullptr;
    core::AmountSummaryStrip* m_figures = nullptr;
};

// The phone module "purchases" in a page stack of its own.
QWidget* makeMobilePurchasesModule(SupplierScreenServices services, const QVariantMap& user, QWidget* parent = nullptr);

} // namespace tarvo::accounts::ui
