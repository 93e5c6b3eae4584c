#pragma once

#include <QList>
#include <QStringList>

class QTableWidget;
class QWidget;

namespace tarvo::reports::ui {

// A read-only table of finished texts with a tinted header row, as high as its rows (the page
// around it scrolls). The bold column is drawn bold; -1 for none.
QTableWidget* makeReportTable(const QStringList& headings, const QList<QStringList>& rows, int boldColumn, QWidget* parent);

// The same table with room for its rows and their cells still empty; fillReportRows fills them a slice at
// a time, so a long table is built over several turns of the event loop.
QTableWidget* makeEmptyReportTable(const QStringList& headings, int rowCount, QWidget* parent);
void fillReportRows(QTableWidget* table, const QList<QStringList>& rows, qsizetype from, qsizetype to, int boldColumn);

// The texts of a table's rows, for checks.
QList<QStringList> reportTableTexts(const QTableWidget* table);

} // namespace tarvo::reports::ui
