#include "backup/full_backup.h"

#include "catalog/product_images.h"
#include "core/ordered_json.h"
#include "data/database_maintenance.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/owner_only_files.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMap>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <stdexcept>

namespace tarvo::backup {

namespace {

void appendFullBackupValue(QByteArray& out, const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::LongLong:
        out += QByteArray::number(value.toLongLong());
        break;
    case QMetaType::Double:
        core::appendJsonNumber(out, value.toDouble());
        break;
    case QMetaType::QString:
        core::appendJsonString(out, value.toString());
        break;
    case QMetaType::QByteArray:
        core::appendJsonString(out, QString::fromUtf8(value.toByteArray()));
        break;
    default:
        if (value.isNull())
            out += "null";
        else
            core::appendJsonString(out, value.toString());
    }
}

// One table read into the document text and, when hashing, into its canonical form (row keys sorted).
struct FullBackupTableReader {
    QByteArray* text;
    QByteArray* canonical; // null when no hash is wanted

    void read(data::Sql& sql, const BackupTable& table)
    {
        const bool users = table.table == QStringLiteral("users");
        const bool settings = table.table == QStringLiteral("app_settings");
        const QString query = table.table == QStringLiteral("user_logs")
            ? QStringLiteral("SELECT * FROM user_logs ORDER BY created_at DESC LIMIT %1").arg(kBackupUserLogRows)
            : QStringLiteral("SELECT * FROM ") + table.table; // names from the fixed list only
        data::Statement statement = sql.prepare(query);
        QList<int> columns; // document order
        QList<int> sortedColumns;
        QList<QByteArray> names; // "\"name\":"
        int settingKey = -1;
        bool first = true;
        *text += '[';
        if (canonical)
            *canonical += '[';
        while (statement.step()) {
            if (first && columns.isEmpty()) {
                QStringList columnNames;
                for (int c = 0; c < statement.columnCount(); ++c) {
                    const QString name = statement.columnName(c);
                    columnNames.append(name);
                    QByteArray key;
                    core::appendJsonString(key, name);
                    key += ':';
                    names.append(key);
                    // The second-factor secret is sealed with this device's own key and stays here; its
                    // flag travels, so an administrator restored elsewhere enrols again there.
                    if (users && name == QStringLiteral("totp_secret"))
                        continue;
                    if (settings && name == QStringLiteral("key"))
                        settingKey = c;
                    columns.append(c);
                }
                sortedColumns = columns;
                std::sort(sortedColumns.begin(), sortedColumns.end(),
                    [&columnNames](int a, int b) { return columnNames[a] < columnNames[b]; });
            }
            if (settingKey >= 0 && statement.columnText(settingKey).trimmed() == QStringLiteral("table_order_lan_secret"))
                continue;
            if (!first) {
                *text += ',';
                if (canonical)
                    *canonical += ',';
            }
            first = false;
            writeRow(*text, statement, columns, names);
            if (canonical)
                writeRow(*canonical, statement, sortedColumns, names);
        }
        *text += ']';
        if (canonical)
            *canonical += ']';
    }

    static void writeRow(QByteArray& out, data::Statement& statement, const QList<int>& columns,
        const QList<QByteArray>& names)
    {
        out += '{';
        bool firstColumn = true;
        for (int c : columns) {
            if (!firstColumn)
                out += ',';
            firstColumn = false;
            out += names[c];
            appendFullBackupValue(out, statement.value(c));
        }
        out += '}';
    }
};

QByteArray errorDocument(const QDateTime& time, const QString& error)
{
    return core::OrderedJson::object({ { QStringLiteral("backup_date"), backupDateText(time) },
                                         { QStringLiteral("error"), error } })
        .toCompactJson();
}

// Stored image paths of the products rows, each once, and the Base64 of each readable picture.
QMap<QString, QString> readProductImagesBase64(data::Sql& sql, const QString& dataFolder)
{
    QStringList paths;
    QSet<QString> seen;
    data::Statement statement = sql.prepare(QStringLiteral("SELECT image_path FROM products"));
    while (statement.step()) {
        if (statement.isNull(0))
            continue;
        const QString stored = statement.columnText(0);
        if (!stored.isEmpty() && !seen.contains(stored)) {
            seen.insert(stored);
            paths.append(stored);
        }
    }
    return catalog::ProductImageFiles(dataFolder).loadImagesAsBase64(paths);
}

FullBackup buildOnConnection(data::Sql& sql, const QString& dataFolder, const QDateTime& now, FullBackupOptions options)
{
    FullBackup result;
    QByteArray& text = result.text;
    // Canonical values by key, hashed in key order at the end.
    QMap<QString, QByteArray> canonical;
    sql.transaction(
        [&] {
            // The text is reserved once, about four times the database's size: growing a buffer of
            // hundreds of megabytes moves its mapping again and again, and every such move stalls
            // the program's other threads, the UI among them, while the pages are remapped.
            const qint64 databaseBytes = sql.scalar(QStringLiteral("PRAGMA page_count")).toLongLong()
                * sql.scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
            text.reserve(qsizetype(std::clamp<qint64>(databaseBytes * 4, qint64(1) << 20, qint64(1) << 30)));
            text += "{\"backup_date\":";
            core::appendJsonString(text, backupDateText(now));
            text += ",\"schema_version\":" + QByteArray::number(kBackupSchemaVersion);
            if (options.withContentHash)
                canonical.insert(QStringLiteral("schema_version"), QByteArray::number(kBackupSchemaVersion));
            for (const BackupTable& table : fullBackupTables()) {
                text += ',';
                core::appendJsonString(text, table.key);
                text += ':';
                QByteArray tableCanonical;
                FullBackupTableReader reader { &text, options.withContentHash ? &tableCanonical : nullptr };
                reader.read(sql, table);
                if (options.withContentHash)
                    canonical.insert(table.key, std::move(tableCanonical));
            }
            if (options.includeImages) {
                const QMap<QString, QString> images = readProductImagesBase64(sql, dataFolder);
                QByteArray assets = "{";
                bool first = true;
                for (auto it = images.cbegin(); it != images.cend(); ++it) {
                    if (!first)
                        assets += ',';
                    first = false;
                    core::appendJsonString(assets, it.key());
                    assets += ":\"" + it.value().toLatin1() + '"';
                }
                assets += '}';
                text += ",\"" + QByteArray(kImageAssetsKey) + "\":" + assets;
                if (options.withContentHash)
                    canonical.insert(QString::fromLatin1(kImageAssetsKey), std::move(assets));
            }
            text += '}';
        },
        data::TransactionKind::Deferred);
    if (options.withContentHash) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(QByteArrayView("{"));
        bool first = true;
        for (auto it = canonical.cbegin(); it != canonical.cend(); ++it) {
            QByteArray key;
            if (!first)
                key += ',';
            first = false;
            core::appendJsonString(key, it.key());
            key += ':';
            hash.addData(key);
            hash.addData(it.value());
        }
        hash.addData(QByteArrayView("}"));
        result.contentHash = QString::fromLatin1(hash.result().toHex());
    }
    return result;
}

FullBackup buildOrError(data::Sql& sql, const QString& dataFolder, const QDateTime& now, FullBackupOptions options)
{
    try {
        return buildOnConnection(sql, dataFolder, now, options);
    } catch (...) {
        const QString error = platform::currentExceptionText();
        platform::logFailure(QString::fromUtf8(kBuildFailedLog), error);
        FullBackup failed;
        failed.error = error;
        failed.text = errorDocument(now, error);
        return failed;
    }
}

void writeWholeOwnerOnly(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(QStringLiteral("%1 yazılamadı: %2").arg(path, file.errorString()).toStdString());
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(QStringLiteral("%1 yazılamadı: %2").arg(path, file.errorString()).toStdString());
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool isInsideFolder(const QString& path, const QString& folder)
{
    return path.startsWith(folder + QLatin1Char('/'));
}

// The stored path as a relative path below the data folder, or none.
std::optional<QString> relativeImagePath(const QString& storedPath)
{
    const QString path = QString(storedPath).replace(QLatin1Char('\\'), QLatin1Char('/')).trimmed();
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || QDir::isAbsolutePath(path)
        || (path.size() > 1 && path.at(1) == QLatin1Char(':')) || path.contains(QStringLiteral("..")))
        return std::nullopt;
    if (!catalog::ProductImageFiles::isSupportedImageFile(path))
        return std::nullopt;
    return path;
}

} // namespace

const QList<BackupTable>& fullBackupTables()
{
    static const QList<BackupTable> tables = [] {
        QList<BackupTable> list;
        const auto add = [&list](const char* key, const char* table) {
            list.append({ QString::fromLatin1(key), QString::fromLatin1(table) });
        };
        add("products", "products");
        add("product_variants", "product_variants");
        add("customers", "customers");
        add("cari_accounts", "cari_accounts");
        add("cari_transactions", "cari_transactions");
        add("customer_transactions", "customer_transactions");
        add("suppliers", "suppliers");
        add("supplier_transactions", "supplier_transactions");
        add("sales", "orders");
        add("sale_items", "order_items");
        add("stock_movements", "stock_movements");
        add("company_info", "company_info");
        add("accounting", "accounting_transactions");
        add("daily_registers", "daily_registers");
        add("purchase_invoices", "purchase_invoices");
        add("purchase_invoice_items", "purchase_invoice_items");
        add("users", "users");
        add("user_logs", "user_logs");
        add("hardware_settings", "hardware_settings");
        add("shifts", "shifts");
        add("recipes", "recipes");
        add("recipe_items", "recipe_items");
        add("promotions", "promotions");
        add("product_categories", "product_categories");
        add("modifier_groups", "modifier_groups");
        add("modifier_options", "modifier_options");
        add("product_modifier_groups", "product_modifier_groups");
        add("table_orders", "table_orders");
        add("table_order_items", "table_order_items");
        add("app_settings", "app_settings");
        add("business_branches", "business_branches");
        add("branch_product_prices", "branch_product_prices");
        add("branch_product_stock", "branch_product_stock");
        add("branch_stock_transfers", "branch_stock_transfers");
        return list;
    }();
    return tables;
}

QString backupDateText(const QDateTime& time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString backupFileName(const QDateTime& time)
{
    return QStringLiteral("full_backup_") + time.toLocalTime().toString(QStringLiteral("yyyyMMdd_HHmmss"))
        + QStringLiteral(".json");
}

QCoro::Task<FullBackup> buildFullBackup(data::DatabaseService& database, QString dataFolder,
    std::shared_ptr<const platform::Clock> clock, FullBackupOptions options)
{
    const QDateTime now = clock->now();
    auto building = database.read([dataFolder, now, options](data::Sql& sql) { return buildOrError(sql, dataFolder, now, options); });
    try {
        co_return co_await building;
    } catch (...) {
        // The connection itself could not be opened.
        const QString error = platform::currentExceptionText();
        platform::logFailure(QString::fromUtf8(kBuildFailedLog), error);
        FullBackup failed;
        failed.error = error;
        failed.text = errorDocument(now, error);
        co_return failed;
    }
}

QCoro::Task<QString> buildFullBackupJson(data::DatabaseService& database, QString dataFolder,
    std::shared_ptr<const platform::Clock> clock, bool includeImages)
{
    auto building = buildFullBackup(database, std::move(dataFolder), std::move(clock), { .includeImages = includeImages });
    const FullBackup built = co_await building;
    co_return QString::fromUtf8(built.text);
}

QString ensureBackupsFolder(const QString& dataFolder)
{
    const QString path = data::backupsFolderPath(dataFolder);
    if (!QDir().mkpath(path) || !platform::makeFolderOwnerOnly(path))
        throw std::runtime_error(QStringLiteral("Yedek klasörü oluşturulamadı: %1").arg(path).toStdString());
    return path;
}

QCoro::Task<WrittenBackup> writeFullBackupFile(
    data::DatabaseService& database, QString dataFolder, std::shared_ptr<const platform::Clock> clock)
{
    const QDateTime now = clock->now();
    // Built and written on the reader's thread: the text never crosses to the UI thread for writing.
    auto writing = database.read([dataFolder, now](data::Sql& sql) {
        WrittenBackup written;
        FullBackup built = buildOrError(sql, dataFolder, now, {});
        written.error = built.error;
        written.text = std::move(built.text);
        if (written.error)
            return written;
        const QString folder = ensureBackupsFolder(dataFolder);
        const QString path = QDir(folder).filePath(backupFileName(now));
        writeWholeOwnerOnly(path, written.text);
        writeWholeOwnerOnly(QDir(folder).filePath(QString::fromLatin1(kLatestBackupFileName)), written.text);
        written.filePath = path;
        return written;
    });
    co_return co_await writing;
}

QCoro::Task<int> pruneOldBackupsAsync(QString dataFolder)
{
    auto pruning = QtConcurrent::run([dataFolder] { return data::pruneOldBackups(dataFolder).deleted; });
    co_return co_await pruning;
}

std::optional<QDateTime> latestLocalBackupDate(const QString& dataFolder)
{
    const QString path = QDir(data::backupsFolderPath(dataFolder)).filePath(QString::fromLatin1(kLatestBackupFileName));
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue date = document.object().value(QStringLiteral("backup_date"));
    if (date.isString()) {
        QDateTime parsed = QDateTime::fromString(date.toString().trimmed(), Qt::ISODateWithMs);
        if (parsed.isValid())
            return parsed;
    }
    const QDateTime modified = QFileInfo(path).lastModified();
    if (!modified.isValid())
        return std::nullopt;
    return modified;
}

namespace {

QString backupKeyOfTable(const QJsonObject& document, const QString& table)
{
    if (table == QStringLiteral("orders"))
        return QStringLiteral("sales");
    if (table == QStringLiteral("order_items"))
        return QStringLiteral("sale_items");
    if (table == QStringLiteral("accounting_transactions") && document.contains(QStringLiteral("accounting")))
        return QStringLiteral("accounting");
    return table;
}

} // namespace

QJsonArray backupRowsForTable(const QJsonObject& document, const QString& table)
{
    const QJsonValue value = document.value(backupKeyOfTable(document, table));
    return value.isArray() ? value.toArray() : QJsonArray();
}

bool backupListsTable(const QJsonObject& document, const QString& table)
{
    return document.value(backupKeyOfTable(document, table)).isArray();
}

bool backupHasCoreData(const QJsonObject& document)
{
    for (const char* key : { "products", "sales", "orders", "customers", "recipes" }) {
        const QJsonValue value = document.value(QString::fromLatin1(key));
        if (value.isArray() && !value.toArray().isEmpty())
            return true;
    }
    return false;
}

std::optional<QString> confinedProductImageTarget(const QString& dataFolder, const QString& storedPath)
{
    const std::optional<QString> relative = relativeImagePath(storedPath);
    if (!relative)
        return std::nullopt;
    const QString dataCanonical = QFileInfo(dataFolder).canonicalFilePath();
    if (dataCanonical.isEmpty())
        return std::nullopt;
    const QString imagesFolder = QDir(dataCanonical).filePath(QString::fromLatin1(catalog::ProductImageFiles::kFolderName));
    const QString target = QDir::cleanPath(QDir(dataCanonical).filePath(*relative));
    if (!isInsideFolder(target, imagesFolder))
        return std::nullopt;
    // Every part that exists already must be a plain folder or file, never a link.
    for (QFileInfo step(target); step.absoluteFilePath() != dataCanonical; step = QFileInfo(step.absolutePath())) {
        if (step.isSymLink())
            return std::nullopt;
        if (step.exists() && step.canonicalFilePath() != step.absoluteFilePath())
            return std::nullopt;
    }
    const QFileInfo info(target);
    if (info.exists() && !info.isFile())
        return std::nullopt;
    return target;
}

} // namespace tarvo::backup
