#pragma once

#include <functional>

#include <QList>
#include <QPointer>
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
    // display() as steps, each a part of the tab, for a caller that runs one per turn of the event loop.
    QList<std::function<void()>> displaySteps(RestaurantReportsData data);

    // The card by its title, with its subtitle, table rows or empty text, and its other lines.
    core::SectionCard* card(const QString& title) const;
    QTableWidget* table(const QString& cardTitle) const; // null when the card shows its empty text
    QString emptyText(const QString& cardTitle) const; // empty when the card has data
    QStringList kitchenValues() const; // "Ortalama", "En hızlı", "En yavaş", "Red oranı" in order
    QStringList statusLines() const;
    QStringList sourceLines() const;

private:
    QList<QPointer<QWidget>> takeBuilt();
    void addCard(const QString& title, const QString& subtitle, const QString& icon, QWidget* body);
    QWidget* tableOrEmpty(const QStringList& headings, const QList<QStringList>& rows, const QString& empty, int boldColumn = -1);

    QWidget* m_content;
    QVBoxLayout* m_column;
    QList<QWidget*> m_built;
    QList<QPointer<QWidget>> m_retired; // shown no more, deleted by the next steps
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
    // display() as steps, for a caller that runs one per turn of the event loop.
    QList<std::function<void()>> displaySteps(QList<QVariantMap> recipeCosts);
    QTableWidget* table() const { return m_table; } // null while the placeholder shows
    QWidget* placeholder() const { return m_placeholder; }

private:
    void showRecipeCosts(const QList<QVariantMap>& recipeCosts);

    QWidget* m_current = nullptr;
    QList<QPointer<QWidget>> m_retired; // shown no more, deleted by the next steps
    QTableWidget* m_table = nullptr;
    QWidget* m_placeholder = nullptr;
};

// Hides the widgets and adds them to the retired ones (dropping those already deleted), which the
// next display steps delete one a step.
void retireWidgets(QList<QPointer<QWidget>>& retired, const QList<QPointer<QWidget>>& widgets);

} // namespace tarvo::reports::ui
