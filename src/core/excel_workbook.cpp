/*
 * Turns headers and rows of QVariant into a one-sheet XLSX with libxlsxwriter, either straight to
 * a path or as bytes. Both entry points open a workbook, add the checked sheet, let fillSheet
 * write cells through excelCellValue and writeCell, and close it; a library error becomes
 * WorkbookEncodingError. Only the path version reports progress and can be stopped: fillSheet does
 * so between rows, and FinishingBeat keeps reporting from a second thread while the file is
 * packed.
 */
#include "core/excel_workbook.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace tarvo::core {

namespace {

bool isNumberType(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

struct WorkbookCloser {
    void operator()(lxw_workbook* workbook) const
    {
        // Only reached on a failure before the regular close: nothing is written.
        lxw_workbook_free(workbook);
    }
};

void writeCell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column, const ExcelCell& cell)
{
    lxw_error error = LXW_NO_ERROR;
    if (cell.numeric) {
        error = worksheet_write_number(sheet, row, column, cell.number, nullptr);
    } else {
        const QByteArray utf8 = cell.text.toUtf8();
        error = worksheet_write_string(sheet, row, column, utf8.constData(), nullptr);
    }
    // The library refuses, for example, a text over 32767 characters or a row past the sheet's
    // 1048576; one refused cell fails the whole workbook.
    if (error != LXW_NO_ERROR)
        throw WorkbookEncodingError();
}

// The sheet of a new workbook under its checked name.
lxw_worksheet* addNamedSheet(lxw_workbook* workbook, const QString& sheetName)
{
    const QByteArray name = sheetName.toUtf8();
    // The library refuses names over 31 characters, with []:*?/\ or framed by apostrophes; Excel
    // refuses the empty name as well.
    if (sheetName.isEmpty() || workbook_validate_sheet_name(workbook, name.constData()) != LXW_NO_ERROR)
        throw WorkbookEncodingError();
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, name.constData());
    if (!sheet)
        throw WorkbookEncodingError();
    return sheet;
}

// Rows go strictly top to bottom: in constant-memory mode the library flushes a row when the next
// begins and cannot return to it.
void fillSheet(lxw_worksheet* sheet, const QStringList& headers, const QList<QVariantList>& rows,
    const WorkbookWriteControl* control)
{
    const auto columns = lxw_col_t(headers.size());
    for (lxw_col_t c = 0; c < columns; ++c)
        writeCell(sheet, 0, c, { false, 0, headers.at(c) });
    const QVariant blank(QString(QLatin1String("")));
    const qint64 count = rows.size();
    lxw_row_t rowIndex = 1;
    for (const QVariantList& row : rows) {
        // The headers fix the width: under three headers a row of five values loses the last two,
        // and a row of two gets one blank.
        for (lxw_col_t c = 0; c < columns; ++c)
            writeCell(sheet, rowIndex, c, excelCellValue(c < lxw_col_t(row.size()) ? row.at(c) : blank));
        // Row 0 holds the headers, so rowIndex is also the number of data rows written. With 5000
        // rows the reports come at 2048 and 4096, then 5000 after the loop.
        if (control && rowIndex % WorkbookWriteControl::kProgressRows == 0) {
            if (control->cancelled && control->cancelled())
                throw WorkbookWriteCancelled();
            if (control->progress)
                control->progress(rowIndex, count, false);
        }
        ++rowIndex;
    }
    if (control && control->cancelled && control->cancelled())
        throw WorkbookWriteCancelled();
    if (control && control->progress)
        control->progress(count, count, false);
}

// Calls the finishing progress every beat while the library packs the file, which it does in one
// call that reports nothing.
class FinishingBeat {
public:
    explicit FinishingBeat(const WorkbookWriteControl& control, qint64 rowCount)
    {
        if (!control.progress)
            return;
        // The thread runs its own copy of progress, which must not throw here: nothing on this
        // thread would catch it.
        m_thread = std::thread([this, progress = control.progress, rowCount] {
            std::unique_lock lock(m_mutex);
            while (!m_stop) {
                // True means the stop arrived; a timeout gives false and leads to a beat. Packing
                // that ends within the first 100 ms gives none.
                if (m_wake.wait_for(lock, std::chrono::milliseconds(WorkbookWriteControl::kFinishingBeatMs),
                        [this] { return m_stop; }))
                    break;
                lock.unlock();
                progress(rowCount, rowCount, true);
                lock.lock();
            }
        });
    }
    ~FinishingBeat()
    {
        if (!m_thread.joinable())
            return;
        {
            // Set under the mutex so the wake-up cannot fall between the thread's check and its
            // wait; after the join no further beat can come.
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

// Removes the file at the path unless the write got through.
class PartialFileGuard {
public:
    explicit PartialFileGuard(QString path)
        : m_path(std::move(path))
    {
    }
    ~PartialFileGuard()
    {
        if (!m_kept)
            QFile::remove(m_path);
    }
    void keep() { m_kept = true; }

private:
    QString m_path;
    bool m_kept = false;
};

} // namespace

WorkbookWriteCancelled::WorkbookWriteCancelled()
    : std::runtime_error("Excel aktarımı iptal edildi.")
{
}

void writeExcelWorkbookFile(const QStringList& headers, const QList<QVariantList>& rows, const QString& sheetName,
    const QString& path, const WorkbookWriteControl& control)
{
    // Made before the workbook, so it acts after the workbook is freed. On failure it removes
    // whatever is at the path, an earlier file included, so callers pass a path they can lose.
    PartialFileGuard partial(path);
    const QByteArray filePath = QFile::encodeName(path);
    QByteArray tempFolder = QFile::encodeName(QDir::tempPath());
    lxw_workbook_options options {};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tempFolder.data();
    options.use_zip64 = LXW_TRUE;
    std::unique_ptr<lxw_workbook, WorkbookCloser> workbook(workbook_new_opt(filePath.constData(), &options));
    if (!workbook)
        throw WorkbookEncodingError();
    lxw_worksheet* sheet = addNamedSheet(workbook.get(), sheetName);
    fillSheet(sheet, headers, rows, &control);
    lxw_error closed = LXW_NO_ERROR;
    {
        FinishingBeat beat(control, rows.size());
        // workbook_close frees the workbook even when it fails, so the pointer is released first
        // to prevent a second free.
        closed = workbook_close(workbook.release());
    }
    if (closed != LXW_NO_ERROR)
        throw WorkbookEncodingError();
    // A stop set during packing is seen only here, with the file complete; the guard then removes
    // it.
    if (control.cancelled && control.cancelled())
        throw WorkbookWriteCancelled();
    partial.keep();
}

WorkbookEncodingError::WorkbookEncodingError()
    : std::runtime_error("Excel dosyası oluşturulamadı.")
{
}

ExcelCell excelCellValue(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return { false, 0, QString(QLatin1String("")) };
    const int type = value.typeId();
    if (type == QMetaType::Bool)
        return { false, 0, value.toBool() ? QStringLiteral("Evet") : QStringLiteral("Hayır") };
    if (isNumberType(type)) {
        // Cells hold doubles, so whole numbers beyond 2^53 can be rounded: 9007199254740993
        // becomes 9007199254740992.
        const double number = value.toDouble();
        if (std::isfinite(number))
            return { true, number, {} };
        // Tested before the sign, because NaN > 0 is false and would come out as -Infinity.
        if (std::isnan(number))
            return { false, 0, QStringLiteral("NaN") };
        return { false, 0, number > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity") };
    }
    return { false, 0, value.toString() };
}

QByteArray buildExcelWorkbook(const QStringList& headers, const QList<QVariantList>& rows, const QString& sheetName)
{
    // This libxlsxwriter writes only to files: build in a temporary file and read the bytes back.
    QTemporaryFile file(QDir(QDir::tempPath()).filePath(QStringLiteral("tarvo-workbook-XXXXXX.xlsx")));
    if (!file.open())
        throw WorkbookEncodingError();
    file.close();
    const QByteArray path = QFile::encodeName(file.fileName());

    std::unique_ptr<lxw_workbook, WorkbookCloser> workbook(workbook_new(path.constData()));
    if (!workbook)
        throw WorkbookEncodingError();
    lxw_worksheet* sheet = addNamedSheet(workbook.get(), sheetName);
    // No control: this form neither reports nor stops, and it holds the whole sheet in memory
    // until the close.
    fillSheet(sheet, headers, rows, nullptr);

    const lxw_error closed = workbook_close(workbook.release());
    if (closed != LXW_NO_ERROR)
        throw WorkbookEncodingError();
    QFile written(file.fileName());
    if (!written.open(QIODevice::ReadOnly))
        throw WorkbookEncodingError();
    QByteArray bytes = written.readAll();
    if (bytes.isEmpty())
        throw WorkbookEncodingError();
    return bytes;
}

} // namespace tarvo::core
