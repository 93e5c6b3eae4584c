#pragma once

#include <QFuture>
#include <QString>

#include <optional>

namespace tarvo::data {
class DatabaseService;
}
namespace tarvo::platform {
class Clock;
}

namespace tarvo::auth {

class StaffSession;

// Inserts one user_logs row: the given user id or NULL, the action, the trimmed description and the
// clock's local time. Gives the new row id, or -1 after logging the failure; callers never decide
// anything on it. The reference must outlive the returned future.
QFuture<qint64> writeAuditLog(data::DatabaseService& database, const platform::Clock& clock, QString action,
    QString description, std::optional<qint64> userId = std::nullopt);

// The action codes in use.
struct AuditActions {
    static constexpr const char* kSignIn = "Giris";
    static constexpr const char* kSignInFailed = "Giris_Basarisiz";
    static constexpr const char* kTotpFailed = "TOTP_Basarisiz";
    static constexpr const char* kPasswordResetFailed = "Sifre_Sifirlama_Basarisiz";
    static constexpr const char* kSettings = "Ayar";
    static constexpr const char* kStaff = "Personel";
    static constexpr const char* kSale = "Satis";
    static constexpr const char* kDiscount = "Iskonto";
    static constexpr const char* kRefund = "Satis_Iptal";
    static constexpr const char* kTableOrderApproved = "Masa_Siparis_Onay";
    static constexpr const char* kTableOrderRejected = "Masa_Siparis_Red";
    static constexpr const char* kKitchenReady = "Masa_Siparis_Hazir";
    static constexpr const char* kTablePayment = "Masa_Siparis_Odeme";
    static constexpr const char* kBackupRestored = "Yedek_Geri_Yukle";
    static constexpr const char* kFeedEventRetried = "Olay_Yeniden_Dene";
    static constexpr const char* kFeedEventDismissed = "Olay_Yoksay";
    static constexpr const char* kStockReviewed = "Stok_Inceleme";
};

// Whose id a row carries. Actions of the signed-in user carry the session's id, so a change can be
// traced to whoever was signed in rather than to an id some screen passed along.
enum class AuditActor {
    SessionUser, // the staff session's user; NULL when nobody is signed in
    NoUser, // no known user (failed sign-in, kitchen display, backup restore)
    NamedAccount, // the account the action proved itself for, before any sign-in (administrator recovery)
};

struct AuditEntry {
    QString action;
    QString description;
    AuditActor actor = AuditActor::SessionUser;
    std::optional<qint64> accountId; // NamedAccount only
};

// Where a table order belongs; the suffix names the table, or its id when the name is empty.
struct AuditTable {
    QString name;
    std::optional<qint64> id;
};

enum class SignInLayout { Desktop, Phone };

// The entries of every writer, with their description texts.
namespace audit {

AuditEntry signIn(const QString& fullName, const QString& userName, SignInLayout layout = SignInLayout::Desktop);
AuditEntry signInFailed(const QString& typedUserName, const QString& loginType,
    SignInLayout layout = SignInLayout::Desktop);

AuditEntry totpCheckFailed(const QString& userName);
AuditEntry totpSetupFailed(const QString& userName);
AuditEntry totpFailedOnPasswordChange(const QString& userName);

// Administrator recovery runs before sign-in; its rows name the account that was asked for.
AuditEntry passwordResetFailed(const QString& userName, const QString& reason, std::optional<qint64> accountId);
AuditEntry passwordResetWithTotp(const QString& userName, qint64 accountId);

AuditEntry staffAdded(const QString& fullName);
AuditEntry staffUpdated(const QString& fullName);
AuditEntry staffDeleted(const QString& fullName);

AuditEntry sale(qint64 orderId, const QString& paymentType, double amount);
AuditEntry splitSale(int shareNumber, qint64 orderId, const QString& paymentType, double amount);
AuditEntry discount(double percent);
AuditEntry refund(const QString& product, double quantity, qint64 orderId, double amount);

AuditEntry tableOrderApproved(const QString& orderNumber, const AuditTable& table, double amount);
AuditEntry tableOrderRejected(const QString& orderNumber, const AuditTable& table);
AuditEntry kitchenOrderReady(const QString& orderNumber, const AuditTable& table);
AuditEntry kitchenItemReady(const QString& orderNumber, const QString& product, const AuditTable& table);
AuditEntry tablePayment(qint64 orderId, int orderCount, const AuditTable& table, double amount);

// A set-aside feed event tried again or left unapplied, and a short-stock sale looked at.
AuditEntry feedEventRetried(const QString& what, bool applied);
AuditEntry feedEventDismissed(const QString& what, const QString& reason);
AuditEntry stockReviewed(qint64 orderId, const QString& notes);

// backupTime as the backup names it; a missing time reads "tarih yok".
AuditEntry backupRestored(const std::optional<QString>& backupTime);

// " | Tutar: 12.50 ₺" and " | Masa: <name or id>" (empty when the table has neither).
QString amountSuffix(double amount);
QString tableSuffix(const AuditTable& table);

} // namespace audit

// Writes entries with the user id their actor calls for. All three references must outlive it.
class AuditLog {
public:
    AuditLog(data::DatabaseService& database, const platform::Clock& clock, const StaffSession& session);

    QFuture<qint64> write(const AuditEntry& entry) const;
    // The user id a row written now would carry.
    std::optional<qint64> userIdFor(const AuditEntry& entry) const;

private:
    data::DatabaseService& m_database;
    const platform::Clock& m_clock;
    const StaffSession& m_session;
};

} // namespace tarvo::auth
