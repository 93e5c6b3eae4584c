#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

namespace tarvo::core {

// A file that cannot be read as a table; message() is the Turkish reason shown to the user.
class SpreadsheetReadError : public std::runtime_error {
public:
    explicit SpreadsheetReadError(const QString& message);
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// What an import file may weigh. Files come from outside: a small zip can inflate to gigabytes and a
// few cells far to the right would pad every row to thousands of cells, so every measure is capped.
struct SpreadsheetLimits {
    qint64 maxFileBytes = qint64(64) * 1024 * 1024;
    qint64 maxEntryBytes = qint64(256) * 1024 * 1024; // one inflated part of a workbook, counted while reading
    qsizetype maxRows = 200000; // rows holding at least one text
    qint64 maxCells = 20000000; // rows times the sheet's width
};

// The rows of a table as an import reads them: every text trimmed, rows without any text dropped.
using SpreadsheetRows = QList<QStringList>;

// Told how much of the file has been read, in percent, as it grows and 100 at the end; called on the
// reading thread. For a workbook the shared texts and the sheet count by their inflated size.
using ReadProgressCallback = std::function<void(int percent)>;

// The first sheet of an XLSX workbook. Every row has as many cells as the sheet is wide (up to its
// last column holding a text); a missing cell is an empty text. Cells become texts as follows: a
// boolean "Evet" or "Hayır", a string its text with all runs joined, a whole number its digits
// without decimals, any other number its shortest text, a number styled as a date or time
// "dd.MM.yyyy", "HH:mm:ss" or both, a formula its cached value, an error its code ("#DIV/0!").
// Throws SpreadsheetReadError for anything that is no readable workbook, a DTD in any part, or a
// limit exceeded.
SpreadsheetRows readXlsxRows(const QByteArray& bytes, const SpreadsheetLimits& limits = {}, const ReadProgressCallback& onProgress = {});

// CSV bytes: UTF-8, where a leading byte-order mark asks for strict decoding (a malformed sequence is
// an error) and without one malformed sequences become replacement characters. The field delimiter
// is detected among ",", ";", tab and "|"; the double quote encloses fields holding delimiters, line
// breaks or doubled quotes.
SpreadsheetRows readCsvRows(const QByteArray& bytes, const SpreadsheetLimits& limits = {}, const ReadProgressCallback& onProgress = {});

// The delimiter the first lines of the text use most consistently; "," when none of them occurs.
QChar detectCsvDelimiter(const QString& text);

// A file read whole: ".csv" (in any case) as CSV, anything else as XLSX. The size is checked before
// a byte is read.
SpreadsheetRows readSpreadsheetFile(
    const QString& path, const SpreadsheetLimits& limits = {}, const ReadProgressCallback& onProgress = {});

} // namespace tarvo::core
