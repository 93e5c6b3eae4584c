#pragma once

#include "accounts/ui/supplier_screen_services.h"

#include <QVariantMap>

class QWidget;

namespace tarvo::app {

class AppContext;

// What the supplier, company and purchase screens work with over the context's services; every
// write asks the signed-in session for its right again.
accounts::ui::SupplierScreenServices supplierScreenServices(AppContext& context);

// The desktop sections "Firma Yönetimi" and "Alış Faturaları" for the signed-in user.
QWidget* makeCompanyHubScreen(AppContext& context, const QVariantMap& user, QWidget* parent);
QWidget* makePurchaseInvoiceListScreen(AppContext& context, const QVariantMap& user, QWidget* parent);

// The phone pages for the phone module menu: "companies" (the suppliers, "Firmalar"), "purchases"
// ("Alış Faturaları") and "supplier_movements" ("Firma Hareketleri"), each with its own page stack.
QWidget* makeMobileSuppliersScreen(AppContext& context, const QVariantMap& user, QWidget* parent);
QWidget* makeMobilePurchasesScreen(AppContext& context, const QVariantMap& user, QWidget* parent);
QWidget* makeMobileSupplierMovementsScreen(AppContext& context, QWidget* parent);

} // namespace tarvo::app
