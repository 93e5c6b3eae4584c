#pragma once

#include <QString>

#include <optional>

namespace tarvo::sales {

inline const QString kNoOpenShiftText = QStringLiteral("Satış için önce kasayı açmalısınız.");
inline const QString kOnAccountNeedsCustomerText = QStringLiteral("Veresiye satış için müşteri seçmelisiniz!");
inline const QString kPaidBelowTotalText = QStringLiteral("Alınan tutar sepet toplamından az!");
inline const QString kSaleNotStoredText
    = QStringLiteral("Satış kaydedilemedi! Stok yetersiz olabilir veya bağlantı sorunu oluştu.");
inline const QString kReturnModeText = QStringLiteral("İade modu aktif — ödeme alınamaz.");
inline const QString kPrintFailedText = QStringLiteral("Fiş yazdırılırken sorun oluştu, ödeme yine de kaydedildi.");

// Below this an amount left to pay, paid or approved counts as nothing (a kuruş is 0.01).
inline constexpr double kTenderTolerance = 0.009;

// What the cashier asked for and what the cart holds when a whole-cart tender is paid.
struct TenderInput {
    QString paymentType; // "Nakit", "Kredi Kartı", "Veresiye" or "Parçalı"
    double total = 0;
    double paid = 0; // the paid-amount field, 0 when empty
    bool hasCustomer = false;
    std::optional<double> cardAmount;
    std::optional<double> cashAmount;
};

// How the sale is stored, or why it is refused.
struct TenderDecision {
    QString paymentType; // may turn from "Nakit" into "Veresiye"
    std::optional<double> cashAmount; // what commitSale gets as cash (a down payment for "Veresiye")
    std::optional<double> cardAmount;
    std::optional<double> downPayment; // "Veresiye" only
    QString refusal; // empty: accepted
    bool resetDisplay = false; // the refusal also sets the customer display back to the cart

    bool accepted() const { return refusal.isEmpty(); }
};

// A customer with less than the total typed for cash turns the sale into an on-account one (what was
// typed becomes the down payment); without a customer cash below the total is refused; an empty field
// or one at or above the total is taken as paid in full.
TenderDecision decideTender(const TenderInput& input);

} // namespace tarvo::sales
