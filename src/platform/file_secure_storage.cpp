/*
 * Runs each read, write or remove synchronously through the same steps: prepare the folder, take
 * the lock, load key and values from disk, act on them, and write the whole set back if it
 * changed. The lock object lives until the call ends, so loading and replacing form one unit
 * towards other processes. Exceptions from any step are caught in the public method and become a
 * failed future. A damaged store is not such a failure: it is moved aside, noted for
 * takeNotices(), and the call goes on without values.
 */
#include "platform/file_secure_storage.h"

#include "platform/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QPromise>
#include <QSaveFile>

#include <sodium.h>
#include <sys/stat.h>

#include <cstring>
#include <utility>

namespace tarvo::platform {

namespace {

// File form: magic, nonce, secretbox of the compact JSON object of all keys and values.
constexpr char kFileStoreMagic[] = "TARVOSS1";
// The array includes the terminating zero, which is not stored: 9 - 1 = 8 bytes.
constexpr qsizetype kFileStoreMagicBytes = sizeof(kFileStoreMagic) - 1;
// The longest time a call blocks its thread while another process holds the lock.
constexpr int kFileStoreLockWaitMs = 10000;

const QString kFileStoreDamagedNotice = QStringLiteral("Güvenli depo okunamadı; yeni bir depo oluşturuldu.");

constexpr QFile::Permissions kFileStoreFileMode = QFile::ReadOwner | QFile::WriteOwner;

[[noreturn]] void failFileStore(const QString& description, const QString& reason)
{
    throw SecureStorageError(description, reason);
}

void ensureFileStoreSodium()
{
    // The static runs sodium_init() once, even with concurrent first callers. A result of 1 means
    // it was already initialised, so only negative values are failures.
    static const int result = sodium_init();
    if (result < 0)
        failFileStore(QStringLiteral("Güvenli depo açılamadı"), QStringLiteral("şifreleme kitaplığı başlatılamadı"));
}

QByteArray fileStoreRandom(qsizetype count)
{
    ensureFileStoreSodium();
    QByteArray bytes(count, Qt::Uninitialized);
    randombytes_buf(bytes.data(), size_t(bytes.size()));
    return bytes;
}

// The key must be exactly 32 bytes: libsodium takes a bare pointer and reads that many without
// checking. open() ensures this for the keys it returns.
QByteArray sealFileStore(const QByteArray& key, const QHash<QString, QString>& values)
{
    QJsonObject object;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        object.insert(it.key(), it.value());
    QByteArray plain = QJsonDocument(object).toJson(QJsonDocument::Compact);
    const QByteArray nonce = fileStoreRandom(crypto_secretbox_NONCEBYTES);
    // Room for 8 bytes of magic, 24 of nonce, 16 of authentication tag and the text. An empty set
    // of values, "{}", makes a file of 50 bytes.
    QByteArray sealed(kFileStoreMagicBytes + nonce.size() + qsizetype(crypto_secretbox_MACBYTES) + plain.size(), Qt::Uninitialized);
    memcpy(sealed.data(), kFileStoreMagic, size_t(kFileStoreMagicBytes));
    memcpy(sealed.data() + kFileStoreMagicBytes, nonce.constData(), size_t(nonce.size()));
    auto* out = reinterpret_cast<unsigned char*>(sealed.data() + kFileStoreMagicBytes + nonce.size());
    crypto_secretbox_easy(out, reinterpret_cast<const unsigned char*>(plain.constData()), quint64(plain.size()),
        reinterpret_cast<const unsigned char*>(nonce.constData()), reinterpret_cast<const unsigned char*>(key.constData()));
    // The JSON text holds all the secrets, so this buffer is wiped before its memory is released.
    sodium_memzero(plain.data(), size_t(plain.size()));
    return sealed;
}

// nullopt when the bytes are not a store sealed with this key.
std::optional<QHash<QString, QString>> openFileStore(const QByteArray& key, const QByteArray& sealed)
{
    const qsizetype head = kFileStoreMagicBytes + qsizetype(crypto_secretbox_NONCEBYTES);
    // The length is checked before anything is computed from it. With 32 bytes of head and a
    // 16-byte tag, fewer than 48 bytes would make the size of the plain text negative.
    if (sealed.size() < head + qsizetype(crypto_secretbox_MACBYTES) || !sealed.startsWith(QByteArrayView(kFileStoreMagic, kFileStoreMagicBytes)))
        return std::nullopt;
    QByteArray plain(sealed.size() - head - qsizetype(crypto_secretbox_MACBYTES), Qt::Uninitialized);
    const auto* bytes = reinterpret_cast<const unsigned char*>(sealed.constData());
    // A wrong key, or a changed byte in the nonce or the box, fails authentication here, so the
    // JSON parser only sees text that was sealed with this key.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), bytes + head,
            quint64(sealed.size() - head), bytes + kFileStoreMagicBytes, reinterpret_cast<const unsigned char*>(key.constData()))
        != 0)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(plain);
    sodium_memzero(plain.data(), size_t(plain.size()));
    if (!document.isObject())
        return std::nullopt;
    QHash<QString, QString> values;
    const QJsonObject object = document.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // sealFileStore() writes strings only. One value of another type therefore rejects the
        // whole store, and open() keeps the file aside instead of silently losing that entry at
        // the next save.
        if (!it.value().isString())
            return std::nullopt;
        values.insert(it.key(), it.value().toString());
    }
    return values;
}

void writeFileStoreFile(const QString& path, const QByteArray& bytes, const QString& description)
{
    // The chain below stops at its first failing step, and a QSaveFile destroyed without commit()
    // discards its temporary file, so the target is replaced only when all steps succeed.
    QSaveFile file(path);
    // The temporary file is made owner-only before any secret byte goes into it.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kFileStoreFileMode) || file.write(bytes) != bytes.size()
        || !file.commit())
        failFileStore(description, file.errorString());
}

// Makes a future that is already finished with the error, so callers meet a failure through the
// future and not as an exception thrown by the call itself.
template <typename T>
QFuture<T> failedFileStoreCall(std::exception_ptr error)
{
    QPromise<T> promise;
    promise.start();
    promise.setException(error);
    promise.finish();
    return promise.future();
}

} // namespace

FileSecureStorage::FileSecureStorage(QString folder, std::shared_ptr<const Clock> clock)
    : m_folder(std::move(folder))
    , m_clock(std::move(clock))
{
}

QString FileSecureStorage::storePath() const { return QDir(m_folder).filePath(QLatin1String(kStoreFileName)); }

QString FileSecureStorage::keyPath() const { return QDir(m_folder).filePath(QLatin1String(kKeyFileName)); }

// Handing the list over also empties it; damage found later can add the same notice again.
QStringList FileSecureStorage::takeNotices() { return std::exchange(m_notices, {}); }

void FileSecureStorage::prepareFolder() const
{
    if (!QDir().mkpath(m_folder))
        failFileStore(QStringLiteral("Güvenli depo klasörü oluşturulamadı"), m_folder);
    // The folder also holds other per-user files; none of them is anyone else's business.
    const QByteArray path = QFile::encodeName(m_folder);
    // mkpath() also succeeds for a folder that already exists, so its mode is checked here. The
    // mask 077 covers all group and other bits: 0755 leaves 055 and is tightened to 0700, while
    // 0700 leaves 0 and is not touched.
    struct stat info {};
    if (::stat(path.constData(), &info) != 0 || ((info.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0))
        failFileStore(QStringLiteral("Güvenli depo klasörünün izinleri ayarlanamadı"), m_folder);
}

// Does not judge the key's length; open() does, and treats a wrong one as damage. Loose
// permissions or a read error throw instead, which leaves both files where they are.
std::optional<QByteArray> FileSecureStorage::readKey()
{
    const QString path = keyPath();
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    // A mode of 0640 leaves 040 under the mask and is refused, with "0640" in the message. The
    // path and the mode go into one arg() call, so a "%2" inside the path is not taken for a
    // placeholder.
    if ((info.st_mode & 077) != 0)
        failFileStore(QStringLiteral("Güvenli depo anahtarı kullanılmadı"),
            QStringLiteral("%1 dosyasının izinleri %2; yalnızca sahibi okuyup yazabilmeli (0600)")
                .arg(path, QStringLiteral("0%1").arg(info.st_mode & 0777, 3, 8, QLatin1Char('0'))));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        failFileStore(QStringLiteral("Güvenli depo anahtarı okunamadı"), file.errorString());
    QByteArray key = file.readAll();
    // readAll() does not report errors itself. Without this check a partly read key would look
    // damaged, and open() would move good files aside.
    if (file.error() != QFileDevice::NoError)
        failFileStore(QStringLiteral("Güvenli depo anahtarı okunamadı"), file.errorString());
    return key;
}

// open() calls this under the lock, when it has no usable key. The key is on disk before anything
// is sealed with it, so a failed key write cannot leave a store that nothing opens.
QByteArray FileSecureStorage::createKey() const
{
    const QByteArray key = fileStoreRandom(kKeyBytes);
    writeFileStoreFile(keyPath(), key, QStringLiteral("Güvenli depo anahtarı yazılamadı"));
    return key;
}

QString FileSecureStorage::setAside(const QString& path) const
{
    const QString stamp = m_clock->now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".damaged-") + stamp;
    // The stamp is only exact to the second and QFile::rename() does not overwrite, so a name
    // already taken gets "-2", then "-3" and so on.
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(path, target))
        failFileStore(QStringLiteral("Okunamayan güvenli depo kenara alınamadı"), path);
    return target;
}

void FileSecureStorage::reportDamage(const QString& reason, const QStringList& keptAs)
{
    // chopped(1) drops the notice's full stop so that the log line can go on with a colon and the
    // reason.
    logFailure(kFileStoreDamagedNotice.chopped(1) + QStringLiteral(": "),
        reason + QStringLiteral("; eski dosyalar saklandı: ") + keptAs.join(QStringLiteral(", ")));
    // Each damage is logged, but the user-facing notice is queued once until it is taken.
    if (!m_notices.contains(kFileStoreDamagedNotice))
        m_notices.append(kFileStoreDamagedNotice);
}

// Must run under the lock, as it may rename files and create the key. On a first write in an empty
// folder there is neither key nor store, so it returns a new key and no values.
FileSecureStorage::Opened FileSecureStorage::open(Need need)
{
    Opened opened;
    std::optional<QByteArray> key = readKey();
    const bool hasStore = QFileInfo::exists(storePath());
    // A key of another length cannot have its 32 bytes read by libsodium. The store goes aside
    // with it; left in place, it would fail against the next key and be reported a second time.
    if (key && key->size() != kKeyBytes) {
        QStringList kept { setAside(keyPath()) };
        if (hasStore)
            kept.append(setAside(storePath()));
        reportDamage(QStringLiteral("anahtar dosyası bozuk"), kept);
        // From here on this counts as having no key, so a change creates a new one below.
        key.reset();
    } else if (hasStore) {
        QFile file(storePath());
        if (!file.open(QIODevice::ReadOnly))
            failFileStore(QStringLiteral("Güvenli depo okunamadı"), file.errorString());
        const QByteArray sealed = file.readAll();
        // As with the key, a read error must throw here and not pass for a damaged store.
        if (file.error() != QFileDevice::NoError)
            failFileStore(QStringLiteral("Güvenli depo okunamadı"), file.errorString());
        file.close();
        std::optional<QHash<QString, QString>> values;
        if (key)
            values = openFileStore(*key, sealed);
        if (values) {
            opened.values = std::move(*values);
        } else {
            // A sound key stays in place and seals the next store; only the store is moved.
            // setAside() runs first, as an argument, so if the rename fails it throws and nothing
            // is reported as kept.
            reportDamage(key ? QStringLiteral("dosya bu anahtarla açılmıyor") : QStringLiteral("anahtar dosyası yok"),
                { setAside(storePath()) });
        }
    }
    // A read without a key leaves opened.key empty and creates no file; only a change needs a key
    // to seal with.
    if (key)
        opened.key = std::move(*key);
    else if (need == Need::Change)
        opened.key = createKey();
    return opened;
}

// Replaces the whole store, so the values must come from an open() under the same lock, or another
// process's changes would be lost.
void FileSecureStorage::save(const QByteArray& key, const QHash<QString, QString>& values) const
{
    writeFileStoreFile(storePath(), sealFileStore(key, values), QStringLiteral("Güvenli depoya değer yazılamadı"));
}

namespace {

// Holds the store's lock file for the length of one call.
class SecureFileLock {
public:
    // Throws when the lock is not obtained, so an existing object means the lock is held.
    // QLockFile releases it on destruction, also when an exception leaves the call.
    explicit SecureFileLock(const QString& path)
        : m_lock(path)
    {
        if (!m_lock.tryLock(kFileStoreLockWaitMs))
            failFileStore(QStringLiteral("Güvenli depo kilitlenemedi"),
                m_lock.error() == QLockFile::LockFailedError ? QStringLiteral("başka bir işlem kullanıyor")
                                                             : QStringLiteral("kilit dosyası yazılamadı: ") + path);
    }

private:
    QLockFile m_lock;
};

} // namespace

QFuture<std::optional<QString>> FileSecureStorage::read(const QString& key)
{
    try {
        // The folder comes first because the lock file is created inside it.
        prepareFolder();
        // Reading needs the lock too: open() may move damaged files aside, and must not see a key
        // and a store from different moments.
        const SecureFileLock lock(storePath() + QStringLiteral(".lock"));
        const Opened opened = open(Need::Read);
        const auto it = opened.values.constFind(key);
        return QtFuture::makeReadyFuture(
            it == opened.values.constEnd() ? std::optional<QString>() : std::optional<QString>(*it));
    } catch (...) {
        return failedFileStoreCall<std::optional<QString>>(std::current_exception());
    }
}

QFuture<void> FileSecureStorage::write(const QString& key, const QString& value)
{
    try {
        prepareFolder();
        const SecureFileLock lock(storePath() + QStringLiteral(".lock"));
        // Need::Change guarantees a key to seal with, even when the old files have just been moved
        // aside.
        Opened opened = open(Need::Change);
        opened.values.insert(key, value);
        save(opened.key, opened.values);
        return QtFuture::makeReadyFuture();
    } catch (...) {
        return failedFileStoreCall<void>(std::current_exception());
    }
}

QFuture<void> FileSecureStorage::remove(const QString& key)
{
    try {
        prepareFolder();
        const SecureFileLock lock(storePath() + QStringLiteral(".lock"));
        Opened opened = open(Need::Read);
        // Values exist only if a key opened the store, so whenever an entry was removed opened.key
        // is set. An unknown name succeeds without rewriting the file.
        if (opened.values.remove(key) > 0)
            save(opened.key, opened.values);
        return QtFuture::makeReadyFuture();
    } catch (...) {
        return failedFileStoreCall<void>(std::current_exception());
    }
}

} // namespace tarvo::platform
