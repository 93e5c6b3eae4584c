#pragma once

#include "restaurant/ui/restaurant_screen_services.h"

#include <QVariantMap>

class QWidget;

namespace tarvo::app {

class AppContext;

// The kitchen screens over the context's services, for the restaurant pages that open them.
QWidget* makeKitchenDisplayScreen(AppContext& ctx, QWidget* parent = nullptr);
// The phone kitchen queue for the signed-in user's record.
QWidget* makeKitchenQueueScreen(AppContext& ctx, const QVariantMap& user, QWidget* parent = nullptr);

// The QR menu screen over the context's services.
restaurant::ui::RestaurantPage* makeQrMenuPage(AppContext& ctx);
// What the restaurant home, tables, assignment and checkout screens work with, over the context.
restaurant::ui::RestaurantScreenServices restaurantScreenServices(AppContext& ctx);
// The restaurant section for the signed-in user.
QWidget* makeRestaurantHomeScreen(AppContext& ctx, const QVariantMap& user, QWidget* parent = nullptr);
// The tables overview as a full page over the screen; the table-order counts are refreshed when it closes.
void openTablesPage(AppContext& ctx, QVariantMap user, QWidget* over);

} // namespace tarvo::app
