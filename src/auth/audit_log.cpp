/*
 * Writes the program's events as rows of user_logs. The functions in the audit namespace touch no
 * database: each builds an entry from an action, a Turkish text and the kind of actor.
 * AuditLog::write turns that kind into a user id and hands all of it to writeAuditLog, which does
 * the insert. An entry for the session user is therefore booked on whoever the session names when
 * it is written, not when it is built.
 */
#include "auth/audit_log.h"

#include "auth/staff_session.h"
#include "core/date_time_text.h"
#include "core/money_text.h"
#include "data/database_service.h"
#include "platform/clock.h"

namespace tarvo::auth {

QFuture<qint64> writeAuditLog(data::DatabaseService& database, const platform::Clock& clock, QString action,
    QString description, std::optional<qint64> userId)
{
    // The time is taken at the call, so a wait before the insert runs does not shift it.
    const QString createdAt = core::isoLocalText(clock.now());
    // A default QVariant is bound as NULL, which marks a row without a user.
    const QVariant user = userId ? QVariant(*userId) : QVariant();
    // The lambda owns copies of all it uses, so the caller's strings may be gone when it runs. On
    // failure the future yields -1 in place of the insert's result.
    return database.runOr<qint64>(QStringLiteral("Kullanıcı logu eklenirken hata oluştu: "), -1,
        [action, description = description.trimmed(), createdAt, user](data::Sql& sql) {
            return sql.insert(
                QStringLiteral("INSERT INTO user_logs (user_id, action, description, created_at) VALUES (?, ?, ?, ?)"),
                { user, action, description, createdAt });
        });
}

namespace audit {

namespace {

// Leaves the account id empty because userIdFor reads it from the session for this kind of actor.
AuditEntry bySession(const char* action, QString description)
{
    return { QString::fromLatin1(action), std::move(description), AuditActor::SessionUser, std::nullopt };
}

// For events that are not to be booked on a user, such as a failed sign-in or a kitchen notice;
// the row gets no user even while somebody is signed in.
AuditEntry byNobody(const char* action, QString description)
{
    return { QString::fromLatin1(action), std::move(description), AuditActor::NoUser, std::nullopt };
}

QString receipt(qint64 orderId) { return QStringLiteral("Fiş #") + QString::number(orderId); }

} // namespace

// Starts with its own separator, so it can be appended straight to a finished text.
QString amountSuffix(double amount) { return QStringLiteral(" | Tutar: ") + core::formatLiraPlain(amount); }

QString tableSuffix(const AuditTable& table)
{
    // The name wins over the id. With an empty name and id 7 the text is " | Masa: 7"; with
    // neither it is empty, so callers append it without a check.
    if (!table.name.isEmpty())
        return QStringLiteral(" | Masa: ") + table.name;
    if (table.id)
        return QStringLiteral(" | Masa: ") + QString::number(*table.id);
    return {};
}

// Booked on the session user, so the session must already hold the new user when the entry is
// written.
AuditEntry signIn(const QString& fullName, const QString& userName, SignInLayout layout)
{
    const QString prefix = layout == SignInLayout::Phone ? QStringLiteral("Mobil giriş: ")
                                                         : QStringLiteral("Giriş yapıldı: ");
    return bySession(AuditActions::kSignIn, prefix + fullName + QStringLiteral(" (") + userName + QLatin1Char(')'));
}

// Nobody is signed in after a failure, so the typed name is kept in the text alone and no user id
// is attached.
AuditEntry signInFailed(const QString& typedUserName, const QString& loginType, SignInLayout layout)
{
    const QString prefix = layout == SignInLayout::Phone ? QStringLiteral("Başarısız mobil giriş: ")
                                                         : QStringLiteral("Başarısız giriş: ");
    return byNobody(
        AuditActions::kSignInFailed, prefix + typedUserName + QStringLiteral(" (") + loginType + QLatin1Char(')'));
}

AuditEntry totpCheckFailed(const QString& userName)
{
    return bySession(AuditActions::kTotpFailed, QStringLiteral("Başarısız 2FA doğrulaması: ") + userName);
}

AuditEntry totpSetupFailed(const QString& userName)
{
    return bySession(AuditActions::kTotpFailed, QStringLiteral("Zorunlu 2FA kurulumu başarısız: ") + userName);
}

AuditEntry totpFailedOnPasswordChange(const QString& userName)
{
    return bySession(AuditActions::kTotpFailed, QStringLiteral("Zorunlu şifre değişiminde 2FA hatası: ") + userName);
}

// The id comes from the caller because a reset happens without a session. It is empty when the
// typed name matched no account, and the text then is the one place that names it.
AuditEntry passwordResetFailed(const QString& userName, const QString& reason, std::optional<qint64> accountId)
{
    return { QString::fromLatin1(AuditActions::kPasswordResetFailed),
        QStringLiteral("Başarısız şifre sıfırlama: ") + userName + QStringLiteral(" — ") + reason,
        AuditActor::NamedAccount, accountId };
}

AuditEntry passwordResetWithTotp(const QString& userName, qint64 accountId)
{
    // A successful reset is filed under kSettings while a failed one has its own action, so a
    // search for resets has to cover both.
    return { QString::fromLatin1(AuditActions::kSettings),
        QStringLiteral("Şifre sıfırlandı (2FA doğrulaması ile): ") + userName, AuditActor::NamedAccount, accountId };
}

AuditEntry staffAdded(const QString& fullName)
{
    return bySession(AuditActions::kStaff, QStringLiteral("Yeni personel eklendi: ") + fullName);
}

AuditEntry staffUpdated(const QString& fullName)
{
    return bySession(AuditActions::kStaff, QStringLiteral("Personel güncellendi: ") + fullName);
}

AuditEntry staffDeleted(const QString& fullName)
{
    return bySession(AuditActions::kStaff, QStringLiteral("Personel silindi: ") + fullName);
}

AuditEntry sale(qint64 orderId, const QString& paymentType, double amount)
{
    // For receipt 42 paid by "Nakit" the text begins "POS satışı (Fiş #42, Nakit)", and the amount
    // follows after the separator.
    return bySession(AuditActions::kSale,
        QStringLiteral("POS satışı (") + receipt(orderId) + QStringLiteral(", ") + paymentType + QLatin1Char(')')
            + amountSuffix(amount));
}

AuditEntry splitSale(int shareNumber, qint64 orderId, const QString& paymentType, double amount)
{
    // The share number is filled in before the other parts are joined, so a percent sign in the
    // payment type is not taken for a placeholder.
    return bySession(AuditActions::kSale,
        QStringLiteral("Hesap böl — Kişi %1 (").arg(shareNumber) + receipt(orderId) + QStringLiteral(", ")
            + paymentType + QLatin1Char(')') + amountSuffix(amount));
}

AuditEntry discount(double percent)
{
    // The percent sign is plain text in front of the number, as Turkish writes it. No decimals are
    // kept: 12.6 is logged as "%13".
    return bySession(AuditActions::kDiscount,
        QStringLiteral("Sepete %") + QString::number(percent, 'f', 0) + QStringLiteral(" iskonto uygulandı"));
}

AuditEntry refund(const QString& product, double quantity, qint64 orderId, double amount)
{
    // Twelve significant digits without trailing zeros: 2.0 is logged as "2", 1.5 as "1.5", and a
    // sum such as 0.1 + 0.2 as "0.3".
    return bySession(AuditActions::kRefund,
        QStringLiteral("Satış iadesi: ") + product + QStringLiteral(" x ") + QString::number(quantity, 'g', 12)
            + QStringLiteral(" (") + receipt(orderId) + QLatin1Char(')') + amountSuffix(amount));
}

AuditEntry tableOrderApproved(const QString& orderNumber, const AuditTable& table, double amount)
{
    return bySession(AuditActions::kTableOrderApproved,
        QStringLiteral("Masa siparişi onaylandı (#") + orderNumber + QLatin1Char(')') + tableSuffix(table)
            + amountSuffix(amount));
}

AuditEntry tableOrderRejected(const QString& orderNumber, const AuditTable& table)
{
    return bySession(AuditActions::kTableOrderRejected,
        QStringLiteral("Masa siparişi reddedildi (#") + orderNumber + QLatin1Char(')') + tableSuffix(table));
}

AuditEntry kitchenOrderReady(const QString& orderNumber, const AuditTable& table)
{
    return byNobody(AuditActions::kKitchenReady,
        QStringLiteral("Mutfak siparişi hazır (#") + orderNumber + QLatin1Char(')') + tableSuffix(table));
}

// Shares its action with kitchenOrderReady, so the text alone tells one finished item from a whole
// order.
AuditEntry kitchenItemReady(const QString& orderNumber, const QString& product, const AuditTable& table)
{
    return byNobody(AuditActions::kKitchenReady,
        QStringLiteral("Mutfak kalemi hazır (#") + orderNumber + QStringLiteral(" — ") + product + QLatin1Char(')')
            + tableSuffix(table));
}

AuditEntry tablePayment(qint64 orderId, int orderCount, const AuditTable& table, double amount)
{
    // The order count is set into its own literal before the table name is appended, so a name
    // containing "%1" stays as it is. Three orders on receipt 42 give "(Fiş #42, 3 sipariş)".
    return bySession(AuditActions::kTablePayment,
        QStringLiteral("Masa ödemesi alındı (") + receipt(orderId) + QStringLiteral(", %1 sipariş)").arg(orderCount)
            + tableSuffix(table) + amountSuffix(amount));
}

// Written for both outcomes: the action stays the same and the ending says whether the retry was
// applied.
AuditEntry feedEventRetried(const QString& what, bool applied)
{
    return bySession(AuditActions::kFeedEventRetried,
        what + (applied ? QStringLiteral(" | uygulandı") : QStringLiteral(" | yine uygulanamadı")));
}

AuditEntry feedEventDismissed(const QString& what, const QString& reason)
{
    return bySession(AuditActions::kFeedEventDismissed, what + QStringLiteral(" | Neden: ") + reason);
}

AuditEntry stockReviewed(qint64 orderId, const QString& notes)
{
    // Line breaks become "; " to keep the entry on one line, so "a" and "b" on two lines read "a;
    // b". The replacement works on a copy, as notes is const.
    return bySession(AuditActions::kStockReviewed, receipt(orderId) + QStringLiteral(" | ") + QString(notes).replace(QLatin1Char('\n'), QStringLiteral("; ")));
}

AuditEntry backupRestored(const std::optional<QString>& backupTime)
{
    // A missing time and an empty one are treated alike, so the brackets are not left empty.
    const QString time = backupTime && !backupTime->isEmpty() ? *backupTime : QStringLiteral("tarih yok");
    return byNobody(
        AuditActions::kBackupRestored, QStringLiteral("Supabase yedeğinden geri yükleme (") + time + QLatin1Char(')'));
}

} // namespace audit

AuditLog::AuditLog(data::DatabaseService& database, const platform::Clock& clock, const StaffSession& session)
    : m_database(database)
    , m_clock(clock)
    , m_session(session)
{
}

std::optional<qint64> AuditLog::userIdFor(const AuditEntry& entry) const
{
    // NoUser leaves the switch and ends in the empty id below, which writeAuditLog stores as NULL.
    switch (entry.actor) {
    case AuditActor::SessionUser:
        return m_session.sessionUserId();
    case AuditActor::NamedAccount:
        return entry.accountId;
    case AuditActor::NoUser:
        break;
    }
    return std::nullopt;
}

QFuture<qint64> AuditLog::write(const AuditEntry& entry) const
{
    // The session is asked and the texts are copied before this returns, so a temporary entry may
    // be passed and the future awaited later.
    return writeAuditLog(m_database, m_clock, entry.action, entry.description, userIdFor(entry));
}

} // namespace tarvo::auth
