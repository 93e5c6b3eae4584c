#pragma once

#include "core/ui/desktop_cards.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QGridLayout;

namespace tarvo::core {
class KitButton;
class KitLabel;
class SectionCard;
} // namespace tarvo::core

namespace tarvo::reports::ui {

// A figure tile of the panel: label, value in its colour, an optional note and its icon.
class ReportKpiTile : public QWidget {
    Q_OBJECT
public:
    ReportKpiTile(const QString& label, const QString& icon, const QColor& accent, QWidget* parent = nullptr);
    void setValue(const QString& value, const QString& note);
    core::KitLabel* labelText() const { return m_label; }
    core::KitLabel* valueText() const { return m_value; }
    core::KitLabel* noteText() const { return m_note; } // hidden without a note

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_accent;
    core::KitLabel* m_label;
    core::KitLabel* m_value;
    core::KitLabel* m_note;
};

// The nine figure tiles of the sales summary in 1, 2 or 3 columns by width.
class ReportKpiGrid : public QWidget {
    Q_OBJECT
public:
    explicit ReportKpiGrid(QWidget* parent = nullptr);
    ReportKpiTile* tile(int index) const { return m_tiles.value(index); }
    int columns() const { return m_columns; }
    void setColumnsFor(int width);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QGridLayout* m_grid;
    QList<ReportKpiTile*> m_tiles;
    int m_columns = 0;
};

// Under the sales records: the figure tiles, the "Finansal Özet" card while it is open and the
// button that opens and closes it. It reads the summary and the two flags the screen holds.
class FinancialSummaryPanel : public QWidget {
    Q_OBJECT
public:
    explicit FinancialSummaryPanel(std::function<void()> toggleDetails, QWidget* parent = nullptr);

    // With costPending the cost of the goods and the profit made of it show "Hesaplanıyor…": the
    // other figures came ahead of them.
    void display(const QVariantMap& summary, bool profitHidden, bool showDetails, bool costPending = false);

    ReportKpiGrid* grid() const { return m_grid; }
    core::SectionCard* detailsCard() const { return m_card; }
    // The button as now shown: "Detaylı finansal döküm" while the card is closed, "Detaylı dökümü gizle" while open.
    core::KitButton* toggleButton() const { return m_card->isHidden() ? m_openToggle : m_closeToggle; }
    QWidget* detailsBody() const { return m_cardBody; }
    bool columnsSideBySide() const;
    QStringList leftLines() const;
    QStringList rightLines() const;
    core::KitLabel* profitLine() const { return m_right.value(5); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeColumns();

    std::function<void()> m_toggleDetails;
    ReportKpiGrid* m_grid;
    core::SectionCard* m_card;
    QWidget* m_cardBody;
    QBoxLayout* m_columns;
    QWidget* m_divider;
    QList<core::KitLabel*> m_left;
    QList<core::KitLabel*> m_right;
    core::KitButton* m_openToggle;
    core::KitButton* m_closeToggle;
};

} // namespace tarvo::reports::ui
