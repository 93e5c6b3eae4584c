#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace tarvo::test {

// The bytes of a zip holding the given entries (name, content) in order, deflated. Test inputs that
// no spreadsheet writer makes (booleans, rich text, broken parts) are built with it.
QByteArray zipOf(const QList<QPair<QString, QByteArray>>& entries);

// A minimal workbook around one sheet's <sheetData> content; optional shared strings (<si> items)
// and styles (<cellXfs> and <numFmts> content).
struct WorkbookParts {
    QByteArray sheetData;
    QByteArray sharedStrings; // the <si> elements, empty: no part
    QByteArray numFmts; // the <numFmt> elements
    QByteArray cellXfs; // the <xf> elements, empty: no styles part
    bool date1904 = false;
};
QByteArray workbookOf(const WorkbookParts& parts);

} // namespace tarvo::test
