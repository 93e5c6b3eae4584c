#pragma once

#include "catalog/products_screen_state.h"
#include "catalog/ui/product_dialog.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace tarvo::catalog::ui {

// What the phone catalogue pages work with; every pointer outlives the pages.
struct PhoneCatalogServices {
    // The product store, categories, the session's right check (asked by every write), the
    // operation mode, the branches and the picture picker, as the desktop product dialog has them.
    ProductDialogServices product;
    // Where the catalogue lock is read (central catalogue mode).
    CatalogEditSources catalogEdit;
    // Loads the business profile once before the form reads the operation mode; empty: loaded.
    std::function<QCoro::Task<>()> loadBusinessProfile;
    // The pages' test of a right of the signed-in user record, for what they show.
    std::function<bool(const QVariantMap& user, const QString& module, const QString& key)> hasPermission;
    // Started without waiting after every saved product: the catalogue goes to the main register.
    std::function<void()> pushProducts;
    // Asked right before every category write.
    CatalogWriteCheck mayWriteCategories;
};

} // namespace tarvo::catalog::ui
