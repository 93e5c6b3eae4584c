/*
 * Builds read-only text tables whose height is fixed by their row count, and fills their cells. A
 * table first gets its full number of rows, then its cells by row range, in one go or in slices,
 * so filling never changes its size. Reading the texts back also works on a table that is only
 * partly filled.
 */
#include "reports/ui/report_tables.h"

#include "core/kit_colors.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>

#include <algorithm>

namespace tarvo::reports::ui {

QTableWidget* makeEmptyReportTable(const QStringList& headings, int rowCount, QWidget* parent)
{
    auto* table = new QTableWidget(rowCount, int(headings.size()), parent);
    table->setHorizontalHeaderLabels(headings);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->setWordWrap(false);
    table->setShowGrid(false);
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(36);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->horizontalHeader()->setMinimumSectionSize(90);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setFrameShape(QFrame::NoFrame);
    table->setStyleSheet(QStringLiteral("QTableWidget { background: white; }"
                                        "QTableWidget::item { border-bottom: 1px solid %1; padding-left: 6px; }"
                                        "QHeaderView::section { background: %2; color: %3; font-weight: 700; "
                                        "border: none; padding: 8px; }")
                             .arg(core::colors::hairline.name(), core::colors::withOpacity(core::colors::primaryBlue, 0.06).name(QColor::HexArgb),
                                 core::colors::darkInk.name()));
    // The 36 is the fixed row height set above, and the two must change together. Ten rows take
    // 360 pixels plus the heading, the horizontal scroll bar and 2 spare pixels. With the vertical
    // scroll bar off, a smaller sum would cut off the last rows.
    const int height = table->horizontalHeader()->sizeHint().height() + rowCount * 36
        + table->horizontalScrollBar()->sizeHint().height() + 2;
    table->setFixedHeight(height);
    return table;
}

void fillReportRows(QTableWidget* table, const QList<QStringList>& rows, qsizetype from, qsizetype to, int boldColumn)
{
    QFont bold = table->font();
    bold.setBold(true);
    const int columns = table->columnCount();
    // The slice is cut to what both the list and the table hold: rows 20 to 40 of a 25-row list
    // fill 20 to 24, and a slice past the end fills nothing.
    const qsizetype end = std::min<qsizetype>({ to, rows.size(), table->rowCount() });
    for (qsizetype r = std::max<qsizetype>(0, from); r < end; ++r) {
        for (int c = 0; c < columns; ++c) {
            // A row shorter than the headings gives empty texts for its missing cells. The table
            // owns each item and deletes the one it replaces, so filling a slice twice leaks
            // nothing.
            auto* item = new QTableWidgetItem(rows.at(r).value(c));
            if (c == boldColumn)
                item->setFont(bold);
            table->setItem(int(r), c, item);
        }
    }
}

QTableWidget* makeReportTable(const QStringList& headings, const QList<QStringList>& rows, int boldColumn, QWidget* parent)
{
    QTableWidget* table = makeEmptyReportTable(headings, int(rows.size()), parent);
    fillReportRows(table, rows, 0, rows.size(), boldColumn);
    return table;
}

QList<QStringList> reportTableTexts(const QTableWidget* table)
{
    QList<QStringList> rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList row;
        // A cell that has not been filled has no item; it reads as an empty text, so each row
        // keeps one text per column.
        for (int c = 0; c < table->columnCount(); ++c)
            row.append(table->item(r, c) ? table->item(r, c)->text() : QString());
        rows.append(row);
    }
    return rows;
}

} // namespace tarvo::reports::ui
