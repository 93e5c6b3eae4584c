#pragma once

#include <functional>

namespace tarvo::sales::ui {

// What the sales screen's payment keys and top-bar buttons start in code that lives outside the
// screen (checkout, split bill, the Z report, order history, tables). Each may be empty: an empty one
// does nothing. The keys only check the user's right before they call; an empty cart, a missing shift,
// a running payment and return mode are the action's own business.
struct SalesScreenActions {
    std::function<void()> cash; // F1 and "Nakit (F1)"
    std::function<void()> card; // F2 and "Kredi Kartı (F2)"
    std::function<void()> onAccount; // F3 and "Veresiye (F3)"
    std::function<void()> multiTender; // F4 and "Parçalı Ödeme (F4)"
    std::function<void()> splitBill; // F6 and "Hesap Böl (F6)"
    std::function<void()> dayEnd; // "Gün Sonu Yap (Z Raporu)": closes the shift and clears its id
    std::function<void()> orderHistory; // "Sipariş Geçmişi / İade"
    std::function<void()> tables; // "Masalar"
};

} // namespace tarvo::sales::ui
