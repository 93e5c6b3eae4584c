#pragma once

#include <QVariantMap>

class QWidget;

namespace tarvo::app {

class AppContext;

// The kitchen screens over the context's services, for the restaurant pages that open them.
QWidget* makeKitchenDisplayScreen(AppContext& ctx, QWidget* parent = nullptr);
// The phone kitchen queue for the signed-in user's record.
QWidget* makeKitchenQueueScreen(AppContext& ctx, const QVariantMap& user, QWidget* parent = nullptr);

} // namespace tarvo::app
