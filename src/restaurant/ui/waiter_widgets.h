#pragma once

#include <QColor>
#include <QString>
#include <QVariantMap>

#include <functional>

class QLayout;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace tarvo::core {
class KitButton;
}

namespace tarvo::restaurant::ui {

// The colours the waiter pages draw with: those of the theme of the page they sit on (the waiter
// shell wears the palette the user picked), else the light look of the other phone pages.
struct WaiterLook {
    QColor card, cardBorder, heading, text, muted, icon, primary, onPrimary;
    QColor approval; // waiting orders: a purple that reads on the card

    static WaiterLook light();
    bool operator==(const WaiterLook&) const = default;
};
WaiterLook waiterLookOf(const QWidget* widget);

// The waiter pages' notice of an empty list: a table icon, a bold line and a hint.
QWidget* waiterEmptyState(const QString& title, const QString& hint, const QString& objectName, const WaiterLook& look);

// One order waiting for approval: a table icon, the table name ("Masa" without one), "Onay bekliyor"
// and the amount on the right; the whole card is the tap area.
QWidget* pendingOrderCard(const QVariantMap& order, const QString& amountText, std::function<void()> onTap, const WaiterLook& look);

// A scrolling list for the waiter pages: the area (to put in a stack or a column) and its rows' layout.
QScrollArea* scrollingList(QWidget* parent, const QString& objectName, QVBoxLayout*& rows);

// The "−" and "+" of a line's quantity.
core::KitButton* quantityStepButton(const QString& text, const QString& objectName, QWidget* parent);

// A small spinner in place of the button's caption while it works.
void showButtonSpinner(core::KitButton* button, bool busy);

class RestaurantPage;
// The page's column under its title bar; the back arrow runs onBack.
QVBoxLayout* pageUnderTitle(RestaurantPage* page, const QString& title, std::function<void()> onBack);

// The table name of an order row as listed: "Masa" when it has none.
QString listedTableName(const QVariantMap& order);

} // namespace tarvo::restaurant::ui
