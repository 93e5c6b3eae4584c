#pragma once

#include "catalog/product_record.h"
#include "devices/receipt_data.h"
#include "sales/sale_completion.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QBoxLayout;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QVBoxLayout;

namespace tarvo::accounts {
class CustomerService;
}

namespace tarvo::catalog {
class ProductStore;
}

namespace tarvo::core {
class DatePicker;
class KitButton;
class KitLabel;
} // namespace tarvo::core

namespace tarvo::data {
class DatabaseService;
}

namespace tarvo::platform {
class Clock;
}

namespace tarvo::einvoice {
class EInvoiceService;
}

namespace tarvo::einvoice::ui {

// What the editor works with; every pointer must outlive the screen and the sends it starts.
struct EInvoiceScreenServices {
    EInvoiceService* service = nullptr;
    data::DatabaseService* database = nullptr; // the customer list
    catalog::ProductStore* products = nullptr; // the barcode matches
    accounts::CustomerService* customers = nullptr; // the write-back to the customer card
    core::DatePicker* datePicker = nullptr;
    std::shared_ptr<const platform::Clock> clock;
    // The signed-in session verifies and its user may use e-invoicing; asked before each send.
    std::function<QCoro::Task<bool>()> maySend;
};

// One editable line of the invoice.
struct InvoiceLineRow {
    QWidget* row = nullptr;
    QToolButton* remove = nullptr;
    QLineEdit* barcode = nullptr;
    QLineEdit* name = nullptr;
    QLineEdit* quantity = nullptr;
    QComboBox* unit = nullptr;
    QLineEdit* unitPrice = nullptr;
    QLineEdit* discount1 = nullptr;
    QLineEdit* discount2 = nullptr;
    QComboBox* vat = nullptr; // item data: the rate in percent
    core::KitLabel* amount = nullptr;

    int vatRate() const;
};

// The number of a typed field: "," or "." as the decimal mark; anything unreadable counts as 0.
double invoiceFieldNumber(const QString& text);
// Quantity × unit price − both discounts, never below 0.
double invoiceLineAmount(const InvoiceLineRow& line);

// Splits a customer's stored name into first and last name: the last word is the last name when there
// are two or more words; otherwise the name as stored is the first name.
std::pair<QString, QString> splitCustomerName(const QString& name);

// The customer card fields written back after a successful send, in this order: name (left out when no
// name was typed, so the placeholder buyer never lands on a card), address, tckn_vkn, tax_office,
// is_corporate.
QList<std::pair<QString, QVariant>> editorCustomerWriteBack(const sales::InvoiceBuyer& buyer, bool nameTyped,
    const QString& address);

// "E-Fatura Oluştur": an invoice written by hand, its buyer, document settings, product lines and fees,
// sent through the e-invoice service.
class EInvoiceScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSideBySideFrom = 1100;
    static constexpr int kSuggestionLimit = 12;

    explicit EInvoiceScreen(EInvoiceScreenServices services, QWidget* parent = nullptr);
    ~EInvoiceScreen() override;

    bool isLoading() const { return m_loading; }
    bool isSending() const { return m_sending; }
    bool cardsSideBySide() const;
    const QList<QVariantMap>& customers() const { return m_customers; }
    const std::optional<QVariantMap>& chosenCustomer() const { return m_chosen; }
    bool buyerFieldsEditable() const { return m_editable; }
    bool isCorporate() const { return m_corporate; }
    QDateTime invoiceDate() const { return m_invoiceDate; }
    std::optional<QDate> dispatchDate() const { return m_dispatchDate; }
    std::optional<QDate> dueDate() const { return m_dueDate; }
    const std::vector<std::unique_ptr<InvoiceLineRow>>& lines() const { return m_lines; }

    double invoiceLinesTotal() const;
    // The customers offered for the current search text, in list order.
    QList<QVariantMap> customerSuggestions() const;
    sales::InvoiceBuyer buildEditorBuyer() const;
    devices::ReceiptData buildEditorReceipt() const;

    // Widgets, for the tests and the layout.
    core::KitButton* clearButton() const { return m_clear; }
    core::KitButton* sendButton() const { return m_send; }
    core::KitLabel* noticeLabel() const { return m_notice; }
    QWidget* buyerCard() const { return m_buyerCard; }
    QWidget* settingsCard() const { return m_settingsCard; }
    core::KitButton* editBuyerButton() const { return m_editBuyer; }
    core::KitButton* cancelBuyerButton() const { return m_cancelBuyer; }
    core::KitButton* newCustomerButton() const { return m_newCustomer; }
    QLineEdit* customerSearch() const { return m_search; }
    QListWidget* suggestionList() const { return m_suggestions; }
    QRadioButton* individualChoice() const { return m_individual; }
    QRadioButton* corporateChoice() const { return m_corporateChoice; }
    QCheckBox* updateCardTick() const { return m_updateCard; }
    QLineEdit* firstNameEdit() const { return m_firstName; }
    QLineEdit* lastNameEdit() const { return m_lastName; }
    QLineEdit* countryEdit() const { return m_country; }
    QLineEdit* cityEdit() const { return m_city; }
    QLineEdit* districtEdit() const { return m_district; }
    QPlainTextEdit* addressEdit() const { return m_address; }
    QLineEdit* taxOfficeEdit() const { return m_taxOffice; }
    QLineEdit* taxIdEdit() const { return m_taxId; }
    QLineEdit* emailEdit() const { return m_email; }
    QLineEdit* invoiceDateField() const { return m_invoiceDateField; }
    QLineEdit* dispatchDateField() const { return m_dispatchDateField; }
    QLineEdit* dueDateField() const { return m_dueDateField; }
    QComboBox* gibTypeBox() const { return m_gibType; }
    core::KitLabel* customerTypeLabel() const { return m_customerType; }
    core::KitButton* addLineButton() const { return m_addLine; }
    QLineEdit* bagCountEdit() const { return m_bagCount; }
    QLineEdit* bagFeeEdit() const { return m_bagFee; }
    QLineEdit* deliveryFeeEdit() const { return m_deliveryFee; }
    QLineEdit* dispatchNumberEdit() const { return m_dispatchNumber; }
    core::KitLabel* productTotalLabel() const { return m_productTotal; }
    core::KitLabel* quantityTotalLabel() const { return m_quantityTotal; }
    core::KitLabel* lineCountLabel() const { return m_lineCount; }

    QCoro::Task<> loadInvoiceEditorData();
    void addLine();
    void removeLine(int index);
    void fillLineFromBarcode(int index, const QString& text);
    void applySelectedCustomer(const QVariantMap& row);
    void clearInvoiceBuyer();
    void resetInvoiceForm();
    QCoro::Task<> pickInvoiceDate(int field); // 0 invoice, 1 dispatch, 2 due date
    QCoro::Task<> sendEInvoiceFromEditor();

signals:
    void loaded();
    void sendFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildBuyerCard(QWidget* parent);
    QWidget* buildSettingsCard(QWidget* parent);
    QWidget* buildLinesCard(QWidget* parent);
    QWidget* buildFeesRow(QWidget* parent);
    void placeCards();
    void refresh();
    void refreshTotals();
    void refreshSuggestions();
    void setBuyerEditable(bool editable);
    bool hasUsableLine() const;
    void say(const QString& text, const QColor& color);

    EInvoiceScreenServices m_services;
    bool m_loading = true;
    bool m_sending = false;
    QList<QVariantMap> m_customers;
    QList<catalog::ProductRecord> m_products;
    std::optional<QVariantMap> m_chosen;
    bool m_editable = true;
    bool m_corporate = false;
    QDateTime m_invoiceDate;
    std::optional<QDate> m_dispatchDate;
    std::optional<QDate> m_dueDate;
    std::vector<std::unique_ptr<InvoiceLineRow>> m_lines;

    QStackedWidget* m_states = nullptr;
    core::KitButton* m_clear = nullptr;
    core::KitButton* m_send = nullptr;
    QWidget* m_sendSpinner = nullptr;
    core::KitLabel* m_notice = nullptr;
    QWidget* m_cardsRow = nullptr;
    QBoxLayout* m_cardsLayout = nullptr;
    QWidget* m_buyerCard = nullptr;
    QWidget* m_settingsCard = nullptr;
    core::KitButton* m_editBuyer = nullptr;
    core::KitButton* m_cancelBuyer = nullptr;
    core::KitButton* m_newCustomer = nullptr;
    QLineEdit* m_search = nullptr;
    QListWidget* m_suggestions = nullptr;
    QButtonGroup* m_typeGroup = nullptr;
    QRadioButton* m_individual = nullptr;
    QRadioButton* m_corporateChoice = nullptr;
    QCheckBox* m_updateCard = nullptr;
    QLineEdit* m_firstName = nullptr;
    QLineEdit* m_lastName = nullptr;
    QLineEdit* m_country = nullptr;
    QLineEdit* m_city = nullptr;
    QLineEdit* m_district = nullptr;
    QPlainTextEdit* m_address = nullptr;
    QLineEdit* m_taxOffice = nullptr;
    QLineEdit* m_taxId = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_invoiceDateField = nullptr;
    QLineEdit* m_dispatchDateField = nullptr;
    QLineEdit* m_dueDateField = nullptr;
    QComboBox* m_gibType = nullptr;
    core::KitLabel* m_customerType = nullptr;
    QVBoxLayout* m_lineColumn = nullptr;
    core::KitButton* m_addLine = nullptr;
    QLineEdit* m_bagCount = nullptr;
    QLineEdit* m_bagFee = nullptr;
    QLineEdit* m_deliveryFee = nullptr;
    QLineEdit* m_dispatchNumber = nullptr;
    core::KitLabel* m_productTotal = nullptr;
    core::KitLabel* m_quantityTotal = nullptr;
    core::KitLabel* m_lineCount = nullptr;
};

} // namespace tarvo::einvoice::ui
