#pragma once

#include "core/ui/decorated_box.h"
#include "core/ui/kit_icon.h"

namespace tarvo::core {

class KitLabel;

// Translucent figure tile for coloured headers (the dashboard's summary header).
class StatChip : public DecoratedBox {
    Q_OBJECT
public:
    StatChip(const QString& label, const QString& value, const KitIcon& icon, QWidget* parent = nullptr);
    KitLabel* valueLabel() const { return m_value; }

private:
    KitLabel* m_value;
};

// Tinted amount tile of the cash and bank position card.
class AmountKpiTile : public DecoratedBox {
    Q_OBJECT
public:
    AmountKpiTile(const QString& label, const QString& amount, const QColor& color, bool emphasised,
        QWidget* parent = nullptr);
    KitLabel* amountLabel() const { return m_amount; }

private:
    KitLabel* m_amount;
};

// The large card of the day's active cash and bank figures.
class SummaryCard : public DecoratedBox {
    Q_OBJECT
public:
    SummaryCard(const QString& title, const QString& value, const KitIcon& icon, const QColor& color,
        const QColor& tint, QWidget* parent = nullptr);
    KitLabel* valueLabel() const { return m_value; }

private:
    KitLabel* m_value;
};

// The small total tiles of the current accounts.
class StatTile : public DecoratedBox {
    Q_OBJECT
public:
    StatTile(const QString& label, const QString& value, const QColor& color, const KitIcon& icon,
        QWidget* parent = nullptr);
    KitLabel* valueLabel() const { return m_value; }

private:
    KitLabel* m_value;
};

} // namespace tarvo::core
