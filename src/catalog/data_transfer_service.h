#pragma once

#include "catalog/products_screen_state.h"
#include "core/spreadsheet_import.h"

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tarvo::accounts {
struct CariAccount;
}

namespace tarvo::auth {
class StaffSession;
}

namespace tarvo::data {
class DatabaseService;
class DataChangeNotifier;
} // namespace tarvo::data

namespace tarvo::platform {
class Clock;
class FileDialogs;
class FileOpener;
} // namespace tarvo::platform

namespace tarvo::catalog {

struct DataExportResult {
    qint64 exportedCount = 0;
    std::optional<QString> filePath; // none when nothing was written
    QStringList warnings; // empty after a successful export
};

struct DataImportResult {
    int newCount = 0;
    int updatedCount = 0;
    int skippedCount = 0;
    QStringList warnings; // in row order
    // Set when the import wrote nothing on purpose (a missing right, the central catalogue, a cancel);
    // shown in place of the counts.
    QString refusal;
};

// Shared by a running import and whoever shows it: the rows written so far of the total, and the
// request to stop. The job reads the request before every row and once more before it commits, so
// a cancel writes nothing.
class ImportProgress {
public:
    std::atomic<int> readPercent { 0 }; // of the file, while it is read
    std::atomic<qint64> done { 0 };
    std::atomic<qint64> total { 0 };
    void cancel() { m_cancel.store(true); }
    bool cancelRequested() const { return m_cancel.load(); }
    // Called on the database worker after each row with the rows done; tests act on it.
    std::function<void(qint64 done)> afterRow;

private:
    std::atomic<bool> m_cancel { false };
};

// An import that could not run: the file is unreadable or the database failed. Nothing was written.
class DataImportError : public std::runtime_error {
public:
    explicit DataImportError(const QString& message);
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

namespace transfer_texts {
inline const QString kCentralCatalog = QStringLiteral("Merkezi katalog modunda yalnızca merkez kasa ürün düzenleyebilir.");
inline const QString kSaveCancelled = QStringLiteral("Kayıt iptal edildi.");
inline const QString kImportCancelled = QStringLiteral("İçe aktarma iptal edildi; hiçbir kayıt yazılmadı.");
inline const QString kEmptyFile = QStringLiteral("Dosya boş.");
} // namespace transfer_texts

// The headers of the two exchange layouts, in column order.
const QStringList& productTransferHeaders(); // Barkod … Stok Miktarı
const QStringList& cariTransferHeaders(); // Müşteri Adı … Güncel Bakiye

// "tarvo_<kind>_<yyyyMMdd>.xlsx"; kind is "urunler" or "cariler".
QString exportFileName(const QString& kind, const QDate& date);
// Trimmed; ".csv" (any case) dropped; ".xlsx" appended unless the text ends so in any case.
QString normalizeExportPath(const QString& text);
// "supplier" for a text holding "supplier", "tedarik" or "toptan" or being "s" (any case), else "customer".
QString detectAccountType(const QString& text);
// A row of one non-empty cell holding ";" is split at every ";", else one holding "," at every ",";
// the parts trimmed. Every other row is given back as it is.
QStringList splitDelimitedLine(const QStringList& row);
// Whether the first row is a header: its cells, joined and in Turkish lower case, hold one of the
// header words as a whole word ("barkod", "ürün"; "müşteri", "musteri", "cari", "ad").
bool isProductHeaderRow(const QStringList& row);
bool isCariHeaderRow(const QStringList& row);
// The rows of an import file (trimmed texts, no empty rows, one-cell rows split). Throws
// core::SpreadsheetReadError. Blocks: call it off the UI thread.
core::SpreadsheetRows readImportRows(
    const QString& path, const core::SpreadsheetLimits& limits = {}, const core::ReadProgressCallback& onProgress = {});
// The first account of the list (in its order) whose name equals the name in Turkish lower case, or
// whose phone digits equal the phone's digits when the phone has any.
std::optional<accounts::CariAccount> findCariAccountForImport(
    const QList<accounts::CariAccount>& accountsOfType, const QString& name, const std::optional<QString>& phone);

// The texts of the outcome bars.
QString exportResultText(const DataExportResult& result); // "Başarıyla <n> kayıt dışa aktarıldı." …
QString importResultText(const DataImportResult& result); // "Başarıyla <n> kayıt işlendi (…)." …

// What the service works with; every pointer must outlive it.
struct DataTransferServices {
    data::DatabaseService* database = nullptr;
    data::DataChangeNotifier* notifier = nullptr;
    std::shared_ptr<const platform::Clock> clock;
    auth::StaffSession* session = nullptr; // every operation checks its right here first
    platform::FileDialogs* dialogs = nullptr;
    platform::FileOpener* opener = nullptr; // opens a written export
    CatalogEditSources catalogEdit;
    core::SpreadsheetLimits limits;
};

// Moves products and current accounts between the database and spreadsheet files. Reading a file
// runs on a worker thread; an import writes on the database worker as one transaction (a savepoint
// per row, so a row the database refuses is undone alone), and a failure or a cancel leaves the
// database as it was. Owned by the application, not by a screen: an import under way when its screen
// closes still ends whole. Call it from the UI thread.
class DataTransferService {
public:
    explicit DataTransferService(DataTransferServices services);

    // Without a target the save dialog asks; a cancelled dialog gives the warning "Kayıt iptal edildi.".
    QCoro::Task<DataExportResult> exportProductsToExcel(std::optional<QString> targetPath = std::nullopt);
    QCoro::Task<DataExportResult> exportCariAccountsToExcel(std::optional<QString> targetPath = std::nullopt);

    // Throw DataImportError for an unreadable file or a failed write.
    QCoro::Task<DataImportResult> importProductsFromFile(QString path, std::shared_ptr<ImportProgress> progress = {});
    QCoro::Task<DataImportResult> importCariAccountsFromFile(QString path, std::shared_ptr<ImportProgress> progress = {});

    // The open dialog "Excel dosyası seçin" for one .xlsx or .csv file; none when cancelled.
    QCoro::Task<std::optional<QString>> pickImportFile();
    // The save dialog with the proposed name; none for a cancel or a blank answer, else the
    // normalised path.
    QCoro::Task<std::optional<QString>> chooseExportPath(QString title, QString proposedName);
    // Opens a written export on request; none when the desktop offers no opener.
    platform::FileOpener* fileOpener() const { return m_services.opener; }

private:
    QCoro::Task<bool> holdsRights(QString module, QStringList keys);
    QCoro::Task<DataExportResult> runExport(bool products, std::optional<QString> targetPath);

    DataTransferServices m_services;
};

} // namespace tarvo::catalog
