/*
 * Converts branch data between the forms it is kept in: database rows, JSON replies of the cloud
 * and stored setting texts on one side, typed values on the other. A row becomes a record through
 * fromMap, is edited as a copy and goes back as a column map. A network reply has its envelope
 * checked first, and its elements are then read one by one with the same "now", so their online
 * flags agree. Optional values that cannot be read become defaults, while a malformed reply is
 * reported through the result's message. The functions share no state.
 */
#include "branches/branch_record.h"

#include "auth/secure_random.h"
#include "catalog/stock_quantity.h"
#include "cloud/cloud_edge.h"
#include "core/date_time_text.h"
#include "core/money_text.h"
#include "core/record_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <stdexcept>

namespace tarvo::branches {

namespace {

// A missing key and a NULL column both give a null text, because QVariantMap::value returns an
// invalid variant for an unknown key and that counts as null too.
QString branchRowText(const QVariantMap& row, const char* key)
{
    const QVariant value = row.value(QString::fromLatin1(key));
    return value.isNull() ? QString() : value.toString();
}

// The JSON value's text form (cloud::jsonValueText); none when missing or null.
std::optional<QString> networkText(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QString::fromLatin1(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return cloud::jsonValueText(value);
}

} // namespace

BranchRecord BranchRecord::fromMap(const QVariantMap& row)
{
    BranchRecord record;
    record.id = core::parseIntLoose(row.value(QStringLiteral("id")));
    record.name = branchRowText(row, "name");
    record.managerEmail = branchRowText(row, "manager_email");
    record.authorizedPerson = branchRowText(row, "authorized_person");
    record.phone = branchRowText(row, "phone");
    const QVariant main = row.value(QStringLiteral("is_main"));
    // Only a value read as exactly 1 marks the main branch; 0, 2 or NULL leave the flag false.
    record.isMain = !main.isNull() && core::tryParseIntLoose(main) == qint64(1);
    const QVariant device = row.value(QStringLiteral("primary_device_id"));
    // NULL leaves the code unset instead of storing an empty text; isLinked treats both as not
    // linked.
    if (!device.isNull() && device.isValid())
        record.primaryDeviceId = device.toString();
    record.sortOrder = core::parseIntLoose(row.value(QStringLiteral("sort_order")));
    record.createdAt = branchRowText(row, "created_at");
    record.updatedAt = branchRowText(row, "updated_at");
    return record;
}

QVariantMap BranchRecord::toMap() const
{
    return {
        { QStringLiteral("id"), id },
        { QStringLiteral("name"), name },
        { QStringLiteral("manager_email"), managerEmail },
        { QStringLiteral("authorized_person"), authorizedPerson },
        { QStringLiteral("phone"), phone },
        { QStringLiteral("is_main"), isMain },
        { QStringLiteral("primary_device_id"), primaryDeviceId ? QVariant(*primaryDeviceId) : QVariant() },
        { QStringLiteral("sort_order"), sortOrder },
        { QStringLiteral("created_at"), createdAt },
        { QStringLiteral("updated_at"), updatedAt },
    };
}

BranchRecord BranchRecord::withChanges(const Changes& changes) const
{
    // The id, main flag, sort order and timestamps are carried over, as Changes has no fields for
    // them. The tests below ask whether an optional is set, not whether its text is blank, so a
    // set but empty phone replaces the old one.
    BranchRecord copy = *this;
    if (changes.name)
        copy.name = *changes.name;
    if (changes.managerEmail)
        copy.managerEmail = *changes.managerEmail;
    if (changes.authorizedPerson)
        copy.authorizedPerson = *changes.authorizedPerson;
    if (changes.phone)
        copy.phone = *changes.phone;
    if (changes.primaryDeviceId)
        copy.primaryDeviceId = *changes.primaryDeviceId;
    return copy;
}

BranchNetworkRow readBranchNetworkRow(const QJsonObject& object, const QDateTime& now)
{
    BranchNetworkRow row;
    row.name = networkText(object, "name").value_or(QString());
    row.primaryDeviceId = networkText(object, "primary_device_id").value_or(QString());
    const QJsonValue backup = object.value(QStringLiteral("last_backup_at"));
    // A blank or non-text time leaves lastBackupAt unset, and without it the row cannot count as
    // online.
    if (backup.isString() && !backup.toString().trimmed().isEmpty()) {
        if (const std::optional<QDateTime> parsed = core::tryParseDateTime(backup.toString().trimmed()))
            row.lastBackupAt = parsed->toLocalTime();
    }
    // Only a JSON true counts; the text "true" or the number 1 gives false.
    row.hasBackup = object.value(QStringLiteral("has_backup")) == QJsonValue(true);
    // The limit itself is excluded: a backup 93,599 seconds old is online, one 93,600 seconds old
    // is not.
    row.online = row.lastBackupAt && row.lastBackupAt->secsTo(now) < kOnlineBackupSeconds;
    const QJsonValue revenue = object.value(QStringLiteral("today_revenue"));
    // A JSON number is taken directly. Anything else goes through its text form, so an amount sent
    // as a string is still read, and a missing or unreadable one becomes 0.
    if (revenue.isDouble())
        row.todayRevenue = revenue.toDouble();
    else
        row.todayRevenue = core::tryParseDoubleLoose(networkText(object, "today_revenue").value_or(QString())).value_or(0);
    row.id = networkText(object, "id");
    row.businessId = networkText(object, "business_id");
    row.companyName = networkText(object, "company_name");
    const QJsonValue local = object.value(QStringLiteral("local_id"));
    // A number is accepted only when the round trip through qint64 does not change it: 7.0 gives
    // 7, while 7.5 leaves localId unset.
    if (local.isDouble() && local.toDouble() == double(qint64(local.toDouble())))
        row.localId = qint64(local.toDouble());
    else if (local.isString())
        row.localId = core::tryParseIntLoose(local.toString().trimmed());
    return row;
}

BranchNetworkResult parseBranchNetworkReply(const QByteArray& body, int status, const QDateTime& now)
{
    BranchNetworkResult result;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // The body is parsed before the status is looked at, so an HTML error page sent with status
    // 502 reports the parse error and not the fallback text below.
    if (error.error != QJsonParseError::NoError) {
        result.message = error.errorString();
        return result;
    }
    if (!document.isObject()) {
        result.message = QStringLiteral("Sunucu yanıtı okunamadı.");
        return result;
    }
    const QJsonObject reply = document.object();
    // The HTTP status and the reply's own flag must both be good: status 200 without "success":
    // true is still a failure. The server's message is preferred to the fallback.
    if (status >= 400 || reply.value(QStringLiteral("success")) != QJsonValue(true)) {
        result.message = networkText(reply, "message").value_or(QStringLiteral("Şube ağı alınamadı."));
        return result;
    }
    const QJsonValue branches = reply.value(QStringLiteral("branches"));
    // A reply without a "branches" array still succeeds, with no rows.
    if (branches.isArray()) {
        for (const QJsonValue& element : branches.toArray()) {
            if (!element.isObject()) {
                // Rows already read are dropped, so a failed result never carries part of the
                // network.
                result.rows.clear();
                result.message = QStringLiteral("Şube ağı yanıtında okunamayan bir satır var.");
                return result;
            }
            result.rows.append(readBranchNetworkRow(element.toObject(), now));
        }
    }
    result.ok = true;
    result.organizationId = networkText(reply, "organization_id");
    result.message = networkText(reply, "message");
    return result;
}

QString usernameFromEmail(const QString& email)
{
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    // Without an "@" the whole text is used. "Depo.2-A" before the sign ends up as "depo2a".
    const QString local = (at < 0 ? email : email.left(at)).trimmed().toLower();
    QString name;
    // Letters outside ASCII are dropped, not replaced by a similar one: "şube" becomes "ube".
    for (const QChar c : local) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_')
            name.append(c);
    }
    return name.isEmpty() ? QStringLiteral("sube_yonetici") : name;
}

QString generateTemporaryPassword()
{
    // sizeof counts the terminating zero of the literal, hence the minus one.
    constexpr int alphabetSize = int(sizeof(kTemporaryPasswordAlphabet)) - 1;
    static_assert(alphabetSize == 56);
    // Bytes from 224 up are thrown away: 224 is the largest multiple of 56 a byte holds, so every
    // letter is equally likely.
    constexpr int limit = 256 - 256 % alphabetSize;
    QString password;
    // One round draws 16 bytes, of which 14 are usable on average (224 of 256), so a further round
    // is needed only when more than six are thrown away.
    while (password.size() < 10) {
        const QByteArray bytes = auth::secureRandomBytes(16);
        for (const char byte : bytes) {
            // Where char is signed, a byte above 127 would be negative, pass the limit and index
            // before the alphabet; the cast prevents that.
            const int value = static_cast<unsigned char>(byte);
            if (value >= limit)
                continue;
            // For example, byte 60 gives 60 % 56 = 4, the letter "E".
            password.append(QLatin1Char(kTemporaryPasswordAlphabet[value % alphabetSize]));
            if (password.size() == 10)
                break;
        }
    }
    return password;
}

QString normalizeCatalogMode(const std::optional<QString>& stored)
{
    // " Central_HQ " reads as "central_hq"; missing or unknown text falls through to "local".
    const QString mode = stored.value_or(QString()).trimmed().toLower();
    if (mode == QLatin1String("central_hq") || mode == QLatin1String("central_branch"))
        return mode;
    return QStringLiteral("local");
}

QString normalizeStockMode(const std::optional<QString>& stored)
{
    return stored.value_or(QString()).trimmed().toLower() == QLatin1String("branch") ? QStringLiteral("branch")
                                                                                      : QStringLiteral("shared");
}

qint64 parseProductSyncVersion(const std::optional<QString>& stored)
{
    if (!stored)
        return 0;
    bool ok = false;
    // The whole trimmed text must be a base-10 number that fits: "12" gives 12, while "12a" or an
    // overflowing value gives 0.
    const qint64 version = stored->trimmed().toLongLong(&ok, 10);
    return ok ? version : 0;
}

QString catalogModeLabel(const QString& mode)
{
    // The mode is compared as it stands, without trimming or lower-casing, so callers pass a
    // normalized one; anything else is labelled as local.
    if (mode == QLatin1String("central_hq"))
        return QStringLiteral("Merkez HQ");
    if (mode == QLatin1String("central_branch"))
        return QStringLiteral("Şube — merkezden çeker");
    return QStringLiteral("Yerel");
}

QString transferQuantityText(const QVariantMap& transfer)
{
    const QString quantity = catalog::stockText(catalog::readStockValue(transfer.value(QStringLiteral("quantity"))));
    const QString unit = transfer.value(QStringLiteral("unit_type")).toString().trimmed();
    // The unit is trimmed before it is judged; one that is not a whole unit is shown as stored.
    return quantity + QLatin1Char(' ') + (catalog::isWholeUnit(unit) ? QStringLiteral("adet") : unit);
}

} // namespace tarvo::branches
