#pragma once

#include "core/ordered_json.h"
#include "sales/cart.h"
#include "sales/cart_catalog.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo::sales {

enum class DisplayState { Idle, Active, Payment, Success };

QString displayStateText(DisplayState state); // "idle", "active", "payment", "success"
// What a plain refresh shows: "active" while the cart has lines, else "idle".
DisplayState defaultDisplayState(const Cart& cart);

struct CustomerDisplayItem {
    QString name;
    qint64 quantity = 0;
    double lineTotal = 0;
    bool isPromotional = false;

    bool operator==(const CustomerDisplayItem&) const = default;
};

// The whole state the customer display shows; the window keeps no cart of its own.
struct CustomerDisplayPayload {
    DisplayState state = DisplayState::Idle;
    QList<CustomerDisplayItem> items;
    double subtotal = 0; // line totals before campaign savings
    double discount = 0; // basket discount plus campaign savings
    double promoSavings = 0;
    double discountPercent = 0;
    double total = 0;
    double paidAmount = 0;
    double changeAmount = 0;
    bool adsEnabled = false;
    std::optional<QString> paymentType;
    std::optional<QString> paymentMessage;
    QStringList adMediaPaths;

    bool operator==(const CustomerDisplayPayload&) const = default;

    // Keys in this order: state, items, subtotal, discount, promoSavings, discountPercent, total,
    // paidAmount, changeAmount, adsEnabled, paymentType and paymentMessage (only when given),
    // adMediaPaths; items as name, quantity, lineTotal, isPromotional.
    core::OrderedJson toJson() const;
    QByteArray toJsonText() const { return toJson().toCompactJson(); }
};

// What the caller of a display refresh adds to the cart's own state.
struct CustomerDisplayRequest {
    DisplayState state = DisplayState::Idle;
    std::optional<double> changeAmount; // the sale's change; computed from the cart when absent
    std::optional<QString> paymentType;
    std::optional<QString> paymentMessage;
    bool adsEnabled = false;
    QStringList adMediaPaths;
};

// Never fails: an empty cart gives no items and zero amounts. Without a given change the change is
// what was paid beyond the total, else 0.
CustomerDisplayPayload buildCustomerDisplayPayload(
    const Cart& cart, const CartCatalog& catalog, const QString& paidText, const CustomerDisplayRequest& request);

} // namespace tarvo::sales
