#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo::test {

// One cell as the file stores it, so tests can tell a number from a text and a text from a formula.
struct XlsxCell {
    enum class Kind { number, sharedString, inlineString, formulaString, boolean, error };
    Kind kind = Kind::number;
    QString text; // the text of string cells, the raw value of the others
    double number = 0;
    bool hasFormula = false;

    bool isText() const { return kind == Kind::sharedString || kind == Kind::inlineString; }
};

struct XlsxSheet {
    QString name;
    QMap<QString, XlsxCell> cells; // by reference, "A1"
    int rowCount = 0; // the highest row number holding a cell

    const XlsxCell* cell(const QString& reference) const;
};

struct XlsxWorkbook {
    QList<XlsxSheet> sheets;

    QStringList sheetNames() const;
    const XlsxSheet* sheet(const QString& name) const;
};

// Reads a workbook back through libzip and QXmlStreamReader; nullopt with the reason in error when
// the bytes are no readable workbook.
std::optional<XlsxWorkbook> readXlsx(const QByteArray& bytes, QString* error = nullptr);
std::optional<XlsxWorkbook> readXlsxFile(const QString& path, QString* error = nullptr);

} // namespace tarvo::test
