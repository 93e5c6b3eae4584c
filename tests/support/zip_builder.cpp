/*
 * Builds zip archives and small xlsx workbooks in memory for tests. zipOf writes the entries
 * through libzip to a file in a temporary directory and returns its bytes; workbookOf puts the XML
 * parts together from the caller's fragments and passes them to zipOf. The fragments go in
 * unescaped, so they must already be well-formed XML. Any libzip failure ends in a
 * std::runtime_error.
 */
#include "support/zip_builder.h"

#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

#include <stdexcept>
#include <vector>

namespace tarvo::test {

QByteArray zipOf(const QList<QPair<QString, QByteArray>>& entries)
{
    // Removes the file with itself on return, by which time its bytes have been read.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("built.zip"));
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        throw std::runtime_error("zip_open failed");
    // libzip reads the buffers at zip_close: they stay here until then, never moved.
    std::vector<QByteArray> kept;
    kept.reserve(size_t(entries.size()));
    for (const auto& [name, content] : entries) {
        kept.push_back(content);
        // The 0 leaves the buffer's ownership with kept; libzip must not free it.
        zip_source_t* source = zip_source_buffer(zip, kept.back().constData(), zip_uint64_t(kept.back().size()), 0);
        if (!source || zip_file_add(zip, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0)
            throw std::runtime_error("zip_file_add failed");
    }
    // libzip writes the archive here, so the file can be read back only after this call.
    if (zip_close(zip) != 0)
        throw std::runtime_error("zip_close failed");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("zip not readable");
    return file.readAll();
}

QByteArray workbookOf(const WorkbookParts& parts)
{
    const QByteArray rels = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>)";
    QByteArray workbook = R"(<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)";
    // The element is left out entirely when the flag is off, so a reader meets a workbook with no
    // date setting.
    if (parts.date1904)
        workbook += R"(<workbookPr date1904="1"/>)";
    // The sheet is tied to its part by rId7 alone, which the relationships below map to
    // sheet3.xml; neither its position nor its sheetId of 1 points there.
    workbook += R"(<sheets><sheet name="Veri" sheetId="1" r:id="rId7"/></sheets></workbook>)";
    QByteArray workbookRels = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet3.xml"/>)";
    // The same condition adds the part itself further down. Change both together, or a
    // relationship would point to an entry that is not in the archive.
    if (!parts.sharedStrings.isEmpty())
        workbookRels += R"(<Relationship Id="rId8" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)";
    if (!parts.cellXfs.isEmpty())
        workbookRels += R"(<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)";
    workbookRels += "</Relationships>";
    // The caller's rows go between the sheetData tags as they are.
    const QByteArray sheet = R"(<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
        + parts.sheetData + "</sheetData></worksheet>";

    QList<QPair<QString, QByteArray>> entries {
        { QStringLiteral("_rels/.rels"), rels },
        { QStringLiteral("xl/workbook.xml"), workbook },
        { QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRels },
        // A first sheet by file name that the workbook does not list first: only the relationship counts.
        { QStringLiteral("xl/worksheets/sheet1.xml"),
            R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>yanlış sayfa</t></is></c></row></sheetData></worksheet>)" },
        { QStringLiteral("xl/worksheets/sheet3.xml"), sheet },
    };
    if (!parts.sharedStrings.isEmpty())
        entries.append({ QStringLiteral("xl/sharedStrings.xml"),
            R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" + parts.sharedStrings + "</sst>" });
    // Number formats travel with the cell formats: numFmts given without cellXfs is not written at
    // all.
    if (!parts.cellXfs.isEmpty())
        entries.append({ QStringLiteral("xl/styles.xml"),
            R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts>)" + parts.numFmts
                + "</numFmts><cellXfs>" + parts.cellXfs + "</cellXfs></styleSheet>" });
    return zipOf(entries);
}

} // namespace tarvo::test
