/*
 * Unpacks an xlsx workbook from memory and turns its XML parts into sheets of cells. readXlsx
 * opens the archive, maps relationship ids to part names, loads the shared strings, and then
 * follows each sheet listed in the workbook to its part, which readSheet parses. Shared strings
 * come before the sheets because cells refer to them by index. A failure stops the whole read with
 * a reason; no partly read workbook is returned.
 */
#include "support/xlsx_reader.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

#include <zip.h>

#include <memory>

namespace tarvo::test {

namespace {

// Read-only archive over a byte array. Check isOpen() before calling entry(), which hands the
// archive handle straight to libzip.
class ZipArchive {
public:
    explicit ZipArchive(const QByteArray& bytes)
        : m_bytes(bytes)
    {
        zip_error_t error;
        zip_error_init(&error);
        // The 0 tells libzip not to free the buffer, which m_bytes owns.
        zip_source_t* source = zip_source_buffer_create(m_bytes.constData(), zip_uint64_t(m_bytes.size()), 0, &error);
        if (source) {
            m_zip = zip_open_from_source(source, ZIP_RDONLY, &error);
            // A successful open hands the source over to the archive; after a failed one it still
            // belongs to this code and must be freed here.
            if (!m_zip)
                zip_source_free(source);
        }
        zip_error_fini(&error);
    }
    ~ZipArchive()
    {
        // zip_discard closes the archive without writing anything and releases the source with it.
        if (m_zip)
            zip_discard(m_zip);
    }
    bool isOpen() const { return m_zip != nullptr; }

    std::optional<QByteArray> entry(const QString& name) const
    {
        const QByteArray path = name.toUtf8();
        zip_stat_t stat;
        if (zip_stat(m_zip, path.constData(), 0, &stat) != 0)
            return std::nullopt;
        zip_file_t* file = zip_fopen(m_zip, path.constData(), 0);
        if (!file)
            return std::nullopt;
        // Left uninitialized because zip_fread fills it; the length check below rejects a short
        // read, so no unset bytes get out.
        QByteArray data(qsizetype(stat.size), Qt::Uninitialized);
        const zip_int64_t read = zip_fread(file, data.data(), stat.size);
        zip_fclose(file);
        if (read != zip_int64_t(stat.size))
            return std::nullopt;
        return data;
    }

private:
    QByteArray m_bytes; // libzip reads from it for as long as the archive is open
    zip_t* m_zip = nullptr;
};

// The text of one <si> or <is>: every <t> inside it, phonetic runs left out.
QString readStringItem(QXmlStreamReader& xml)
{
    QString text;
    // The caller has just read the item's start element, so its name tells which end element
    // closes it. The same loop thus serves shared and inline items.
    const QString end = xml.name().toString();
    // Depth of open phonetic elements; text counts only at 0. Rich text split into the runs "Ka"
    // and "lem" is joined to "Kalem".
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (xml.name() == QLatin1String("t") && !phonetic)
                text += xml.readElementText();
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("rPh"))
                --phonetic;
            else if (xml.name() == end)
                break;
        }
    }
    return text;
}

QStringList readSharedStrings(const QByteArray& data)
{
    // The position in this list is the index that cells store, so an item without text must still
    // add its empty string.
    QStringList strings;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("si"))
            strings.append(readStringItem(xml));
    }
    return strings;
}

int rowOf(const QString& reference)
{
    // Skips the column letters: for "BC12" i stops at 2 and the rest, "12", gives row 12.
    qsizetype i = 0;
    while (i < reference.size() && reference.at(i).isLetter())
        ++i;
    return reference.mid(i).toInt();
}

// Adds the cells of one sheet part to sheet. Returns false with a reason, if error is given, on a
// bad shared string index, an unreadable number or broken XML; the sheet may then already hold
// some cells.
bool readSheet(const QByteArray& data, const QStringList& shared, XlsxSheet& sheet, QString* error)
{
    QXmlStreamReader xml(data);
    // atEnd() is also true after a parse error, so the loop ends on broken XML too, and hasError()
    // below tells the two apart.
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("c"))
            continue;
        const QString reference = xml.attributes().value(QLatin1String("r")).toString();
        const QString type = xml.attributes().value(QLatin1String("t")).toString();
        XlsxCell cell;
        QString value;
        bool hasInline = false;
        QString inlineText;
        // Gathers the cell's children up to its end element. The type is judged only afterwards,
        // when value, formula and inline text are all known.
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                if (xml.name() == QLatin1String("v"))
                    value = xml.readElementText();
                else if (xml.name() == QLatin1String("f")) {
                    cell.hasFormula = true;
                    // The formula text is dropped, but reading it moves the parser past the
                    // element.
                    xml.readElementText();
                } else if (xml.name() == QLatin1String("is")) {
                    hasInline = true;
                    inlineText = readStringItem(xml);
                }
            } else if (xml.isEndElement() && xml.name() == QLatin1String("c")) {
                break;
            }
        }
        if (type == QLatin1String("s")) {
            // The value is a position, not the text: "3" stands for the fourth shared string.
            const int index = value.toInt();
            if (index < 0 || index >= shared.size()) {
                if (error)
                    *error = QStringLiteral("shared string index out of range in ") + reference;
                return false;
            }
            cell.kind = XlsxCell::Kind::sharedString;
            cell.text = shared.at(index);
        } else if (type == QLatin1String("inlineStr") || hasInline) {
            cell.kind = XlsxCell::Kind::inlineString;
            cell.text = inlineText;
        } else if (type == QLatin1String("str")) {
            // A formula's text result, stored directly in the value element. XlsxCell::isText()
            // does not count this kind as text.
            cell.kind = XlsxCell::Kind::formulaString;
            cell.text = value;
        } else if (type == QLatin1String("b")) {
            cell.kind = XlsxCell::Kind::boolean;
            cell.text = value;
        } else if (type == QLatin1String("e")) {
            cell.kind = XlsxCell::Kind::error;
            cell.text = value;
        } else {
            // Covers a missing type as well as types not named above. A cell without a value, such
            // as one that carries only a style, stays a number of 0 with empty text.
            cell.kind = XlsxCell::Kind::number;
            cell.text = value;
            bool ok = false;
            cell.number = value.toDouble(&ok);
            if (!ok && !value.isEmpty()) {
                if (error)
                    *error = QStringLiteral("unreadable number in ") + reference;
                return false;
            }
        }
        // A repeated reference replaces the earlier cell.
        sheet.cells.insert(reference, cell);
        // Takes the highest row rather than a count: cells in rows 1, 7 and 3 give 7.
        sheet.rowCount = qMax(sheet.rowCount, rowOf(reference));
    }
    if (xml.hasError()) {
        if (error)
            *error = xml.errorString();
        return false;
    }
    return true;
}

} // namespace

// The pointer refers into cells, so it holds only while the sheet lives and its map is unchanged.
// Null means that the file stores no such cell.
const XlsxCell* XlsxSheet::cell(const QString& reference) const
{
    const auto it = cells.constFind(reference);
    return it == cells.constEnd() ? nullptr : &*it;
}

QStringList XlsxWorkbook::sheetNames() const
{
    QStringList names;
    for (const XlsxSheet& sheet : sheets)
        names.append(sheet.name);
    return names;
}

const XlsxSheet* XlsxWorkbook::sheet(const QString& name) const
{
    // Names must match exactly, case included; the first match wins.
    for (const XlsxSheet& sheet : sheets) {
        if (sheet.name == name)
            return &sheet;
    }
    return nullptr;
}

std::optional<XlsxWorkbook> readXlsx(const QByteArray& bytes, QString* error)
{
    auto fail = [error](const QString& reason) -> std::optional<XlsxWorkbook> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    const ZipArchive zip(bytes);
    if (!zip.isOpen())
        return fail(QStringLiteral("not a zip archive"));
    const auto workbookXml = zip.entry(QStringLiteral("xl/workbook.xml"));
    const auto relsXml = zip.entry(QStringLiteral("xl/_rels/workbook.xml.rels"));
    if (!workbookXml || !relsXml)
        return fail(QStringLiteral("workbook parts missing"));

    // From relationship id to part name, such as "rId7" to "worksheets/sheet3.xml".
    QHash<QString, QString> targets;
    {
        QXmlStreamReader xml(*relsXml);
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("Relationship")) {
                targets.insert(xml.attributes().value(QLatin1String("Id")).toString(),
                    xml.attributes().value(QLatin1String("Target")).toString());
            }
        }
    }
    // This part is optional: without it the list stays empty, and a cell that refers to a shared
    // string fails the read.
    QStringList shared;
    if (const auto sharedXml = zip.entry(QStringLiteral("xl/sharedStrings.xml")))
        shared = readSharedStrings(*sharedXml);

    XlsxWorkbook workbook;
    QXmlStreamReader xml(*workbookXml);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("sheet"))
            continue;
        XlsxSheet sheet;
        sheet.name = xml.attributes().value(QLatin1String("name")).toString();
        QString relation;
        // name() leaves out the namespace prefix, so "r:id" is found whatever prefix the file
        // uses, while "sheetId" does not match.
        for (const QXmlStreamAttribute& attribute : xml.attributes()) {
            if (attribute.name() == QLatin1String("id"))
                relation = attribute.value().toString();
        }
        QString target = targets.value(relation);
        if (target.isEmpty())
            return fail(QStringLiteral("sheet without target: ") + sheet.name);
        // A leading slash means a path from the archive's root: "/xl/worksheets/a.xml" loses the
        // slash. Other targets are relative to the workbook's folder: "worksheets/a.xml" becomes
        // "xl/worksheets/a.xml".
        target = target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
        const auto sheetXml = zip.entry(target);
        if (!sheetXml)
            return fail(QStringLiteral("sheet part missing: ") + target);
        QString sheetError;
        if (!readSheet(*sheetXml, shared, sheet, &sheetError))
            return fail(sheetError);
        // Sheets keep the order in which the workbook lists them, not that of their file names.
        workbook.sheets.append(sheet);
    }
    if (xml.hasError())
        return fail(xml.errorString());
    return workbook;
}

std::optional<XlsxWorkbook> readXlsxFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    return readXlsx(file.readAll(), error);
}

} // namespace tarvo::test
