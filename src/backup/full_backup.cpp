#include "backup/full_backup.h"

#include "backup/backup_compression.h"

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

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#endif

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

// A row batch on its way out: the rows of a table gather here and go to the sink whenever a batch
// is full, so no table, and never the whole document, sits in memory at once.
class BatchedOut {
public:
    explicit BatchedOut(std::function<void(QByteArrayView)> sink)
        : m_sink(std::move(sink))
    {
        m_batch.reserve(kBatchBytes + kBatchBytes / 4);
    }
    QByteArray& bytes() { return m_batch; }
    void rowEnded()
    {
        if (m_batch.size() >= kBatchBytes)
            flush();
    }
    void flush()
    {
        if (!m_batch.isEmpty())
            m_sink(QByteArrayView(m_batch));
        m_batch.clear();
    }

private:
    // Small: a batch waits, copied, in the compressing thread's queue while the next one fills, and
    // the backup runs beside the screens' own loads at sign-in.
    static constexpr qsizetype kBatchBytes = 256 * 1024;
    std::function<void(QByteArrayView)> m_sink;
    QByteArray m_batch;
};

// One table read into the document text and, when hashing, into its canonical form (row keys sorted).
struct FullBackupTableReader {
    BatchedOut* text;
    BatchedOut* canonical; // null when no hash is wanted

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
        text->bytes() += '[';
        if (canonical)
            canonical->bytes() += '[';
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
                text->bytes() += ',';
                if (canonical)
                    canonical->bytes() += ',';
            }
            first = false;
            writeRow(text->bytes(), statement, columns, names);
            text->rowEnded();
            if (canonical) {
                writeRow(canonical->bytes(), statement, sortedColumns, names);
                canonical->rowEnded();
            }
        }
        text->bytes() += ']';
        if (canonical)
            canonical->bytes() += ']';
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

QByteArray imageAssetsText(data::Sql& sql, const QString& dataFolder)
{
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
    return assets;
}

// Where the document's text goes. The document is made of pieces: the head (backup_date and
// schema_version), one piece per table (",\"key\":[...]"), the pictures when asked for, and the
// closing brace; begin() gives each piece's place in the document. Without a hash the pieces come in
// document order; with one they come in the canonical order of their keys, so that the canonical
// form can be hashed as it is read, and the sink puts them back in document order.
class DocumentSink {
public:
    virtual ~DocumentSink() = default;
    virtual void begin(int place) = 0;
    virtual void write(QByteArrayView bytes) = 0;
    virtual void end() = 0;
};

// Places of the pieces in the document.
constexpr int kHeadPlace = 0;
int tablePlace(int tableIndex) { return 1 + tableIndex; }
int imagesPlace() { return 1 + int(fullBackupTables().size()); }
int tailPlace() { return 2 + int(fullBackupTables().size()); }

// The text of a build, and its content hash when one was asked for. Throws on any failure.
QString writeDocument(data::Sql& sql, const QString& dataFolder, const QDateTime& now, FullBackupOptions options,
    DocumentSink& sink)
{
    BatchedOut text([&sink](QByteArrayView bytes) { sink.write(bytes); });
    QCryptographicHash hash(QCryptographicHash::Sha256);
    BatchedOut canonical([&hash](QByteArrayView bytes) { hash.addData(bytes); });
    bool firstCanonicalKey = true;
    const auto canonicalKey = [&](const QString& key) {
        QByteArray& out = canonical.bytes();
        out += firstCanonicalKey ? '{' : ',';
        firstCanonicalKey = false;
        core::appendJsonString(out, key);
        out += ':';
    };
    const auto piece = [&](int place, const auto& fill) {
        sink.begin(place);
        fill();
        text.flush();
        sink.end();
    };
    const QList<BackupTable>& tables = fullBackupTables();
    const auto writeHead = [&] {
        piece(kHeadPlace, [&] {
            text.bytes() += "{\"backup_date\":";
            core::appendJsonString(text.bytes(), backupDateText(now));
            text.bytes() += ",\"schema_version\":" + QByteArray::number(kBackupSchemaVersion);
        });
    };
    const auto writeTable = [&](int index) {
        piece(tablePlace(index), [&] {
            const BackupTable& table = tables.at(index);
            text.bytes() += ',';
            core::appendJsonString(text.bytes(), table.key);
            text.bytes() += ':';
            if (options.withContentHash)
                canonicalKey(table.key);
            FullBackupTableReader reader { &text, options.withContentHash ? &canonical : nullptr };
            reader.read(sql, table);
        });
    };
    const auto writeImages = [&] {
        piece(imagesPlace(), [&] {
            const QByteArray assets = imageAssetsText(sql, dataFolder);
            text.bytes() += ",\"" + QByteArray(kImageAssetsKey) + "\":" + assets;
            if (options.withContentHash) {
                canonicalKey(QString::fromLatin1(kImageAssetsKey));
                canonical.bytes() += assets;
            }
        });
    };
    const auto writeTail = [&] { piece(tailPlace(), [&] { text.bytes() += '}'; }); };

    if (!options.withContentHash) {
        writeHead();
        for (int i = 0; i < tables.size(); ++i)
            writeTable(i);
        if (options.includeImages)
            writeImages();
        writeTail();
        return {};
    }
    // The canonical form sorts the top-level keys (backup_date is not hashed): the pieces are read in
    // that order.
    struct Keyed {
        QString key;
        int table; // -1: schema_version, -2: the pictures
    };
    QList<Keyed> order { { QStringLiteral("schema_version"), -1 } };
    for (int i = 0; i < tables.size(); ++i)
        order.append({ tables.at(i).key, i });
    if (options.includeImages)
        order.append({ QString::fromLatin1(kImageAssetsKey), -2 });
    std::sort(order.begin(), order.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    writeHead();
    for (const Keyed& keyed : order) {
        if (keyed.table >= 0) {
            writeTable(keyed.table);
        } else if (keyed.table == -2) {
            writeImages();
        } else {
            canonicalKey(keyed.key);
            canonical.bytes() += QByteArray::number(kBackupSchemaVersion);
        }
        canonical.rowEnded();
    }
    canonical.bytes() += firstCanonicalKey ? "{}" : "}";
    canonical.flush();
    writeTail();
    return QString::fromLatin1(hash.result().toHex());
}

// The pieces of a hashed build, put back in document order.
template <typename Piece>
class PiecesInPlace : public DocumentSink {
public:
    using Open = std::function<Piece()>;
    using Write = std::function<void(Piece&, QByteArrayView)>;
    using Close = std::function<void(Piece&)>;
    PiecesInPlace(Open open, Write write, Close close)
        : m_open(std::move(open))
        , m_write(std::move(write))
        , m_close(std::move(close))
    {
    }
    void begin(int place) override
    {
        m_place = place;
        m_current.emplace(m_open());
    }
    void write(QByteArrayView bytes) override { m_write(*m_current, bytes); }
    void end() override
    {
        m_close(*m_current);
        m_pieces.insert(m_place, std::move(*m_current));
        m_current.reset();
    }
    QMap<int, Piece>& pieces() { return m_pieces; }

private:
    Open m_open;
    Write m_write;
    Close m_close;
    int m_place = 0;
    std::optional<Piece> m_current;
    QMap<int, Piece> m_pieces;
};

// Pieces that come in document order go straight on.
class StraightSink : public DocumentSink {
public:
    explicit StraightSink(std::function<void(QByteArrayView)> out)
        : m_out(std::move(out))
    {
    }
    void begin(int) override { }
    void write(QByteArrayView bytes) override { m_out(bytes); }
    void end() override { }

private:
    std::function<void(QByteArrayView)> m_out;
};

FullBackup buildOnConnection(data::Sql& sql, const QString& dataFolder, const QDateTime& now, FullBackupOptions options)
{
    FullBackup result;
    sql.transaction(
        [&] {
            if (!options.compressed && !options.withContentHash) {
                // Reserved once, about four times the database's size: growing a buffer of hundreds of
                // megabytes moves its mapping again and again, and every such move stalls the
                // program's other threads while the pages are remapped.
                const qint64 databaseBytes = sql.scalar(QStringLiteral("PRAGMA page_count")).toLongLong()
                    * sql.scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
                result.text.reserve(qsizetype(std::clamp<qint64>(databaseBytes * 4, qint64(1) << 20, qint64(1) << 30)));
                StraightSink sink([&result](QByteArrayView bytes) { result.text += bytes; });
                writeDocument(sql, dataFolder, now, options, sink);
            } else if (!options.compressed) {
                PiecesInPlace<QByteArray> sink([] { return QByteArray(); },
                    [](QByteArray& piece, QByteArrayView bytes) { piece += bytes; }, [](QByteArray&) {});
                result.contentHash = writeDocument(sql, dataFolder, now, options, sink);
                qsizetype total = 0;
                for (const QByteArray& piece : std::as_const(sink.pieces()))
                    total += piece.size();
                result.text.reserve(total);
                for (QByteArray& piece : sink.pieces()) {
                    result.text += piece;
                    piece = QByteArray();
                }
            } else if (!options.withContentHash) {
                StreamingDeflater deflater([&result](QByteArrayView bytes) { result.gzip += bytes; });
                StraightSink sink([&deflater](QByteArrayView bytes) { deflater.write(bytes); });
                writeDocument(sql, dataFolder, now, options, sink);
                deflater.finish();
                result.textBytes = deflater.bytesIn();
            } else {
                // Each piece is compressed on its own while it is read; the pieces make one gzip stream.
                struct Deflating {
                    std::shared_ptr<GzipPiece> piece;
                    std::shared_ptr<StreamingDeflater> deflater;
                };
                PiecesInPlace<Deflating> sink(
                    [] {
                        auto piece = std::make_shared<GzipPiece>();
                        auto deflater = std::make_shared<StreamingDeflater>(
                            [piece](QByteArrayView bytes) { piece->deflated += bytes; }, StreamingDeflater::Wrapper::RawPiece);
                        return Deflating { piece, deflater };
                    },
                    [](Deflating& d, QByteArrayView bytes) { d.deflater->write(bytes); },
                    [](Deflating& d) {
                        d.deflater->finish();
                        d.piece->crc = d.deflater->crc();
                        d.piece->bytes = d.deflater->bytesIn();
                        d.deflater.reset();
                    });
                result.contentHash = writeDocument(sql, dataFolder, now, options, sink);
                QList<GzipPiece> pieces;
                for (Deflating& d : sink.pieces()) {
                    result.textBytes += d.piece->bytes;
                    pieces.append(std::move(*d.piece));
                }
                result.gzip = gzipFromPieces(pieces);
            }
        },
        data::TransactionKind::Deferred);
    if (options.compressed && result.textBytes < kSmallBackupBytes) {
        std::optional<QByteArray> text = gzipDecompress(result.gzip, kSmallBackupBytes);
        if (!text)
            throw std::runtime_error("Sıkıştırılmış yedek okunamadı");
        result.text = std::move(*text);
    }
    if (!options.compressed)
        result.textBytes = result.text.size();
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
        failed.textBytes = failed.text.size();
        return failed;
    }
}

constexpr int kLocalBackupLevel = 1;
constexpr qint64 kSyncEveryBytes = 4LL * 1024 * 1024;

// A failure of the files themselves, as opposed to the database's: it reaches the caller.
struct BackupFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void failBackupFile(const QSaveFile& file)
{
    throw BackupFileError(QStringLiteral("%1 yazılamadı: %2").arg(file.fileName(), file.errorString()).toStdString());
}

void openOwnerOnly(QSaveFile& file)
{
    if (!file.open(QIODevice::WriteOnly))
        failBackupFile(file);
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Starts writing what was written so far out to the disk, a few megabytes at a time, so that the
// disk never has tens of megabytes of the backup to write at once (on its commit) while a sale
// waits for its own sync. Does not wait for the disk.
void startWritingOut(QSaveFile& file)
{
    if (!file.flush())
        failBackupFile(file);
#if defined(Q_OS_LINUX)
    ::sync_file_range(file.handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

// latest_full_backup.json.gz: the new file under a second name where the file system allows it (no
// second copy to write or keep), else a copy; either way the name is replaced only by a whole file.
void publishLatest(const QString& stamped, const QString& latest)
{
#if defined(Q_OS_UNIX)
    const QString linking = latest + QStringLiteral(".link");
    QFile::remove(linking);
    if (::link(QFile::encodeName(stamped).constData(), QFile::encodeName(linking).constData()) == 0) {
        if (::rename(QFile::encodeName(linking).constData(), QFile::encodeName(latest).constData()) == 0)
            return;
        QFile::remove(linking);
    }
#endif
    QFile from(stamped);
    if (!from.open(QIODevice::ReadOnly))
        throw BackupFileError(QStringLiteral("%1 okunamadı: %2").arg(stamped, from.errorString()).toStdString());
    QSaveFile copy(latest);
    openOwnerOnly(copy);
    QByteArray chunk(1024 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 read = from.read(chunk.data(), chunk.size());
        if (read < 0)
            throw BackupFileError(QStringLiteral("%1 okunamadı: %2").arg(stamped, from.errorString()).toStdString());
        if (read == 0)
            break;
        if (copy.write(chunk.constData(), read) != read)
            failBackupFile(copy);
    }
    if (!copy.commit())
        failBackupFile(copy);
    QFile::setPermissions(latest, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The dated file, one gzip stream written as it is made, then latest_full_backup.json.gz with the
// same bytes. Each goes to a temporary file beside its name and takes the name only once it is
// whole: a failed run leaves the names as they were.
WrittenBackup writeCompressedFiles(data::Sql& sql, const QString& dataFolder, const QDateTime& now)
{
    WrittenBackup written;
    const QString folder = ensureBackupsFolder(dataFolder);
    const QString path = QDir(folder).filePath(backupFileName(now));
    const QString latestPath = QDir(folder).filePath(QString::fromLatin1(kLatestBackupFileName));
    QSaveFile stamped(path);
    openOwnerOnly(stamped);
    try {
        // The fast level: a local backup runs every 15 minutes on the till's own processor. The
        // file is written on the compressing thread alone until it has finished.
        qint64 unsynced = 0;
        BackgroundDeflater deflater(
            [&](QByteArrayView bytes) {
                if (stamped.write(bytes.data(), bytes.size()) != bytes.size())
                    failBackupFile(stamped);
                unsynced += bytes.size();
                if (unsynced >= kSyncEveryBytes) {
                    unsynced = 0;
                    startWritingOut(stamped);
                }
            },
            kLocalBackupLevel);
        StraightSink sink([&deflater](QByteArrayView bytes) { deflater.write(bytes); });
        sql.transaction([&] { writeDocument(sql, dataFolder, now, {}, sink); }, data::TransactionKind::Deferred);
        deflater.finish();
        written.textBytes = deflater.bytesIn();
    } catch (const BackupFileError&) {
        throw;
    } catch (...) {
        // The temporary files go with the unsaved files.
        written.error = platform::currentExceptionText();
        platform::logFailure(QString::fromUtf8(kBuildFailedLog), *written.error);
        return written;
    }
    if (!stamped.commit())
        failBackupFile(stamped);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    publishLatest(path, latestPath);
    // The uncompressed copy of an earlier version is superseded by the compressed one.
    QFile::remove(QDir(folder).filePath(QString::fromLatin1(kPlainLatestBackupFileName)));
    written.filePath = path;
    return written;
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
        + QString::fromLatin1(kBackupFileSuffix);
}

QCoro::Task<FullBackup> buildFullBackup(data::DatabaseService& database, QString dataFolder,
    std::shared_ptr<const platform::Clock> clock, FullBackupOptions options)
{
    const QDateTime now = clock->now();
    auto building = database.readSnapshot([dataFolder, now, options](data::Sql& sql) { return buildOrError(sql, dataFolder, now, options); });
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
    // Read on a snapshot of its own and compressed straight into the files, batch by batch: the
    // screens' reads and the sales go on meanwhile, and the document is never held whole.
    auto writing = database.readSnapshot([dataFolder, now](data::Sql& sql) { return writeCompressedFiles(sql, dataFolder, now); });
    co_return co_await writing;
}

QCoro::Task<int> pruneOldBackupsAsync(QString dataFolder)
{
    auto pruning = QtConcurrent::run([dataFolder] { return data::pruneOldBackups(dataFolder).deleted; });
    co_return co_await pruning;
}

namespace {

// The file's own time, when nothing in it tells when the backup was made.
std::optional<QDateTime> modifiedTime(const QString& path)
{
    const QDateTime modified = QFileInfo(path).lastModified();
    if (!modified.isValid())
        return std::nullopt;
    return modified;
}

// The date of a latest-backup document: its backup_date, else the file's time; none when it is no
// JSON object.
std::optional<QDateTime> latestDocumentDate(const QJsonDocument& document, const QString& path)
{
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue date = document.object().value(QStringLiteral("backup_date"));
    if (date.isString()) {
        QDateTime parsed = QDateTime::fromString(date.toString().trimmed(), Qt::ISODateWithMs);
        if (parsed.isValid())
            return parsed;
    }
    return modifiedTime(path);
}

constexpr qint64 kLatestParsedWhole = 16LL * 1024 * 1024;
constexpr qsizetype kLatestHeadBytes = 4096;

std::optional<QDateTime> compressedLatestDate(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The whole stream is read, so a damaged file counts as unreadable; a small document is parsed
    // whole, of a large one only the head and the last character are kept.
    QByteArray kept;
    char last = 0;
    bool whole = true;
    const std::optional<qint64> size = gunzipFrom(file, [&](QByteArrayView bytes) {
        for (qsizetype i = bytes.size() - 1; i >= 0; --i) {
            if (!QChar::isSpace(uchar(bytes[i]))) {
                last = bytes[i];
                break;
            }
        }
        if (whole && kept.size() + bytes.size() > kLatestParsedWhole) {
            whole = false;
            kept.truncate(kLatestHeadBytes);
        }
        if (whole)
            kept += bytes;
        else if (kept.size() < kLatestHeadBytes)
            kept += bytes.first(std::min(bytes.size(), kLatestHeadBytes - kept.size()));
    });
    if (!size)
        return std::nullopt;
    if (whole)
        return latestDocumentDate(QJsonDocument::fromJson(kept), path);
    // The writer puts backup_date first: {"backup_date":"2025-03-01T14:05:09.123",...}
    if (!kept.startsWith('{') || last != '}')
        return std::nullopt;
    static const QByteArray head = QByteArrayLiteral("{\"backup_date\":\"");
    if (kept.startsWith(head)) {
        const qsizetype end = kept.indexOf('"', head.size());
        if (end > 0) {
            const QDateTime parsed = QDateTime::fromString(
                QString::fromUtf8(kept.mid(head.size(), end - head.size())).trimmed(), Qt::ISODateWithMs);
            if (parsed.isValid())
                return parsed;
        }
    }
    return modifiedTime(path);
}

} // namespace

std::optional<QDateTime> latestLocalBackupDate(const QString& dataFolder)
{
    const QDir folder(data::backupsFolderPath(dataFolder));
    const QString compressed = folder.filePath(QString::fromLatin1(kLatestBackupFileName));
    if (QFileInfo::exists(compressed))
        return compressedLatestDate(compressed);
    const QString path = folder.filePath(QString::fromLatin1(kPlainLatestBackupFileName));
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return latestDocumentDate(QJsonDocument::fromJson(file.readAll()), path);
}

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
