#pragma once

#include "catalog/barcode_lookup_result.h"
#include "core/ui/report_blocks.h"
#include "core/ui/screen_hooks.h"
#include "mobile/mobile_sale.h"

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace tarvo::catalog {
class BarcodeLookupService;
}

namespace tarvo::core {
class KitButton;
class KitLabel;
class MobilePageScaffold;
class OnlineLookupOverlay;
} // namespace tarvo::core

namespace tarvo::devices {
class BarcodeScannerService;
}

namespace tarvo::mobile {
class MobileSaleService;
}

namespace tarvo::mobile::ui {

// The dialogs of the quick sale; each opens over the page and gives nothing when it was cancelled.
struct MobileSaleDialogs {
    std::function<QCoro::Task<std::optional<catalog::ProductVariant>>(
        QWidget* page, QString productName, QList<catalog::ProductVariant> variants, double basePrice)>
        pickVariant;
    std::function<QCoro::Task<std::optional<QList<sales::CartLineModifier>>>(
        QWidget* page, QList<QVariantMap> groupRows, QString productName, double basePrice)>
        pickOptions;
    std::function<QCoro::Task<std::optional<bool>>(QWidget* page, catalog::BarcodeLookupResult result, QString sourceLabel)>
        confirmFoundProduct;
    std::function<QCoro::Task<std::optional<double>>(QWidget* page, QString productName, std::optional<double> initialPrice)>
        askSalePrice;
    // The quantity field's trimmed text; nothing for "İptal".
    std::function<QCoro::Task<std::optional<QString>>(QWidget* page, QString productName, QString current)> askQuantity;
};
MobileSaleDialogs standardMobileSaleDialogs();

// What the quick sale works with. Pointers must outlive the screen.
struct MobileSaleScreenServices {
    std::function<QFuture<QList<catalog::ProductRecord>>()> readProducts;
    std::function<QCoro::Task<QList<catalog::ProductVariant>>()> readVariants;
    std::function<QCoro::Task<QList<QVariantMap>>(qint64 productId)> readModifierGroups;
    std::function<QStringList()> activeCategories;
    std::function<core::BusinessOperationMode()> operationMode;
    std::function<std::unique_ptr<catalog::BarcodeLookupService>()> makeLookup;
    std::function<bool()> autoAddProduct;
    std::function<void()> playClickSound; // honours the beep setting itself
    MobileSaleService* sales = nullptr;
    std::function<qint64()> nowMicros;
    MobileSaleDialogs dialogs;
    // The keyboard-wedge scanner: it takes a scanned code's Enter for itself, so the page listens to
    // it while shown. None: codes are typed.
    devices::BarcodeScannerService* scanner = nullptr;
};

// "Satış Yap": the phone's quick barcode sale, paid whole in cash or by card. Its sales are recorded
// on the phone and announced to the main register.
class MobileSaleScreen : public QWidget {
    Q_OBJECT
public:
    MobileSaleScreen(MobileSaleScreenServices services, QWidget* parent = nullptr);
    ~MobileSaleScreen() override;

    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    bool isLookupBusy() const { return m_lookupBusy; }
    const MobileCart& cart() const { return m_cart; }
    const MobileSaleCatalog& catalog() const { return m_catalog; }
    std::optional<QString> bannerMessage() const { return m_banner; }
    core::MobileErrorBannerTone bannerTone() const { return m_bannerTone; }
    QLineEdit* barcodeField() const { return m_barcode; }
    core::KitButton* cashButton() const { return m_cash; }
    core::KitButton* cardButton() const { return m_card; }
    core::KitButton* cameraButton() const { return m_camera; }
    core::KitLabel* totalLabel() const { return m_total; }
    core::OnlineLookupOverlay* overlay() const { return m_overlay; }
    core::MobilePageScaffold* scaffold() const { return m_scaffold; }
    // The product names of the cart rows as shown, top to bottom.
    QStringList shownLineNames() const;
    QWidget* lineRow(const QString& key) const;

    QCoro::Task<> loadMobileSaleCatalog();
    QCoro::Task<> handleMobileBarcode(QString text);
    QCoro::Task<> addProductToMobileCart(MobileProduct product, std::optional<catalog::ProductVariant> variant = std::nullopt);
    void addMobileCartLine(const MobileProduct& product, const QList<sales::CartLineModifier>& options,
        const std::optional<catalog::ProductVariant>& variant);
    void setMobileLineQuantity(const QString& key, qint64 quantity);
    QCoro::Task<> askMobileLineQuantity(QString key);
    QCoro::Task<> completeMobileSale(QString paymentType, QString successMessage, bool card);
    void showCameraUnsupported();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void redraw();
    void redrawCart();
    void setBanner(std::optional<QString> message, core::MobileErrorBannerTone tone);
    void message(const QString& text, const QColor& color);
    QWidget* makeLineRow(const sales::CartLine& line, QWidget* parent);
    void clearCartColumn();

    MobileSaleScreenServices m_services;
    // Shared with a lookup under way, which may outlive the screen.
    std::shared_ptr<catalog::BarcodeLookupService> m_lookup;
    bool m_loading = true;
    bool m_saving = false;
    bool m_lookupBusy = false;
    std::optional<QString> m_banner;
    core::MobileErrorBannerTone m_bannerTone = core::MobileErrorBannerTone::error;
    MobileCart m_cart;
    MobileSaleCatalog m_catalog;
    quint64 m_loadGeneration = 0;

    core::MobilePageScaffold* m_scaffold = nullptr;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_bannerHost = nullptr;
    QLineEdit* m_barcode = nullptr;
    core::KitButton* m_camera = nullptr;
    QScrollArea* m_cartScroll = nullptr;
    QWidget* m_cartList = nullptr;
    QVBoxLayout* m_cartColumn = nullptr;
    // The cart rows shown, by line key, with the texts each was made with: a redraw makes a row
    // only for a line that is new or changed, so a scan costs one row, not the whole cart.
    struct ShownLine {
        QWidget* row = nullptr;
        QString look;
    };
    QHash<QString, ShownLine> m_shownLines;
    bool m_showingEmptyCart = false;
    core::KitLabel* m_total = nullptr;
    core::KitButton* m_cash = nullptr;
    core::KitButton* m_card = nullptr;
    QWidget* m_cashSpinner = nullptr;
    core::OnlineLookupOverlay* m_overlay = nullptr;
    core::ScreenHooks m_hooks { this };
};

} // namespace tarvo::mobile::ui
