/*
 * Resets an administrator's password in two steps whose state lives in the preferences store and
 * not in the object. verifyAdminRecoveryCode checks the lockout, finds the account, verifies the
 * code and stores a grant; resetAdminPasswordWithGrant takes that grant out and writes the new
 * hash. Two keys hold the failure window and its count, two more the granted user and the expiry.
 * Each helper loads the store itself: without it the checks refuse, while counting and clearing do
 * nothing.
 */
#include "auth/admin_recovery.h"

#include "auth/audit_log.h"
#include "auth/password_hash.h"
#include "auth/totp.h"
#include "auth/totp_enrolment.h"
#include "auth/user_records.h"
#include "core/record_reader.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/preferences_store.h"

#include <QCoroFuture>
#include <QRegularExpression>

#include <algorithm>

namespace tarvo::auth {

namespace {

QString key(const char* name) { return QString::fromLatin1(name); }

const QString kVerificationFailed = QStringLiteral("Doğrulama başarısız.");
const QString kGrantExpired = QStringLiteral("Doğrulama süresi doldu. Lütfen 2FA doğrulamasını tekrar yapın.");

// Counts Unicode code points, not UTF-16 units: an emoji that takes two QChars counts as one
// character towards the minimum length.
qsizetype characterCount(const QString& text) { return text.toUcs4().size(); }

} // namespace

AdminRecovery::AdminRecovery(data::DatabaseService& database, platform::PreferencesLoader& preferences,
    TotpEnrolment& enrolment, const AuditLog& auditLog, const platform::Clock& clock,
    InitialPasswordSource initialPassword)
    : m_database(database)
    , m_preferences(preferences)
    , m_enrolment(enrolment)
    , m_auditLog(auditLog)
    , m_clock(clock)
    , m_initialPassword(std::move(initialPassword))
{
}

// Turns any exception from loading into a null pointer, so callers have to test the result before
// they use it.
QCoro::Task<std::shared_ptr<platform::PreferencesStore>> AdminRecovery::store()
{
    try {
        auto loading = m_preferences.loadPreferences();
        co_return co_await loading;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Kurtarma sayaçları okunamadı: "));
    }
    co_return std::shared_ptr<platform::PreferencesStore> {};
}

QCoro::Task<RecoveryStepResult> AdminRecovery::checkRecoveryLockout()
{
    auto loading = store();
    const std::shared_ptr<platform::PreferencesStore> prefs = co_await loading;
    if (!prefs)
        co_return RecoveryStepResult::refused(kVerificationFailed);
    // No window start means that no failure is being counted, whatever the count key holds.
    const std::optional<qint64> start = prefs->readInt(key(kWindowStartKey));
    if (!start)
        co_return RecoveryStepResult::accepted();
    const qint64 elapsed = m_clock.nowMsecsSinceEpoch() - *start;
    // At exactly 15 minutes the window still stands; one millisecond later both keys are cleared,
    // so the next failure opens a new window.
    if (elapsed > kWindowMs) {
        auto clearing = clearRecoveryAttempts();
        co_await clearing;
        co_return RecoveryStepResult::accepted();
    }
    if (prefs->readInt(key(kAttemptCountKey)).value_or(0) < kMaxFailures)
        co_return RecoveryStepResult::accepted();
    // Whole minutes left, rounded down: 200000 ms into the window leaves 700000 ms, shown as 11.
    // With 30000 ms left the division gives 0, which the clamp lifts to 1, and a clock set back
    // behind the start cannot show more than 15.
    const qint64 minutes = std::clamp<qint64>((kWindowMs - elapsed) / 60000, 1, 15);
    co_return RecoveryStepResult::refused(
        QStringLiteral("Çok fazla başarısız deneme. %1 dakika sonra tekrar deneyin.").arg(minutes));
}

QCoro::Task<> AdminRecovery::countRecoveryAttempt()
{
    auto loading = store();
    const std::shared_ptr<platform::PreferencesStore> prefs = co_await loading;
    if (!prefs)
        co_return;
    // The first failure fixes the start and later ones raise the count alone, so the window does
    // not slide: failures at minutes 0, 2, 4, 6 and 8 lock the step until minute 15 has passed. An
    // expired window is not noticed here, so checkRecoveryLockout has to run first.
    if (!prefs->readInt(key(kWindowStartKey))) {
        prefs->writeInt(key(kWindowStartKey), m_clock.nowMsecsSinceEpoch());
        prefs->writeInt(key(kAttemptCountKey), 1);
        co_return;
    }
    prefs->writeInt(key(kAttemptCountKey), prefs->readInt(key(kAttemptCountKey)).value_or(0) + 1);
}

QCoro::Task<> AdminRecovery::clearRecoveryAttempts()
{
    auto loading = store();
    const std::shared_ptr<platform::PreferencesStore> prefs = co_await loading;
    if (!prefs)
        co_return;
    prefs->remove(key(kAttemptCountKey));
    prefs->remove(key(kWindowStartKey));
}

QCoro::Task<bool> AdminRecovery::grantRecovery(qint64 userId)
{
    auto loading = store();
    const std::shared_ptr<platform::PreferencesStore> prefs = co_await loading;
    if (!prefs)
        co_return false;
    // Both values are needed for a valid grant. If the first write fails the second is skipped,
    // and the removal below then leaves no half of a grant behind, nor an older grant's expiry
    // beside a new user.
    const bool stored = prefs->writeInt(key(kGrantedUserKey), userId)
        && prefs->writeInt(key(kGrantExpiryKey), m_clock.nowMsecsSinceEpoch() + kGrantMs);
    if (!stored) {
        prefs->remove(key(kGrantedUserKey));
        prefs->remove(key(kGrantExpiryKey));
    }
    co_return stored;
}

QCoro::Task<std::optional<qint64>> AdminRecovery::takeRecoveryGrant()
{
    auto loading = store();
    const std::shared_ptr<platform::PreferencesStore> prefs = co_await loading;
    if (!prefs)
        co_return std::nullopt;
    // Both values are read first because the removal below deletes them. The removal comes before
    // the expiry is judged, so an expired grant goes as well; one whose expiry equals the current
    // time still counts.
    const std::optional<qint64> userId = prefs->readInt(key(kGrantedUserKey));
    const std::optional<qint64> expiry = prefs->readInt(key(kGrantExpiryKey));
    const bool removed = prefs->remove(key(kGrantedUserKey)) && prefs->remove(key(kGrantExpiryKey));
    // A grant that could not be removed could be used again: it does not count.
    if (!removed || !userId || !expiry || *expiry < m_clock.nowMsecsSinceEpoch())
        co_return std::nullopt;
    co_return userId;
}

QCoro::Task<> AdminRecovery::clearRecoveryGrant()
{
    auto loading = store();
    const std::shared_ptr<platform::PreferencesStore> prefs = co_await loading;
    if (!prefs)
        co_return;
    prefs->remove(key(kGrantedUserKey));
    prefs->remove(key(kGrantExpiryKey));
}

// The id names the account concerned, not a signed-in user; without it the row is written with no
// user.
QCoro::Task<> AdminRecovery::logRecoveryFailure(QString reason, QString userName, std::optional<qint64> userId)
{
    auto logging = m_auditLog.write(audit::passwordResetFailed(userName, reason, userId));
    co_await logging;
}

QCoro::Task<RecoveryStepResult> AdminRecovery::verifyAdminRecoveryCode(QString userName, QString code)
{
    const QString name = userName.trimmed();
    // Authenticator codes are often typed in groups, so "123 456" becomes "123456" before its
    // length is checked.
    const QString cleanCode = code.remove(QRegularExpression(QStringLiteral("\\s")));
    // An empty name or a code of the wrong length is turned away before the lockout check and
    // costs no attempt.
    if (name.isEmpty())
        co_return RecoveryStepResult::refused(QStringLiteral("Yönetici kullanıcı adı gerekli."));
    if (cleanCode.size() != kTotpDigits)
        co_return RecoveryStepResult::refused(QStringLiteral("Authenticator uygulamanızdaki 6 haneli kodu girin."));

    // Runs before the account is read, so during a lockout neither the name nor the code is
    // tested.
    auto checking = checkRecoveryLockout();
    const RecoveryStepResult lockout = co_await checking;
    if (!lockout.ok)
        co_return lockout;

    // Outer nullopt: the read failed (logged), which proves nothing about the name and is not counted.
    QFuture<std::optional<std::optional<QVariantMap>>> reading
        = m_database.runOr<std::optional<std::optional<QVariantMap>>>(
            QStringLiteral("Yönetici hesabı okunurken hata oluştu: "), std::nullopt,
            [name](data::Sql& sql) -> std::optional<std::optional<QVariantMap>> {
                // An inactive account or one with another role gives no row, and so is treated
                // like an unknown name.
                return sql.queryOne(QStringLiteral("SELECT * FROM users WHERE username = ? AND role = ? AND "
                                                   "is_active = 1 LIMIT 1"),
                    { name, QStringLiteral("ADMIN") });
            });
    const std::optional<std::optional<QVariantMap>> read = co_await reading;
    if (!read)
        co_return RecoveryStepResult::refused(kVerificationFailed);
    // An unknown name uses up an attempt from the same count as a wrong code. The log entry has no
    // id, as there is no account to point to.
    if (!*read) {
        auto counting = countRecoveryAttempt();
        co_await counting;
        auto logging = logRecoveryFailure(QStringLiteral("Kullanıcı adı bulunamadı"), name);
        co_await logging;
        co_return RecoveryStepResult::refused(QStringLiteral("Yönetici kullanıcı adı bulunamadı."));
    }
    const QVariantMap row = **read;
    const std::optional<qint64> id = core::readOptionalInt(row, QStringLiteral("id"));
    if (!id)
        co_return RecoveryStepResult::refused(QStringLiteral("Kullanıcı kaydı okunamadı."));

    // Logged but not counted: without an enrolled authenticator no code could be checked, so this
    // is no wrong guess.
    if (!isTotpEnabled(row)) {
        auto logging = logRecoveryFailure(QStringLiteral("2FA etkin değil"), name, *id);
        co_await logging;
        co_return RecoveryStepResult::refused(
            QStringLiteral("Şifre sıfırlama yalnızca iki faktörlü doğrulama açık yönetici hesaplarında "
                           "kullanılabilir. Giriş yapabiliyorsanız Ayarlar > Yönetici Güvenliği bölümünden 2FA kurun."));
    }
    auto verifying = m_enrolment.verifyEnrolledUserTotp(*id, cleanCode);
    const bool verified = co_await verifying;
    if (!verified) {
        auto counting = countRecoveryAttempt();
        co_await counting;
        auto logging = logRecoveryFailure(QStringLiteral("2FA kodu hatalı"), name, *id);
        co_await logging;
        co_return RecoveryStepResult::refused(QStringLiteral("Doğrulama kodu hatalı."));
    }
    // The grant is stored before the failures are cleared. If it cannot be stored, the step is
    // refused although the code was right, and the earlier failures stay counted.
    auto granting = grantRecovery(*id);
    const bool granted = co_await granting;
    if (!granted)
        co_return RecoveryStepResult::refused(kVerificationFailed);
    auto clearing = clearRecoveryAttempts();
    co_await clearing;
    co_return RecoveryStepResult::accepted();
}

QCoro::Task<RecoveryStepResult> AdminRecovery::resetAdminPasswordWithGrant(QString newPassword)
{
    // This check and the one against the initial password come before the grant is taken, so after
    // such a refusal the user can try another password under the same grant.
    if (characterCount(newPassword) < kMinPasswordLength)
        co_return RecoveryStepResult::refused(QStringLiteral("Yeni şifre en az 6 karakter olmalı."));
    std::optional<QString> initial;
    try {
        // With no source set, initial stays empty and the comparison below is skipped.
        if (m_initialPassword)
            initial = m_initialPassword();
    } catch (...) {
        // Without the initial password the rule cannot be kept.
        platform::logCurrentException(QStringLiteral("Şifre güncellenirken hata oluştu: "));
        co_return RecoveryStepResult::refused(QStringLiteral("Şifre sıfırlanamadı."));
    }
    if (initial && newPassword == *initial)
        co_return RecoveryStepResult::refused(QStringLiteral("Varsayılan şifre kullanılamaz."));

    // From here on the grant is spent: if the write below fails, a new code has to be verified.
    auto taking = takeRecoveryGrant();
    const std::optional<qint64> id = co_await taking;
    if (!id)
        co_return RecoveryStepResult::refused(kGrantExpired);

    // The row is read for the name in the log alone. If it is missing or has no username, "admin"
    // stands in and the write still goes ahead for the granted id.
    auto reading = getUserById(m_database, *id);
    const std::optional<QVariantMap> row = co_await reading;
    QString name = row ? row->value(QStringLiteral("username")).toString() : QString();
    if (name.isEmpty())
        name = QStringLiteral("admin");

    QFuture<bool> writing = writePasswordHash(m_database, *id, newPassword);
    const bool written = co_await writing;
    if (!written) {
        auto logging = logRecoveryFailure(QStringLiteral("Şifre güncellenemedi"), name, *id);
        co_await logging;
        co_return RecoveryStepResult::refused(QStringLiteral("Şifre güncellenemedi."));
    }
    auto logging = m_auditLog.write(audit::passwordResetWithTotp(name, *id));
    co_await logging;
    co_return RecoveryStepResult::accepted();
}

namespace {

// The returned task is dropped by the caller and the coroutine runs on by itself, so the recovery
// object must stay alive until the clearing has finished.
QCoro::Task<> clearGrantDetached(AdminRecovery* recovery)
{
    auto clearing = recovery->clearRecoveryGrant();
    co_await clearing;
}

} // namespace

void clearRecoveryGrantLater(AdminRecovery& recovery) { clearGrantDetached(&recovery); }

} // namespace tarvo::auth
