#pragma once

#include "accounts/account_table_row.h"
#include "core/ui/decorated_box.h"
#include "core/ui/kit_icon.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;

namespace tarvo::core {

class KitLabel;
class KitIconView;

// The day's revenue on the phone home header: revenue, receipt count, cash and card totals.
class TodayRevenueCard : public DecoratedBox {
    Q_OBJECT
public:
    struct Fields {
        bool loading = false;
        double revenue = 0;
        int receiptCount = 0;
        double cashTotal = 0;
        double cardTotal = 0;
        bool compact = false;
    };
    explicit TodayRevenueCard(Fields fields, QWidget* parent = nullptr);

    // The value shown in the block with this label ("Bugünkü Ciro", "Fiş", "Nakit", "Pos"); empty
    // while loading.
    QString figure(const QString& label) const;

private:
    QList<QPair<QString, KitLabel*>> m_figures;
};

// A tile of the phone home menu; a locked tile is greyed.
class HomeMenuTile : public DecoratedBox {
    Q_OBJECT
public:
    HomeMenuTile(const QString& title, const KitIcon& icon, std::function<void()> onTap, bool locked = false,
        QWidget* parent = nullptr);
    KitLabel* titleLabel() const { return m_title; }
    KitIconView* iconView() const { return m_icon; }

private:
    KitLabel* m_title;
    KitIconView* m_icon;
};

struct AmountSummaryItem {
    QString label;
    QString amount; // finished text
};

// Equal columns of a label above an amount; the last amount green when emphasised.
class AmountSummaryStrip : public QWidget {
    Q_OBJECT
public:
    AmountSummaryStrip(const QList<AmountSummaryItem>& items, bool emphasiseLast, QWidget* parent = nullptr);
    const QList<AmountSummaryItem>& items() const { return m_items; }
    QString amountFor(const QString& label) const;
    KitLabel* amountLabel(int index) const { return m_amounts.value(index); }

private:
    QList<AmountSummaryItem> m_items;
    QList<KitLabel*> m_amounts;
};

// The column titles of report tables: the first column 3 parts of the width, every further one 2.
class ReportTableHeader : public DecoratedBox {
    Q_OBJECT
public:
    explicit ReportTableHeader(const QStringList& titles, QWidget* parent = nullptr);
};

// One group or product of a report table: name, quantity, revenue and profit.
class GroupReportRow : public DecoratedBox {
    Q_OBJECT
public:
    GroupReportRow(const QString& name, double quantity, double revenue, double profit, QWidget* parent = nullptr);
    QStringList cellTexts() const;

private:
    QList<KitLabel*> m_cells;
};

struct MetricTile {
    QString label;
    QString value;
};

// Figure tiles in a grid of the given column count, each tile 1.35 times as wide as high; the grid
// is as high as all its rows.
class MetricGrid : public QWidget {
    Q_OBJECT
public:
    MetricGrid(const QList<MetricTile>& tiles, int columns, QWidget* parent = nullptr);

    int columnCount() const { return m_columns; }
    int rowCount() const;
    // The grid cell (row, column) of the tile at this index.
    QPair<int, int> cellOf(int index) const;
    QWidget* tileWidget(int index) const { return m_tiles.value(index); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    qreal tileWidth(int width) const;
    qreal tileHeight(int width) const;

    int m_columns;
    QList<QWidget*> m_tiles;
};

// A row of the dark profile and settings lists of the phone layout.
class SettingsListTile : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        KitIcon icon;
        QString title;
        std::function<void()> onTap;
        std::optional<QColor> titleColor;
        std::optional<QColor> iconColor;
        std::optional<QString> subtitle;
        QWidget* trailing = nullptr;
    };
    explicit SettingsListTile(Fields fields, QWidget* parent = nullptr);
    bool showsChevron() const { return m_chevron != nullptr; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onTap;
    KitIconView* m_chevron = nullptr;
};

// A customer of the phone customer list: the name and, when the user may see balances, what is owed.
class CustomerListRow : public DecoratedBox {
    Q_OBJECT
public:
    CustomerListRow(const accounts::AccountTableRow& row, bool showAmounts, std::function<void()> onTap,
        QWidget* parent = nullptr);
    AmountSummaryStrip* amounts() const { return m_amounts; } // null when amounts are hidden
    // The open amount shown as "Kalan": remaining, else a positive balance, else 0.
    static double openAmount(const accounts::AccountTableRow& row);

private:
    AmountSummaryStrip* m_amounts = nullptr;
};

// A supplier of the supplier list, the twin of CustomerListRow with "Alım", "Ödeme" and "Borç".
class SupplierListRow : public DecoratedBox {
    Q_OBJECT
public:
    SupplierListRow(const accounts::AccountTableRow& row, bool showAmounts, std::function<void()> onTap,
        QWidget* parent = nullptr);
    AmountSummaryStrip* amounts() const { return m_amounts; }

private:
    AmountSummaryStrip* m_amounts = nullptr;
};

// A notice of the notifications page.
class NoticeCard : public DecoratedBox {
    Q_OBJECT
public:
    struct Notice {
        QString title;
        QString message;
        KitIcon icon;
        QColor color;
    };
    NoticeCard(const Notice& notice, std::function<void()> onTap = {}, QWidget* parent = nullptr);
    bool showsChevron() const { return m_chevron != nullptr; }
    const QString& title() const { return m_title; }

private:
    QString m_title;
    KitIconView* m_chevron = nullptr;
};

} // namespace tarvo::core
