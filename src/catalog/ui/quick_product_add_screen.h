#pragma once

#include <QCoroTask>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace tarvo::core {
class BusySpinner;
}

namespace tarvo::catalog {

class CategoryService;
class OpenFoodFactsLookup;
class ProductStore;

// A page for entering many products quickly with a scanner: scan, let the name be found, type the
// price, Enter, and the form is empty again for the next product.
class QuickProductAddScreen : public QWidget {
    Q_OBJECT
public:
    QuickProductAddScreen(ProductStore& products, OpenFoodFactsLookup& lookup, CategoryService& categories,
        QWidget* parent = nullptr);

    static inline const QString kDefaultCategory = QStringLiteral("Muhtelif / Diğer");

    // Looks the code up when the barcode field is submitted or "Ara" is pressed.
    QCoro::Task<> lookupQuickProductBarcode(QString text);
    // Validates and stores the form; "Kaydet" and Enter in the price field.
    QCoro::Task<> saveQuickProduct();
    // "Formu Temizle".
    void resetForm();

    QLineEdit* barcodeField() const { return m_barcode; }
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* priceField() const { return m_price; }
    QComboBox* categoryBox() const { return m_categoryBox; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* nameError() const { return m_nameError; }
    QLabel* priceError() const { return m_priceError; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* clearButton() const { return m_clear; }
    QToolButton* searchButton() const { return m_search; }
    bool isSearching() const { return m_searching; }
    bool isSaving() const { return m_saving; }
    QString category() const { return m_category; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillCategories();
    void setCategory(const QString& category);
    void setStatus(const QString& status);
    void setSearching(bool searching);
    void setSaving(bool saving);
    bool validateForm();

    ProductStore& m_products;
    OpenFoodFactsLookup& m_lookup;
    CategoryService& m_categories;

    QLineEdit* m_barcode = nullptr;
    QLabel* m_status = nullptr;
    QToolButton* m_search = nullptr;
    core::BusySpinner* m_searchSpinner = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_nameError = nullptr;
    QComboBox* m_categoryBox = nullptr;
    QLineEdit* m_price = nullptr;
    QLabel* m_priceError = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_clear = nullptr;

    QString m_category = kDefaultCategory;
    bool m_searching = false;
    bool m_saving = false;
    quint64 m_lookupGeneration = 0;
    bool m_focusedOnce = false;
};

} // namespace tarvo::catalog
