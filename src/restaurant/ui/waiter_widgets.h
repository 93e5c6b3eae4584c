#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

class QLayout;
class QWidget;

namespace tarvo::restaurant::ui {

// Deletes a list's rows (later, so a row whose tap started the redraw is not pulled from under it).
void clearLayout(QLayout* layout);

// The waiter pages' notice of an empty list: a table icon, a bold line and a hint.
QWidget* waiterEmptyState(const QString& title, const QString& hint, const QString& objectName);

// One order waiting for approval: a table icon, the table name ("Masa" without one), "Onay bekliyor"
// and the amount on the right; the whole card is the tap area.
QWidget* pendingOrderCard(const QVariantMap& order, const QString& amountText, std::function<void()> onTap);

// The table name of an order row as listed: "Masa" when it has none.
QString listedTableName(const QVariantMap& order);

} // namespace tarvo::restaurant::ui
