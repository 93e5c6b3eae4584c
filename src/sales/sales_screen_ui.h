#pragma once

#include "catalog/barcode_lookup_result.h"
#include "catalog/product_record.h"
#include "sales/cart_line.h"
#include "sales/pos_product.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace tarvo::sales {

// The colour of a message bar: info neutral, success green, warning orange, failure red, notice blue.
enum class MessageKind { Info, Success, Warning, Failure, Notice };

// Everything the sales screen state asks of its screen. The widgets implement it; tests use a
// recording fake. Calls that wait on the cashier are coroutines: they take their arguments by value
// (nothing may dangle across the wait) and answer none when the cashier cancels or the dialog goes
// away. The state checks isShown() itself after each wait.
class SalesScreenUi {
public:
    virtual ~SalesScreenUi() = default;

    // False once the screen was closed (or before it was first shown).
    virtual bool isShown() const = 0;

    // A message bar; texts are plain text.
    virtual void showMessage(const QString& text, MessageKind kind) = 0;
    // The system click after a scanned or searched product; the state checks the beep preference.
    virtual void playClickSound() = 0;
    // The dimmed "Ürün aranıyor..." layer over the whole screen during an online lookup.
    virtual void setOnlineLookupShown(bool shown) = 0;
    // Runs the step once the next frame was drawn (the screen's after-frame hook).
    virtual void runAfterFrame(std::function<void()> step) = 0;
    // The active cart changed to index. animatePages: move the cart page view (false when the cashier
    // swiped it there already). The widgets also scroll the tab strip to reveal the active tab.
    virtual void showActiveCart(int index, bool animatePages) = 0;

    // The open-register dialog for the user; the id of the shift opened there, none when closed without.
    virtual QCoro::Task<std::optional<qint64>> openRegisterDialog(qint64 userId) = 0;
    // "Yeni Ürün Bulundu" (automatic product add off): true "Kaydet & Ekle", false "İptal", none closed.
    virtual QCoro::Task<std::optional<bool>> confirmFoundProduct(catalog::BarcodeLookupResult result, QString sourceLabel) = 0;
    // "Satış Fiyatı Girin": the typed price (0 or more; 0 accepted), none when cancelled.
    virtual QCoro::Task<std::optional<double>> askSalePrice(QString productName, std::optional<double> initialPrice) = 0;
    // The variant picker over the product's active variants (the picker filters by stock itself);
    // none when cancelled or when there is nothing to choose.
    virtual QCoro::Task<std::optional<catalog::ProductVariant>> pickVariant(
        QString productName, QList<catalog::ProductVariant> variants, double basePrice) = 0;
    // The modifier picker over the product's modifier group rows (never empty); none when cancelled.
    virtual QCoro::Task<std::optional<QList<CartLineModifier>>> pickModifiers(
        QList<QVariantMap> groupRows, QString productName, double basePrice) = 0;
    // The numeric entry dialog (typable with the on-screen keyboard preference off): the confirmed
    // text as typed, none when cancelled.
    virtual QCoro::Task<std::optional<QString>> askNumber(QString title, QString label, QString initialText) = 0;
    // The quantity dialog of a line: the confirmed text (may be empty), none when cancelled.
    virtual QCoro::Task<std::optional<QString>> askQuantity(QString productName, QString initialText) = 0;
};

} // namespace tarvo::sales
