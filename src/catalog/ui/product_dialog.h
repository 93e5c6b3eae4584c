#pragma once

#include "catalog/product_dialog_model.h"
#include "core/operation_mode.h"

#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QScrollArea;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRegularExpressionValidator;
class QToolButton;

namespace tarvo::auth {
class StaffSession;
}
namespace tarvo::core {
class BusySpinner;
class KitButton;
} // namespace tarvo::core
namespace tarvo::data {
class DatabaseService;
class DataChangeNotifier;
} // namespace tarvo::data
namespace tarvo::platform {
class Clock;
}

namespace tarvo::catalog {

class CategoryService;
class ProductStore;
class ProductThumbnail;
class VariantsEditor;

// Asks for one picture file; none when cancelled.
using ImageFilePicker = std::function<QCoro::Task<std::optional<QString>>(QWidget* parent)>;
ImageFilePicker systemImageFilePicker();

// What the product form works with. The pointers must outlive every dialog opened with them. The
// functions stand for the parts of the program that decide them; an empty one means: retail,
// not textile, no branches, catalogue editable.
struct ProductDialogServices {
    ProductStore* products = nullptr;
    CategoryService* categories = nullptr;
    data::DatabaseService* database = nullptr;
    data::DataChangeNotifier* notifier = nullptr;
    std::shared_ptr<const platform::Clock> clock;
    // Whether the signed-in user holds a right of the "urunler" module now; asked before every
    // write. Without it nothing is written.
    std::function<QCoro::Task<bool>(QString rightKey)> checkProductRight;
    std::function<bool()> catalogueEditable; // false on a device that shows a central catalogue
    std::function<core::BusinessOperationMode()> operationMode;
    std::function<bool()> textileSector;
    std::function<QCoro::Task<QList<ProductDialogBranch>>()> listBranches;
    ImageFilePicker pickImageFile; // empty: the system's file dialog
};

// The right check of the signed-in staff session (checkSessionRight of "urunler").
std::function<QCoro::Task<bool>(QString)> sessionProductRights(auth::StaffSession& session);

// The product form dialog: creates or edits one product with its prices, stock settings, menu
// texts, picture, variants and branch prices. It closes with the saved row, or without one.
class ProductDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kBarcodeDelayMs = 400;
    // The pause after typing in the barcode field is a child timer of this name (tests drive it).
    static constexpr char kBarcodeTimerName[] = "barcodeDelay";

    // onDelete, when given for a stored product, offers "Ürünü Sil"; pressing it closes the dialog
    // without a result and marks deleteRequested().
    ProductDialog(ProductDialogServices services, ProductForm form, bool offerDelete, QWidget* parent = nullptr);

    const ProductForm& form() const { return m_form; }
    const std::optional<QVariantMap>& savedRow() const { return m_saved; }
    bool deleteRequested() const { return m_deleteRequested; }
    bool isSearching() const { return m_searching; }
    const QString& lookupStatus() const { return m_status; }

    // "Barkodu Ara", Enter in the barcode field and the pause after typing.
    QCoro::Task<> lookupBarcodeInDialog();
    // "Stok Ekle" / "Stok Eksilt".
    QCoro::Task<> adjustStockInDialog(bool add);
    // "Resim Seç".
    QCoro::Task<> pickProductImage();
    // "Kaydet": true when the product was saved (the dialog then closes).
    QCoro::Task<bool> saveProductDialog();

protected:
    void done(int result) override;

private:
    void buildUi(bool offerDelete);
    void rebuild(); // pushes the form into the widgets
    void showErrors(const ProductFormErrors& errors);
    void setSearching(bool searching);
    void setStatus(const QString& status);
    void onBarcodeEdited();
    void setSaving(bool saving);
    QCoro::Task<bool> mayWrite(QString rightKey);

    ProductDialogServices m_services;
    ProductForm m_form;
    std::optional<QVariantMap> m_saved;
    bool m_deleteRequested = false;
    bool m_searching = false;
    bool m_saving = false;
    bool m_adjusting = false;
    QString m_status;
    QString m_lastResolved;
    QTimer m_barcodeTimer;

    QLineEdit* m_barcode = nullptr;
    QToolButton* m_search = nullptr;
    core::BusySpinner* m_spinner = nullptr;
    QLabel* m_barcodeBig = nullptr;
    QLineEdit* m_name = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_nameError = nullptr;
    QComboBox* m_category = nullptr;
    QLabel* m_categoryError = nullptr;
    QComboBox* m_unit = nullptr;
    QWidget* m_typeBlock = nullptr;
    QComboBox* m_type = nullptr;
    QCheckBox* m_showInMenu = nullptr;
    QCheckBox* m_featured = nullptr;
    QLineEdit* m_nameEn = nullptr;
    QPlainTextEdit* m_menuDescription = nullptr;
    QPlainTextEdit* m_menuDescriptionEn = nullptr;
    QLineEdit* m_allergens = nullptr;
    QComboBox* m_station = nullptr;
    QCheckBox* m_tracked = nullptr;
    QLineEdit* m_stock = nullptr;
    QRegularExpressionValidator* m_stockRule = nullptr; // digits; decimals too for a measured unit
    QLabel* m_stockError = nullptr;
    QLineEdit* m_critical = nullptr;
    QWidget* m_stockButtons = nullptr;
    VariantsEditor* m_variants = nullptr;
    QCheckBox* m_rawMaterial = nullptr;
    QWidget* m_packageBlock = nullptr;
    QCheckBox* m_packagePriced = nullptr;
    QLabel* m_packageHint = nullptr;
    QWidget* m_branchBlock = nullptr;
    QList<QLineEdit*> m_branchFields;
    QLineEdit* m_price = nullptr;
    QLabel* m_priceError = nullptr;
    QLabel* m_buyLabel = nullptr;
    QLineEdit* m_buyPrice = nullptr;
    QLabel* m_profit = nullptr;
    QComboBox* m_vat = nullptr;
    QCheckBox* m_vatInclusive = nullptr;
    QLabel* m_netPrice = nullptr;
    ProductThumbnail* m_thumbnail = nullptr;
    core::KitButton* m_removeImage = nullptr;
    core::KitButton* m_save = nullptr;
};

// Opens the product form over parent for a stored product (productId) or a new one, and waits
// without blocking. Gives the saved row (its columns with id and image_path), or none when it was
// closed without saving, when the product could not be read, or when parent went away meanwhile.
// onDelete, given only when the user may delete, runs after the dialog closed through "Ürünü Sil".
QCoro::Task<std::optional<QVariantMap>> showProductDialog(QWidget* parent, ProductDialogServices services,
    std::optional<qint64> productId, std::function<void()> onDelete = {});

} // namespace tarvo::catalog
