#pragma once

#include "catalog/phone_product_form.h"
#include "catalog/ui/phone_catalog_services.h"
#include "core/ui/mobile_page_stack.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;

namespace tarvo::core {
class BusySpinner;
class HeaderActionButton;
class KitButton;
class MobilePageScaffold;
} // namespace tarvo::core

namespace tarvo::catalog {
class ProductThumbnail;
}

namespace tarvo::catalog::ui {

// The phone page that adds or edits one product. It closes with the saved product row (the written
// columns with id and image_path), with {"deleted": true}, or with nothing (the back arrow). On a
// device whose catalogue is kept centrally it opens read-only.
class ProductFormScreen : public core::MobileStackPage {
    Q_OBJECT
public:
    static constexpr int kBarcodeDelayMs = 450;
    static constexpr char kBarcodeTimerName[] = "barcodeDelay"; // the pause after typing (tests drive it)
    static constexpr int kMinCheckedCodeLength = 8;

    static inline const QString kCentralNote = QStringLiteral(
        "Merkezi katalog modu: ürün düzenleme yalnızca merkez kasada yapılabilir. Şube fiyatlarını görüntüleyebilirsiniz.");
    static inline const QString kCentralSaveRefused
        = QStringLiteral("Merkezi katalog modunda yalnızca merkez kasa ürün düzenleyebilir.");
    static inline const QString kCentralDeleteRefused = QStringLiteral("Merkezi katalog modunda ürün silinemez.");

    // product: the stored row to edit, none for a new product.
    ProductFormScreen(PhoneCatalogServices services, std::optional<QVariantMap> product, QVariantMap user,
        QWidget* parent = nullptr);
    ~ProductFormScreen() override;

    const PhoneProductForm& form() const { return m_form; }
    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    bool catalogueEditable() const { return m_editable; }
    bool isCheckingBarcode() const { return m_checking; }
    QString barcodeStatus() const;
    const std::optional<QVariantMap>& result() const { return m_result; }

    QLineEdit* barcodeField() const { return m_barcode; }
    QLineEdit* nameField() const { return m_name; }
    QLabel* nameError() const { return m_nameError; }
    QComboBox* typeBox() const { return m_typeBox; } // mixed mode only
    QLineEdit* typeField() const { return m_typeField; } // restaurant mode only
    QComboBox* categoryBox() const { return m_category; }
    QComboBox* unitBox() const { return m_unit; }
    QComboBox* vatBox() const { return m_vat; }
    QLineEdit* buyPriceField() const { return m_buyPrice; }
    QLineEdit* priceField() const { return m_price; }
    QLabel* priceError() const { return m_priceError; }
    QCheckBox* trackedSwitch() const { return m_tracked; }
    QLineEdit* stockField() const { return m_stock; }
    QLabel* stockError() const { return m_stockError; }
    QLineEdit* criticalField() const { return m_critical; }
    QList<QLineEdit*> branchPriceFields() const { return m_branchFields; }
    QWidget* branchCard() const { return m_branchCard; } // null without branch prices
    QLabel* centralNote() const { return m_note; }
    core::KitButton* photoButton() const { return m_photo; }
    core::KitButton* removePhotoButton() const { return m_removePhoto; }
    core::KitButton* saveButton() const { return m_save; }
    core::HeaderActionButton* deleteAction() const { return m_delete; } // null without the delete right
    core::MobilePageScaffold* scaffold() const { return m_scaffold; }

    QCoro::Task<> loadProductForm();
    QCoro::Task<> lookupProductFormBarcode(QString code);
    QCoro::Task<> pickProductFormImage();
    QCoro::Task<> saveProductForm();
    QCoro::Task<> deleteProductFromForm();

signals:
    void loaded();
    void barcodeChecked();
    void saveFinished(); // a save ended without closing the page
    void closedWith(const QVariantMap& result);

private:
    void buildFields();
    void fillFields();
    void refreshState();
    void readFields();
    void showErrors(const PhoneProductFormErrors& errors);
    void setStatus(const QString& status);
    void say(const QString& text, const QColor& color);
    void finish(QVariantMap result);
    QCoro::Task<bool> mayWrite(QString rightKey);
    bool userMay(const QString& key) const;

    PhoneCatalogServices m_services;
    std::optional<QVariantMap> m_row;
    QVariantMap m_user;
    PhoneProductForm m_form;
    std::optional<QVariantMap> m_result;
    bool m_loading = true;
    bool m_saving = false;
    bool m_editable = true;
    bool m_checking = false;
    bool m_filling = false;
    QString m_status;
    QTimer m_barcodeTimer;

    core::MobilePageScaffold* m_scaffold = nullptr;
    core::HeaderActionButton* m_delete = nullptr;
    QStackedWidget* m_states = nullptr;
    QWidget* m_content = nullptr;
    QLabel* m_note = nullptr;
    ProductThumbnail* m_thumbnail = nullptr;
    core::KitButton* m_photo = nullptr;
    core::KitButton* m_removePhoto = nullptr;
    QLineEdit* m_barcode = nullptr;
    QLabel* m_barcodeStatus = nullptr;
    core::BusySpinner* m_barcodeSpinner = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_nameError = nullptr;
    QComboBox* m_typeBox = nullptr;
    QLineEdit* m_typeField = nullptr;
    QComboBox* m_category = nullptr;
    QComboBox* m_unit = nullptr;
    QComboBox* m_vat = nullptr;
    QLineEdit* m_buyPrice = nullptr;
    QLineEdit* m_price = nullptr;
    QLabel* m_priceError = nullptr;
    QCheckBox* m_tracked = nullptr;
    QWidget* m_stockBlock = nullptr;
    QLineEdit* m_stock = nullptr;
    QLabel* m_stockError = nullptr;
    QLineEdit* m_critical = nullptr;
    QWidget* m_branchCard = nullptr;
    QList<QLineEdit*> m_branchFields;
    core::KitButton* m_save = nullptr;
    core::BusySpinner* m_saveSpinner = nullptr;
};

// Pushes the form over the page that holds from and gives its result once it closed (none for the
// back arrow or when it went away).
QCoro::Task<std::optional<QVariantMap>> openProductFormPage(
    QWidget* from, PhoneCatalogServices services, std::optional<QVariantMap> product, QVariantMap user);

} // namespace tarvo::catalog::ui
