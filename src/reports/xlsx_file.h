#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <stdexcept>

namespace tarvo::reports {

// A workbook that could not be saved; message() is the Turkish text the caller may show.
class XlsxSaveError : public std::runtime_error {
public:
    explicit XlsxSaveError(const QString& message);
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// Saves the one-sheet workbook of core::buildExcelWorkbook at the path, with ".xlsx" appended when the
// lower-cased path does not end so, replacing an existing file; gives the path written. The file is
// written whole or not at all: a failed save leaves an older file of that name as it was and no
// partial file beside it. Blocks while it writes: call it off the UI thread. Throws XlsxSaveError:
// "En az bir sütun başlığı gerekli.", "Excel dosyası oluşturulamadı." or "Excel dosyası
// kaydedilemedi: <path> (<reason>)".
QString saveXlsxFile(const QStringList& headers, const QString& path, const QList<QVariantList>& rows, const QString& sheetName);

} // namespace tarvo::reports
