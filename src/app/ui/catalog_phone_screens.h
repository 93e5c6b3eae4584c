#pragma once

#include <QCoroTask>
#include <QVariantMap>

#include <functional>
#include <optional>

class QWidget;

namespace tarvo::catalog::ui {
struct PhoneCatalogServices;
}

namespace tarvo::app {

class AppContext;

// The phone catalogue pages' services over the context: every write asks the signed-in session's
// right, and saved products are sent on to the main register in the background.
catalog::ui::PhoneCatalogServices phoneCatalogServices(AppContext& context);

// The phone modules of the catalogue for the signed-in user, each in its own page stack:
// "products" (the products list), "product_form" (a new product), "product_groups" (the
// categories) and "stock_count" (the stock count sessions).
// A new product through the phone product form over the page that holds from: the saved row, or none.
std::function<QCoro::Task<std::optional<QVariantMap>>(QWidget* from)> phoneProductDefiner(
    AppContext& context, const QVariantMap& user);

QWidget* makeMobileProductsModule(AppContext& context, const QVariantMap& user, QWidget* parent);
QWidget* makeProductFormModule(AppContext& context, const QVariantMap& user, QWidget* parent);
QWidget* makeMobileProductGroupsModule(AppContext& context, const QVariantMap& user, QWidget* parent);
QWidget* makeStockCountModule(AppContext& context, const QVariantMap& user, QWidget* parent);

} // namespace tarvo::app
