/*
 * Turns an .xlsx workbook or a CSV text into rows of trimmed cell texts. readSpreadsheetFile()
 * picks the reader by file name. For a workbook, ImportZip inflates the parts, locateParts()
 * follows the relationships to the first sheet and PartReader streams the XML; shared texts and
 * style date kinds are read before the sheet, because its cells refer to them by index. Rows
 * without text are dropped, and padRows() then gives workbook rows one width. The limits are
 * checked along the way, input that cannot be read ends in SpreadsheetReadError, and one ReadMeter
 * carries the progress of a whole read.
 */
#include "core/spreadsheet_import.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace tarvo::core {

namespace {

constexpr int kMaxSheetColumns = 16384; // XFD, the format's last column

QString megabytes(qint64 bytes) { return QString::number(bytes / (1024 * 1024)); }

QString groupedCount(qint64 count)
{
    // "200.000": Turkish thousands grouping, without depending on the process locale.
    QString digits = QString::number(count);
    // Dots go in from the right, so the positions still to come stay valid: "1234567" becomes
    // "1234.567" at 4 and "1.234.567" at 1. Stopping above 0 keeps a six-digit number from getting
    // a leading dot.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char('.'));
    return digits;
}

[[noreturn]] void failTooManyRows(const SpreadsheetLimits& limits)
{
    throw SpreadsheetReadError(
        QStringLiteral("Dosyada %1 satırdan fazla kayıt var.").arg(groupedCount(limits.maxRows)));
}

[[noreturn]] void failBrokenPart(const QString& part, const QString& reason)
{
    throw SpreadsheetReadError(QStringLiteral("Çalışma kitabı bozuk: %1 okunamadı (%2).").arg(part, reason));
}

// ---- zip ---------------------------------------------------------------------------------------

// The share of the parts read so far, told whenever it grows by a whole percent.
class ReadMeter {
public:
    // A total of at least 1 keeps reach() from dividing by zero for an empty text or an archive
    // that declares no sizes.
    ReadMeter(const ReadProgressCallback& callback, qint64 total)
        : m_callback(callback)
        , m_total(qMax<qint64>(1, total))
    {
    }
    void reach(qint64 position)
    {
        if (!m_callback)
            return;
        // Held at 99 even when a part turns out larger than declared, so 100 comes from finish()
        // alone. With a total of 400, position 150 gives 37.
        const int percent = int(std::clamp<qint64>(position * 100 / m_total, 0, 99));
        if (percent > m_last) {
            m_last = percent;
            m_callback(percent);
        }
    }
    void finish()
    {
        if (m_callback)
            m_callback(100);
    }

private:
    // Held by reference, so the callback must outlive the meter.
    const ReadProgressCallback& m_callback;
    qint64 m_total;
    // Below zero so that the first call can report 0 percent.
    int m_last = -1;
};


// Owns one archive opened read-only over a byte array, and hands out its parts by name. Copying is
// disabled because two owners would discard the same handle.
class ImportZip {
public:
    ImportZip(const QByteArray& bytes, qint64 maxEntryBytes)
        : m_bytes(bytes)
        , m_maxEntryBytes(maxEntryBytes)
    {
        zip_error_t error;
        zip_error_init(&error);
        // The 0 tells libzip not to free the buffer, which belongs to m_bytes. An archive that
        // opens takes the source over; after a failed open it is still ours and has to be freed
        // here.
        zip_source_t* source = zip_source_buffer_create(m_bytes.constData(), zip_uint64_t(m_bytes.size()), 0, &error);
        if (source) {
            m_zip = zip_open_from_source(source, ZIP_RDONLY, &error);
            if (!m_zip)
                zip_source_free(source);
        }
        zip_error_fini(&error);
        if (!m_zip)
            throw SpreadsheetReadError(QStringLiteral("Dosya bir Excel (.xlsx) çalışma kitabı değil."));
    }
    // Discarding closes the archive without writing. The constructor throws when nothing was
    // opened, so the handle is valid here.
    ~ImportZip() { zip_discard(m_zip); }
    ImportZip(const ImportZip&) = delete;
    ImportZip& operator=(const ImportZip&) = delete;

    bool contains(const QString& name) const { return locate(name) >= 0; }

    // The size the archive gives for a part; only an estimate for progress, never a limit.
    qint64 declaredSize(const QString& name) const
    {
        zip_stat_t stat;
        zip_stat_init(&stat);
        const zip_int64_t index = locate(name);
        if (index < 0 || zip_stat_index(m_zip, zip_uint64_t(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
            return 0;
        // Cut at the entry limit, so an exaggerated size in the archive cannot blow up the
        // progress total computed from it.
        return qint64(qMin<zip_uint64_t>(stat.size, zip_uint64_t(m_maxEntryBytes)));
    }

    // The inflated part. The declared size is not trusted: bytes are counted as they arrive.
    std::optional<QByteArray> read(const QString& name, ReadMeter* meter = nullptr, qint64 meterBase = 0) const
    {
        // A part that is absent gives nullopt and leaves the decision to the caller; a part that
        // is there but cannot be inflated throws.
        const zip_int64_t index = locate(name);
        if (index < 0)
            return std::nullopt;
        zip_file_t* file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
        if (!file)
            failBrokenPart(name, QStringLiteral("açılamadı"));
        QByteArray data;
        char chunk[64 * 1024];
        for (;;) {
            const zip_int64_t got = zip_fread(file, chunk, sizeof chunk);
            if (got < 0) {
                zip_fclose(file);
                failBrokenPart(name, QStringLiteral("sıkıştırma hatası"));
            }
            if (got == 0)
                break;
            // Tested before the chunk is added, so the collected data stays within the limit. The
            // file handle is a raw pointer, which is why each throw in this loop closes it first.
            if (qint64(data.size()) + got > m_maxEntryBytes) {
                zip_fclose(file);
                throw SpreadsheetReadError(QStringLiteral("Çalışma kitabının açılmış boyutu %1 MB sınırını aşıyor.")
                                               .arg(megabytes(m_maxEntryBytes)));
            }
            data.append(chunk, qsizetype(got));
            // meterBase is where this part begins on the progress scale shared by all steps.
            if (meter)
                meter->reach(meterBase + data.size());
        }
        zip_fclose(file);
        return data;
    }

private:
    zip_int64_t locate(const QString& name) const
    {
        const QByteArray path = name.toUtf8();
        // The exact name goes first, so when two entries differ just in case, the one asked for
        // wins.
        zip_int64_t index = zip_name_locate(m_zip, path.constData(), 0);
        if (index < 0) // some writers differ in the case of part names
            index = zip_name_locate(m_zip, path.constData(), ZIP_FL_NOCASE);
        return index;
    }

    QByteArray m_bytes; // libzip reads from it while the archive is open
    qint64 m_maxEntryBytes;
    zip_t* m_zip = nullptr;
};

// ---- xml ---------------------------------------------------------------------------------------

// A reader over one part that refuses document type declarations: entities declared there could
// expand a small part into gigabytes.
class PartReader {
public:
    PartReader(const QByteArray& bytes, QString part, ReadMeter* meter = nullptr, qint64 meterBase = 0)
        : m_part(std::move(part))
        , m_meter(meter)
        , m_meterBase(meterBase)
    {
        // Through a device the reader decodes block by block; given the bytes it decodes them all at
        // its first token, which on a large sheet is a long pause with nothing to report.
        m_buffer.setData(bytes);
        m_buffer.open(QIODevice::ReadOnly);
        m_xml.setDevice(&m_buffer);
    }

    // Advances to the next start element; false at the end of the document.
    bool nextStart()
    {
        while (!m_xml.atEnd()) {
            const QXmlStreamReader::TokenType token = m_xml.readNext();
            tick();
            if (token == QXmlStreamReader::DTD)
                throw SpreadsheetReadError(
                    QStringLiteral("Çalışma kitabı bozuk: %1 içinde DTD bildirimi var.").arg(m_part));
            if (token == QXmlStreamReader::StartElement)
                return true;
        }
        // atEnd() is also true after a parse error, so a loop that ends says nothing about
        // success; this check turns malformed or truncated XML into an exception.
        checkEnd();
        return false;
    }

    // Reads tokens up to the end of the current element, calling onStart for each nested start
    // element and onText for character data directly inside the elements onStart accepted.
    template <typename Start, typename Text>
    void walk(Start onStart, Text onText)
    {
        // Depth 1 is the element the reader stands on, so its direct children reach onStart with
        // depth 2. Character data is reported with the depth of the innermost open element.
        int depth = 1;
        while (depth > 0 && !m_xml.atEnd()) {
            const QXmlStreamReader::TokenType token = m_xml.readNext();
            tick();
            switch (token) {
            case QXmlStreamReader::DTD:
                throw SpreadsheetReadError(
                    QStringLiteral("Çalışma kitabı bozuk: %1 içinde DTD bildirimi var.").arg(m_part));
            case QXmlStreamReader::StartElement:
                ++depth;
                // When readCell() meets <is> at depth 2, its nested walk runs to </is>. The outer
                // loop will not see that end token again, so the depth has to be taken back here.
                onStart(depth);
                // A callback that read the element to its end (a nested walk) has left it.
                if (m_xml.tokenType() == QXmlStreamReader::EndElement)
                    --depth;
                break;
            case QXmlStreamReader::EndElement:
                --depth;
                break;
            case QXmlStreamReader::Characters:
                onText(depth);
                break;
            default:
                break;
            }
        }
        checkEnd();
    }

    QStringView name() const { return m_xml.name(); }
    QString attribute(QStringView localName) const
    {
        // Compares local names without the prefix, so "id" finds r:id whatever prefix the file
        // uses. An absent attribute and an empty one both give an empty text.
        for (const QXmlStreamAttribute& a : m_xml.attributes()) {
            if (a.name() == localName)
                return a.value().toString();
        }
        return {};
    }
    QStringView text() const { return m_xml.text(); }
    void skipCurrent()
    {
        walk([](int) {}, [](int) {});
    }

    void checkEnd()
    {
        if (m_xml.hasError())
            failBrokenPart(m_part, m_xml.errorString());
    }

private:
    void tick()
    {
        // Reports once in 4096 tokens, which keeps the percent calculation out of the per-token
        // cost.
        if (m_meter && (++m_tokens & 0xFFF) == 0)
            m_meter->reach(m_meterBase + m_xml.characterOffset());
    }

    // Declared before m_xml, which reads from it, so it is destroyed after the reader.
    QBuffer m_buffer;
    QXmlStreamReader m_xml;
    QString m_part;
    ReadMeter* m_meter;
    qint64 m_meterBase;
    quint32 m_tokens = 0;
};

// ---- workbook structure ------------------------------------------------------------------------

QString folderOf(const QString& part)
{
    // The slash stays on: "xl/workbook.xml" gives "xl/", and a name without a folder gives an
    // empty text, so a file name can be appended directly.
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash + 1);
}

// A relationship target relative to the folder of the part that names it; "/" starts at the root.
QString resolvePart(const QString& baseFolder, const QString& target)
{
    QString path = target.startsWith(QLatin1Char('/')) ? target.mid(1) : baseFolder + target;
    QStringList kept;
    // "xl/worksheets/" with "../sharedStrings.xml" gives "xl/sharedStrings.xml". A ".." at the
    // root is dropped, so the result stays a name inside the archive.
    for (const QString& piece : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (piece == QLatin1String("."))
            continue;
        if (piece == QLatin1String("..")) {
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept.append(piece);
    }
    return kept.join(QLatin1Char('/'));
}

QString relsPartOf(const QString& part)
{
    // The format keeps the relationships of a part beside it: "xl/workbook.xml" has them in
    // "xl/_rels/workbook.xml.rels".
    return folderOf(part) + QStringLiteral("_rels/") + part.mid(folderOf(part).size()) + QStringLiteral(".rels");
}

// One link from a part to another. The target is kept as written; resolvePart() needs the folder
// of the naming part to make an archive name of it.
struct Relationship {
    QString id;
    QString type;
    QString target;
};

QList<Relationship> readRelationships(const ImportZip& zip, const QString& relsPart)
{
    QList<Relationship> relationships;
    const std::optional<QByteArray> bytes = zip.read(relsPart);
    // A missing relationships part is not an error here: the list stays empty and locateParts()
    // falls back to the usual names or reports that there is no sheet.
    if (!bytes)
        return relationships;
    PartReader xml(*bytes, relsPart);
    while (xml.nextStart()) {
        if (xml.name() == QLatin1String("Relationship"))
            relationships.append({ xml.attribute(u"Id"), xml.attribute(u"Type"), xml.attribute(u"Target") });
    }
    return relationships;
}

std::optional<QString> targetOfType(const QList<Relationship>& relationships, QStringView typeSuffix)
{
    for (const Relationship& r : relationships) {
        // Just the end of the type is compared, because the strict and the transitional form of
        // the format use different address prefixes for the same type. The first match wins.
        if (r.type.endsWith(typeSuffix))
            return r.target;
    }
    return std::nullopt;
}

// Archive names of the parts a read needs, already resolved from the root. The sheet has been
// found when locateParts() returns; a workbook may do without the other two.
struct WorkbookParts {
    QString sheet;
    std::optional<QString> sharedStrings;
    std::optional<QString> styles;
    bool date1904 = false;
};

WorkbookParts locateParts(const ImportZip& zip)
{
    // The usual place, used when the package relationships name no workbook.
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    const QList<Relationship> packageRels = readRelationships(zip, QStringLiteral("_rels/.rels"));
    if (const auto target = targetOfType(packageRels, u"/officeDocument"))
        workbookPart = resolvePart(QString(), *target);
    const std::optional<QByteArray> workbook = zip.read(workbookPart);
    if (!workbook)
        throw SpreadsheetReadError(QStringLiteral("Dosya bir Excel (.xlsx) çalışma kitabı değil."));

    WorkbookParts parts;
    QString firstSheetId;
    bool sheetFound = false;
    PartReader xml(*workbook, workbookPart);
    while (xml.nextStart()) {
        if (xml.name() == QLatin1String("workbookPr")) {
            const QString flag = xml.attribute(u"date1904").toLower();
            parts.date1904 = flag == QLatin1String("1") || flag == QLatin1String("true");
        } else if (xml.name() == QLatin1String("sheet") && !sheetFound) {
            // The first <sheet> in workbook order is the one imported. A separate flag closes the
            // search even when that element carries no id.
            sheetFound = true;
            firstSheetId = xml.attribute(u"id");
        }
    }
    if (!sheetFound)
        throw SpreadsheetReadError(QStringLiteral("Çalışma kitabında sayfa yok."));

    const QString base = folderOf(workbookPart);
    const QList<Relationship> rels = readRelationships(zip, relsPartOf(workbookPart));
    for (const Relationship& r : rels) {
        // The workbook names its sheet by relationship id, so the file name comes from here and
        // need not be "sheet1.xml".
        if (r.id == firstSheetId && !r.target.isEmpty())
            parts.sheet = resolvePart(base, r.target);
    }
    if (parts.sheet.isEmpty() || !zip.contains(parts.sheet))
        throw SpreadsheetReadError(QStringLiteral("Çalışma kitabında sayfa yok."));
    // The relationship decides; the conventional name beside the workbook is tried when there is
    // none. With neither, the shared texts stay unset, which is normal for a workbook with inline
    // texts or numbers alone.
    if (const auto target = targetOfType(rels, u"/sharedStrings"))
        parts.sharedStrings = resolvePart(base, *target);
    else if (zip.contains(base + QStringLiteral("sharedStrings.xml")))
        parts.sharedStrings = base + QStringLiteral("sharedStrings.xml");
    if (const auto target = targetOfType(rels, u"/styles"))
        parts.styles = resolvePart(base, *target);
    else if (zip.contains(base + QStringLiteral("styles.xml")))
        parts.styles = base + QStringLiteral("styles.xml");
    return parts;
}

// The text of an <si> or <is>: its <t> elements, directly or inside runs; phonetic hints left out.
QString readStringItem(PartReader& xml)
{
    QString text;
    int textDepth = -1;
    int skipDepth = -1;
    xml.walk(
        [&](int depth) {
            // For a phonetic <rPh> at depth 2, its <t> at depth 3 is deeper than skipDepth and
            // returns here, so its text is left out. The next element at depth 2 or above ends the
            // skipping.
            if (skipDepth > 0 && depth > skipDepth)
                return;
            skipDepth = -1;
            textDepth = -1;
            if (xml.name() == QLatin1String("rPh"))
                skipDepth = depth;
            else if (xml.name() == QLatin1String("t"))
                textDepth = depth;
        },
        [&](int depth) {
            // The depth must match, so white space between the elements of a run is not taken for
            // text.
            if (depth == textDepth && skipDepth < 0)
                text += xml.text();
        });
    return text;
}

QStringList readSharedStrings(const QByteArray& bytes, const QString& part, ReadMeter* meter, qint64 meterBase)
{
    QStringList strings;
    PartReader xml(bytes, part, meter, meterBase);
    while (xml.nextStart()) {
        // Every <si> adds an entry, also an empty or repeated one, because cells cite these texts
        // by position.
        if (xml.name() == QLatin1String("si"))
            strings.append(readStringItem(xml));
    }
    return strings;
}

enum class DateKind { none, date, time, dateTime };

// What a number format shows: quoted texts, escaped characters and bracketed parts (colours,
// locales, conditions) say nothing about dates; elapsed hours ("[h]") do mean a time.
DateKind dateKindOfFormat(const QString& code)
{
    bool dayOrYear = false;
    bool month = false; // "m" is minutes next to hours or seconds
    bool time = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char('"')) {
            const qsizetype close = code.indexOf(QLatin1Char('"'), i + 1);
            // An unclosed quote swallows the rest of the format and ends the loop.
            i = close < 0 ? code.size() : close;
            continue;
        }
        // The character after these is a literal, a width to leave blank or a fill, so a "d" or
        // "m" there is no date letter and is passed over.
        if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('[')) {
            const qsizetype close = code.indexOf(QLatin1Char(']'), i + 1);
            // "[h]" and "[mm]" repeat one time letter and mean elapsed time. "[Magenta]" also
            // starts with "m", but the count shows other letters, so it is ignored.
            const QString inner = code.mid(i + 1, close < 0 ? -1 : close - i - 1).toLower();
            if (!inner.isEmpty() && (inner.at(0) == QLatin1Char('h') || inner.at(0) == QLatin1Char('m') || inner.at(0) == QLatin1Char('s'))
                && inner.count(inner.at(0)) == inner.size())
                time = true;
            i = close < 0 ? code.size() : close;
            continue;
        }
        const QChar lower = c.toLower();
        if (lower == QLatin1Char('d') || lower == QLatin1Char('y'))
            dayOrYear = true;
        else if (lower == QLatin1Char('h') || lower == QLatin1Char('s'))
            time = true;
        else if (lower == QLatin1Char('m'))
            month = true;
    }
    // "dd.mm.yyyy" is a date through its day and year, "mmm" alone is a month and so a date, and
    // in "mm:ss" the seconds turn "m" into minutes, leaving a time.
    const bool date = dayOrYear || (month && !time);
    if (date && time)
        return DateKind::dateTime;
    if (time)
        return DateKind::time;
    return date ? DateKind::date : DateKind::none;
}

DateKind dateKindOfBuiltIn(int id)
{
    // Built-in formats are cited by number without a format code in the file, so their kinds have
    // to be listed. An id outside these ranges leaves the cell a plain number.
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || (id >= 34 && id <= 36) || (id >= 50 && id <= 58))
        return DateKind::date;
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 33) || (id >= 45 && id <= 47))
        return DateKind::time;
    if (id == 22)
        return DateKind::dateTime;
    return DateKind::none;
}

// The date kind of each cell style (cellXfs) of the workbook.
QList<DateKind> readStyleDateKinds(const ImportZip& zip, const QString& part)
{
    QList<DateKind> kinds;
    const std::optional<QByteArray> bytes = zip.read(part);
    if (!bytes)
        return kinds;
    // Filled before it is used, because the styles part lists its number formats ahead of cellXfs.
    QHash<int, DateKind> customFormats;
    PartReader xml(*bytes, part);
    while (xml.nextStart()) {
        if (xml.name() == QLatin1String("numFmt")) {
            customFormats.insert(xml.attribute(u"numFmtId").toInt(), dateKindOfFormat(xml.attribute(u"formatCode")));
        } else if (xml.name() == QLatin1String("cellXfs")) {
            xml.walk(
                [&](int depth) {
                    // Direct <xf> children alone count: the position in this list is the style
                    // number a cell cites, so an extra entry would shift the styles after it.
                    if (depth != 2 || xml.name() != QLatin1String("xf"))
                        return;
                    const int id = xml.attribute(u"numFmtId").toInt();
                    // A format defined in the file goes before the built-in meaning of the same
                    // id.
                    kinds.append(customFormats.contains(id) ? customFormats.value(id) : dateKindOfBuiltIn(id));
                },
                [](int) {});
        }
    }
    return kinds;
}

// ---- cells -------------------------------------------------------------------------------------

QString numberText(double value)
{
    // Whole numbers go through qint64 so that they carry neither decimal point nor exponent. Below
    // 2^53 a double holds each integer exactly, and the finite test keeps the cast defined.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9007199254740992.0)
        return QString::number(qint64(value));
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // A number with three decimals ("2.375") reads, as text, like a whole number with a thousands
    // mark; one more zero keeps it the number the cell holds for every reader of typed amounts.
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    // Texts with an exponent are left alone, since a zero at their end would change the exponent.
    if (point >= 0 && !text.contains(QLatin1Char('e')) && text.size() - point - 1 == 3)
        text += QLatin1Char('0');
    return text;
}

QString serialDateText(double serial, bool date1904, DateKind kind)
{
    // A serial that names no day in the supported range is shown as the number it is, whatever the
    // format says.
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466) // beyond 9999-12-31
        return numberText(serial);
    // The format counts a 29 February 1900 that did not exist; starting at 30 December makes up
    // for it in the dates after that day. Serial 45292 gives 01.01.2024.
    const QDate epoch = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    qint64 days = qint64(std::floor(serial));
    qint64 seconds = qint64(std::llround((serial - double(days)) * 86400.0));
    // Rounding can reach a full day: 45292.999999 gives 86400 seconds. QTime would wrap that to
    // midnight of the same date, so the day is carried over and the result is 02.01.2024 00:00:00.
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    const QDateTime moment(epoch.addDays(days), QTime(0, 0).addSecs(int(seconds)));
    switch (kind) {
    case DateKind::date:
        return moment.toString(QStringLiteral("dd.MM.yyyy"));
    case DateKind::time:
        return moment.toString(QStringLiteral("HH:mm:ss"));
    default:
        return moment.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    }
}

// Column index (0-based) of a reference such as "AB12"; -1 when it names none.
int columnOfReference(QStringView reference)
{
    int column = 0;
    qsizetype i = 0;
    for (; i < reference.size(); ++i) {
        const QChar c = reference.at(i).toUpper();
        if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
            break;
        // Letters are digits in base 26 counted from 1: in "AB12", A gives 1, B gives 1 * 26 + 2 =
        // 28, and the result is column 27 counted from 0.
        column = column * 26 + (c.unicode() - 'A' + 1);
        // Stops a long run of letters before the int can overflow. The caller refuses each
        // negative result.
        if (column > kMaxSheetColumns)
            return -2;
    }
    return i == 0 ? -1 : column - 1;
}

// A cell with its column, since a sheet leaves out empty cells and position in the list says
// nothing about place.
struct SheetCell {
    int column = 0;
    QString text;
};

// What the cells of one sheet are read against. The lists are held by reference and must outlive
// it; the part name is for error messages.
struct SheetContext {
    const QStringList& sharedStrings;
    const QList<DateKind>& styleKinds;
    bool date1904 = false;
    QString part;
};

QString cellText(const SheetContext& ctx, const QString& type, int style, const QString& value, const QString& inlineText,
    bool hasValue)
{
    // Tested ahead of hasValue, because an inline text stands in <is> and comes without a <v>.
    if (type == QLatin1String("inlineStr"))
        return inlineText;
    if (!hasValue)
        return {};
    if (type == QLatin1String("s")) {
        bool ok = false;
        const int index = value.trimmed().toInt(&ok);
        // A number outside the list fails the whole read; an empty cell in its place would hide
        // lost data from the import.
        if (!ok || index < 0 || index >= ctx.sharedStrings.size())
            failBrokenPart(ctx.part, QStringLiteral("geçersiz metin numarası %1").arg(value.left(20)));
        return ctx.sharedStrings.at(index);
    }
    if (type == QLatin1String("b")) {
        const QString v = value.trimmed();
        return v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
            ? QStringLiteral("Evet")
            : QStringLiteral("Hayır");
    }
    // Formula texts, error values such as #N/A and ISO dates are passed on as stored.
    if (type == QLatin1String("str") || type == QLatin1String("e") || type == QLatin1String("d"))
        return value;
    // What remains is a number, the type a cell has when it names none. A value that does not
    // parse is kept as text.
    bool ok = false;
    const double number = value.trimmed().toDouble(&ok);
    if (!ok)
        return value;
    // A style of -1 or beyond the list has no date kind, so the cell reads as a plain number.
    const DateKind kind = style >= 0 && style < ctx.styleKinds.size() ? ctx.styleKinds.at(style) : DateKind::none;
    if (kind != DateKind::none)
        return serialDateText(number, ctx.date1904, kind);
    return numberText(number);
}

SheetCell readCell(PartReader& xml, const SheetContext& ctx, int nextColumn)
{
    SheetCell cell;
    const QString reference = xml.attribute(u"r");
    if (reference.isEmpty()) {
        // The address is optional in the format; a cell without one follows the cell before it.
        cell.column = nextColumn;
    } else {
        cell.column = columnOfReference(reference);
        if (cell.column < 0)
            failBrokenPart(ctx.part, QStringLiteral("geçersiz hücre adresi %1").arg(reference.left(20)));
    }
    // Addresses past the last column were refused above; this catches cells without an address
    // that have been counted past it.
    if (cell.column >= kMaxSheetColumns)
        failBrokenPart(ctx.part, QStringLiteral("geçersiz hücre adresi %1").arg(reference.left(20)));
    // Attributes are read before the walk, which moves the reader on to other tokens.
    const QString type = xml.attribute(u"t");
    const QString styleText = xml.attribute(u"s");
    const int style = styleText.isEmpty() ? -1 : styleText.toInt();

    QString value;
    bool hasValue = false;
    QString inlineText;
    int valueDepth = -1;
    xml.walk(
        [&](int depth) {
            // Cleared at each start element, so text is collected from <v> alone and the formula
            // in <f> stays out.
            valueDepth = -1;
            if (depth != 2)
                return;
            if (xml.name() == QLatin1String("v")) {
                valueDepth = depth;
                hasValue = true;
            } else if (xml.name() == QLatin1String("is")) {
                inlineText = readStringItem(xml);
            }
        },
        [&](int depth) {
            if (depth == valueDepth)
                value += xml.text();
        });
    // Trimmed here, so a cell of mere spaces counts as empty when the row is judged.
    cell.text = cellText(ctx, type, style, value, inlineText, hasValue).trimmed();
    return cell;
}

SpreadsheetRows padRows(const QList<QList<SheetCell>>& sparse, const SpreadsheetLimits& limits)
{
    int width = 0;
    for (const QList<SheetCell>& row : sparse) {
        for (const SheetCell& cell : row)
            width = qMax(width, cell.column + 1);
    }
    // Checked before the rows are filled out: a single cell in the last column makes each row
    // 16384 wide, so 1000 short rows would grow to 16,384,000 cells. The product is taken in 64
    // bits.
    if (qint64(width) * qint64(sparse.size()) > limits.maxCells)
        throw SpreadsheetReadError(QStringLiteral("Sayfa çok geniş: en fazla %1 hücre okunabilir.")
                                       .arg(groupedCount(limits.maxCells)));
    SpreadsheetRows rows;
    rows.reserve(sparse.size());
    for (const QList<SheetCell>& row : sparse) {
        // Starts with empty texts, so columns without a cell stay empty: cells at 0 and 3 in a
        // width of 4 leave 1 and 2 blank.
        QStringList cells(width);
        for (const SheetCell& cell : row)
            cells[cell.column] = cell.text; // a repeated reference keeps its last cell
        rows.append(cells);
    }
    return rows;
}

// ---- csv ---------------------------------------------------------------------------------------

const QChar kCsvCandidates[] = { QLatin1Char(','), QLatin1Char(';'), QLatin1Char('\t'), QLatin1Char('|') };
constexpr int kDelimiterSampleLines = 10;

QString decodeCsv(const QByteArray& bytes)
{
    if (bytes.size() >= 3 && bytes.startsWith("\xEF\xBB\xBF")) {
        // The byte order mark promises UTF-8, so bad bytes are an error in this branch. Stateless
        // makes a sequence cut off at the end count as one too. Without the mark, fromUtf8() puts
        // replacement characters in place of bad bytes.
        QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = strict.decode(QByteArrayView(bytes.constData() + 3, bytes.size() - 3));
        if (strict.hasError())
            throw SpreadsheetReadError(QStringLiteral("Dosya geçerli bir UTF-8 metni değil."));
        return text;
    }
    return QString::fromUtf8(bytes);
}

} // namespace

SpreadsheetReadError::SpreadsheetReadError(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

SpreadsheetRows readXlsxRows(const QByteArray& bytes, const SpreadsheetLimits& limits, const ReadProgressCallback& onProgress)
{
    // Checked here as well as for files, since this reader can be called with bytes directly.
    if (qint64(bytes.size()) > limits.maxFileBytes)
        throw SpreadsheetReadError(QStringLiteral("Dosya %1 MB sınırını aşıyor.").arg(megabytes(limits.maxFileBytes)));
    const ImportZip zip(bytes, limits.maxEntryBytes);
    const WorkbookParts parts = locateParts(zip);
    // Inflating and parsing the shared texts and the sheet, each step weighed by its part's size;
    // texts are mostly single-byte there, so characters parsed stand for bytes well enough.
    const qint64 declaredStrings = parts.sharedStrings ? zip.declaredSize(*parts.sharedStrings) : 0;
    const qint64 declaredSheet = zip.declaredSize(parts.sheet);
    const qint64 inflated = declaredStrings + declaredSheet;
    // Each byte counts twice, once inflated and once parsed. With 100 declared for the texts and
    // 300 for the sheet the total is 800: inflating covers 0 to 100 and 100 to 400, parsing 400 to
    // 500 and 500 to 800.
    ReadMeter meter(onProgress, 2 * inflated);
    const std::optional<QByteArray> stringsPart
        = parts.sharedStrings ? zip.read(*parts.sharedStrings, &meter, 0) : std::nullopt;
    const std::optional<QByteArray> sheet = zip.read(parts.sheet, &meter, declaredStrings);
    if (!sheet)
        throw SpreadsheetReadError(QStringLiteral("Çalışma kitabında sayfa yok."));
    // Where parsing the sheet begins on the scale, counted with the real size of the texts.
    const qint64 stringsSize = inflated + (stringsPart ? stringsPart->size() : 0);
    const QStringList sharedStrings
        = stringsPart ? readSharedStrings(*stringsPart, *parts.sharedStrings, &meter, inflated) : QStringList();
    const QList<DateKind> styleKinds = parts.styles ? readStyleDateKinds(zip, *parts.styles) : QList<DateKind>();

    const SheetContext ctx { sharedStrings, styleKinds, parts.date1904, parts.sheet };
    // Rows are kept with their filled cells alone until the last one is read, because the common
    // width is not known earlier.
    QList<QList<SheetCell>> sparse;
    PartReader xml(*sheet, parts.sheet, &meter, stringsSize);
    while (xml.nextStart()) {
        if (xml.name() != QLatin1String("row"))
            continue;
        QList<SheetCell> row;
        bool anyText = false;
        int nextColumn = 0;
        xml.walk(
            [&](int depth) {
                if (depth != 2 || xml.name() != QLatin1String("c"))
                    return;
                SheetCell cell = readCell(xml, ctx, nextColumn);
                // Moves on for empty cells too, so a following cell without an address lands in
                // the right column.
                nextColumn = cell.column + 1;
                if (!cell.text.isEmpty()) {
                    anyText = true;
                    row.append(std::move(cell));
                }
            },
            [](int) {});
        // Blank rows are dropped, so a position in the result is not the row number of the sheet,
        // and such rows do not count towards the limit.
        if (!anyText)
            continue;
        // Tested before adding, so exactly maxRows rows are accepted.
        if (sparse.size() >= limits.maxRows)
            failTooManyRows(limits);
        sparse.append(std::move(row));
    }
    SpreadsheetRows rows = padRows(sparse, limits);
    // Told after padding, so 100 percent means the rows are ready.
    meter.finish();
    return rows;
}

QChar detectCsvDelimiter(const QString& text)
{
    // Counts per candidate on each of the first lines, outside quotes.
    QList<std::array<int, 4>> lines;
    std::array<int, 4> counts {};
    bool quoted = false;
    bool lineHasText = false;
    for (qsizetype i = 0; i < text.size() && lines.size() < kDelimiterSampleLines; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"')) {
            // A doubled quote inside a quoted field flips this twice and leaves it as it was.
            quoted = !quoted;
            lineHasText = true;
            continue;
        }
        if (!quoted && (c == QLatin1Char('\n') || c == QLatin1Char('\r'))) {
            // A "\r\n" ends the line at "\r"; the "\n" then finds no text and adds no second,
            // empty line.
            if (lineHasText)
                lines.append(counts);
            counts = {};
            lineHasText = false;
            continue;
        }
        lineHasText = true;
        if (quoted)
            continue;
        for (int k = 0; k < 4; ++k) {
            if (c == kCsvCandidates[k])
                ++counts[k];
        }
    }
    // The last line of a short text may have no line break.
    if (lineHasText && lines.size() < kDelimiterSampleLines)
        lines.append(counts);

    // The candidate whose most frequent non-zero count holds on the most lines; then the larger count.
    int best = -1;
    int bestLines = 0;
    int bestCount = 0;
    for (int k = 0; k < 4; ++k) {
        // For the lines "a;b;c", "1,5;2;3" and "4;5;6", the semicolon occurs twice on three lines
        // and the comma once on one, so the semicolon wins despite the decimal comma.
        QHash<int, int> frequency;
        for (const auto& line : lines) {
            if (line[k] > 0)
                ++frequency[line[k]];
        }
        for (auto it = frequency.cbegin(); it != frequency.cend(); ++it) {
            // The strict comparisons leave a full tie with the candidate listed first.
            if (it.value() > bestLines || (it.value() == bestLines && it.key() > bestCount)) {
                best = k;
                bestLines = it.value();
                bestCount = it.key();
            }
        }
    }
    // A text with a single column holds no candidate and is read with a comma.
    return best < 0 ? QLatin1Char(',') : kCsvCandidates[best];
}

SpreadsheetRows readCsvRows(const QByteArray& bytes, const SpreadsheetLimits& limits, const ReadProgressCallback& onProgress)
{
    if (qint64(bytes.size()) > limits.maxFileBytes)
        throw SpreadsheetReadError(QStringLiteral("Dosya %1 MB sınırını aşıyor.").arg(megabytes(limits.maxFileBytes)));
    const QString text = decodeCsv(bytes);
    const QChar delimiter = detectCsvDelimiter(text);

    SpreadsheetRows rows;
    QStringList fields;
    QString field;
    bool anyText = false;
    auto endField = [&] {
        QString trimmed = field.trimmed();
        anyText = anyText || !trimmed.isEmpty();
        fields.append(std::move(trimmed));
        field.clear();
    };
    // Closes the last field first, since a line break ends a field as well. A record of delimiters
    // alone has no text and is dropped; records kept here are not padded and may differ in length.
    auto endRow = [&] {
        endField();
        if (anyText) {
            if (rows.size() >= limits.maxRows)
                failTooManyRows(limits);
            rows.append(fields);
        }
        fields.clear();
        anyText = false;
    };

    const qsizetype n = text.size();
    ReadMeter meter(onProgress, n);
    qsizetype nextReport = 0;
    qsizetype i = 0;
    bool fieldStart = true;
    while (i < n) {
        // Compared with >= because a quoted field moves i far ahead in one pass. The step spares a
        // call for each character.
        if (i >= nextReport) {
            meter.reach(i);
            nextReport = i + 65536;
        }
        const QChar c = text.at(i);
        // A quote opens a quoted field at its very start alone, so in 5" the mark is plain text.
        if (fieldStart && c == QLatin1Char('"')) {
            // A quoted field: delimiters and line breaks inside are text, "" is one quote.
            ++i;
            while (i < n) {
                if (text.at(i) == QLatin1Char('"')) {
                    // The field "a""b" yields a"b: the pair adds one quote and reading goes on,
                    // while the last quote stands alone and closes the field. Without a closing
                    // quote the field takes the rest of the text.
                    if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                        field.append(QLatin1Char('"'));
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field.append(text.at(i++));
            }
            // Characters between the closing quote and the next delimiter are then appended as
            // plain text.
            fieldStart = false;
            continue;
        }
        if (c == delimiter) {
            endField();
            fieldStart = true;
            ++i;
            continue;
        }
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            endRow();
            fieldStart = true;
            i += (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) ? 2 : 1;
            continue;
        }
        field.append(c);
        fieldStart = false;
        ++i;
    }
    // Covers a last record without a line break. After "a;" the field is empty but fields is not,
    // so the empty second column is kept.
    if (!field.isEmpty() || !fields.isEmpty())
        endRow();
    meter.finish();
    return rows;
}

SpreadsheetRows readSpreadsheetFile(const QString& path, const SpreadsheetLimits& limits, const ReadProgressCallback& onProgress)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw SpreadsheetReadError(QStringLiteral("Dosya okunamadı: %1").arg(file.errorString()));
    // Refused by size before anything is read into memory.
    if (file.size() > limits.maxFileBytes)
        throw SpreadsheetReadError(QStringLiteral("Dosya %1 MB sınırını aşıyor.").arg(megabytes(limits.maxFileBytes)));
    // A file that grows while it is read is still cut at the limit.
    const QByteArray bytes = file.read(limits.maxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw SpreadsheetReadError(QStringLiteral("Dosya okunamadı: %1").arg(file.errorString()));
    // The name decides, in any letter case. Every other file is taken for a workbook, and one that
    // is no archive is refused when it is opened.
    if (path.toLower().endsWith(QLatin1String(".csv")))
        return readCsvRows(bytes, limits, onProgress);
    return readXlsxRows(bytes, limits, onProgress);
}

} // namespace tarvo::core
