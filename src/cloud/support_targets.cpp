/*
 * Converts register codes, the stored target list, search replies and customer backups between
 * their text or JSON form and the console's types. Nothing here keeps state beyond one constant
 * table list, and reading, storing and sending are left to the callers. Codes from the stored list
 * and from a reply pass through the same normalization, so they can be compared as plain strings.
 * The two list functions are a pair: what managedTargetsText writes, parseManagedTargets reads
 * under the same keys.
 */
#include "cloud/support_targets.h"

#include "backup/full_backup.h"
#include "cloud/cloud_edge.h"
#include "cloud/device_code.h"
#include "core/date_time_text.h"
#include "core/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>

namespace tarvo::cloud {

namespace {

// A missing key, null, a number or text that does not parse gives no time; the caller chooses the
// fallback.
std::optional<QDateTime> targetTime(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    return core::tryParseDateTime(value.toString().trimmed());
}

// The text form of a reply value; none when missing or null.
std::optional<QString> foundText(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return jsonValueText(value);
}

} // namespace

QString normalizeRegisterCode(const QString& text)
{
    QString code = text.trimmed();
    // Shifts only a-z by the fixed ASCII distance: 'b' is 98, 98 - 97 + 65 = 66, which is 'B'. So
    // " tarvo-a1b2 " becomes "TARVO-A1B2".
    for (QChar& c : code)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return code;
}

// Lower case and outer blanks pass the check, so code that stores an accepted text has to
// normalize it itself.
bool isRegisterCode(const QString& text) { return looksLikeDeviceCode(normalizeRegisterCode(text)); }

QList<ManagedTarget> parseManagedTargets(const std::optional<QString>& stored, const QDateTime& now)
{
    if (!stored || stored->trimmed().isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    QList<ManagedTarget> targets;
    for (const QJsonValue& element : document.array()) {
        // One element that is no object discards the targets read so far as well, while an object
        // without a code is only skipped below.
        if (!element.isObject())
            return {};
        const QJsonObject object = element.toObject();
        ManagedTarget target;
        const QJsonValue code = object.value(QStringLiteral("target_device_id"));
        target.code = code.isString() ? normalizeRegisterCode(code.toString()) : QString();
        // Only an empty code drops a target: the form is not checked here, and duplicates stay.
        if (target.code.isEmpty())
            continue;
        const QJsonValue label = object.value(QStringLiteral("label"));
        target.label = label.isString() ? label.toString() : QString();
        target.createdAt = targetTime(object.value(QStringLiteral("created_at"))).value_or(now);
        target.lastPulledAt = targetTime(object.value(QStringLiteral("last_pulled_at")));
        target.lastPushedAt = targetTime(object.value(QStringLiteral("last_pushed_at")));
        targets.append(std::move(target));
    }
    // Stable, so targets with equal labels keep their stored order.
    std::stable_sort(targets.begin(), targets.end(),
        [](const ManagedTarget& a, const ManagedTarget& b) { return a.label < b.label; });
    return targets;
}

QString managedTargetsText(const QList<ManagedTarget>& targets)
{
    core::OrderedJson::Array elements;
    for (const ManagedTarget& target : targets) {
        // The members are a list of pairs because the key order is part of the stored form; a
        // QJsonObject would sort the keys.
        core::OrderedJson::Object members { { QStringLiteral("target_device_id"), target.code },
            { QStringLiteral("label"), target.label }, { QStringLiteral("created_at"), core::isoLocalText(target.createdAt) } };
        if (target.lastPulledAt)
            members.push_back({ QStringLiteral("last_pulled_at"), core::isoLocalText(*target.lastPulledAt) });
        if (target.lastPushedAt)
            members.push_back({ QStringLiteral("last_pushed_at"), core::isoLocalText(*target.lastPushedAt) });
        elements.push_back(core::OrderedJson::object(std::move(members)));
    }
    return QString::fromUtf8(core::OrderedJson::array(std::move(elements)).toCompactJson());
}

// A blank label counts as missing: label "  " with company " Kafe " gives "Kafe".
QString FoundRegister::displayName() const
{
    if (branchLabel && !branchLabel->trimmed().isEmpty())
        return branchLabel->trimmed();
    if (companyName && !companyName->trimmed().isEmpty())
        return companyName->trimmed();
    return code;
}

FoundRegister foundRegisterFromJson(const QJsonObject& object)
{
    FoundRegister found;
    // A reply without device_id still gives a register, with an empty code.
    found.code = normalizeRegisterCode(foundText(object, "device_id").value_or(QString()));
    found.branchLabel = foundText(object, "branch_label");
    found.companyName = foundText(object, "company_name");
    found.latestBackup = object.value(QStringLiteral("has_latest_backup")) == QJsonValue(true);
    found.linkedAt = foundText(object, "linked_at").value_or(QString());
    found.lastBackupAt = foundText(object, "last_backup_at").value_or(QString());
    return found;
}

const QStringList& supportConsoleTables()
{
    static const QStringList tables { QStringLiteral("product_categories"), QStringLiteral("products"),
        QStringLiteral("product_variants"), QStringLiteral("modifier_groups"), QStringLiteral("modifier_options"),
        QStringLiteral("product_modifier_groups"), QStringLiteral("branch_product_prices"), QStringLiteral("branch_product_stock"),
        QStringLiteral("stock_movements"), QStringLiteral("recipes"), QStringLiteral("recipe_items"), QStringLiteral("promotions"),
        QStringLiteral("customers"), QStringLiteral("cari_accounts"), QStringLiteral("suppliers") };
    return tables;
}

QJsonObject mergeCustomerBackup(const QJsonObject& customer, const QJsonObject& local, const QDateTime& now)
{
    // Starting from the whole customer backup carries tables and keys outside the console's list
    // through unchanged.
    QJsonObject merged = customer;
    for (const QString& table : supportConsoleTables()) {
        const QJsonValue rows = local.value(table);
        // An empty array counts as rows and empties the customer's table; a missing or non-array
        // value leaves the customer's rows in place.
        if (rows.isArray())
            merged.insert(table, rows);
    }
    merged.insert(QStringLiteral("backup_date"), backup::backupDateText(now));
    const QJsonValue version = local.value(QStringLiteral("schema_version"));
    if (!version.isUndefined())
        merged.insert(QStringLiteral("schema_version"), version);
    return merged;
}

} // namespace tarvo::cloud
