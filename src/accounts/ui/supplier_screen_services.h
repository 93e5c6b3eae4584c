#pragma once

#include "accounts/supplier_actions.h"
#include "accounts/ui/cari_screen_services.h"

#include <QCoroTask>
#include <QVariantMap>

#include <functional>
#include <optional>

class QWidget;

namespace tarvo::catalog {
class ProductStore;
}

namespace tarvo::core {
class DatePicker;
}

namespace tarvo::accounts {
class PurchaseInvoiceService;
}

namespace tarvo::accounts::ui {

// What the supplier, company and purchase screens work with; every pointer outlives the screens.
struct SupplierScreenServices {
    // The account services, the print hand-off and the session's right check (asked by every write).
    CariScreenServices cari;
    PurchaseInvoiceService* purchases = nullptr;
    catalog::ProductStore* products = nullptr; // every product, and the company_info row
    core::DatePicker* datePicker = nullptr;
    // The catalogue's new-product dialog over the screen: the saved product row, or none. Empty: the
    // purchase form offers no new product.
    std::function<QCoro::Task<std::optional<QVariantMap>>(QWidget* parent)> defineProduct;
    // The phone pages' test of a right of the signed-in user record (administrators pass).
    std::function<bool(const QVariantMap& user, const QString& module, const QString& key)> hasPermission;
};

inline const QString& kSupplierModule = kSuppliersModule;

// The rights-checked supplier and purchase writes over these services; the services outlive it.
SupplierActions supplierActions(const SupplierScreenServices& services);

// How printing a supplier's statement ended: `missing` when no supplier account has the id, else the
// failure's text ("bilinmeyen hata" when it has none), empty once the statement reached the print dialog.
struct SupplierStatementOutcome {
    bool missing = false;
    QString error;
};

// Brings the supplier accounts up to date, reads the supplier's account (mirrorId) with its movements
// and hands its statement to the print dialog. Needs the print hand-off.
QCoro::Task<SupplierStatementOutcome> printSupplierAccountStatement(CariScreenServices services, qint64 mirrorId);

} // namespace tarvo::accounts::ui
