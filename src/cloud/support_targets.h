#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo::cloud {

// The app setting that holds the support console's list of customer registers.
inline const QString kManagedTargetsKey = QStringLiteral("vendor_managed_targets");
inline const QString kExampleRegisterCode = QStringLiteral("TARVO-A1B2");
inline const QString kInvalidRegisterCodePrefix = QStringLiteral("Geçersiz kasa kodu. Örnek: ");
inline const QString kTargetAlreadyListedPrefix = QStringLiteral("Bu kasa zaten listede: ");

// One customer register the support console works on.
struct ManagedTarget {
    QString code; // upper case
    QString label;
    QDateTime createdAt;
    std::optional<QDateTime> lastPulledAt;
    std::optional<QDateTime> lastPushedAt;
};

// Trimmed, with the ASCII letters in upper case: a code never holds other letters, and a Turkish
// dotless "ı" must not turn into an "I" that passes.
QString normalizeRegisterCode(const QString& text);
// The normalized text has the device code's form: "TARVO-" and four letters A-Z or digits.
bool isRegisterCode(const QString& text);

// The stored list read back: blank, damaged or not an array of objects gives an empty list; targets
// without a code are dropped; a missing or unreadable creation time reads as `now`. Sorted by label,
// compared as plain text.
QList<ManagedTarget> parseManagedTargets(const std::optional<QString>& stored, const QDateTime& now);
// The stored form: keys in the order target_device_id, label, created_at, last_pulled_at,
// last_pushed_at, times as local ISO-8601, the last two only when set.
QString managedTargetsText(const QList<ManagedTarget>& targets);

// One register of a customer's account, as an e-mail search finds it.
struct FoundRegister {
    QString code;
    std::optional<QString> branchLabel;
    std::optional<QString> companyName;
    bool latestBackup = false; // the reply said JSON true
    QString linkedAt;
    QString lastBackupAt;

    // The branch label, else the company name, else the code.
    QString displayName() const;
};

FoundRegister foundRegisterFromJson(const QJsonObject& object);

// The tables the console takes from a customer's backup and sends back, in this order.
const QStringList& supportConsoleTables();

// The backup to send: the customer's as pulled, with each console table the local backup holds as
// an array put in its place, backup_date now and the local schema_version (the customer's when the
// local backup has none).
QJsonObject mergeCustomerBackup(const QJsonObject& customer, const QJsonObject& local, const QDateTime& now);

} // namespace tarvo::cloud
