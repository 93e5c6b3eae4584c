#pragma once

#include <QList>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class QTableWidget;
class QVBoxLayout;

namespace tarvo::core {
class SectionCard;
}

namespace tarvo::reports::ui {

// What the restaurant tab shows; the screen fills it from its load.
struct RestaurantReportsData {
    QList<QVariantMap> tableStats;
    QList<QVariantMap> waiterStats;
    QVariantMap kitchenTimes;
    QVariantMap orderFlow;
    QVariantMap modifierReport;
    QList<QVariantMap> lineDetails;
};

// "Restoran": table and waiter revenue, kitchen times, where table orders came from and how far they
// got, modifiers, product types and the latest sale lines, each in its card.
class RestaurantReportsTab : public QWidget {
    Q_OBJECT
public:
    explicit RestaurantReportsTab(QWidget* parent = nullptr);
    void display(const RestaurantReportsData& data);

    // The card by its title, with its subtitle, table rows or empty text, and its other lines.
    core::SectionCard* card(const QString& title) const;
    QTableWidget* table(const QString& cardTitle) const; // null when the card shows its empty text
    QString emptyText(const QString& cardTitle) const; // empty when the card has data
    QStringList kitchenValues() const; // "Ortalama", "En hızlı", "En yavaş", "Red oranı" in order
    QStringList statusLines() const;
    QStringList sourceLines() const;

private:
    QWidget* m_content;
    QVBoxLayout* m_column;
    QList<QWidget*> m_built;
    QList<core::SectionCard*> m_cards;
    QStringList m_kitchen;
    QStringList m_status;
    QStringList m_source;
};

// "Reçete Maliyeti": every product with a recipe and its unit cost, whatever the period.
class RecipeCostTab : public QWidget {
    Q_OBJECT
public:
    explicit RecipeCostTab(QWidget* parent = nullptr);
    void display(const QList<QVariantMap>& recipeCosts);
    QTableWidget* table() const { return m_table; } // null while the placeholder shows
    QWidget* placeholder() const { return m_placeholder; }

private:
    QWidget* m_current = nullptr;
    QTableWidget* m_table = nullptr;
    QWidget* m_placeholder = nullptr;
};

} // namespace tarvo::reports::ui
