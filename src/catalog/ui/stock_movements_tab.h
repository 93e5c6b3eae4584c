#pragma once

#include "catalog/stock_movement_reads.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

namespace tarvo::core {
class DecoratedBox;
class KitLabel;
} // namespace tarvo::core

namespace tarvo::catalog::ui {

class CardListPages;

// One day of the journal: a header with the day and its count that opens and closes the day's lines.
class StockMovementDayCard : public QWidget {
    Q_OBJECT
public:
    struct Line {
        QString title; // the product name
        QString subtitle; // "07.03.2025 14:05 · Satış"
        QString change; // "+12", "-4"
        QColor color; // green in, red out
    };

    StockMovementDayCard(const StockMovementDay& day, QWidget* parent = nullptr);

    QString title() const;
    QString subtitle() const;
    const QList<Line>& lines() const { return m_lines; }
    bool isExpanded() const;
    void setExpanded(bool expanded);
    core::DecoratedBox* header() const { return m_header; }

private:
    core::DecoratedBox* m_header = nullptr;
    core::KitLabel* m_title = nullptr;
    core::KitLabel* m_subtitle = nullptr;
    QWidget* m_body = nullptr;
    QList<Line> m_lines;
};

// The "Stok Hareketleri" tab: the newest journal rows in day cards, read-only.
class StockMovementsTab : public QWidget {
    Q_OBJECT
public:
    explicit StockMovementsTab(QWidget* parent = nullptr);

    void setLoading(bool loading);
    void setMovements(const QList<StockMovementRow>& rows, const QDateTime& now);

    bool isLoading() const { return m_loading; }
    bool showsEmptyView() const;
    QList<StockMovementDayCard*> dayCards() const { return m_cards; }

private:
    void showPage();

    bool m_loading = false;
    CardListPages* m_pages = nullptr;
    QList<StockMovementDayCard*> m_cards;
};

} // namespace tarvo::catalog::ui
